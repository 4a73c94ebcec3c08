// The row table of the sequence grid: the list wrapped into blocks of
// `seq_block_width` columns, each block a ruler row, one row per sequence
// that reaches into it, and a blank row when some sequence goes on. Also what
// each cell shows, and the colour modes that set the letters' colours.
#pragma once
#include <vector>

#include "sequence/sequences.h"

enum seq_row_kind : i32 {
    SEQ_ROW_BLANK = 0,
    SEQ_ROW_SEQUENCE = 1,
    SEQ_ROW_RULER = 2,
};

// Colours are packed 0x00BBGGRR.
enum : u32 {
    SEQ_WHITE = 0xFFFFFF,
    SEQ_YELLOW = 0x00FFFF,
    SEQ_SILVER = 0xC0C0C0,
    SEQ_AQUA = 0xFFFF00,
    SEQ_RED = 0x0000FF,
    SEQ_BLUE = 0xFF0000,
    SEQ_BLACK = 0,
};

struct ruler_cell {
    u32 color;
    char c;
};

struct seq_row {
    // First slot shown in the row: the block's first column. Ruler and blank
    // rows carry their block's start too, so a column of any row of a block
    // names a slot of that block.
    i32 start;
    i32 kind;    // seq_row_kind
    i32 length;  // cells drawn in the row
    sequence* seq;      // sequence rows
    ruler_cell* cells;  // ruler rows: owned array of `length` cells
};

extern i32 seq_block_width;  // columns per block
// The rows in use; the table grows as the list needs.
extern std::vector<seq_row> seq_rows;
extern i32 seq_row_count;

// Rebuilds the table from seq_list.
void build_seq_rows();
// Frees the ruler cells and empties the table.
void clear_seq_rows();
// True when the list changed since the table was built (a layout drawn from
// it would read sequences that may be gone).
bool seq_rows_stale();

// Ruler cells for the 1-based columns start + 1 .. end + 1 (end = start +
// width): red digits at every tenth column and the first, a blue "*" at every
// fifth, black "-" elsewhere. `out` gets the cells; returns their number.
i32 make_ruler_cells(i32 start, i32 end, std::vector<ruler_cell>& out);

// One cell of the sequence grid as drawn, the caret aside.
struct seq_cell {
    bool drawn;     // false: nothing to draw (blank row, past a row's end)
    bool selected;  // a residue with FLAG_SELECTED (yellow brush)
    char c;
    u32 color;           // letter colour
    residuum* res;  // the slot's record; null for ruler cells
};
seq_cell seq_grid_cell(i32 col, i32 row);
// The letter of a slot's record: its one-letter code, "-" for a gap.
char seq_slot_letter(const residuum* r);
// Name-column text of a row: "[" start + 1 "]" name for sequence rows, else "".
void seq_row_name(i32 row, char* out, int size);

// Colour modes: 0 none, 1 residue type, 2 hydrophobicity, 3 isoelectric
// point; over the marked sequences, or every sequence when none is marked.
void set_seq_colour_mode(i32 mode);
// Index into color_ramp for a type in modes 2 and 3.
i32 hydrophobicity_index(u8 type);
i32 isoelectric_index(u8 type);
u32 seq_type_color(u8 type);

// Frees every sequence and the row table (the window's "clear").
void clear_sequences_and_rows();
