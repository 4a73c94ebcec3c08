// Links of the world dump that name atoms by number: bonds and backbone
// points within a molecule, monitor atoms within a world. They are collected
// while the molecule or world is read and resolved once it is complete,
// through sorted indexes, so a million atoms never cost a search per link.
#pragma once
#include <cstdint>

#include "model/records.h"

// Atoms sorted by a key (an atom number, or a molecule and an atom number),
// ties kept in reading order.
struct atom_ref {
    uint64_t key;
    i32 order;  // reading order
    atom* a;
};

struct atom_index {
    atom_ref* refs;
    i32 count, cap;
};

uint64_t atom_number_key(i32 number);
uint64_t mol_atom_key(i32 mol_number, i32 atom_number);

// Adds an atom in reading order; false when memory runs out.
bool atom_index_add(atom_index* x, uint64_t key, atom* a);
void atom_index_sort(atom_index* x);
// The first atom with the key read after the atom of reading order `after`,
// else the first atom with the key; null when none has it. *order (when not
// null) gets the reading order of the atom found.
atom* atom_index_find(const atom_index* x, uint64_t key, i32 after, i32* order);
void atom_index_free(atom_index* x);

// One "a_" line: a bond entry made at once in its atom's list, so entries
// keep the order they were written in, and given its partner later.
struct bond_half {
    uint64_t group;  // the unordered pair of the two atom numbers
    bond_entry* entry;
    i32 owner;  // reading order of the atom that lists it
    i32 partner_number;
    i32 seq;  // position among the molecule's halves, in file order
    bool linked;
};

struct backbone_line {
    i32 number;
    f32 normal[3];
    f32 width;
};

struct molecule_links {
    atom** atoms;  // the molecule's atoms in reading order
    i32 natoms, cap_atoms;
    bond_half* halves;
    i32 nhalves, cap_halves;
    backbone_line* points;
    i32 npoints, cap_points;
    bond_entry* last_entry;  // tail of the last atom's bond list
};

// What resolving a molecule's or a world's links met.
struct link_report {
    i32 missing;  // links to atoms the molecule or world does not hold
    bool out_of_memory;
};

void molecule_links_init(molecule_links* l);
void molecule_links_free(molecule_links* l);
// Forgets the molecule's links, keeping the buffers for the next one.
void molecule_links_clear(molecule_links* l);
// Records the next atom of the molecule.
bool links_add_atom(molecule_links* l, atom* a);
// Appends an entry without partner to the last atom's bond list; false when
// memory runs out or the atom's list is full.
bool links_add_bond(molecule_links* l, i32 partner_number, u8 order);
bool links_add_backbone(molecule_links* l, const backbone_line& p);
// Forgets the last atom and the bonds it listed (before it is deleted).
void links_drop_last_atom(molecule_links* l);

// Pairs every bond with the entry its partner wrote for it; entries left
// without partner are removed. Then, when `use_points` is set and points
// were read, links them as the molecule's backbone (a point whose atom is
// missing is dropped) and sets `nbb`. Returns false when neither gave the
// molecule a backbone point, so that the caller builds the trace itself.
bool resolve_molecule_links(molecule_links* l, molecule* m, bool use_points, link_report* report);

// One "oa0".."oa3" line.
struct monitor_slot {
    monitor* mon;
    i32 slot;
    i32 mol_number, atom_number;
};

struct world_links {
    monitor_slot* slots;
    i32 count, cap;
};

bool world_links_add(world_links* l, const monitor_slot& s);
// Gives each slot the first atom of w, in list order, that has the slot's
// molecule number and atom number (null when there is none) and forgets the
// slots.
void resolve_monitor_slots(world_links* l, world* w, link_report* report);
void world_links_free(world_links* l);
