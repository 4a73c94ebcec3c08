// Recognising the format of a structure file by its content.
#pragma once
#include "files/file_types.h"

// The format code of the file at path (FILE_TYPE_PDB .. FILE_TYPE_CHAIN),
// FILE_TYPE_UNKNOWN when no line was recognised, -1 when the file cannot be
// opened or read.
int detect_file_type(const char* path);

// The format the file's name suggests (by its extension, a ".gz" after it
// ignored, or the TRA and CHAIN name prefixes), letter case ignored; 0 when
// the name suggests none. Used only to preselect a choice for the user.
int file_type_by_name(const char* path);
