// Where the program lives and where it may put temporary files.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

// Directory of the running executable without a trailing '/', written into
// buf; false when it cannot be found (buf then holds ".").
bool executable_dir(char* buf, size_t size);
// A directory private to this process (mode 0700) under the system temporary
// directory, created on first use; so the fixed temporary file names the
// program uses cannot be swapped by another user. At exit its plain files
// go, and the directory with them unless a folder inside it (a TINKER run's,
// with that program's results) is still there. Empty when it cannot be
// created.
const char* private_temp_dir();
// The folder for our temporary files in `base`, the user's temporary files
// setting: `base` itself when it is private_temp_dir(), else a folder of our
// own (mode 0700) made inside it on first use and kept for the run, so that
// no other user of a shared folder can plant or swap a file we write. At
// exit it is cleared as private_temp_dir() is. Empty when it cannot be made.
std::string own_temp_dir(const char* base);
// Creates `path` as a new file for writing (mode 0600): exclusively, so
// never through a link and never into a file someone else made. Null, with
// errno telling why, when the name is taken or the file cannot be made.
FILE* create_new_file(const char* path);
// Why the folder `folder` cannot be used, for the user, with a line end:
// "<folder>: no such folder." for ENOENT, "...: not a folder." for ENOTDIR,
// "...: no permission to enter this folder." for EACCES; empty otherwise.
std::string unusable_folder(const std::string& folder, int error);
// Joins dir and name with one '/', truncating to size; false if truncated.
bool join_path(char* out, size_t size, const char* dir, const char* name);
// The same as a string, of any length; `name` alone when dir is empty.
std::string joined_path(const std::string& dir, const std::string& name);
