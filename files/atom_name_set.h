// The atom names already taken in the residue being read: one atom per name
// when a file gives alternate locations. Names are the four columns of the
// record's name field; clearing for the next residue costs nothing.
#pragma once
#include <cstdint>

struct atom_name_set {
    uint32_t* names;
    uint32_t* stamps;  // the residue a slot's name belongs to; stale slots are free
    uint32_t stamp;
    int32_t count, mask;
};

void atom_name_set_init(atom_name_set* s);
void atom_name_set_free(atom_name_set* s);
// Forgets every name: the next residue begins.
void atom_name_set_clear(atom_name_set* s);
// Adds the name of `field` (4 characters); false when it was there already.
// Out of memory the name is taken as new, as if no set were kept.
bool atom_name_set_add(atom_name_set* s, const char* field);
