// The interpreter's line parsing on arbitrary text: batch and typed expansion, pipes,
// redirections, words, the command word and the COPY/REN name masks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "command/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    // The first line is the command line; a second one, if any, is a name for the masks.
    std::string line = input, name;
    if (size_t nl = input.find('\n'); nl != std::string::npos) {
        line = input.substr(0, nl);
        name = input.substr(nl + 1);
    }
    const std::vector<std::string> args = {"BATCH", "%1", "a b", "", "%%", "%PATH%"};
    cmd::VarLookup var = [](const std::string& n) -> std::optional<std::string> {
        if (cmd::iequals(n, "PATH")) return std::string("C:\\;C:\\DOS");
        if (cmd::iequals(n, "LOOP")) return std::string("%LOOP%");  // a value is not expanded again
        return std::nullopt;
    };
    std::string batch = cmd::expand_batch(line, args, var);
    std::string typed = cmd::expand_typed(line, var);

    for (const std::string& text : {batch, typed, line}) {
        std::vector<std::string> segs = cmd::split_pipes(text);
        std::string joined;
        for (size_t i = 0; i < segs.size(); ++i) joined += (i ? "|" : "") + segs[i];
        if (joined != text) std::abort();  // pipes lose nothing and add nothing
        for (std::string seg : segs) {
            cmd::Redirect r;
            const size_t before = seg.size();
            if (cmd::take_redirections(seg, r) && seg.size() > before) std::abort();
            std::string t = cmd::trim(seg);
            std::string word = cmd::command_word(t);
            if (word.size() > t.size()) std::abort();
            for (bool delims : {false, true}) {
                for (const std::string& w : cmd::split_words(t.substr(word.size()), delims)) {
                    if (w.empty()) std::abort();
                    (void)cmd::unquote(w);
                    (void)cmd::device_of(w);
                    std::string d = cmd::dir_part(w);
                    if (d + cmd::name_part(w) != w) std::abort();
                    (void)cmd::join_path(d, cmd::name_part(w));
                }
            }
        }
    }
    (void)cmd::apply_mask(line, name);
    (void)cmd::apply_mask(name, line);
    return 0;
}
