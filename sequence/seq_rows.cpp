/*
 * Builds and queries the wrapped grid of the sequence window. build_seq_rows walks seq_list in
 * blocks of seq_block_width slots and adds, for each block, a ruler row, one row for each sequence
 * that reaches into it, and a blank separator. It records seq_generation so that seq_rows_stale
 * can tell when the list has changed. seq_grid_cell and seq_row_name read this table, and ruler
 * rows own heap cells that clear_seq_rows frees. The colour modes write seq_color into each
 * residue, and seq_grid_cell returns that colour.
 */
#include "sequence/seq_rows.h"

#include <cstdio>
#include <cstring>

#include "model/colors.h"
#include "model/memdebug.h"
#include "model/residues.h"

i32 seq_block_width = 80;
std::vector<seq_row> seq_rows;
i32 seq_row_count = 0;

namespace {

// The list generation at the last build, compared by seq_rows_stale.
u32 built_generation = 0;

// Appends the decimal digits of v as red cells.
void push_digits(i32 v, std::vector<ruler_cell>& out) {
    char digits[16];
    int n = snprintf(digits, sizeof digits, "%d", v);
    for (int i = 0; i < n; i++) out.push_back({SEQ_RED, digits[i]});
}

bool add_ruler_row(i32 start) {
    std::vector<ruler_cell> cells;
    make_ruler_cells(start, start + seq_block_width, cells);
    // The cells are copied into a memdebug buffer because seq_row keeps a plain pointer that
    // clear_seq_rows frees; span is at least 2, so the size is never 0.
    ruler_cell* own = (ruler_cell*)memdebug_malloc(cells.size() * sizeof(ruler_cell));
    if (!own) return false;
    memcpy((void*)own, cells.data(), cells.size() * sizeof(ruler_cell));
    seq_rows.push_back({start, SEQ_ROW_RULER, (i32)cells.size(), nullptr, own});
    return true;
}

u32 pack(const f32* rgb) {
    // Each channel from 0..1 is scaled to 0..255 and truncated, with red in the lowest byte: {1,
    // 0.5, 0} gives 255 + 256*127 = 0x007FFF.
    return (u32)(i32)(rgb[0] * 255.0f) + 256u * (u32)(i32)(rgb[1] * 255.0f) + 65536u * (u32)(i32)(rgb[2] * 255.0f);
}

// Types above 20 all share table entry 20.
u8 table_type(u8 type) { return type <= 20 ? type : 20; }

u32 ramp_color(i32 index) {
    // Indices outside the ramp are clamped to its ends.
    if (index < 0) index = 0;
    if (index >= COLOR_RAMP_SIZE) index = COLOR_RAMP_SIZE - 1;
    return pack(color_ramp[index]);
}

}  // namespace

i32 make_ruler_cells(i32 start, i32 end, std::vector<ruler_cell>& out) {
    out.clear();
    // The end column is included. When a number is pushed, n advances by its digit count, so the
    // labels stay aligned. Example with start 0: c=1 gives "1" then "-", and n becomes 2; c=10
    // gives "10", and n jumps from 9 to 11, so column 11 is never visited and c continues at 12.
    i32 span = end - start + 1;
    for (i32 n = 0; n < span;) {
        i32 c = n + start + 1;
        size_t before = out.size();
        if (n == 0) push_digits(c, out);
        if (c % 10 == 0)
            push_digits(c, out);
        else if (c % 5 == 0)
            out.push_back({SEQ_BLUE, '*'});
        else
            out.push_back({SEQ_BLACK, '-'});
        n += (i32)(out.size() - before);
    }
    return (i32)out.size();
}

void clear_seq_rows() {
    for (seq_row& r : seq_rows)
        if (r.kind == SEQ_ROW_RULER) memdebug_free(r.cells);
    seq_rows.clear();
    seq_row_count = 0;
}

