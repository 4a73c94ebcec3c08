/*
 * Checks the selection routines, working on FLAG_SELECTED bits of atoms, residua, molecules and
 * the world. The routines cover toggling atoms, residua and molecules, residuum ranges, select,
 * unselect and invert all, backbone, whole residua, secondary structure, shell marking and
 * neighbourhoods. Most tests also check cur_world->nsel, last_picked_atom and the status text
 * captured by RecordingSink. In the cases shown, one to four selected atoms give an atom,
 * distance, angle or torsion text naming the atoms in list order, five or more give a count, and
 * none gives "Ready".
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/config.h"
#include "model/selection.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_sink.h"

class SelectionTest : public ModelTest {};

static bool is_sel(i32 flag) { return (flag & FLAG_SELECTED) != 0; }

// Collects atoms in list order: molecules, then residua, then atoms.
static std::vector<atom*> all_atoms(world* w = cur_world) {
    std::vector<atom*> v;
    for (molecule* m = w->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) v.push_back(a);
    return v;
}

// A set, so comparisons ignore the order of selection.
static std::set<atom*> selected_atoms() {
    std::set<atom*> s;
    for (atom* a : all_atoms())
        if (is_sel(a->flag)) s.insert(a);
    return s;
}

// Returns the first residuum with that number, or null.
static residuum* residuum_number(molecule* m, i32 number) {
    for (residuum* r = m->residua; r; r = r->next)
        if (r->number == number) return r;
    return nullptr;
}

// Checks all four levels, since the routines are expected to clear upper bits when no atom below
// stays selected.
static bool no_selection_bit_anywhere() {
    if (is_sel(cur_world->flag)) return false;
    for (molecule* m = cur_world->molecules; m; m = m->next) {
        if (is_sel(m->flag)) return false;
        for (residuum* r = m->residua; r; r = r->next) {
            if (is_sel(r->flag)) return false;
            for (atom* a = r->atoms; a; a = a->next)
                if (is_sel(a->flag)) return false;
        }
    }
    return true;
}

// Four atoms whose distance, angle and torsion are round numbers: A-B 3,
// A-B-C 90 degrees, A-B-C-D 90 degrees; one residuum each, in one molecule.
struct square_path {
    molecule* m;
    atom* a[4];
};

static square_path make_square_path(const char* name = "SQ") {
    // A to B is 3 and B to C is 4, so A to C is 5, the distance in the status text.
    static const f32 xyz[4][3] = {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {3, 4, 5}};
    static const char* names[4] = {"N1", "C2", "O3", "S4"};
    square_path p;
    p.m = add_molecule(name);
    for (int i = 0; i < 4; i++) {
        residuum* r = add_residuum(p.m, "LIG", i + 1);
        // The last argument is the number shown in brackets in status texts, N1[11] to S4[14].
        p.a[i] = add_atom(r, names[i], xyz[i][0], xyz[i][1], xyz[i][2], 6, 11 + i);
    }
    return p;
}

TEST_F(SelectionTest, PickStatusTextsFollowListOrder) {
    RecordingSink sink;
    square_path p = make_square_path();
    // Picked out of list order; the texts name the atoms in list order.
    toggle_atom_selection(p.a[2]);
    // With a single atom the text names it rather than a measurement.
    EXPECT_EQ(sink.last_status(), "Selected atom O3[13]");
    toggle_atom_selection(p.a[0]);
    EXPECT_EQ(sink.last_status(), "Distance N1[11] - O3[13] =  5.00 angstroms.");
    toggle_atom_selection(p.a[1]);
    EXPECT_EQ(sink.last_status(), "Angle N1[11] - C2[12] - O3[13] = 90.00 degrees.");
    toggle_atom_selection(p.a[3]);
    EXPECT_EQ(sink.last_status(), "Torsion N1[11] - C2[12] - O3[13] - S4[14] = 90.00 degrees.");
    EXPECT_EQ(cur_world->nsel, 4);
    // Below five but no atom left: "Ready".
    for (atom* a : p.a) toggle_atom_selection(a);
    EXPECT_EQ(sink.last_status(), "Ready");
    EXPECT_TRUE(no_selection_bit_anywhere());
}

TEST_F(SelectionTest, FifthAtomGivesTheCount) {
    RecordingSink sink;
    molecule* m = add_peptide(2);
    std::vector<atom*> atoms = all_atoms();
    // add_peptide gives five atoms per residuum, so these are all of the first residuum. Its bit
    // is set and the second residuum's is not.
    for (int i = 0; i < 5; i++) toggle_atom_selection(atoms[i]);
    EXPECT_EQ(sink.last_status(), "5 atoms selected.");
    EXPECT_EQ(cur_world->nsel, 5);
    EXPECT_EQ(last_picked_atom, atoms[4]);
    EXPECT_TRUE(is_sel(m->residua->flag));
    EXPECT_FALSE(is_sel(m->residua->next->flag));
    EXPECT_TRUE(is_sel(m->flag));
    EXPECT_TRUE(is_sel(cur_world->flag));
}

TEST_F(SelectionTest, AtomInSecondMoleculeMakesTorsion) {
    RecordingSink sink;
    square_path a = make_square_path("A");
    square_path b = make_square_path("B");
    for (int i = 0; i < 3; i++) toggle_atom_selection(a.a[i]);
    // Picks in different molecules count together, and B's atoms carry the same numbers 11 to 14
    // as A's. Only the text's prefix is checked.
    toggle_atom_selection(b.a[0]);
    EXPECT_EQ(cur_world->nsel, 4);
    // A's third atom to B's first: the torsion of A1-A2-A3-B1.
    EXPECT_EQ(sink.last_status().rfind("Torsion N1[11] - C2[12] - O3[13] - N1[11] = ", 0), 0u) << sink.last_status();
    EXPECT_TRUE(is_sel(b.m->flag));
}

// Toggling the same atom twice clears the pick and the residuum, molecule and world bits, leaving
// nsel 0.
TEST_F(SelectionTest, UntoggledResiduumAndMoleculeLoseTheirBits) {
    square_path p = make_square_path();
    toggle_atom_selection(p.a[1]);
    EXPECT_EQ(last_picked_atom, p.a[1]);
    toggle_atom_selection(p.a[1]);
    EXPECT_EQ(last_picked_atom, nullptr);
    EXPECT_FALSE(is_sel(p.a[1]->residuum->flag));
    EXPECT_FALSE(is_sel(p.m->flag));
    EXPECT_FALSE(is_sel(cur_world->flag));
    EXPECT_EQ(cur_world->nsel, 0);
}

// Selecting a residuum sets all five of its atoms and makes its last atom the pick. The second
// toggle clears every bit and the pick again.
TEST_F(SelectionTest, ToggleResiduumTracksTheLastPickedAtom) {
    RecordingSink sink;
    molecule* m = add_peptide(3);
    residuum* r = m->residua->next;
    toggle_residuum_selection(r);
    EXPECT_EQ(sink.last_status(), "5 atoms selected.");
    EXPECT_EQ(last_picked_atom, last_atom(r->atoms));
    EXPECT_EQ(selected_atoms().size(), 5u);
    for (atom* a = r->atoms; a; a = a->next) EXPECT_TRUE(is_sel(a->flag));
    toggle_residuum_selection(r);
    EXPECT_EQ(last_picked_atom, nullptr);
    EXPECT_EQ(sink.last_status(), "Ready");
    EXPECT_TRUE(no_selection_bit_anywhere());
}

// select_residuum only adds and leaves the earlier pick in place: 1 + 5 = 6 atoms.
TEST_F(SelectionTest, SelectResiduumKeepsTheLastPickedAtom) {
    RecordingSink sink;
    molecule* m = add_peptide(3);
    toggle_atom_selection(m->residua->atoms);
    select_residuum(m->residua->next->next);
    EXPECT_EQ(last_picked_atom, m->residua->atoms);
    EXPECT_EQ(cur_world->nsel, 6);
    EXPECT_EQ(sink.last_status(), "6 atoms selected.");
}

struct range_case {
    i32 picked;  // residuum of the last picked atom (0: none)
    i32 clicked;
    std::vector<i32> expected;  // selected residua afterwards
};

TEST_F(SelectionTest, ResiduumRange) {
    const range_case cases[] = {
        {5, 10, {5, 6, 7, 8, 9, 10}},  // backwards, 5 stays as the pick left it
        {10, 6, {6, 7, 8, 9, 10}},     // forwards
        {7, 7, {7}},                   // equal numbers: nothing
        {0, 7, {}},                    // no last picked atom: nothing
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.clicked);
        // Each case restarts the fixture so that peptides from earlier cases do not pile up in the
        // world.
        TearDown();
        SetUp();
        RecordingSink sink;
        molecule* m = add_peptide(12);
        if (c.picked) {
            // The pick leaves only the CA of the picked residuum selected.
            atom* ca = residuum_number(m, c.picked)->atoms->next;
            toggle_atom_selection(ca);
        }
        select_residuum_range(residuum_number(m, c.clicked));
        std::vector<i32> got;
        for (residuum* r = m->residua; r; r = r->next)
            if (is_sel(r->flag)) got.push_back(r->number);
        EXPECT_EQ(got, c.expected);
        if (c.picked == 5) {
            // Residuum 5 keeps its single atom; 6..10 are whole.
            EXPECT_EQ(cur_world->nsel, 1 + 5 * 5);
            EXPECT_EQ(sink.last_status(), "26 atoms selected.");
            EXPECT_FALSE(is_sel(residuum_number(m, 5)->atoms->flag));
        }
    }
}

TEST_F(SelectionTest, RangeStopsAtTheEndOfTheList) {
    molecule* a = add_peptide(3, "A");
    molecule* b = add_peptide(3, "B");
    // The last pick lies in another molecule with a higher number: the walk
    // runs to the end of a's list.
    residuum_number(b, 3)->number = 30;
    toggle_atom_selection(residuum_number(b, 30)->atoms);
    select_residuum_range(residuum_number(a, 2));
    EXPECT_FALSE(is_sel(residuum_number(a, 1)->flag));
    EXPECT_TRUE(is_sel(residuum_number(a, 2)->flag));
    EXPECT_TRUE(is_sel(residuum_number(a, 3)->flag));
    // a's residua 2 and 3 give 10 atoms, plus b's picked atom makes 11.
    EXPECT_EQ(cur_world->nsel, 11);
}

TEST_F(SelectionTest, ToggleMolecule) {
    RecordingSink sink;
    molecule* a = add_peptide(2, "A");
    molecule* b = add_peptide(1, "B");
    toggle_atom_selection(a->residua->atoms);
    toggle_molecule_selection(b);
    // b's five atoms plus the one atom of a.
    EXPECT_EQ(cur_world->nsel, 6);
    EXPECT_EQ(sink.last_status(), "6 atoms selected.");
    EXPECT_TRUE(is_sel(b->residua->flag));
    toggle_molecule_selection(a);  // a was selected through its atom: now off
    EXPECT_FALSE(is_sel(a->flag));
    EXPECT_EQ(selected_atoms().size(), 5u);
    // The last picked atom was in a and is no longer selected.
    EXPECT_EQ(last_picked_atom, nullptr);
    // Toggling b again clears its five atoms, and with a already off nothing is left.
    toggle_molecule_selection(b);
    EXPECT_TRUE(no_selection_bit_anywhere());
    EXPECT_EQ(sink.last_status(), "Ready");
    // A null molecule only updates and reports.
    b->residua->atoms->flag |= FLAG_SELECTED;
    // With null, the call only recounts from the atom bits and refreshes upper bits and status:
    // one atom of b, so b is flagged.
    toggle_molecule_selection(nullptr);
    EXPECT_EQ(cur_world->nsel, 1);
    EXPECT_TRUE(is_sel(b->flag));
}

// The quiet variants change atom bits and the pick but send no status and update neither nsel nor
// molecule bits. recount_selection_message does that afterwards and returns the count: 5 + 5 = 10.
TEST_F(SelectionTest, QuietVariantsLeaveCountAndStatusToTheRecount) {
    RecordingSink sink;
    molecule* m = add_peptide(3);
    residuum* r1 = m->residua;
    residuum* r2 = r1->next;
    select_residuum_quiet(r1);
    toggle_residuum_selection_quiet(r2);
    EXPECT_TRUE(sink.calls.status.empty());
    EXPECT_EQ(cur_world->nsel, 0);
    EXPECT_FALSE(is_sel(m->flag));
    EXPECT_EQ(last_picked_atom, last_atom(r2->atoms));
    EXPECT_EQ(recount_selection_message(), 10);
    EXPECT_EQ(sink.last_status(), "10 atoms selected.");
    unselect_residuum_quiet(r2);
    // The pick was r2's last atom, so unselecting r2 clears it.
    EXPECT_EQ(last_picked_atom, nullptr);
    for (atom* a = r2->atoms; a; a = a->next) EXPECT_FALSE(is_sel(a->flag));
    EXPECT_EQ(recount_selection_message(), 5);
    EXPECT_EQ(sink.last_status(), "5 atoms selected.");
    // A residuum without atoms just flips its bit.
    residuum* empty = add_residuum(m, "ALA", 4);
    toggle_residuum_selection_quiet(empty);
    EXPECT_TRUE(is_sel(empty->flag));
}

TEST_F(SelectionTest, SelectAllUnselectAll) {
    RecordingSink sink;
    add_peptide(2, "A");
    add_peptide(1, "B");
    select_all();
    // Three residua of five atoms each.
    EXPECT_EQ(cur_world->nsel, 15);
    EXPECT_EQ(sink.last_status(), "15 atoms selected.");
    EXPECT_EQ(selected_atoms().size(), 15u);
    for (molecule* m = cur_world->molecules; m; m = m->next) {
        EXPECT_TRUE(is_sel(m->flag));
        for (residuum* r = m->residua; r; r = r->next) EXPECT_TRUE(is_sel(r->flag));
    }
    EXPECT_TRUE(is_sel(cur_world->flag));
    // A pick set by hand, so unselect_all's clearing of it can be seen.
    last_picked_atom = cur_world->molecules->residua->atoms;
    unselect_all();
    EXPECT_TRUE(no_selection_bit_anywhere());
    EXPECT_EQ(cur_world->nsel, 0);
    EXPECT_EQ(sink.last_status(), "Ready");
    EXPECT_EQ(last_picked_atom, nullptr);
}

TEST_F(SelectionTest, SelectAllOfAFewAtomsShowsThePickStatus) {
    RecordingSink sink;
    make_square_path();
    // Four atoms stay under the count threshold, so select_all reports the torsion text like a
    // pick would.
    select_all();
    EXPECT_EQ(sink.last_status(), "Torsion N1[11] - C2[12] - O3[13] - S4[14] = 90.00 degrees.");
}

TEST_F(SelectionTest, InvertTwiceRestores) {
    RecordingSink sink;
    molecule* a = add_peptide(2, "A");
    molecule* b = add_peptide(1, "B");
    // With nothing selected, inverting selects all 15 atoms.
    invert_all();  // nothing selected: everything becomes selected
    EXPECT_EQ(cur_world->nsel, 15);
    EXPECT_EQ(sink.last_status(), "15 atoms selected.");
    unselect_all();
    toggle_atom_selection(a->residua->atoms);
    toggle_atom_selection(a->residua->next->atoms->next);
    std::set<atom*> before = selected_atoms();
    invert_all();
    // 15 - 2 = 13. The pick, the CA of a's second residuum, is now unselected and therefore
    // cleared.
    EXPECT_EQ(cur_world->nsel, 13);
    EXPECT_TRUE(is_sel(b->flag));
    EXPECT_EQ(last_picked_atom, nullptr);  // the picked atom is unselected now
    // Inverting again restores the exact set. b then has no selected atom, so its molecule and
    // residuum bits are cleared, while the world bit stays.
    invert_all();
    EXPECT_EQ(selected_atoms(), before);
    EXPECT_EQ(cur_world->nsel, 2);
    EXPECT_FALSE(is_sel(b->flag));
    EXPECT_FALSE(is_sel(b->residua->flag));
    EXPECT_TRUE(is_sel(cur_world->flag));
    // Atoms are numbered five per residuum, so the CA of the second residuum is 7.
    EXPECT_EQ(sink.last_status(), "Distance N  [1] - CA [7] =  5.02 angstroms.");
}

TEST_F(SelectionTest, InvertKeepsAPickThatStaysSelected) {
    molecule* m = add_peptide(1);
    atom* picked = m->residua->atoms;
    // The pick ends up selected after inversion, so it is kept.
    last_picked_atom = picked;  // unselected, so inverting selects it
    invert_all();
    EXPECT_EQ(last_picked_atom, picked);
}

TEST_F(SelectionTest, BackboneOfProteinAndNucleotide) {
    molecule* m = add_molecule();
    residuum* ala = add_residuum(m, "ALA", 1);
    const char* protein[] = {"N  ", "CA ", "C  ", "O  ", "CB ", "OXT", "CAX"};
    for (const char* n : protein) add_atom(ala, n, 0, 0, 0);
    residuum* ade = add_residuum(m, "  A", 2);
    const char* nucleotide[] = {"P  ", "C5'", "C  ", "O  ", "N1 ", "C1'", "O3'"};
    for (const char* n : nucleotide) add_atom(ade, n, 0, 0, 0);
    // select_backbone returns the number of atoms it selected.
    EXPECT_EQ(select_backbone(), 7);
    std::set<std::string> names;
    for (atom* a : selected_atoms()) names.insert(std::string(a->residuum->name) + ":" + a->name);
    // The same names count in both residua: C and O of the nucleotide are taken, while P, C5', C1'
    // and O3' are not.
    std::set<std::string> expected = {"ALA:N  ", "ALA:CA ", "ALA:C  ", "ALA:O  ", "ALA:CAX", "  A:C  ", "  A:O  "};
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(is_sel(ade->flag));
}

TEST_F(SelectionTest, WholeResidua) {
    RecordingSink sink;
    molecule* a = add_peptide(3, "A");
    molecule* b = add_peptide(2, "B");
    toggle_atom_selection(a->residua->next->atoms);
    toggle_atom_selection(b->residua->atoms->next);
    // Each residuum with any selected atom is filled: a's second and b's first, 5 + 5 = 10.
    // Residua with no selected atom are left out.
    select_whole_residua();
    EXPECT_EQ(cur_world->nsel, 10);
    EXPECT_EQ(sink.last_status(), "10 atoms selected.");
    for (atom* x = a->residua->next->atoms; x; x = x->next) EXPECT_TRUE(is_sel(x->flag));
    EXPECT_FALSE(is_sel(a->residua->flag));
    EXPECT_FALSE(is_sel(b->residua->next->flag));
}

TEST_F(SelectionTest, WholeResiduaOfAFewAtomsShowsThePickStatus) {
    RecordingSink sink;
    square_path p = make_square_path();
    toggle_atom_selection(p.a[3]);
    // The residuum holds only S4, so the count stays at one and the single-atom text is kept.
    select_whole_residua();
    EXPECT_EQ(sink.last_status(), "Selected atom S4[14]");
}

TEST_F(SelectionTest, SecondaryStructure) {
    RecordingSink sink;
    molecule* a = add_peptide(4, "A");
    molecule* b = add_peptide(2, "B");
    residuum_number(a, 2)->flag |= RES_HELIX;
    residuum_number(a, 3)->flag |= RES_COIL;
    residuum_number(b, 1)->flag |= RES_STRAND;
    // Residua flagged helix or strand are selected, and coil ones are not: two residua, 10 atoms.
    select_secondary_structure();
    std::vector<residuum*> got;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            if (is_sel(r->flag)) got.push_back(r);
    EXPECT_EQ(got, (std::vector<residuum*>{residuum_number(a, 2), residuum_number(b, 1)}));
    EXPECT_EQ(cur_world->nsel, 10);
    EXPECT_EQ(sink.last_status(), "10 atoms selected.");
}

// With no helix or strand anywhere, the selection stays and no count message is sent.
TEST_F(SelectionTest, SecondaryStructureWithoutAnyKeepsTheSelection) {
    RecordingSink sink;
    molecule* m = add_peptide(2);
    toggle_residuum_selection(m->residua);
    size_t messages = sink.calls.status.size();
    select_secondary_structure();
    EXPECT_EQ(cur_world->nsel, 5);
    EXPECT_EQ(sink.calls.status.size(), messages);  // no count message without a change
}

TEST_F(SelectionTest, UpdateTurnsMarksIntoSelection) {
    molecule* m = add_peptide(2);
    atom* x = m->residua->next->atoms;
    x->flag |= FLAG_MARKED;
    m->residua->flag |= FLAG_MARKED;
    // Marked atoms become selected and every mark is cleared. A marked residuum with no marked
    // atom is not selected, so the count is 1.
    EXPECT_EQ(update_selection(nullptr), 1);
    EXPECT_TRUE(is_sel(x->flag));
    EXPECT_FALSE(x->flag & FLAG_MARKED);
    EXPECT_FALSE(m->residua->flag & FLAG_MARKED);
    EXPECT_FALSE(is_sel(m->residua->flag));
    EXPECT_TRUE(is_sel(m->residua->next->flag));
    EXPECT_TRUE(is_sel(cur_world->flag));
}

TEST_F(SelectionTest, UpdateOfOneMoleculeCountsTheWorld) {
    molecule* a = add_peptide(1, "A");
    molecule* b = add_peptide(1, "B");
    a->residua->atoms->flag |= FLAG_SELECTED;
    b->residua->atoms->flag |= FLAG_SELECTED;
    // The count covers the whole world, but only b's upper bits are refreshed.
    EXPECT_EQ(update_selection(b), 2);
    EXPECT_FALSE(is_sel(a->flag));  // a's flags were not updated
    EXPECT_TRUE(is_sel(b->flag));
}

TEST_F(SelectionTest, MarkShellBoundsAndShift) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "LIG", 1);
    atom* centre = add_atom(r, "C0", 0, 0, 0);
    atom* inner = add_atom(r, "C1", 1, 0, 0);
    atom* on_min = add_atom(r, "C2", 2, 0, 0);
    atom* on_max = add_atom(r, "C3", 0, 4.5f, 0);
    atom* beyond = add_atom(r, "C4", 0, 0, std::nextafter(4.5f, 5.0f));
    molecule* far = add_molecule("FAR");
    atom* shifted = add_atom(add_residuum(far, "LIG", 1), "C5", 0, 3, 0);
    far->shift[0] = 100;  // not added
    // Marks atoms whose distance from centre lies in [2, 4.5], both ends included: on_min and
    // on_max are marked, inner is not, and one float step past 4.5 is not. FAR's shift is ignored,
    // so shifted lies at 3 and is marked.
    mark_shell(centre, 2.0f, 4.5f);
    EXPECT_FALSE(centre->flag & FLAG_MARKED);
    EXPECT_FALSE(inner->flag & FLAG_MARKED);
    EXPECT_TRUE(on_min->flag & FLAG_MARKED);
    EXPECT_TRUE(on_max->flag & FLAG_MARKED);
    EXPECT_FALSE(beyond->flag & FLAG_MARKED);
    EXPECT_TRUE(shifted->flag & FLAG_MARKED);
    // Centre is at distance 0, so it is marked once rmin is 0.
    mark_shell(centre, 0.0f, 0.5f);
    EXPECT_TRUE(centre->flag & FLAG_MARKED);  // itself when rmin is 0
}

TEST_F(SelectionTest, NeighborhoodNeedsASelection) {
    RecordingSink sink;
    add_peptide(2);
    // Without a selection the call returns 0 and reports one error. It sets no bits and leaves no
    // marks.
    EXPECT_EQ(select_neighborhood(), 0);
    ASSERT_EQ(sink.calls.errors.size(), 1u);
    EXPECT_EQ(sink.calls.errors[0], "At least one atom must be selected to find neighborhood.");
    EXPECT_TRUE(no_selection_bit_anywhere());
    for (atom* a : all_atoms()) EXPECT_FALSE(a->flag & FLAG_MARKED);
}

// The pairwise definition: every atom within the radius of a selected atom.
static std::set<atom*> brute_force_neighbourhood(f32 radius) {
    std::vector<atom*> atoms = all_atoms();
    std::set<atom*> out;
    // Compares squared distances, so a selected atom always counts itself (d2 = 0). pos is used
    // without any molecule shift.
    f32 lo = 0.0f, hi = radius * radius;
    for (atom* a : atoms) {
        if (!is_sel(a->flag)) continue;
        for (atom* b : atoms) {
            f32 dx = b->pos[0] - a->pos[0], dy = b->pos[1] - a->pos[1], dz = b->pos[2] - a->pos[2];
            f32 d2 = dx * dx + dy * dy + dz * dz;
            if (d2 >= lo && d2 <= hi) out.insert(b);
        }
    }
    return out;
}

// A random cloud in three molecules (with shifts that must not count), plus
// atoms placed exactly on and just past the radius of the first atom.
static void make_cloud(std::mt19937& rng, f32 radius) {
    std::uniform_real_distribution<f32> coord(-15.0f, 15.0f);
    for (int mi = 0; mi < 3; mi++) {
        molecule* m = add_molecule("CLOUD");
        // Each molecule is shifted along a different axis by 7.5, 15 or 22.5, and the
        // neighbourhood must ignore these shifts.
        m->shift[mi] = 7.5f * (f32)(mi + 1);
        for (int ri = 0; ri < 40; ri++) {
            residuum* r = add_residuum(m, "LIG", ri + 1);
            for (int k = 0; k < 10; k++) add_atom(r, "C", coord(rng), coord(rng), coord(rng));
        }
    }
    residuum* edge = add_residuum(cur_world->molecules, "EDG", 99);
    atom* c = cur_world->molecules->residua->atoms;
    add_atom(edge, "ON", c->pos[0] + radius, c->pos[1], c->pos[2]);
    // nextafter toward 2 * radius + 1 steps away from zero for both signs: for -3 it moves toward
    // -5, so OFF still lies just past |radius|. Rounding in these sums does not matter, since the
    // brute force reads the same stored positions.
    add_atom(edge, "OFF", c->pos[0], c->pos[1] - std::nextafter(radius, 2 * radius + 1), c->pos[2]);
}

TEST_F(SelectionTest, NeighborhoodEqualsBruteForce) {
    // A negative radius squares like its absolute value.
    const f32 radii[] = {0.0f, 0.7f, 4.5f, 12.0f, 100.0f, -3.0f};
    for (f32 radius : radii) {
        // Picks are drawn with replacement, so fewer distinct atoms may end up selected.
        for (int nselected : {1, 7, 200}) {
            SCOPED_TRACE(testing::Message() << "radius " << radius << ", selected " << nselected);
            TearDown();
            SetUp();
            std::mt19937 rng(1234 + nselected);
            make_cloud(rng, radius);
            // select_neighborhood reads its radius from this global.
            neighborhood_size = radius;
            std::vector<atom*> atoms = all_atoms();
            std::uniform_int_distribution<size_t> pick(0, atoms.size() - 1);
            atoms[0]->flag |= FLAG_SELECTED;
            for (int i = 1; i < nselected; i++) atoms[pick(rng)]->flag |= FLAG_SELECTED;
            // Refreshes upper bits and nsel before the brute force and the call under test both
            // start from the same selection.
            update_selection(nullptr);
            std::set<atom*> expected = brute_force_neighbourhood(radius);
            int n = select_neighborhood();
            EXPECT_EQ(selected_atoms(), expected);
            EXPECT_EQ(n, (int)expected.size());
            EXPECT_EQ(cur_world->nsel, n);
            // Marks used inside select_neighborhood must all be cleared when it returns.
            for (atom* a : atoms) EXPECT_FALSE(a->flag & FLAG_MARKED);
        }
    }
}

// The default radius is 4.5. b's shift of 50 is ignored, so near lies exactly 4.5 from centre and
// is selected, while past lies one float step beyond and is not. The atom at (20, 20, 20) is about
// 17.3 away, so the count is centre plus near, 2.
TEST_F(SelectionTest, NeighborhoodDefaultRadiusReachesOtherMolecules) {
    EXPECT_FLOAT_EQ(neighborhood_size, 4.5f);
    molecule* a = add_molecule("A");
    atom* centre = add_atom(add_residuum(a, "LIG", 1), "C", 10, 10, 10);
    add_atom(add_residuum(a, "LIG", 2), "C", 20, 20, 20);
    molecule* b = add_molecule("B");
    b->shift[0] = 50;
    // Exactly on the radius, and one step past it.
    atom* near = add_atom(add_residuum(b, "LIG", 1), "C", 10, 14.5f, 10);
    atom* past = add_atom(add_residuum(b, "LIG", 2), "C", 10, 10, 10 - std::nextafter(4.5f, 5.0f));
    toggle_atom_selection(centre);
    EXPECT_EQ(select_neighborhood(), 2);
    EXPECT_TRUE(is_sel(near->flag));
    EXPECT_FALSE(is_sel(past->flag));
    EXPECT_TRUE(is_sel(b->flag));
}
