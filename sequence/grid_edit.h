// Work in the sequence grid without the toolkit: residue selection through
// the model's selection operations, the Select menu, gap insertion and
// deletion, the caret keys, the rubber band and the name column.
//
// The considered sequences are the marked ones, or all when none is marked.
// Functions that change the selection of model residua end with one rebuild
// of the scene and one recount, never one per cell.
#pragma once
#include "sequence/seq_rows.h"

// Select menu: 0 select, 1 invert, 2 unselect every slot of the considered
// sequences.
enum seq_select_how { SEQ_SELECT = 0, SEQ_INVERT = 1, SEQ_UNSELECT = 2 };
void select_considered(seq_select_how how);

// Identities (blocks false) and Aligned Blocks (blocks true): selects the
// records of every identical column. `identical` gets the number of such
// columns, `columns` the column index at which the scan ended.
struct identity_result {
    i32 identical;
    i32 columns;
};
identity_result select_identities(bool blocks);
// "Seqeunce identity: " and the percentage, for the status bar.
void identity_text(const identity_result& r, char* out, int size);

// Toggles the residue(s) a cell stands for, quietly; the caller recounts and
// rebuilds the scene once after the action. True when a record was toggled.
bool toggle_grid_cell(i32 col, i32 row);
// Toggles the cells of a rectangle of grid coordinates, row by row; true when
// any record was toggled.
bool toggle_grid_cells(i32 col0, i32 row0, i32 col1, i32 row1);

// One gap of type 255 inserted before the slot of a sequence row's cell, or
// one such gap at a cell deleted. True when the sequence changed.
bool insert_gap_at(i32 row, i32 col);
bool delete_gap_at(i32 row, i32 col);
// Removes every gap slot of s (own gap records are freed).
void strip_gaps(sequence* s);
void strip_all_gaps();

// The caret: grid column and row, whether it is drawn as shown, and whether
// the timer may flip it.
extern i32 seq_caret_col;
extern i32 seq_caret_row;
extern u8 seq_caret_shown;
extern u8 seq_caret_blink;

enum seq_key {
    SEQ_KEY_BACKSPACE,
    SEQ_KEY_SPACE,
    SEQ_KEY_PAGE_UP,
    SEQ_KEY_PAGE_DOWN,
    SEQ_KEY_END,
    SEQ_KEY_HOME,
    SEQ_KEY_LEFT,
    SEQ_KEY_RIGHT,
    SEQ_KEY_UP,
    SEQ_KEY_DOWN,
};
// What a key did: the rows need building again (a gap came or went), or the
// selection changed (recount, scene rebuilt: done here).
struct seq_key_result {
    bool rows_changed;
    bool selection_changed;
};
seq_key_result seq_caret_key(seq_key key, bool shift);
// The last grid row the caret may reach.
i32 seq_caret_last_row();

// Name column: a click flips the mark of a sequence row's sequence; a double
// click toggles every residue of it (after the click of the same gesture)
// and flips the mark again. True when the row was a sequence row.
bool seq_name_click(i32 row);
bool seq_name_double_click(i32 row);

// After a change of model selection: scene rebuilt and drawn, count reported.
void seq_selection_changed();

// Dragging in edit-alignment mode: the press records its cell as handled;
// every other cell the pointer enters gets one gap. True when a gap went in.
struct seq_drag_state {
    i32 col;
    i32 row;  // -1, -1: no cell handled
};
extern seq_drag_state seq_drag;
void seq_drag_press(i32 col, i32 row);
bool seq_drag_enter(i32 col, i32 row);
void seq_drag_release();

// Grid cell under a point of the grid's client area (negative coordinates
// count as 0).
void seq_cell_at(i32 x, i32 y, i32 col_width, i32 row_height, i32 first_col, i32 first_row, i32* col, i32* row);
