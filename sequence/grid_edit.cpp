/*
 * Carries out the grid's editing actions on the sequence list: selecting model residua, inserting
 * and removing gaps, the caret keys, clicks in the name column, and dragging. A grid cell maps to
 * a sequence slot through the row table seq_rows, where the slot is the row's start plus the
 * column. Selection changes use the quiet operations and end with seq_selection_changed, which
 * rebuilds the scene, draws a frame and recounts once. Slot arrays are rebuilt whole by
 * replace_slots and handed to seq_take_slots. The caret and drag state are globals that the key
 * and drag functions update and the window reads.
 */
#include "sequence/grid_edit.h"

#include <algorithm>
#include <cstdio>

#include "core/hooks.h"
#include "model/memdebug.h"
#include "model/selection.h"

// The caret starts at column 0 of row 1, not drawn, with blinking allowed.
i32 seq_caret_col = 0;
i32 seq_caret_row = 1;
u8 seq_caret_shown = 0;
u8 seq_caret_blink = 1;
seq_drag_state seq_drag = {-1, -1};

namespace {

// When no sequence is marked, every sequence counts; otherwise only the marked ones do.
bool considered(const sequence* s) { return !seq_selected_count || s->selected; }

void apply(seq_select_how how, residuum* r) {
    if (how == SEQ_SELECT)
        select_residuum_quiet(r);
    else if (how == SEQ_INVERT)
        toggle_residuum_selection_quiet(r);
    else
        unselect_residuum_quiet(r);
}

// Whether column i of every considered sequence agrees; false with `ended`
// set when a considered sequence has no slot i.
bool column_identical(i32 i, bool blocks, bool* ended) {
    // Types are compared with the first considered sequence's record. Without blocks, gap records
    // count like residues, so a column of gaps of one type agrees. Each sequence is checked for
    // ending only when it is reached, so a column refused by an earlier sequence does not end the
    // scan.
    const residuum* first = nullptr;
    for (sequence* s = seq_list; s; s = s->next) {
        if (!considered(s)) continue;
        if (i >= s->length) {
            *ended = true;
            return false;
        }
        const residuum* r = s->residua[i];
        if (blocks && seq_is_gap(r)) return false;
        if (!first)
            first = r;
        else if (r->type != first->type)
            return false;
    }
    return first != nullptr;
}

const seq_row* sequence_row(i32 row) {
    if (row < 0 || row >= seq_row_count || seq_rows[row].kind != SEQ_ROW_SEQUENCE) return nullptr;
    return &seq_rows[row];
}

bool replace_slots(sequence* s, i32 length, const std::vector<i32>& from, residuum* gap, i32 gap_at) {
    // At least one element is allocated, so an empty result still gets arrays. If either
    // allocation fails, both are freed and s is left as it was.
    residuum** slots = (residuum**)memdebug_malloc((length > 0 ? length : 1) * sizeof(residuum*));
    u8* owned = (u8*)memdebug_malloc(length > 0 ? length : 1);
    if (!slots || !owned) {
        memdebug_free(slots);
        memdebug_free(owned);
        return false;
    }
    // Position gap_at gets the new own gap. Every other position takes the next index of from,
    // with its record and ownership flag, so from needs length entries, or length-1 when a gap
    // goes in. A gap_at of -1 inserts nothing.
    for (i32 k = 0, j = 0; k < length; k++) {
        if (k == gap_at) {
            slots[k] = gap;
            owned[k] = 1;
            continue;
        }
        slots[k] = s->residua[from[j]];
        owned[k] = s->owned[from[j]];
        j++;
    }
    seq_take_slots(s, slots, owned, length);
    return true;
}

// The slots of s other than `skip`, in order.
std::vector<i32> kept_slots(const sequence* s, i32 skip) {
    std::vector<i32> kept;
    kept.reserve(s->length);
    for (i32 k = 0; k < s->length; k++)
        if (k != skip) kept.push_back(k);
    return kept;
}

}  // namespace

void seq_selection_changed() {
    rebuild_scene(nullptr);
    render_frame();
    recount_selection_message();
}

void select_considered(seq_select_how how) {
    for (sequence* s = seq_list; s; s = s->next)
        if (considered(s))
            for (i32 k = 0; k < s->length; k++) apply(how, s->residua[k]);
    seq_selection_changed();
}

