// Recognising the format of a structure file by its content.
#pragma once
#include "files/file_types.h"

// The format code of the file at path (FILE_TYPE_PDB .. FILE_TYPE_CHAIN),
// FILE_TYPE_UNKNOWN when no line was recognised, -1 when the file cannot be
// opened or read.
int detect_file_type(const char* path);
