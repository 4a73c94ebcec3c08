// A reader that refuses a file takes back everything the file appended, so
// the world is left as it was.
#pragma once
#include "model/records.h"

// Deletes the molecule being built (*current) and every molecule from
// *first_new to the end of the world's list, clears both pointers and
// restores the world's largest trace length.
void take_back_molecules(world* w, molecule** current, molecule** first_new, i32 saved_max_nbb);