identity_result select_identities(bool blocks) {
    identity_result result = {0, 0};
    // With an empty list, ended would never be set and the scan would not stop.
    if (!seq_list) return result;
    bool any = false;
    for (i32 i = 0;; i++) {
        bool ended = false;
        bool same = column_identical(i, blocks, &ended);
        if (ended) {
            // columns is the first index that some considered sequence lacks. For example, lengths
            // 5 and 4 with 3 identical columns give 3 of 4.
            result.columns = i;
            break;
        }
        if (!same) continue;
        for (sequence* s = seq_list; s; s = s->next)
            if (considered(s)) select_residuum_quiet(s->residua[i]);
        result.identical++;
        any = true;
    }
    if (any) seq_selection_changed();
    return result;
}

void identity_text(const identity_result& r, char* out, int size) {
    // No columns gives 0 instead of dividing by zero. 3 of 4 prints 75.00 %.
    snprintf(out, size, "Seqeunce identity: %.2f %%", r.columns ? 100.0 * r.identical / r.columns : 0.0);
}

bool toggle_grid_cell(i32 col, i32 row) {
    if (row < 0 || row >= seq_row_count || col < 0) return false;
    const seq_row& r = seq_rows[row];
    i32 slot = r.start + col;
    bool toggled = false;
    // When sequences are marked, the slot is toggled in every marked sequence long enough to have
    // it, whatever kind the row is. Otherwise only a sequence row's own cell within its length is
    // toggled.
    if (seq_selected_count) {
        for (sequence* s = seq_list; s; s = s->next)
            if (s->selected && s->length > slot) {
                toggle_residuum_selection_quiet(s->residua[slot]);
                toggled = true;
            }
    } else if (r.kind == SEQ_ROW_SEQUENCE && col < r.length) {
        toggle_residuum_selection_quiet(r.seq->residua[slot]);
        toggled = true;
    }
    return toggled;
}

bool toggle_grid_cells(i32 col0, i32 row0, i32 col1, i32 row1) {
    bool toggled = false;
    for (i32 row = row0; row <= row1; row++)
        for (i32 col = col0; col <= col1; col++)
            if (toggle_grid_cell(col, row)) toggled = true;
    return toggled;
}

// The sequence and slot of a cell of a sequence row; false for any other cell.
static bool slot_of_cell(i32 row, i32 col, sequence** s, i32* slot) {
    const seq_row* r = sequence_row(row);
    if (!r || col < 0 || col >= r->length) return false;
    *s = r->seq;
    *slot = r->start + col;
    return true;
}

bool insert_gap_at(i32 row, i32 col) {
    sequence* s;
    i32 slot;
    if (!slot_of_cell(row, col, &s, &slot)) return false;
    residuum* gap = seq_new_gap(GAP_TYPED, 0);
    if (!gap) return false;
    // kept_slots(s, -1) keeps every slot, so the gap lands at slot and the rest shift right: A,B,C
    // at slot 1 becomes A,gap,B,C. A gap that was not taken is deleted.
    if (!replace_slots(s, s->length + 1, kept_slots(s, -1), gap, slot)) {
        delete_residuum(gap);
        return false;
    }
    return true;
}

bool delete_gap_at(i32 row, i32 col) {
    sequence* s;
    i32 slot;
    if (!slot_of_cell(row, col, &s, &slot)) return false;
    residuum* gap = s->residua[slot];
    // Only an own record of type GAP_TYPED with no atoms is removed. Model residua and other gaps
    // stay.
    if (!s->owned[slot] || !seq_is_gap(gap) || gap->type != GAP_TYPED || gap->atoms) return false;
    // seq_take_slots frees the own records the new array leaves out.
    return replace_slots(s, s->length - 1, kept_slots(s, slot), nullptr, -1);
}

void strip_gaps(sequence* s) {
    std::vector<i32> kept;
    for (i32 k = 0; k < s->length; k++)
        if (!seq_is_gap(s->residua[k])) kept.push_back(k);
    // The slots are rebuilt only when some gap was found.
    if ((i32)kept.size() != s->length) replace_slots(s, (i32)kept.size(), kept, nullptr, -1);
}

void strip_all_gaps() {
    for (sequence* s = seq_list; s; s = s->next) strip_gaps(s);
}

// The limit is at least 4999, so the caret can move below the last built row.
i32 seq_caret_last_row() { return std::max<i32>(4999, seq_row_count - 1); }

