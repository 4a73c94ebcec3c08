// Numbers in the fixed columns of PDB records. A field is read only within
// its own columns, so a number that fills its field is never run together
// with the next one.
#pragma once
#include "model/records.h"

// An integer field `width` columns wide (at most 9): a decimal number with
// optional sign and blanks around it, or a hybrid-36 number ("A0000" is
// 100000 in five columns, "A000" 10000 in four), which is how serials and
// residue numbers too large for their columns are written. False when the
// field is blank or holds anything else.
bool pdb_int_field(const char* field, int width, i32* out);

// A decimal number in a field `width` columns wide (at most 15) with blanks
// around it. False when the field is blank or is not one finite number.
// Numbers with an exponent are read in the "C" locale's way, so the caller
// holds a c_numeric_scope.
bool pdb_float_field(const char* field, int width, f32* out);

// Like formatted input "%d" from the start of text: blanks, an optional sign
// and digits; false when no digit follows. Values beyond the int range are
// held at its limits.
bool leading_int(const char* text, i32* out);
