/*
 * Checks the style, finish, colour, label and backbone-width commands on molecules built by
 * fixture helpers. Each command acts on the selected atoms, or on every atom of every molecule
 * when nothing is selected. The tests set a selection first and then read back atom fields and
 * each molecule's OR of style bits. The style tests run once per style word through a table of
 * member pointers, and reset the fixture between passes. Label checks compare text through
 * label_of, which turns a null label into a marker string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/backbone.h"
#include "model/memdebug.h"
#include "model/selection.h"
#include "model/styles.h"
#include "tests/support/fixtures.h"

class StylesTest : public ModelTest {};

// Maps a null label to the marker "<null>", so a missing label compares as a string instead of
// being read through a null pointer; cases with no expected text use the same marker.
static std::string label_of(const atom* a) { return a->label ? a->label : "<null>"; }

// Both style words: the setter, the adder, the atom field and the molecule OR.
struct style_word {
    const char* name;
    // set replaces the word on each affected atom, while add ORs bits into it: an atom holding 4
    // holds 5 after add(1).
    void (*set)(i32);
    void (*add)(i32);
    // Member pointers let one test body read and write either word through a->*field and m->*sum.
    i32 atom::*field;
    i32 molecule::*sum;
};

// Each style test loops over both rows, so every rule is checked for atom and backbone styles
// alike.
static const style_word style_words[] = {
    {"atom", set_atom_style, add_atom_style, &atom::style, &molecule::atom_styles},
    {"backbone", set_bb_style, add_bb_style, &atom::bb_style, &molecule::bb_styles},
};

// Gives every atom the same bits and makes the molecule's OR agree with them, so a test starts
// from a consistent state and can then spoil the OR on purpose to see whether a command recomputes
// it.
static void fill_styles(molecule* m, const style_word& w, i32 bits) {
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) a->*w.field = bits;
    m->*w.sum = bits;
}

TEST_F(StylesTest, SetStyleOnOneSelectedResiduumRecomputesEveryOr) {
    for (const style_word& w : style_words) {
        SCOPED_TRACE(w.name);
        // TearDown then SetUp empties the world between the two style words, so molecules from the
        // first pass do not reach the second.
        TearDown();
        SetUp();
        molecule* a = add_peptide(3, "A");
        molecule* b = add_peptide(1, "B");
        fill_styles(a, w, 4);
        fill_styles(b, w, 4);
        b->*w.sum = 0x7000;  // stale: recomputed from b's atoms though b is unselected
        // Only the middle one of a's three residua is selected.
        select_residuum(a->residua->next);
        w.set(2);
        for (residuum* r = a->residua; r; r = r->next)
            for (atom* x = r->atoms; x; x = x->next) EXPECT_EQ(x->*w.field, r == a->residua->next ? 2 : 4);
        // The OR is rebuilt from a's atoms: 2 from the selected residuum and 4 from the other two
        // give 6.
        EXPECT_EQ(a->*w.sum, 6);
        EXPECT_EQ(b->*w.sum, 4);
        // Every atom of a now: the bit 4 is used by no atom and leaves the OR.
        select_all();
        w.set(2);
        EXPECT_EQ(a->*w.sum, 2);
        EXPECT_EQ(b->*w.sum, 2);
    }
}

TEST_F(StylesTest, AddStyleTouchesOnlyMoleculesInTheWalk) {
    for (const style_word& w : style_words) {
        SCOPED_TRACE(w.name);
        TearDown();
        SetUp();
        molecule* a = add_peptide(2, "A");
        molecule* b = add_peptide(1, "B");
        fill_styles(a, w, 4);
        fill_styles(b, w, 4);
        // Adding a bit every atom has changes nothing.
        w.add(4);
        EXPECT_EQ(a->*w.sum, 4);
        EXPECT_EQ(a->residua->atoms->*w.field, 4);
        // One atom of a's second residuum is selected; b has no selected atom.
        toggle_atom_selection(a->residua->next->atoms);
        b->*w.sum = 0x7004;  // not in the walk: left exactly as it is
        w.add(1);
        EXPECT_EQ(a->residua->next->atoms->*w.field, 5);
        EXPECT_EQ(a->residua->atoms->*w.field, 4);
        EXPECT_EQ(a->*w.sum, 5);
        EXPECT_EQ(b->*w.sum, 0x7004);
        // Adding never removes bits from the OR.
        a->residua->next->atoms->*w.field = 0;
        w.add(8);
        // The zeroed atom now holds 8, yet the expected OR is 5 | 8 = 13, not the 4 | 8 = 12 that
        // a rebuild from the atoms would give: add ORs the new bit into the old OR.
        EXPECT_EQ(a->*w.sum, 13);
    }
}

TEST_F(StylesTest, WithoutSelectionEveryAtomIsTouched) {
    molecule* a = add_peptide(2, "A");
    molecule* b = add_peptide(1, "B");
    set_atom_style(STYLE_SPHERES | STYLE_WIRE);
    set_finish(MATERIAL_GLASS);
    set_bb_finish(MATERIAL_GLOSSY_METAL);
    set_atom_rgb(0.25f, 0.5f, 1.0f);
    set_bb_rgb(1.0f, 0.0f, 0.5f);
    // No selection exists, so each setter reaches both molecules and every atom in them.
    for (molecule* m : {a, b}) {
        EXPECT_EQ(m->atom_styles, STYLE_SPHERES | STYLE_WIRE);
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* x = r->atoms; x; x = x->next) {
                EXPECT_EQ(x->style, STYLE_SPHERES | STYLE_WIRE);
                EXPECT_EQ(x->finish, MATERIAL_GLASS);
                EXPECT_EQ(x->bb_finish, MATERIAL_GLOSSY_METAL);
                EXPECT_EQ(x->color[0], 0.25f);
                EXPECT_EQ(x->color[1], 0.5f);
                EXPECT_EQ(x->color[2], 1.0f);
                EXPECT_EQ(x->bb_color[0], 1.0f);
                EXPECT_EQ(x->bb_color[1], 0.0f);
                EXPECT_EQ(x->bb_color[2], 0.5f);
            }
    }
}

TEST_F(StylesTest, MaterialsAndColoursFollowTheSelection) {
    molecule* m = add_peptide(2);
    atom* picked = m->residua->next->atoms->next;
    atom* other = m->residua->atoms;
    toggle_atom_selection(picked);
    // Captured before the setters run, so the unselected atom can be checked against whatever
    // values the fixture gave it.
    const char other_finish = other->finish;
    const f32 other_red = other->color[0];
    set_finish(MATERIAL_DULL_METAL);
    set_bb_finish(MATERIAL_GLASS);
    set_atom_rgb(0.1f, 0.2f, 0.3f);
    set_bb_rgb(0.4f, 0.5f, 0.6f);
    EXPECT_EQ(picked->finish, MATERIAL_DULL_METAL);
    EXPECT_EQ(picked->bb_finish, MATERIAL_GLASS);
    EXPECT_EQ(picked->color[2], 0.3f);
    EXPECT_EQ(picked->bb_color[0], 0.4f);
    EXPECT_EQ(other->finish, other_finish);
    EXPECT_EQ(other->color[0], other_red);
}

TEST_F(StylesTest, EmptyWorldChangesNothing) {
    // Counting live blocks before and after shows that none of the four commands leaves a block
    // allocated when there is no molecule.
    size_t blocks = memdebug_live_blocks();
    set_atom_style(STYLE_SPHERES);
    add_bb_style(BB_TUBE);
    label_atoms(LABEL_ATOM_NAME);
    set_bb_widths(1);
    EXPECT_EQ(cur_world->molecules, nullptr);
    EXPECT_EQ(memdebug_live_blocks(), blocks);
}

struct label_case {
    i32 kind;
    const char* text;  // null: no label
};

TEST_F(StylesTest, LabelKindsOnALysine) {
    const label_case cases[] = {
        {LABEL_ATOM_NAME, "NZ"},      {LABEL_ATOM_NUMBER, "7"}, {LABEL_RES_LETTER, "K"},
        {LABEL_RES_NUMBER, "12"},     {LABEL_RES_LETTER_NUMBER, "K12"}, {LABEL_NONE, nullptr},
    };
    molecule* m = add_molecule();
    // The expected labels take the letter K, residue number 12 and atom number 7 from this
    // residuum and atom.
    atom* nz = add_atom(add_residuum(m, "LYS", 12), "NZ", 0, 0, 0, 7, 7);
    for (const label_case& c : cases) {
        SCOPED_TRACE(c.kind);
        label_atoms(c.kind);
        EXPECT_EQ(label_of(nz), c.text ? c.text : "<null>");
    }
}

TEST_F(StylesTest, LabelsReplaceOnlyInTheSelection) {
    molecule* m = add_peptide(2);
    // With no selection this labels every atom, as the first residuum's "A1" shows.
    label_atoms(LABEL_RES_LETTER_NUMBER);
    atom* first = m->residua->atoms;
    atom* second = m->residua->next->atoms;
    EXPECT_EQ(label_of(first), "A1");
    toggle_atom_selection(second);
    label_atoms(LABEL_ATOM_NUMBER);
    EXPECT_EQ(label_of(second), "6");
    EXPECT_EQ(label_of(first), "A1");
    label_atoms(LABEL_NONE);  // frees the selected atom's label only
    EXPECT_EQ(second->label, nullptr);
    EXPECT_EQ(label_of(first), "A1");
    // A kind outside the six is not a command: every label stays.
    unselect_all();
    label_atoms(3);
    EXPECT_EQ(label_of(first), "A1");
}

struct letter_case {
    const char* name;
    i32 flag_kind;  // kind bit forced onto the residuum (0: as read)
    int type;       // -1: as read
    char letter;
};

TEST_F(StylesTest, ResiduumLetters) {
    const letter_case cases[] = {
        {"TRP", 0, -1, 'W'},
        {"  U", 0, -1, 'U'},  // nucleotide letters, not the amino-acid row
        {"  C", 0, -1, 'C'},
        {"  T", 0, -1, 'T'},
        {"HOH", 0, -1, 'G'},  // other residua carry type 0
        {"UNK", RES_AMINO, 20, 'X'},
        {"UNK", RES_AMINO, 21, 'X'},  // types from a file beyond the tables
        {"UNK", RES_AMINO, 255, 'X'},
        {"  A", RES_NUCLEIC, 5, 'X'},
        {"  A", RES_NUCLEIC, 200, 'X'},
    };
    molecule* m = add_molecule();
    for (const letter_case& c : cases) {
        SCOPED_TRACE(c.name);
        residuum* r = add_residuum(m, c.name, 3);
        // flag_kind is ORed in, so a zero leaves the kind as add_residuum set it; the type is
        // overwritten only for cases that give one.
        r->flag |= c.flag_kind;
        if (c.type >= 0) r->type = (u8)c.type;
        atom* a = add_atom(r, "X1", 0, 0, 0);
        EXPECT_EQ(residuum_letter(r), c.letter);
        label_atoms(LABEL_RES_LETTER_NUMBER);
        // The letter also feeds LABEL_RES_LETTER_NUMBER, joined to residue number 3, so 'W' gives
        // "W3".
        EXPECT_EQ(label_of(a), std::string(1, c.letter) + "3");
    }
}

TEST_F(StylesTest, LabelOfAnUnnamedAtomIsNone) {
    molecule* m = add_molecule();
    atom* a = add_atom(add_residuum(m, "ALA", 1), "CA", 0, 0, 0);
    // A label made with memdebug_strdup is present beforehand, so the test shows that an atom
    // without a name ends with no label at all.
    a->label = memdebug_strdup("old");
    memdebug_free(a->name);
    a->name = nullptr;
    label_atoms(LABEL_ATOM_NAME);
    EXPECT_EQ(a->label, nullptr);
}

// Residua 1-2 helix, 3 strand, 4 coil, 5 none.
static molecule* add_structured_peptide(const char* name) {
    molecule* m = add_peptide(5, name);
    const i32 ss[5] = {RES_HELIX, RES_HELIX, RES_STRAND, RES_COIL, 0};
    int i = 0;
    // Flags are ORed in list order; the fifth entry is 0, so residuum 5 carries no structure flag.
    for (residuum* r = m->residua; r; r = r->next) r->flag |= ss[i++];
    build_backbone(m);
    return m;
}

static std::vector<f32> widths(const molecule* m) {
    std::vector<f32> v;
    for (backbone_point* p = m->backbone; p; p = p->next) v.push_back(p->width);
    return v;
}

TEST_F(StylesTest, WidthsBySecondaryStructureAndUniform) {
    molecule* a = add_structured_peptide("A");
    molecule* b = add_structured_peptide("B");
    set_bb_widths(1);
    // Helix 1.25, strand 1.0, coil 0.25, and 0.25 for the residuum with no structure flag.
    const std::vector<f32> by_structure = {1.25f, 1.25f, 1.0f, 0.25f, 0.25f};
    EXPECT_EQ(widths(a), by_structure);
    EXPECT_EQ(widths(b), by_structure);
    // Mode 0 sets every point to 1.0 whatever the structure.
    set_bb_widths(0);
    EXPECT_EQ(widths(a), std::vector<f32>(5, 1.0f));
    set_bb_widths(7);  // any mode but 1 is uniform
    EXPECT_EQ(widths(b), std::vector<f32>(5, 1.0f));
}

TEST_F(StylesTest, WidthsFollowTheSelection) {
    molecule* a = add_structured_peptide("A");
    molecule* b = add_structured_peptide("B");
    // Residua 1 (helix) and 4 (coil) of a are selected.
    toggle_residuum_selection(a->residua);
    toggle_residuum_selection(a->residua->next->next->next);
    set_bb_widths(1);
    // The selected points get 1.25 and 0.25 by structure; the rest keep 1.0, the same width that
    // the unselected molecule b shows.
    EXPECT_EQ(widths(a), (std::vector<f32>{1.25f, 1.0f, 1.0f, 0.25f, 1.0f}));
    EXPECT_EQ(widths(b), std::vector<f32>(5, 1.0f));  // unselected molecule skipped
}

TEST_F(StylesTest, WidthsSkipPointsWithoutAtom) {
    molecule* m = add_structured_peptide("A");
    backbone_point* orphan = m->backbone->next;
    // A point whose atom is null is expected to keep the 3.0 written here, while its neighbours
    // are set by structure.
    orphan->atom = nullptr;
    orphan->width = 3.0f;
    set_bb_widths(1);
    EXPECT_EQ(widths(m), (std::vector<f32>{1.25f, 3.0f, 1.0f, 0.25f, 0.25f}));
}