seq_key_result seq_caret_key(seq_key key, bool shift) {
    seq_key_result result = {false, false};
    // The caret is hidden and frozen while the key is handled, then shown with blinking allowed,
    // so it is drawn after every key.
    seq_caret_blink = 0;
    seq_caret_shown = 0;
    i32& c = seq_caret_col;
    i32& r = seq_caret_row;
    const i32 w = seq_block_width;
    switch (key) {
    case SEQ_KEY_BACKSPACE:
        if (c > 0) {
            result.rows_changed = delete_gap_at(r, c - 1);
            // The caret moves left even when the cell held no removable gap.
            c--;
        }
        break;
    case SEQ_KEY_SPACE:
        result.rows_changed = insert_gap_at(r, c);
        // The caret stays inside the block so it never leaves the grid.
        if (c < w - 1) c++;
        break;
    case SEQ_KEY_PAGE_UP: {
        // Page Up toggles the columns after the new caret up to the old one. From column 15 the
        // caret moves to 5 and toggles 6 to 15.
        i32 n = c > 9 ? c - 10 : 0;
        if (shift) result.selection_changed = toggle_grid_cells(n + 1, r, c, r);
        c = n;
        break;
    }
    case SEQ_KEY_PAGE_DOWN: {
        // Page Down stops at the block's last column and toggles from the old caret up to just
        // before the new one. With width 50, 15 moves to 25 and toggles 15 to 24, and 45 moves to
        // 49 and toggles 45 to 48.
        i32 n = w - 10 > c ? c + 10 : w - 1;
        if (shift) result.selection_changed = toggle_grid_cells(c, r, n - 1, r);
        c = n;
        break;
    }
    case SEQ_KEY_END:
        c = w - 1;
        break;
    case SEQ_KEY_HOME:
        c = 0;
        break;
    case SEQ_KEY_LEFT:
        // The cell under the caret is toggled before the caret moves.
        if (shift) result.selection_changed = toggle_grid_cell(c, r);
        if (c > 0) c--;
        break;
    case SEQ_KEY_RIGHT:
        if (shift) result.selection_changed = toggle_grid_cell(c, r);
        if (c < w - 1) c++;
        break;
    case SEQ_KEY_UP:
        if (r > 0) r--;
        break;
    case SEQ_KEY_DOWN:
        if (r < seq_caret_last_row()) r++;
        break;
    }
    // A shifted move ends with one rebuild and recount, even when no cell was toggled.
    if (shift && (key == SEQ_KEY_PAGE_UP || key == SEQ_KEY_PAGE_DOWN || key == SEQ_KEY_LEFT || key == SEQ_KEY_RIGHT))
        seq_selection_changed();
    seq_caret_shown = 1;
    seq_caret_blink = 1;
    return result;
}

bool seq_name_click(i32 row) {
    const seq_row* r = sequence_row(row);
    if (r) r->seq->selected = !r->seq->selected;
    // This recounts even when the row is not a sequence row.
    seq_recount_selected();
    return r != nullptr;
}

bool seq_name_double_click(i32 row) {
    const seq_row* r = sequence_row(row);
    if (!r) return false;
    sequence* s = r->seq;
    for (i32 k = 0; k < s->length; k++) toggle_residuum_selection_quiet(s->residua[k]);
    // The click of the same gesture already flipped the mark, so this flip restores the mark it
    // had before the gesture.
    s->selected = !s->selected;
    seq_recount_selected();
    seq_selection_changed();
    return true;
}

void seq_drag_press(i32 col, i32 row) { seq_drag = {col, row}; }

bool seq_drag_enter(i32 col, i32 row) {
    // Repeated events within one cell, including the pressed cell, add nothing.
    if (col == seq_drag.col && row == seq_drag.row) return false;
    seq_drag = {col, row};
    return insert_gap_at(row, col);
}

void seq_drag_release() { seq_drag = {-1, -1}; }

void seq_cell_at(i32 x, i32 y, i32 col_width, i32 row_height, i32 first_col, i32 first_row, i32* col, i32* row) {
    // A width or height below 1 counts as 1. For example, x 25 with width 10 and first column 3
    // gives column 5.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    *col = x / std::max(col_width, 1) + first_col;
    *row = y / std::max(row_height, 1) + first_row;
}
