#include <string>
#include <vector>

#include "runtime/fields/fields.h"
#include "runtime/keys/keys.h"
#include "runtime/screen/screen.h"

namespace rt {

namespace {

struct Prompt {
    int col, row;
    std::string text;
};

std::vector<Prompt>& prompts() {
    static std::vector<Prompt> p;
    return p;
}

// Writes a prompt in the given colour; the caller's standard colour stays as it was.
void draw(const Prompt& p, uint8_t attr) {
    Screen& s = screen();
    uint8_t keep = s.standard();
    s.set_standard(attr);
    s.write_at(p.col, p.row, p.text);
    s.set_standard(keep);
}

}  // namespace

void menu_prompt(std::string_view text) {
    Screen& s = screen();
    prompts().push_back({s.cursor_col(), s.cursor_row(), std::string(text)});
    s.write(text);
}

void menu_prompt_at(int col, int row, std::string_view text) {
    screen().set_cursor(col, row);
    menu_prompt(text);
}

int menu_prompt_count() { return static_cast<int>(prompts().size()); }

std::string menu_prompt_text(int item) {
    if (item < 1 || item > menu_prompt_count()) return "";
    return prompts()[static_cast<size_t>(item - 1)].text;
}

void menu_clear() { prompts().clear(); }

void menu_draw(int highlighted) {
    const Screen& s = screen();
    const uint8_t standard = s.standard(), enhanced = s.enhanced();
    const std::vector<Prompt>& items = prompts();
    for (size_t i = 0; i < items.size(); ++i)
        draw(items[i], static_cast<int>(i) + 1 == highlighted ? enhanced : standard);
}

int run_menu(int& choice, const ItemMessage& message) {
    Screen& s = screen();
    // A copy: the item message may not change the menu it is called from.
    const std::vector<Prompt> items = prompts();
    const int n = static_cast<int>(items.size());
    if (n == 0) {
        // Nothing to stand on; still take a key so that a caller's loop waits for the user.
        choice = 0;
        set_last_key(read_key());
        return 0;
    }
    if (choice < 1 || choice > n) choice = 1;
    // The colours as the menu was entered: an item message may switch colours for its line.
    const uint8_t standard = s.standard(), enhanced = s.enhanced();
    auto item = [&](int i) -> const Prompt& { return items[static_cast<size_t>(i - 1)]; };

    for (const Prompt& p : items) draw(p, standard);
    draw(item(choice), enhanced);
    int key = 0;
    for (;;) {
        if (message) message(choice);
        s.set_cursor(item(choice).col, item(choice).row);
        key = read_key();
        int next = 0;
        bool same_line = false;
        if (key == K_DOWN || key == K_RIGHT) next = choice % n + 1;
        else if (key == K_UP || key == K_LEFT) next = (choice + n - 2) % n + 1;
        else break;
        if (key == K_DOWN || key == K_UP) same_line = item(next).row == item(choice).row;
        else same_line = item(next).col == item(choice).col;
        if (same_line) break;
        draw(item(choice), standard);
        choice = next;
        draw(item(choice), enhanced);
    }
    set_last_key(key);
    return choice;
}

}  // namespace rt
