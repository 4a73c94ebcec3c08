// Where the program lives and where it may put temporary files.
#pragma once
#include <cstddef>

// Directory of the running executable without a trailing '/', written into
// buf; false when it cannot be found (buf then holds ".").
bool executable_dir(char* buf, size_t size);
// A directory private to this process (mode 0700) under the system temporary
// directory, created on first use and removed with its files at exit; so the
// fixed temporary file names the program uses cannot be swapped by another
// user. Empty when it cannot be created.
const char* private_temp_dir();
// Joins dir and name with one '/', truncating to size; false if truncated.
bool join_path(char* out, size_t size, const char* dir, const char* name);
// Replaces the file at `path` with `size` bytes in one step (a new file
// renamed over the old one), creating missing folders (mode 0700); false
// when it cannot, the old file then left as it was.
bool replace_file(const char* path, const char* data, size_t size);
