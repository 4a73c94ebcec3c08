// Running reference programs from tests: a test that compares with one skips
// when it is not installed.
#pragma once
#include <string>
#include <vector>

// True when the shell command runs and exits with status 0 (output dropped).
bool command_succeeds(const std::string& command);
// Standard output of the shell command; *ok tells whether it exited with 0.
std::string capture_output(const std::string& command, bool* ok);
// Standard output of the program named by argv[0] (looked up in PATH), run
// with exactly these arguments and no shell; *ok tells whether it exited
// with 0. Its standard error is dropped.
std::string run_program(const std::vector<std::string>& argv, bool* ok);
