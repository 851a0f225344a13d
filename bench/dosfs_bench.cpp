// Path resolution as a directory walk does it: 100,000 DOS paths into a tree of 1,000
// directories (10 x 10 x 10, long names among them so aliases are in play).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runtime/dosfs/dosfs.h"

namespace {

// Measures how fast DOS paths turn into host paths, with drive state kept between passes and with
// it reset before each one. A single Tree, built on first use and shared by both benchmarks, makes
// the directories on disk, maps C: to them and draws the list of paths. Each benchmark pass then
// sends the whole list through to_host. The drive mapping has to be in place before the paths can
// be made, and it stays in force for the whole run.
struct Tree {
    std::string root;
    std::vector<std::string> paths;

    Tree() {
        char tmpl[] = "/tmp/dosfs_bench_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        root = tmpl;
        std::vector<std::string> dirs;
        for (int a = 0; a < 10; ++a)
            for (int b = 0; b < 10; ++b)
                for (int c = 0; c < 10; ++c) {
                    std::string rel = "Project Number ";
                    rel += std::to_string(a) + "/d" + std::to_string(b) + "/sub";
                    rel += std::to_string(c);
                    std::filesystem::create_directories(root + "/" + rel);
                    for (const char* f : {"readme.txt", "Long file name.text", "data.dbf"})
                        std::ofstream(root + "/" + rel + "/" + f) << "x";
                    dirs.push_back(rel);
                }
        // Old mtimes: the cache may trust what it read.
        struct timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        for (auto& p : std::filesystem::recursive_directory_iterator(root))
            if (p.is_directory()) utimensat(AT_FDCWD, p.path().c_str(), old, 0);
        // The iterator yields what lies below root but not root itself, so root gets its old time
        // here. Ageing comes after all files are made, because creating an entry renews its
        // directory's mtime.
        utimensat(AT_FDCWD, root.c_str(), old, 0);

        setenv("KORVANEX_DRIVES", ("C=" + root).c_str(), 1);
        rt::dos::reset_drives();
        std::vector<std::string> dos_dirs;
        for (auto& d : dirs) dos_dirs.push_back(*rt::dos::to_dos(root + "/" + d));
        // The fixed seed gives the same list on each run, so timings can be compared.
        std::mt19937 rng(42);
        // NEW.TXT is never created, yet resolve_all counts it as found: a path whose last part is
        // missing must still resolve.
        const char* files[] = {"README.TXT", "LONGFI~1.TEX", "DATA.DBF", "NEW.TXT"};
        for (int i = 0; i < 100000; ++i)
            paths.push_back(dos_dirs[rng() % dos_dirs.size()] + "\\" + files[rng() % 4]);
    }
    ~Tree() { std::filesystem::remove_all(root); }
};

Tree& tree() {
    static Tree t;
    return t;
}

void resolve_all(benchmark::State& state, bool cold) {
    Tree& t = tree();
    for (auto _ : state) {
        // Inside the timed loop, so the cost of the reset is part of the cold figure.
        if (cold) rt::dos::reset_drives();
        size_t found = 0;
        for (auto& p : t.paths) found += rt::dos::to_host(p).has_value();
        if (found != t.paths.size()) state.SkipWithError("a path did not resolve");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.paths.size()));
}

void BM_ResolveWarm(benchmark::State& s) { resolve_all(s, false); }
void BM_ResolveCold(benchmark::State& s) { resolve_all(s, true); }

}  // namespace

BENCHMARK(BM_ResolveWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveCold)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
