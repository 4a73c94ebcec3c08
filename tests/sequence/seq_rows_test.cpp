// The row table, the ruler cells, what a cell shows and the colour modes.
#include <gtest/gtest.h>

#include "model/colors.h"
#include "model/residues.h"
#include "sequence/seq_rows.h"
#include "tests/sequence/seq_test_support.h"

namespace {

// Rows as text: R ruler, S<start>:<length> sequence row, B blank.
std::string layout() {
    std::string out;
    for (i32 i = 0; i < seq_row_count; i++) {
        const seq_row& r = seq_rows[i];
        if (!out.empty()) out += ' ';
        if (r.kind == SEQ_ROW_RULER) out += "R";
        if (r.kind == SEQ_ROW_BLANK) out += "B";
        if (r.kind == SEQ_ROW_SEQUENCE) out += "S" + std::to_string(r.start) + ":" + std::to_string(r.length);
    }
    return out;
}

struct rows_case {
    const char* label;
    // Block width in columns, written into seq_block_width.
    i32 width;
    // One all-'A' own sequence per entry, of that length.
    std::vector<i32> lengths;
    // The expected layout() string.
    const char* rows;
};

class RowTable : public SequenceTest, public ::testing::WithParamInterface<rows_case> {};

TEST_P(RowTable, WrapsTheListIntoBlocks) {
    const rows_case& c = GetParam();
    seq_block_width = c.width;
    for (i32 n : c.lengths) own_sequence("s", std::string(n, 'A'));
    build_seq_rows();
    EXPECT_EQ(layout(), c.rows);
    // Building the table clears its stale state.
    EXPECT_FALSE(seq_rows_stale());
}

// Width 80 with lengths 200 and 50: block one holds both sequences. The 50 one ends there, so
// blocks two and three hold only the 200 one's 80 and 40 letters. No blank row follows the last
// block, and a sequence with no letters gets no row.
INSTANTIATE_TEST_SUITE_P(
    Lists, RowTable,
    ::testing::Values(rows_case{"empty", 80, {}, ""},
                      rows_case{"two_hundred_and_fifty", 80, {200, 50},
                                "R S0:80 S0:50 B R S80:80 B R S160:40"},
                      rows_case{"exactly_one_block", 80, {80}, "R S0:80"},
                      rows_case{"one_past_a_block", 10, {11}, "R S0:10 B R S10:1"},
                      rows_case{"empty_sequence", 80, {0, 3}, "R S0:3"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SequenceTest, RowTableGrowsPastFiveThousandRows) {
    seq_block_width = 10;
    own_sequence("long", std::string(30000, 'G'));
    build_seq_rows();
    // 3000 blocks of ruler, sequence row and blank row, the last without blank.
    EXPECT_EQ(seq_row_count, 8999);
    EXPECT_EQ(seq_rows[8998].kind, SEQ_ROW_SEQUENCE);
    // The last block starts at 2999 times 10.
    EXPECT_EQ(seq_rows[8998].start, 29990);
}

TEST_F(SequenceTest, RulerAndBlankRowsCarryTheirBlocksStart) {
    seq_block_width = 10;
    own_sequence("s", std::string(25, 'A'));
    build_seq_rows();
    EXPECT_EQ(layout(), "R S0:10 B R S10:10 B R S20:5");
    // Rows 0 to 6 are R S B R S B R. The second ruler and the blank after it both carry 10, and
    // the third ruler carries 20.
    EXPECT_EQ(seq_rows[3].start, 10);
    EXPECT_EQ(seq_rows[5].start, 10);
    EXPECT_EQ(seq_rows[6].start, 20);
}

TEST_F(SequenceTest, ListChangeMakesTheTableStaleAndEmptyListFreesRulers) {
    own_sequence("s", "ACD");
    build_seq_rows();
    // One ruler and one sequence row.
    EXPECT_EQ(seq_row_count, 2);
    seq_free_all();
    // Freeing the list leaves the table stale until it is rebuilt.
    EXPECT_TRUE(seq_rows_stale());
    build_seq_rows();
    // An empty list builds no rows, not even a ruler.
    EXPECT_EQ(seq_row_count, 0);
}

// ---- Ruler cells ----------------------------------------------------------------------

std::string ruler_text(i32 start, i32 end) {
    // Joins the character of every cell that make_ruler_cells gives for the columns from start to
    // end.
    std::vector<ruler_cell> cells;
    make_ruler_cells(start, end, cells);
    std::string out;
    for (const ruler_cell& c : cells) out += c.c;
    return out;
}

struct ruler_case {
    const char* label;
    i32 start, end;
    const char* text;
};

class RulerCells : public ::testing::TestWithParam<ruler_case> {};

TEST_P(RulerCells, NumberEveryTenthColumn) {
    EXPECT_EQ(ruler_text(GetParam().start, GetParam().end), GetParam().text);
}

// Each number ends on its own column and takes the dashes before it, so 100 leaves two dashes
// where 10 leaves three. The block's first column shows its number at the left, as 21 and 91 do.
INSTANTIATE_TEST_SUITE_P(
    Blocks, RulerCells,
    ::testing::Values(ruler_case{"first_of_twenty", 0, 20, "1---*----10---*----20"},
                      ruler_case{"second_of_twenty", 20, 40, "21--*----30---*----40"},
                      ruler_case{"hundreds", 90, 110, "91--*----100--*----110"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RulerColours, DigitsRedFivesBlueDashesBlack) {
    std::vector<ruler_cell> cells;
    i32 n = make_ruler_cells(0, 80, cells);
    // At least one cell per column, plus the leading number's cell.
    EXPECT_GE(n, 81);
    EXPECT_EQ(cells[0].color, SEQ_RED);
    EXPECT_EQ(cells[1].color, SEQ_BLACK);
    // The leading "1" takes a cell of its own, so column 5's "*" is cell 4
    // and the digits of 10 stand in cells 9 and 10.
    EXPECT_EQ(cells[4].c, '*');
    EXPECT_EQ(cells[4].color, SEQ_BLUE);
    EXPECT_EQ(cells[9].c, '1');
    EXPECT_EQ(cells[10].c, '0');
    EXPECT_EQ(cells[10].color, SEQ_RED);
}

TEST_F(SequenceTest, RulerOfSecondBlockStartsWithRedEightyOne) {
    own_sequence("s", std::string(100, 'A'));
    build_seq_rows();
    // Row 3 is the second block's ruler. It opens with 81, the block's start 80 plus one, and its
    // last digit is red.
    const seq_row& r = seq_rows[3];
    ASSERT_EQ(r.kind, SEQ_ROW_RULER);
    EXPECT_EQ(r.cells[0].c, '8');
    EXPECT_EQ(r.cells[1].c, '1');
    EXPECT_EQ(r.cells[1].color, SEQ_RED);
}

// ---- Cells and names -----------------------------------------------------------------

TEST_F(SequenceTest, CellsShowLettersGapsAndSelection) {
    seq_block_width = 4;
    sequence* s = own_sequence("abc", "AC-DE");
    s->residua[1]->flag |= FLAG_SELECTED;
    s->residua[3]->seq_color = 0x123456;
    build_seq_rows();
    // seq_grid_cell takes column then row; with width 4, row 1 shows "AC-D" and row 4 the lone E.
    EXPECT_EQ(seq_grid_cell(0, 1).c, 'A');
    EXPECT_TRUE(seq_grid_cell(1, 1).selected);
    EXPECT_EQ(seq_grid_cell(2, 1).c, '-');
    EXPECT_EQ(seq_grid_cell(3, 1).color, 0x123456u);
    // Column 4 is past the width of 4.
    EXPECT_FALSE(seq_grid_cell(4, 1).drawn);
    EXPECT_FALSE(seq_grid_cell(0, 2).drawn);  // blank row
    EXPECT_EQ(seq_grid_cell(0, 4).c, 'E');
    EXPECT_FALSE(seq_grid_cell(1, 4).drawn);
    // A row past the table is not drawn.
    EXPECT_FALSE(seq_grid_cell(0, 99).drawn);
    char name[64];
    seq_row_name(4, name, sizeof name);
    // A sequence row's name is its block start plus one in brackets, then the sequence name.
    EXPECT_STREQ(name, "[5]abc");
    seq_row_name(3, name, sizeof name);
    // A ruler row has an empty name.
    EXPECT_STREQ(name, "");
}

// ---- Colour modes -----------------------------------------------------------------------

struct index_case {
    const char* label;
    char letter;
    i32 hydrophobicity;
    i32 isoelectric;
};

class ColourIndices : public ::testing::TestWithParam<index_case> {};

TEST_P(ColourIndices, FollowTheTableValues) {
    build_residue_index_tables();
    // 'X' is not looked up; it stands for type 20.
    u8 type = GetParam().letter == 'X' ? 20 : (u8)aa_index_of(GetParam().letter);
    EXPECT_EQ(hydrophobicity_index(type), GetParam().hydrophobicity);
    EXPECT_EQ(isoelectric_index(type), GetParam().isoelectric);
}

INSTANTIATE_TEST_SUITE_P(Types, ColourIndices,
                         ::testing::Values(index_case{"arginine", 'R', 0, 996},
                                           index_case{"isoleucine", 'I', 988, 377},
                                           index_case{"aspartate", 'D', 109, 0},
                                           index_case{"other", 'X', 494, 265}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SequenceTest, ColourModeActsOnMarkedSequencesOrAll) {
    make_color_ramp(RAMP_BLUE_GREEN_RED);
    sequence* a = own_sequence("a", "A-R");
    sequence* b = own_sequence("b", "RI");
    set_seq_colour_mode(1);
    // Mode 1 gives every slot its type's colour and leaves gaps at 0.
    EXPECT_EQ((u32)a->residua[0]->seq_color, seq_type_color((u8)aa_index_of('A')));
    EXPECT_EQ(a->residua[1]->seq_color, 0);
    EXPECT_EQ((u32)b->residua[0]->seq_color, seq_type_color((u8)aa_index_of('R')));
    mark_sequences({b});
    // With b marked, mode 2 recolours only b; a keeps its type colours.
    set_seq_colour_mode(2);
    EXPECT_EQ((u32)a->residua[0]->seq_color, seq_type_color((u8)aa_index_of('A')));
    const f32* c = color_ramp[0];
    // Ramp entry 0 is packed with red lowest: each channel is multiplied by 255 and truncated,
    // then green is multiplied by 256 and blue by 65536.
    u32 arg = (u32)(i32)(c[0] * 255) + 256u * (u32)(i32)(c[1] * 255) + 65536u * (u32)(i32)(c[2] * 255);
    EXPECT_EQ((u32)b->residua[0]->seq_color, arg);
    set_seq_colour_mode(0);
    // Mode 0 clears the marked b's colours and leaves the unmarked a coloured.
    EXPECT_EQ(b->residua[1]->seq_color, 0);
    EXPECT_NE(a->residua[0]->seq_color, 0);
}

TEST(TypeColours, PackRedInTheLowByte) {
    // Glycine's type colour is pure red.
    EXPECT_EQ(seq_type_color(0), 0x0000FFu);
    // Type 1 is pure green in the second byte, and type 2 is pure blue in the third byte.
    EXPECT_EQ(seq_type_color(1), 0x00FF00u);
    EXPECT_EQ(seq_type_color(2), 0xFF0000u);
}

}  // namespace
