// Loading PDB entries by their four-character codes from a local mirror: a
// directory tree of entry files (plain or gzip-compressed) under the "PDB
// files path" setting.
#pragma once

// `codes` holds one or more blank-separated codes and is split in place.
// Each code (the first four characters of its token) is looked up in the
// mirror and the first file found is read into the current world, which is
// then fitted (with auto centring on) and redrawn. A code that is not found
// is reported on the status bar. Does nothing while the mirror path holds
// fewer than two characters.
void load_pdb_by_id(char* codes);

// Depth-first search, in listing order, of `dir` and the directories below
// it for the first regular file whose name contains `code` (letter case
// ignored). Returns its full path as an own copy from the counting allocator
// and an open read descriptor of that file in *fd, or null when there is
// none. Symbolic links to files count as files; links to directories are not
// followed, so link loops cannot trap the search.
char* find_file_recursive(const char* dir, const char* code, int* fd);
