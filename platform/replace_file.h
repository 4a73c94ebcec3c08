// Writing a file so that a failure never leaves a half-written file in place
// of the one that was there: the data go to a new file beside the target,
// which replaces the target only once everything was written, closed and
// on the disk.
#pragma once
#include <cstdio>
#include <string>

struct replacing_file {
    FILE* file = nullptr;  // open for writing as text; null when it could not be made
    std::string temp;      // the new file's name while it is written
    std::string target;
    int error = 0;  // errno of the failure to make the new file
};

// The file a save to `path` really replaces: symbolic links are followed,
// also one whose file does not exist yet, so the link stays and the file it
// names gets the new text. Empty when that is something other than a plain
// file (a device, a pipe, a folder) or the links go round in a loop: moving
// a new file over it would take it away instead of writing into it.
std::string replaced_file(const char* path);

// Makes a new, empty file beside `target` (a name from replaced_file) with
// the owner and permissions the target has, as far as the system allows, or
// those a new file would get. Returns its descriptor and puts its name into
// temp; -1 with errno set when it cannot be made.
int create_beside(const std::string& target, std::string* temp);

// Puts the complete, closed new file in place of target: its data go to the
// disk first, then it is renamed over the target and the folder's entry is
// written too, so that a crash leaves either the old file or the new one.
// False, with the target left as it was and the new file still there for
// the caller to remove, when that cannot be done.
bool move_into_place(const std::string& temp, const std::string& target);

// Opens the new file beside the real target of `target` (see replaced_file
// and create_beside). On failure file stays null, error tells why and
// nothing exists.
replacing_file open_replacing(const char* target);
// Closes the file and moves it over the target when `written` is true and
// the stream saw no error; otherwise removes it. True when the target was
// replaced.
bool finish_replacing(replacing_file& f, bool written);
// Why open_replacing could not make the new file, for the user, when the
// cause is the folder: "The folder ... refuses new files ..." with a line
// end; empty for any other cause.
std::string replacing_refusal(const replacing_file& f);
// Replaces the file at `path` with `size` bytes in one step, creating missing
// folders (mode 0700); false when it cannot, the old file then left as it was.
bool replace_file(const char* path, const char* data, size_t size);
