// Starting other programs. Arguments are handed over as a vector, never
// through a shell, so no file name or address can change what runs.
#pragma once
#include <string>
#include <vector>

// Starts argv[0] (looked up in PATH) with the arguments and does not wait;
// false when it cannot be started.
bool start_detached(const std::vector<std::string>& argv);
// The same, telling why: 0 when started, else the system's error number.
int start_detached_error(const std::vector<std::string>& argv);
// Opens an address in the user's web browser (xdg-open).
bool open_in_browser(const std::string& address);
// Runs the program with the arguments, its output dropped, and waits for it;
// true when it ran and exited with status 0.
bool run_and_wait(const std::vector<std::string>& argv);
