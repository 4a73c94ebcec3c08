// Running reference programs from tests: a test that compares with one skips
// when it is not installed.
#pragma once
#include <string>

// True when the shell command runs and exits with status 0 (output dropped).
bool command_succeeds(const std::string& command);
// Standard output of the shell command; *ok tells whether it exited with 0.
std::string capture_output(const std::string& command, bool* ok);
