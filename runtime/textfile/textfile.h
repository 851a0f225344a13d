// DOS text files: a line ends at CR, LF is dropped, Ctrl-Z ends the file, lines are cut
// at 255 characters; written lines end with CR LF. Paths are DOS paths.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace rt {

enum class CtrlZ {
    AfterLineEnd,  // a Ctrl-Z right after a line end (or at the start) ends the file
    Anywhere,      // any Ctrl-Z ends the file
    Ignore,        // Ctrl-Z is an ordinary character
};

struct TextReadOptions {
    CtrlZ ctrl_z = CtrlZ::AfterLineEnd;
    size_t max_line = 255;  // longer lines go on as the next line
    // A line feed not after a carriage return ends a line too, so files written by host
    // editors (LF only) read line by line; CR LF files read the same either way.
    bool bare_lf_ends_line = false;
};

// The whole file as lines; empty optional when it cannot be opened.
std::optional<std::vector<std::string>> read_text_lines(const std::string& dos_path,
                                                        TextReadOptions opt = {});
std::vector<std::string> split_text_lines(const std::string& bytes, TextReadOptions opt = {});

// Line-by-line reader for large files.
class TextReader {
public:
    bool open(const std::string& dos_path, TextReadOptions opt = {});
    bool next(std::string& line);  // false at the end
    void close();
    ~TextReader() { close(); }
private:
    void* f_ = nullptr;
    TextReadOptions opt_;
    bool ended_ = false;
    bool line_start_ = true;  // the last byte read ended a line (for Ctrl-Z after a line end)
};

// Writers. write_text_lines replaces the file through a temporary name and a rename.
bool write_text_lines(const std::string& dos_path, const std::vector<std::string>& lines);
class TextWriter {
public:
    bool open(const std::string& dos_path, bool append = false);
    bool write_line(const std::string& line);  // adds CR LF
    bool close();                              // false when anything failed
    ~TextWriter() { close(); }
private:
    void* f_ = nullptr;
    bool ok_ = true;
};

}  // namespace rt
