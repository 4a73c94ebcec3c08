// What the picture exporters share about their output files: how a chosen
// name becomes the file's name, and how a finished file is checked.
#pragma once
#include <cstdio>

// `name` itself when it holds a '.' anywhere (also only in a directory
// name), else `name` followed by `extension`. The result is a block of the
// counting allocator of whatever length the name needs (memdebug_free); null
// for a null name or when the block cannot be allocated.
char* export_file_name(const char* name, const char* extension);

// Closes a file written by an exporter. True when every byte reached the
// file; otherwise error_box tells that `path` is incomplete.
bool close_export_file(FILE* file, const char* path);
