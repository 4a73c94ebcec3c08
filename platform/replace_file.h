// Writing a file so that a failure never leaves a half-written file in place
// of the one that was there: the data go to a new file beside the target,
// which replaces the target only once everything was written and closed.
#pragma once
#include <cstdio>
#include <string>

struct replacing_file {
    FILE* file = nullptr;  // open for writing as text; null when it could not be made
    std::string temp;      // the new file's name while it is written
    std::string target;
};

// Opens the new file beside target, with the permissions the target has
// (or a new file would get); a symbolic link is followed, and a target that
// is not a plain file (a device, a pipe, a folder) is refused. On failure
// file stays null and nothing exists.
replacing_file open_replacing(const char* target);
// Closes the file and moves it over the target when `written` is true and
// the stream saw no error; otherwise removes it. True when the target was
// replaced.
bool finish_replacing(replacing_file& f, bool written);
// Replaces the file at `path` with `size` bytes in one step, creating missing
// folders (mode 0700); false when it cannot, the old file then left as it was.
bool replace_file(const char* path, const char* data, size_t size);
