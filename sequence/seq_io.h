// What the sequence file readers share: whole lines of any length, and
// handing the records read over to a sequence as its own slots.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "sequence/sequences.h"

// One line without its line end ("\n" or "\r\n"); false at the end of the file.
bool read_text_line(FILE* f, std::string* line);
// Gives s the records (all its own) as its slots and empties `records`;
// false when memory runs out (the records are then freed).
bool install_own_slots(sequence* s, std::vector<residuum*>* records);
