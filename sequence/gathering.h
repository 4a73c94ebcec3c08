// The sequence list and the model: gathering the sequences of the current
// world, assigning sequences to its structures, filling selected residues
// with gaps and importing a structural alignment as two gapped sequences.
#pragma once
#include "sequence/sequences.h"

// Adds a sequence for every molecule of cur_world that has an amino-acid
// residuum and no sequence yet, then drops the sequences gathered from
// molecules that are not in cur_world. Returns the number added.
i32 gather_sequences();
// Points the named slots of every sequence that matches a molecule of
// cur_world at that molecule's residua. Returns the number of assignments.
i32 assign_sequences();
// Whether sequence s matches molecule m: its named slots, in order, have the
// types of m's residua; gaps are skipped and never stand for a residue.
bool sequence_matches(const sequence* s, const molecule* m);
// Turns every selected named slot into a gap of its type; model residua are
// replaced by own records first and stay untouched.
void fill_selected_with_gaps();
// Appends sequences "1" and "2" from an alignment string of n columns ('+'
// pair, 'D' second chain only, 'I' first chain only) and the aligned atoms of
// each chain. Returns false when nothing was added.
bool add_alignment_pair(const char* ops, int n, atom** atoms_a, atom** atoms_b);
