// Sequences as one-letter text: what the sequence editor shows and what it
// gives back on Create and Edit.
#pragma once
#include <string>

#include "sequence/sequences.h"

// Gives s one own slot per amino-acid letter of `text` (upper-cased; "X", "-",
// digits and everything else skipped), numbered by the letter's 1-based place
// in the text, and the name `name`. Any slots s had are freed first. False
// when memory ran out (s then has no slots).
bool set_sequence_from_text(sequence* s, const char* name, const char* text);
// Create: a new sequence from the text, appended; null when none was made
// (empty text or no memory).
sequence* create_sequence(const char* name, const char* text);
// Edit: s is rebuilt from the text; an empty text leaves it without slots and
// name. Its mark and source stay.
void edit_sequence(sequence* s, const char* name, const char* text);
// One letter per slot, "-" for a gap.
std::string sequence_text(const sequence* s);
