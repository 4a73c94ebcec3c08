// What the picture exporters share about their output files: how a chosen
// name becomes the file's name, and how a finished file is checked.
#pragma once
#include <cstdio>

// `name` itself when it holds a '.' anywhere (also only in a directory
// name), else `name` followed by `extension`. The result is a block of the
// counting allocator of whatever length the name needs (memdebug_free); null
// for a null name or when the block cannot be allocated.
char* export_file_name(const char* name, const char* extension);

// Opens `path` for writing in place (see open_in_place: links are followed
// only as a save follows them). Null when it cannot; error_box then shows
// `cannot_open`, followed by why when a link refused the file.
FILE* open_export_file(const char* path, const char* cannot_open);

// Closes a file written by an exporter. True when every byte reached the
// file; otherwise error_box tells that `path` is incomplete.
bool close_export_file(FILE* file, const char* path);
