// The one way in for structure files: recognise the format, let the user
// confirm or choose it, run the matching reader and fit the view.
#pragma once
#include "files/file_types.h"

enum open_result : int {
    OPEN_DONE = 0,
    OPEN_CANNOT_OPEN = -1,  // the file cannot be opened, or is no plain file (refused with a box)
    OPEN_CANCELLED = -2,    // no type chosen, or the import was cancelled
    OPEN_REFUSED = -3,      // the reader refused the file and said why; nothing of it was kept
};

// Opens the structure file at path into the current world. `seq_dir` is
// handed to the MONSSTER readers, which look there for the SEQ file; `force`
// non-zero skips the file-type chooser when automatic format recognition is
// off. Only OPEN_DONE means that a file was read (and, with automatic
// centring on, the view fitted); the caller then lists, names and redraws.
int open_structure_file(const char* path, const char* seq_dir, int force);
