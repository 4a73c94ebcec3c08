// The atom names already taken in the residue being read: one atom per name
// when a file gives alternate locations. Names are the four columns of the
// record's name field; clearing for the next residue costs nothing.
#pragma once
#include <cstdint>

struct atom_name_set {
    uint32_t* names;
    bool* lettered;    // whether the name came with an alternate location
    uint32_t* stamps;  // the residue a slot's name belongs to; stale slots are free
    uint32_t stamp;
    int32_t count, mask;
};

void atom_name_set_init(atom_name_set* s);
void atom_name_set_free(atom_name_set* s);
// Forgets every name: the next residue begins.
void atom_name_set_clear(atom_name_set* s);
enum atom_name_seen { NAME_NEW, NAME_SEEN_BLANK, NAME_SEEN_LETTERED };

// Adds the name of `field` (4 characters), met with an alternate location
// letter or without, and tells how it was met before: NAME_SEEN_LETTERED
// once any of its records had a letter. Out of memory the name counts as
// new, as if no set were kept.
atom_name_seen atom_name_set_add(atom_name_set* s, const char* field, bool lettered);
