// One run of SORVIK, from the command tail to the exit code.
#pragma once
#include <stdexcept>
#include <string>

namespace sv {

// Ends the run with an exit code from wherever it is (the text-file failures' code 15).
struct Exit {
    int code;
};

// A failure the fatal-error screen reports with its text.
struct Fatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The command tail as the program got it (the words after the program name, joined with
// blanks) and argv[0]. Returns the exit code.
int run(const std::string& tail, const char* argv0);

// The notice line of the banner.
inline constexpr const char* kNotice = "(c) 1994, 2026 The Korvanex Works";

}  // namespace sv
