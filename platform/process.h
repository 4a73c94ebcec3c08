// Starting other programs. Arguments are handed over as a vector, never
// through a shell, so no file name or address can change what runs.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

// Starts argv[0] (looked up in PATH) with the arguments in the folder open
// as `work_dir`, which is never looked up by name again, and does not wait:
// 0 when started, else the system's error number.
int start_detached_error(const std::vector<std::string>& argv, int work_dir);
// Runs the program with the arguments, its output dropped, and waits for it;
// true when it ran and exited with status 0.
bool run_and_wait(const std::vector<std::string>& argv);

// A child that runs while the caller goes on, with its folder and files
// open already, so that none of them is looked up by name again: it starts
// in the folder open as `work_dir` (the caller's own working directory
// never changes), its standard output is discarded and its standard error
// goes to `err_fd`. The file open as `input_fd` is its descriptor
// CHILD_INPUT_FD, and the one open as `output_fd` (unless -1) its
// CHILD_OUTPUT_FD: the program reaches them as CHILD_INPUT_NAME and
// CHILD_OUTPUT_NAME, names that lead to those very files whatever becomes
// of the names the files had. The caller's descriptors stay open in the
// caller. Each "NAME=value" of `settings` replaces that variable in the
// child's environment. Returns the child's process id, or -1 when it cannot
// be started (*error then tells why).
enum { CHILD_INPUT_FD = 3, CHILD_OUTPUT_FD = 4 };
extern const char* const CHILD_INPUT_NAME;
extern const char* const CHILD_OUTPUT_NAME;
int start_child_in(const std::vector<std::string>& argv, int work_dir, int err_fd, int input_fd,
                   std::string* error, int output_fd = -1, const std::vector<std::string>& settings = {});
// Opens an address in the user's web browser: starts xdg-open with it in
// our private temporary folder, in a session of its own, and does not wait.
// Its process id, to follow with poll_child (xdg-open ends once the browser
// has the address, or in some desktops once the browser ends, with a
// non-zero exit status when no browser could be opened), or -1 when it
// cannot be started (*error then tells why).
int start_browser(const std::string& address, std::string* error);
// 1 once the child has ended (its exit status in *status: the exit code, or
// 128 + the signal that ended it), 0 while it runs, -1 when it is no child
// of ours.
int poll_child(int pid, int* status);
// Ends the child by its process id and collects it.
void end_child(int pid);
// How a child ended, as poll_child told it (state and exit status), for a
// message: "<name> failed with exit status N.", "<name> was ended by
// signal N." or "<name> was lost."; empty for a clean exit.
std::string child_end_text(const char* name, int state, int status);
// At most `max` bytes of a text file that a child wrote, open as `f` (which
// is closed here), its first ones or, with `last`, its last ones; line ends
// and blanks at its end dropped.
std::string read_child_output(FILE* f, size_t max, bool last);
