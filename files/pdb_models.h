// The later models of a PDB file read as coordinate frames of the first
// model's atoms. Atoms are matched by their identity in the record (columns
// 13-16 and 18-27: atom name, residue name, chain, residue number, insertion
// code), not by their position in the file, so a model that lacks an atom or
// holds one more never puts coordinates on another atom. A model that lacks
// atoms gives them a copy of their previous frame, so every atom keeps one
// frame per model; a model that gives no atom a frame adds none.
//
// Usage, for one file:
//     model_frames mf;
//     model_frames_init(&mf);
//     model_frames_log(&mf, a, key);       // each atom made from the file
//     model_frames_next_model(&mf);        // at each later MODEL record
//     model_frames_add(&mf, key, x, y, z); // each record of that model
//     model_frames_finish(&mf);            // at the end of the file
//     model_frames_free(&mf);
#pragma once
#include "model/records.h"

enum { PDB_ATOM_KEY = 14 };

struct model_frames {
    i32 count, cap;
    coordinate_frame** last;  // each atom's last frame
    i32* filled;              // the last model that gave the atom a frame
    i32* next_same;           // next atom with the same key, or -1
    i32* cursor;              // per first atom of a key: next one to fill
    char (*keys)[PDB_ATOM_KEY];
    i32* slots;  // hash table of first atoms by key; -1 empty
    i32 slot_mask;
    i32 model;  // the later model being read; 0 before the first
    i32 added;  // frames the model being read has given
    i32 missing, extra;
};

// The identity of an ATOM or HETATM record (a line of at least 27 columns).
void pdb_atom_key(const char* line, char* key);

void model_frames_init(model_frames* mf);
// Records an atom of the first model; false when memory runs out.
bool model_frames_log(model_frames* mf, atom* a, const char* key);
// Finishes the model being read and starts the next; false when memory runs
// out.
bool model_frames_next_model(model_frames* mf);
// Gives the atom with this key a frame of the current model: 1 when done,
// 0 when no atom of the first model is left for the key (counted as extra),
// -1 when memory runs out.
int model_frames_add(model_frames* mf, const char* key, f32 x, f32 y, f32 z);
// Completes the model being read (copies for missing atoms) and reports
// missing and extra atoms on the status bar; false when memory runs out.
bool model_frames_finish(model_frames* mf);
void model_frames_free(model_frames* mf);
