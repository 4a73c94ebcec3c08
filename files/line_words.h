// Reading the blank-separated words of a text line, as the free-format
// structure files (Alchemy, HyperChem, CAR, MOL2, MONSSTER) are written.
// A word holds a number only when the whole word is that number, so "1.5x"
// or "(P1)" never pass for coordinates; words are never copied into fixed
// buffers, so a word of any length is safe.
#pragma once
#include "model/records.h"

// Splits line in place into at most `max` words (blanks, tabs and other
// white space separate them) and returns how many were found. Text after the
// last word taken is not looked at.
int split_words(char* line, char** words, int max);

// The whole word as a decimal integer within the int range.
bool word_int(const char* word, i32* out);
// The whole word as a finite number that fits a float. Parsed in the "C"
// locale's way, so the caller holds a c_numeric_scope.
bool word_float(const char* word, f32* out);
// Three consecutive words as x, y and z.
bool word_xyz(char* const* words, f32* xyz);
