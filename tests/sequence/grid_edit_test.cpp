// Work in the grid: identities and aligned blocks, gap insertion and deletion
// by kind, the caret keys, marked-mode toggles, the band, the name column and
// dragging in edit-alignment mode.
#include <gtest/gtest.h>

#include <cstring>

#include "model/residues.h"
#include "model/selection.h"
#include "sequence/gathering.h"
#include "sequence/grid_edit.h"
#include "sequence/seq_rows.h"
#include "tests/sequence/seq_test_support.h"

namespace {

// Fixture shared by the grid tests: the caret is kept in globals, so each test restarts at column
// 0, row 1 (the first sequence row, after the ruler at row 0), hidden and blinking.
class GridTest : public SequenceTest {
protected:
    void SetUp() override {
        SequenceTest::SetUp();
        seq_caret_col = 0;
        seq_caret_row = 1;
        seq_caret_shown = 0;
        seq_caret_blink = 1;
        // Clears any cell pressed by an earlier drag test, so a later seq_drag_enter does not
        // compare against a stale pressed cell.
        seq_drag_release();
    }
};

// ---- Identities and aligned blocks -----------------------------------------------

struct identity_case {
    const char* label;
    std::vector<const char*> sequences;
    // Passed to select_identities: with true, a column where all sequences hold a gap is not
    // selected or counted as identical ("A.C", 2 of 3); with false such a column counts
    // (typed_gaps_match gives "A-.", 2 of 3).
    bool blocks;
    const char* first_selected;  // selected letters of the first sequence
    // The status percentage is identical over columns, e.g. 2 of 3 gives 66.67 %.
    i32 identical, columns;
    const char* status;          // "" when no status text is shown
};

class Identities : public GridTest, public ::testing::WithParamInterface<identity_case> {};

// Owns each listed sequence, runs select_identities, then checks both counts, the first sequence's
// selection (dots for unselected letters) and the status text.
TEST_P(Identities, SelectIdenticalColumns) {
    const identity_case& c = GetParam();
    for (const char* s : c.sequences) own_sequence("s", s);
    identity_result r = select_identities(c.blocks);
    EXPECT_EQ(r.identical, c.identical);
    EXPECT_EQ(r.columns, c.columns);
    // The empty case owns no sequence, so there is no first sequence whose letters could be
    // checked.
    if (seq_list) {
        EXPECT_EQ(selected_letters(seq_list), c.first_selected);
    }
    char text[64] = "";
    // Status text is only produced when something matched, so the none case expects the text to
    // stay empty.
    if (r.identical) identity_text(r, text, sizeof text);
    EXPECT_STREQ(text, c.status);
}

// In the prefix case ACDE against ACD only 3 columns are compared, so the fourth letter neither
// counts nor lowers the 100.00 %; in the half case AC against AD gives 1 of 2, which is 50.00 %.
INSTANTIATE_TEST_SUITE_P(
    Lists, Identities,
    ::testing::Values(identity_case{"empty", {}, false, "", 0, 0, ""},
                      identity_case{"prefix", {"ACDE", "ACD"}, false, "ACD.", 3, 3,
                                    "Seqeunce identity: 100.00 %"},
                      identity_case{"half", {"AC", "AD"}, false, "A.", 1, 2, "Seqeunce identity: 50.00 %"},
                      identity_case{"typed_gaps_match", {"A-C", "A-D"}, false, "A-.", 2, 3,
                                    "Seqeunce identity: 66.67 %"},
                      identity_case{"blocks_skip_gaps", {"A-C", "A-C"}, true, "A.C", 2, 3,
                                    "Seqeunce identity: 66.67 %"},
                      identity_case{"none", {"AC", "DE"}, false, "..", 0, 2, ""}),
    [](const auto& info) { return std::string(info.param.label); });

// Only the marked a and c are compared (A and C match, D against E does not), so the unmarked b in
// the middle gets no selection at all.
TEST_F(GridTest, IdentitiesConsiderOnlyMarkedSequences) {
    sequence* a = own_sequence("a", "ACD");
    own_sequence("b", "WWW");
    sequence* c = own_sequence("c", "ACE");
    mark_sequences({a, c});
    identity_result r = select_identities(false);
    EXPECT_EQ(r.identical, 2);
    EXPECT_EQ(selected_letters(seq_list->next), "...");
}

// A gathered 200-residue model sequence plus an owned one: however many residues get selected, the
// scene must be rebuilt and rendered exactly once.
TEST_F(GridTest, IdentitiesRebuildTheSceneOnce) {
    molecule* m = protein_from_letters("M", std::string(200, 'A'));
    (void)m;
    gather_sequences();
    own_sequence("own", std::string(200, 'A'));
    select_identities(false);
    EXPECT_EQ(calls().rebuilds.size(), 1u);
    EXPECT_EQ(calls().renders, 1);
}

// ---- Gaps -------------------------------------------------------------------------------

TEST_F(GridTest, SpaceInThirdBlockInsertsOneGapAndBackspaceRemovesIt) {
    // A block width of 10 spreads the 25 letters over three blocks, each taking a ruler, a
    // sequence and a blank row: 0–2, 3–5, 6–8.
    seq_block_width = 10;
    std::string letters;
    for (int i = 0; i < 25; i++) letters += "ACDEFGHIKL"[i % 10];
    sequence* s = own_sequence("s", letters);
    build_seq_rows();
    seq_caret_col = 0;
    seq_caret_row = 7;  // row 7: block three's sequence row
    // Row 7 is 2 × 3 + 1, the sequence row of block three, whose first letter is letter 20.
    ASSERT_EQ(seq_rows[7].start, 20);
    // Space at column 0 of that block inserts a typed gap before letter 20, so letters 18 onward
    // read KL, the gap, then ACDEF; the caret steps to column 1 and is made visible.
    seq_key_result k = seq_caret_key(SEQ_KEY_SPACE, false);
    EXPECT_TRUE(k.rows_changed);
    EXPECT_EQ(s->length, 26);
    EXPECT_EQ(slot_letters(s).substr(18), "KL-ACDEF");
    EXPECT_EQ(seq_caret_col, 1);
    EXPECT_EQ(seq_caret_shown, 1);
    // Rows are rebuilt first because the insertion changed the sequence length; Backspace at
    // column 1 then removes the gap at column 0 and moves the caret back.
    build_seq_rows();
    seq_caret_key(SEQ_KEY_BACKSPACE, false);
    EXPECT_EQ(slot_letters(s), letters);
    EXPECT_EQ(seq_caret_col, 0);
}

struct gap_case {
    const char* label;
    const char* letters;
    i32 col;
    // Expected return value of delete_gap_at, and whether the length drops by one.
    bool deleted;
};

class DeleteGapByKind : public GridTest, public ::testing::WithParamInterface<gap_case> {};

// Works on row 1, the only sequence row; the cases show that only a typed '-' gap inside the
// sequence is removed, while an aligned '=' gap, a residue, or a column past the end or below zero
// leaves the length unchanged.
TEST_P(DeleteGapByKind, OnlyTypedGapsGo) {
    sequence* s = own_sequence("s", GetParam().letters);
    build_seq_rows();
    i32 before = s->length;
    EXPECT_EQ(delete_gap_at(1, GetParam().col), GetParam().deleted);
    EXPECT_EQ(s->length, before - (GetParam().deleted ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeleteGapByKind,
                         ::testing::Values(gap_case{"typed", "A-C", 1, true},
                                           gap_case{"aligned", "A=C", 1, false},
                                           gap_case{"residue", "A-C", 0, false},
                                           gap_case{"past_end", "A-C", 3, false},
                                           gap_case{"negative", "A-C", -1, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The selected middle residue of a gathered model sequence is filled with a gap, which shows as
// '-' yet is refused by delete_gap_at, so the sequence keeps reading A-D.
TEST_F(GridTest, FilledGapsAreNotDeletedByBackspace) {
    protein_from_letters("M", "ACD");
    gather_sequences();
    select_residuum_quiet(seq_list->residua[1]);
    fill_selected_with_gaps();
    build_seq_rows();
    EXPECT_FALSE(delete_gap_at(1, 1));
    EXPECT_EQ(slot_letters(seq_list), "A-D");
}

// Row 0 is the ruler, row 5 lies past the three rows of a single sequence, and column 3 is past
// the last letter of ACD, so none of the three inserts a gap.
TEST_F(GridTest, GapsOnRulerOrBlankRowsChangeNothing) {
    sequence* s = own_sequence("s", "ACD");
    build_seq_rows();
    EXPECT_FALSE(insert_gap_at(0, 0));
    EXPECT_FALSE(insert_gap_at(5, 0));
    EXPECT_FALSE(insert_gap_at(1, 3));
    EXPECT_EQ(s->length, 3);
}

// Gaps at column 1 and then 0 turn ACD into -A-CD; strip_all_gaps drops typed and aligned gaps
// alike, keeps the model sequence's first slot pointing at the molecule's first residue, and
// leaves the molecule's three residues in place.
TEST_F(GridTest, StripGapsFreesOwnGapsAndKeepsModelResidua) {
    molecule* m = protein_from_letters("M", "ACD");
    gather_sequences();
    build_seq_rows();
    insert_gap_at(1, 1);
    insert_gap_at(1, 0);
    own_sequence("own", "-A=C-");
    EXPECT_EQ(slot_letters(seq_list), "-A-CD");
    strip_all_gaps();
    EXPECT_EQ(slot_letters(seq_list), "ACD");
    EXPECT_EQ(seq_list->residua[0], m->residua);
    EXPECT_EQ(slot_letters(seq_list->next), "AC");
    EXPECT_EQ(count_residua(m), 3);
}

// The aligned gap left of the caret cannot be deleted, so Backspace only moves the caret from 2 to
// 1 and reports no row change.
TEST_F(GridTest, BackspaceAfterAlignmentGapMovesTheCaretOnly) {
    sequence* s = own_sequence("s", "A=C");
    build_seq_rows();
    seq_caret_col = 2;
    seq_caret_row = 1;
    seq_key_result k = seq_caret_key(SEQ_KEY_BACKSPACE, false);
    EXPECT_FALSE(k.rows_changed);
    EXPECT_EQ(s->length, 3);
    EXPECT_EQ(seq_caret_col, 1);
}

// ---- Caret keys ---------------------------------------------------------------------------

struct key_case {
    const char* label;
    seq_key key;
    i32 col, row;
    i32 new_col, new_row;
};

class CaretKeys : public GridTest, public ::testing::WithParamInterface<key_case> {};

// Every case also expects the caret to end up shown and blinking; the cases imply pages of 10
// columns on the empty grid, clamped to column 0 and to a last column of 79, with rows 0 to 4999.
TEST_P(CaretKeys, MoveWithinTheGrid) {
    const key_case& c = GetParam();
    seq_caret_col = c.col;
    seq_caret_row = c.row;
    seq_caret_key(c.key, false);
    EXPECT_EQ(seq_caret_col, c.new_col);
    EXPECT_EQ(seq_caret_row, c.new_row);
    EXPECT_EQ(seq_caret_shown, 1);
    EXPECT_EQ(seq_caret_blink, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CaretKeys,
    ::testing::Values(key_case{"page_up", SEQ_KEY_PAGE_UP, 25, 1, 15, 1},
                      key_case{"page_up_near_start", SEQ_KEY_PAGE_UP, 7, 1, 0, 1},
                      key_case{"page_down", SEQ_KEY_PAGE_DOWN, 25, 1, 35, 1},
                      key_case{"page_down_near_end", SEQ_KEY_PAGE_DOWN, 75, 1, 79, 1},
                      key_case{"end", SEQ_KEY_END, 3, 1, 79, 1}, key_case{"home", SEQ_KEY_HOME, 30, 1, 0, 1},
                      key_case{"left_at_start", SEQ_KEY_LEFT, 0, 1, 0, 1},
                      key_case{"right_at_end", SEQ_KEY_RIGHT, 79, 1, 79, 1},
                      key_case{"up_at_top", SEQ_KEY_UP, 4, 0, 4, 0},
                      key_case{"down_at_last", SEQ_KEY_DOWN, 4, 4999, 4, 4999},
                      key_case{"down", SEQ_KEY_DOWN, 4, 3, 4, 4},
                      // Space on an empty grid inserts nothing but still moves on.
                      key_case{"space", SEQ_KEY_SPACE, 4, 1, 5, 1},
                      // At the block's last column Space keeps the caret in the grid.
                      key_case{"space_at_end", SEQ_KEY_SPACE, 79, 1, 79, 1}),
    [](const auto& info) { return std::string(info.param.label); });

// Width 2 over 6000 letters gives 3000 blocks of 3 rows, so the grid has 9000 rows and Down from
// 4999 must reach 5000; the last caret row must follow seq_row_count.
TEST_F(GridTest, CaretReachesRowsPastFiveThousand) {
    seq_block_width = 2;
    own_sequence("s", std::string(6000, 'A'));
    build_seq_rows();
    seq_caret_col = 0;
    seq_caret_row = 4999;
    seq_caret_key(SEQ_KEY_DOWN, false);
    EXPECT_EQ(seq_caret_row, 5000);
    EXPECT_EQ(seq_caret_last_row(), seq_row_count - 1);
}

// With a and c marked, shift+Right from column 3 toggles column 3 (the letter E) in both marked
// sequences, leaves the unmarked b alone, and rebuilds the scene once.
TEST_F(GridTest, ShiftRightWithTwoMarkedSequencesTogglesTheColumnOfBoth) {
    sequence* a = own_sequence("a", "ACDEF");
    own_sequence("b", "ACDEF");
    sequence* c = own_sequence("c", "ACDEF");
    mark_sequences({a, c});
    build_seq_rows();
    seq_caret_col = 3;
    seq_caret_row = 1;
    seq_key_result k = seq_caret_key(SEQ_KEY_RIGHT, true);
    EXPECT_TRUE(k.selection_changed);
    EXPECT_EQ(seq_caret_col, 4);
    EXPECT_EQ(selected_letters(a), "...E.");
    EXPECT_EQ(selected_letters(a->next), ".....");
    EXPECT_EQ(selected_letters(c), "...E.");
    EXPECT_EQ(calls().rebuilds.size(), 1u);
}

TEST_F(GridTest, ShiftPageKeysToggleTheCellsLeft) {
    sequence* s = own_sequence("s", std::string(30, 'A'));
    build_seq_rows();
    seq_caret_col = 12;
    seq_caret_row = 1;
    // Shift+Page Up from 12 lands on column 2 and flips columns 3 to 12: the cell the caret left
    // and those it passed, not the cell it lands on.
    seq_caret_key(SEQ_KEY_PAGE_UP, true);
    EXPECT_EQ(selected_letters(s).substr(0, 14), "...AAAAAAAAAA.");
    seq_caret_key(SEQ_KEY_PAGE_DOWN, true);
    // The caret went back to column 2 and forward to 12: columns 2..11 flip.
    EXPECT_EQ(selected_letters(s).substr(0, 14), "..A.........A.");
}

// ---- Marked mode and the band ------------------------------------------------------

TEST_F(GridTest, BandOverThreeColumnsOfTwoRowsTogglesSixResidues) {
    // Unmarked, rows 1 and 2 are the sequence rows of a and b, so a band over columns 2–4 selects
    // D, E and F in each, six residues in all.
    seq_block_width = 10;
    sequence* a = own_sequence("a", "ACDEFGH");
    sequence* b = own_sequence("b", "ACDEFGH");
    build_seq_rows();
    EXPECT_TRUE(toggle_grid_cells(2, 1, 4, 2));
    EXPECT_EQ(selected_letters(a), "..DEF..");
    EXPECT_EQ(selected_letters(b), "..DEF..");
}

// In marked mode a cell toggles its column in every marked sequence, so a band covering both rows
// flips each column twice and cancels, while a band one row high selects it once.
TEST_F(GridTest, BandTwoRowsHighInMarkedModeTogglesEachColumnTwice) {
    seq_block_width = 10;
    sequence* a = own_sequence("a", "ACDEFGH");
    sequence* b = own_sequence("b", "ACDEFGH");
    mark_sequences({a, b});
    build_seq_rows();
    toggle_grid_cells(2, 1, 4, 2);
    EXPECT_EQ(selected_letters(a), ".......");
    EXPECT_EQ(selected_letters(b), ".......");
    toggle_grid_cells(2, 1, 4, 1);
    EXPECT_EQ(selected_letters(a), "..DEF..");
    EXPECT_EQ(selected_letters(b), "..DEF..");
}

// Width 10 puts block two's ruler at row 3; in marked mode any row maps to its own block's
// columns, so columns 0–1 there are letters 10 and 11, and the blank row 2 still belongs to block
// one.
TEST_F(GridTest, RulerRowOfALaterBlockNeverTogglesTheFirstBlock) {
    seq_block_width = 10;
    sequence* s = own_sequence("s", std::string(25, 'A'));
    mark_sequences({s});
    build_seq_rows();
    ASSERT_EQ(seq_rows[3].kind, SEQ_ROW_RULER);
    toggle_grid_cells(0, 3, 1, 3);  // the ruler of block two
    EXPECT_EQ(selected_letters(s), std::string(10, '.') + "AA" + std::string(13, '.'));
    toggle_grid_cells(0, 2, 0, 2);  // the blank row after block one
    EXPECT_EQ(selected_letters(s), "A.........AA" + std::string(13, '.'));
}

// Toggling 50 cells posts no status text; the selection count only changes with
// recount_selection_message, after which all 50 residues count and the first atom carries the
// selected flag.
TEST_F(GridTest, MarkedModeTogglesRecountOncePerAction) {
    molecule* m = protein_from_letters("M", std::string(50, 'A'));
    gather_sequences();
    mark_sequences({seq_list});
    build_seq_rows();
    calls().status.clear();
    toggle_grid_cells(0, 1, 49, 1);
    EXPECT_TRUE(calls().status.empty());
    recount_selection_message();
    EXPECT_EQ(cur_world->nsel, 50);
    EXPECT_TRUE(m->residua->atoms->flag & FLAG_SELECTED);
}

// With no marks only cells holding a letter react: the ruler, column 2 past AC and row 7 past the
// grid all return false.
TEST_F(GridTest, ClickWithoutMarksTogglesOnlySequenceCells) {
    sequence* s = own_sequence("s", "AC");
    build_seq_rows();
    EXPECT_FALSE(toggle_grid_cell(0, 0));
    EXPECT_FALSE(toggle_grid_cell(2, 1));
    EXPECT_FALSE(toggle_grid_cell(0, 7));
    EXPECT_TRUE(toggle_grid_cell(1, 1));
    EXPECT_EQ(selected_letters(s), ".C");
}

// ---- Select menu ------------------------------------------------------------------------

TEST_F(GridTest, SelectInvertUnselectOverConsideredSequences) {
    // With nothing marked the commands act on every sequence; once b is marked only b is inverted
    // and unselected, so a keeps AC, and each command rebuilds once, three in all.
    sequence* a = own_sequence("a", "AC");
    sequence* b = own_sequence("b", "DE");
    select_considered(SEQ_SELECT);
    EXPECT_EQ(selected_letters(a) + selected_letters(b), "ACDE");
    mark_sequences({b});
    select_considered(SEQ_INVERT);
    EXPECT_EQ(selected_letters(a) + selected_letters(b), "AC..");
    select_considered(SEQ_UNSELECT);
    EXPECT_EQ(selected_letters(a), "AC");
    EXPECT_EQ(calls().rebuilds.size(), 3u);
}

// ---- Name column ----------------------------------------------------------------------

TEST_F(GridTest, NameClickFlipsTheMarkAndDoubleClickInvertsResidues) {
    // The ruler row and row 9 past the grid are not names; a click on row 1 marks the sequence,
    // and the double click unmarks it again and inverts its residues from none selected to all
    // three.
    sequence* s = own_sequence("s", "ACD");
    build_seq_rows();
    EXPECT_FALSE(seq_name_click(0));
    EXPECT_FALSE(seq_name_click(9));
    EXPECT_TRUE(seq_name_click(1));
    EXPECT_EQ(seq_selected_count, 1);
    EXPECT_TRUE(seq_name_double_click(1));
    EXPECT_EQ(s->selected, 0);
    EXPECT_EQ(seq_selected_count, 0);
    EXPECT_EQ(selected_letters(s), "ACD");
}

// ---- Dragging in edit-alignment mode ----------------------------------------------

TEST_F(GridTest, DragOverFiveCellsInsertsOneGapPerCellEntered) {
    // Entering the pressed cell does nothing; each new cell entered, columns 3 to 7, inserts one
    // gap at that column, so five gaps follow D, and rows are rebuilt after each insertion because
    // the length changed.
    sequence* s = own_sequence("s", "ACDEFGHIK");
    build_seq_rows();
    seq_drag_press(2, 1);
    EXPECT_FALSE(seq_drag_enter(2, 1));  // still the pressed cell
    for (i32 col = 3; col < 8; col++) {
        EXPECT_TRUE(seq_drag_enter(col, 1));
        build_seq_rows();
    }
    EXPECT_EQ(slot_letters(s), "ACD-----EFGHIK");
}

TEST_F(GridTest, PressedCellCountsWhateverItsRowAndColumn) {
    // Row 1 and column 3 differ: comparing them swapped would insert a gap
    // at the pressed cell on the first move within it.
    sequence* s = own_sequence("s", "ACDEF");
    build_seq_rows();
    // Pressed at column 3 of row 1.
    seq_drag_press(3, 1);
    EXPECT_FALSE(seq_drag_enter(3, 1));
    EXPECT_EQ(s->length, 5);
}

struct point_case {
    const char* label;
    i32 x, y, first_col, first_row;
    i32 col, row;
};

// seq_cell_at needs no sequences, so no fixture is used.
class CellAt : public ::testing::TestWithParam<point_case> {};

TEST_P(CellAt, MapsPixelsToCells) {
    const point_case& c = GetParam();
    i32 col, row;
    // Cells are 12 pixels wide and 16 high: (25, 33) gives column 25/12 = 2 and row 33/16 = 2,
    // then the first visible column and row are added; a negative point is expected to give the
    // first visible cell.
    seq_cell_at(c.x, c.y, 12, 16, c.first_col, c.first_row, &col, &row);
    EXPECT_EQ(col, c.col);
    EXPECT_EQ(row, c.row);
}

INSTANTIATE_TEST_SUITE_P(Points, CellAt,
                         ::testing::Values(point_case{"origin", 0, 0, 0, 0, 0, 0},
                                           point_case{"inside", 25, 33, 0, 0, 2, 2},
                                           point_case{"scrolled", 11, 15, 10, 100, 10, 100},
                                           point_case{"negative", -5, -9, 3, 4, 3, 4}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