void build_seq_rows() {
    clear_seq_rows();
    built_generation = seq_generation();
    // An empty list or a width below 1 leaves the table empty but still records the generation.
    if (!seq_list || seq_block_width < 1) return;
    // The loop ends when a ruler cannot be allocated, keeping the rows built so far, or when no
    // sequence goes past the block. Example with width 80 and lengths 80 and 150: block 0 holds
    // both, block 80 holds 70 cells of the longer one, then the loop stops.
    for (i32 start = 0;; start += seq_block_width) {
        if (!add_ruler_row(start)) break;
        bool continues = false;
        for (sequence* s = seq_list; s; s = s->next) {
            if (s->length <= start) continue;
            i32 left = s->length - start;
            seq_rows.push_back({start, SEQ_ROW_SEQUENCE, left < seq_block_width ? left : seq_block_width, s, nullptr});
            if (left > seq_block_width) continues = true;
        }
        if (!continues) break;
        // A blank row separates blocks and never follows the last one.
        seq_rows.push_back({start, SEQ_ROW_BLANK, 0, nullptr, nullptr});
    }
    seq_row_count = (i32)seq_rows.size();
}

bool seq_rows_stale() { return built_generation != seq_generation(); }

char seq_slot_letter(const residuum* r) {
    // Empty (null) slots are also shown as "-".
    if (!r || seq_is_gap(r)) return '-';
    return aa_one_letter[table_type(r->type)];
}

seq_cell seq_grid_cell(i32 col, i32 row) {
    seq_cell cell = {false, false, ' ', SEQ_BLACK, nullptr};
    if (row < 0 || row >= seq_row_count || col < 0) return cell;
    const seq_row& r = seq_rows[row];
    if (col >= r.length) return cell;
    if (r.kind == SEQ_ROW_RULER) {
        cell.drawn = true;
        cell.c = r.cells[col].c;
        cell.color = r.cells[col].color;
    } else if (r.kind == SEQ_ROW_SEQUENCE && r.start + col < r.seq->length) {
        residuum* res = r.seq->residua[r.start + col];
        cell.drawn = true;
        cell.res = res;
        cell.c = seq_slot_letter(res);
        // The colour comes from seq_color as set_seq_colour_mode left it, and is black for an
        // empty slot.
        cell.selected = res && (res->flag & FLAG_SELECTED);
        cell.color = res ? (u32)res->seq_color : SEQ_BLACK;
    }
    return cell;
}

void seq_row_name(i32 row, char* out, int size) {
    if (size <= 0) return;
    out[0] = 0;
    if (row < 0 || row >= seq_row_count || seq_rows[row].kind != SEQ_ROW_SEQUENCE) return;
    const seq_row& r = seq_rows[row];
    // start is 0-based, so the second block at width 80 shows "[81]name"; a null name shows just
    // "[81]".
    snprintf(out, size, "[%d]%s", r.start + 1, r.seq->name ? r.seq->name : "");
}

i32 hydrophobicity_index(u8 type) {
    // Hydropathy is shifted by 4.5 and scaled by 999/9.1, so -4.5 gives 0 and 0 gives 494.
    return (i32)((aa_properties[table_type(type)].hydropathy + 4.5) / 9.1 * 999);
}

// A pI of 2.77 gives 0 and 11.17 gives 999.
i32 isoelectric_index(u8 type) { return (i32)((aa_properties[table_type(type)].pi - 2.77) / 8.4 * 999); }

u32 seq_type_color(u8 type) { return pack(aa_type_rgb[table_type(type)]); }

void set_seq_colour_mode(i32 mode) {
    for (sequence* s = seq_list; s; s = s->next) {
        // While any sequence is marked, only marked sequences are recoloured.
        if (seq_selected_count && !s->selected) continue;
        for (i32 k = 0; k < s->length; k++) {
            residuum* r = s->residua[k];
            if (!r) continue;
            u32 color = SEQ_BLACK;
            // Gaps stay black, as does every residue in mode 0 or an unknown mode.
            if (!seq_is_gap(r)) {
                if (mode == 1) color = seq_type_color(r->type);
                if (mode == 2) color = ramp_color(hydrophobicity_index(r->type));
                if (mode == 3) color = ramp_color(isoelectric_index(r->type));
            }
            r->seq_color = (i32)color;
        }
    }
}

void clear_sequences_and_rows() {
    seq_free_all();
    clear_seq_rows();
}
