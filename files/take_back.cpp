/*
 * Frees the half-built molecule and then each appended molecule, reading every next pointer before
 * its molecule is deleted.
 */
#include "files/take_back.h"

void take_back_molecules(world* w, molecule** current, molecule** first_new, i32 saved_max_nbb) {
    delete_molecule(*current);
    *current = nullptr;
    for (molecule* m = *first_new; m;) {
        molecule* next = m->next;
        delete_molecule(m);
        m = next;
    }
    *first_new = nullptr;
    w->max_nbb_atoms = saved_max_nbb;
}
