// What the terminal console sends: a pick-list bar moving by one line (two rows change
// colour) against whole-screen redraws. Output goes to /dev/null; bytes are the counters.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "runtime/console/terminal.h"
#include "runtime/screen/screen.h"

namespace {

// A directory pick list as the program draws it: a framed window with 20 rows of names.
void draw_pick_list(rt::Screen& s) {
    s.set_standard(0x1F);
    s.clear_screen();
    s.framed_window(2, 8, 23, 51, rt::kDoubleLine, " ", 0x19, 0x19, 6);
    s.set_standard(0x19);
    // The names fill rows 3 to 22, columns 10 to 49: the same 40 columns that bar() recolours.
    for (int i = 0; i < 20; ++i) {
        s.set_cursor(10, 3 + i);
        s.write_width("C:\\HOME\\ANN\\PROJECTS\\DIR" + std::to_string(i), 40);
    }
    s.set_standard(0x71);
    s.set_cursor(0, 24);
    s.write_width(" Pick a directory, Enter to take it, Esc to leave", 80);
    s.cursor_off();
}

// Changes only the attribute and keeps each character, so a moved bar differs from the old frame
// in colour alone.
void bar(rt::Screen& s, int row, uint8_t attr) {
    for (int c = 10; c < 50; ++c) s.put(c, row, rt::Cell{s.cell(c, row).ch, attr});
}

struct Sink {
    int fd_in = open("/dev/null", O_RDONLY);
    int fd_out = open("/dev/null", O_WRONLY);
    // Members are initialised in the order they are declared, so both descriptors must stand above
    // the console that takes them.
    rt::TerminalConsole con{rt::TerminalOptions{true, fd_in, fd_out}};
    ~Sink() {
        close(fd_in);
        close(fd_out);
    }
};

void BM_BarMovesOneLine(benchmark::State& state) {
    Sink sink;
    rt::Screen s;
    draw_pick_list(s);
    bar(s, 3, 0x47);
    sink.con.present(s);
    // The first present sends the whole list; reading the counter after it keeps those bytes out
    // of the average.
    const size_t start = sink.con.bytes_sent();
    int row = 3;
    for (auto _ : state) {
        // The bar swaps between rows 3 and 4. Each frame recolours both, 2 x 40 = 80 cells, and
        // the rest of the screen stays the same.
        int next = row == 3 ? 4 : 3;
        bar(s, row, 0x19);
        bar(s, next, 0x47);
        row = next;
        sink.con.present(s);
    }
    state.counters["bytes_per_frame"] = benchmark::Counter(
        static_cast<double>(sink.con.bytes_sent() - start), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BarMovesOneLine);

void BM_WholeScreenRedraw(benchmark::State& state) {
    Sink sink;
    rt::Screen s;
    draw_pick_list(s);
    sink.con.present(s);
    const size_t start = sink.con.bytes_sent();
    for (auto _ : state) {
        // The screen itself does not change in this loop, so without this call present would be
        // given the frame it has just shown.
        sink.con.redraw_all();  // as after a resize or a return from a child program
        sink.con.present(s);
    }
    state.counters["bytes_per_frame"] = benchmark::Counter(
        static_cast<double>(sink.con.bytes_sent() - start), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeScreenRedraw);

void BM_EveryCellChanges(benchmark::State& state) {
    Sink sink;
    rt::Screen a, b;
    draw_pick_list(a);
    // Neighbouring cells in a row differ in both character and attribute, so no run of equal
    // colour forms. Row 1 starts with 0xB1 in attribute 7, then 0xB2 in attribute 8.
    for (int r = 0; r < rt::kRows; ++r)
        for (int c = 0; c < rt::kCols; ++c)
            b.put(c, r, rt::Cell{static_cast<uint8_t>(0xB0 + (r + c) % 3),
                                 static_cast<uint8_t>((r * 7 + c) & 0x7F)});
    b.cursor_off();
    sink.con.present(a);
    const size_t start = sink.con.bytes_sent();
    bool flip = false;
    for (auto _ : state) {
        // Screen a was shown before the loop and flip starts false, so the first timed frame is b
        // and each later one changes the picture again.
        sink.con.present(flip ? a : b);
        flip = !flip;
    }
    state.counters["bytes_per_frame"] = benchmark::Counter(
        static_cast<double>(sink.con.bytes_sent() - start), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EveryCellChanges);

}  // namespace

BENCHMARK_MAIN();
