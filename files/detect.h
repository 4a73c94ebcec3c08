// Recognising the format of a structure file by its content.
#pragma once
#include <string>

#include "files/file_types.h"

// Only the start of a file is looked at, DETECT_PREFIX bytes of its data at
// most (a line cut there counts as a line): a file of any size, or without
// any line end, is judged at once, and one named by nothing in its start is
// left to the user.
enum : unsigned { DETECT_PREFIX = 256 * 1024 };

// The format code of the file at path (FILE_TYPE_PDB .. FILE_TYPE_CHAIN),
// FILE_TYPE_UNKNOWN when no line was recognised, -1 when the file cannot be
// opened or read, or is no plain file.
int detect_file_type(const char* path);
// The same for the plain file open as fd, read from its start (plain or
// gzip); fd stays open and is put back at its start. When damaged or cut
// compressed data end the read before any line was recognised, -1 with
// *damage (when given) saying what was met.
int detect_file_type_fd(int fd, std::string* damage = nullptr);

// The format the file's name suggests (by its extension, a ".gz" after it
// ignored, or the TRA and CHAIN name prefixes), letter case ignored; 0 when
// the name suggests none. Used only to preselect a choice for the user.
int file_type_by_name(const char* path);
