// The one way out for structure files: complete the file name, write the
// current world as a PDB file or every world as a world dump.
#pragma once
#include "files/file_types.h"

// Saves to path as type FILE_TYPE_PDB or FILE_TYPE_WORLD_DUMP. A file name
// without an extension (or ending in a point) gets ".pdb" or ".zel". The
// data go to a temporary file beside the target, which replaces the target
// only when every write succeeded, so a failed save leaves an existing file
// as it was. Returns 0 when saved, -1 when not (the error box said why).
int save_structure_file(const char* path, int type);

// The file name save_structure_file writes for path and type, as an own copy
// from the counting allocator (null when memory runs out).
char* save_file_name(const char* path, int type);
