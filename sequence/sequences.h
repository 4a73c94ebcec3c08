// Sequences of the sequence processor: an ordered list of slot arrays. Each
// slot points at a residuum record; the slot says whether that record is the
// processor's own (made here, by a file reader, the editor or an alignment;
// freed with the sequence) or the model's (a residuum of some molecule; never
// freed here). The model tells this module before it frees a residuum or a
// molecule, so no slot and no `source` ever points at a freed record.
//
// Rules for every writer of slots:
//  - Build new sequences with new_sequence() and put records into slots with
//    seq_put_own() / seq_put_model(); never write `residua` or `owned`
//    directly except through seq_take_slots().
//  - After changing slots or the list, call seq_list_changed() (done by every
//    function below that changes them).
#pragma once
#include "model/records.h"

typedef uint32_t u32;

struct sequence {
    sequence* next;
    i32 length;          // number of slots, gaps included
    u8 selected;         // the mark shown in the name column
    char* name;          // owned; null shows and writes as an empty name
    molecule* source;    // the molecule the sequence was gathered from, else null
    residuum** residua;  // owned array of `length` slots
    u8* owned;           // owned array of `length` flags: 1 = the slot's record is ours
    sequence* prev;
};

extern sequence* seq_list;
extern i32 seq_selected_count;

// Gap types: where a gap came from decides whether Backspace may remove it.
enum : u8 {
    GAP_TYPED = 255,   // typed in the grid, read from BLAST, from a structural alignment
    GAP_ALIGNED = 20,  // made by the alignment, "-" in PIR files
};

// A new unlinked sequence of `length` empty slots (null records), its name a
// copy of `name` (null allowed), unmarked, no source; null when memory runs out
// (nothing left allocated).
sequence* new_sequence(const char* name, i32 length);
// Frees the name, the records the sequence owns, both arrays and the record.
// The sequence must not be linked.
void delete_sequence(sequence* s);
// List linking: append at the tail, or after `after` (tail when null).
void seq_append(sequence* s);
void seq_insert_after(sequence* after, sequence* s);
void seq_unlink(sequence* s);
// Unlinks and deletes.
void seq_remove(sequence* s);
// Deletes every sequence; seq_selected_count := 0.
void seq_free_all();
sequence* seq_last();
i32 seq_count();

// Records of our own: a named residue of `type` (its three-letter name,
// RES_AMINO, `number`), or a gap (no name) of `type`. Null when memory runs out.
residuum* seq_new_residue(u8 type, i32 number);
residuum* seq_new_gap(u8 type, i32 number);
// A slot's record; true when it is a gap (a record without a name).
inline bool seq_is_gap(const residuum* r) { return !r->name; }

// Puts a record into slot k, deleting the own record the slot held before.
void seq_put_own(sequence* s, i32 k, residuum* r);
void seq_put_model(sequence* s, i32 k, residuum* r);
// Replaces the whole slot array by `slots`/`owned` (both from memdebug_malloc,
// `length` entries, taken over). Records of the old array that are ours and
// do not appear in the new one are deleted.
void seq_take_slots(sequence* s, residuum** slots, u8* owned, i32 length);
// Deletes the own records and both arrays; length := 0.
void seq_clear_slots(sequence* s);
// Sets the name to a copy of `name` (null allowed).
void seq_set_name(sequence* s, const char* name);

// Marks: recount seq_selected_count from the marks.
void seq_recount_selected();

// Must be called after slots or the list change outside the functions above;
// invalidates the index of model residua held by the slots.
void seq_list_changed();
// Grows at every change of the list or of a sequence's length or slots, so
// that layouts built from the list know when they are stale.
u32 seq_generation();

// Called by the model (through core/hooks) before it frees a residuum or a
// molecule. A sequence gathered from that molecule is dropped; a slot of any
// other sequence that holds the residuum takes an own copy of it (same name,
// type, number and flag word), so alignments keep their letters. Returns the
// number of sequences dropped.
i32 seq_model_freeing_residuum(residuum* r);
i32 seq_model_freeing_molecule(molecule* m);
// True after a notification dropped or changed something since the last call
// (the window refreshes when it learns of it).
bool seq_take_model_change();

// Marks of the Sequences menu; each sets seq_selected_count.
void mark_all_sequences();
void invert_sequence_marks();
void unmark_all_sequences();
// Unlinks and frees every marked sequence; seq_selected_count := 0.
void remove_marked_sequences();
// The first marked sequence, else the first sequence (null for an empty list).
sequence* first_marked_sequence();
