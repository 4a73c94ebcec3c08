/*
 * Checks the model's editing operations: deleting the selection, copy, cut and paste through the
 * global clipboard, renumbering, the builder's add_atom and bond_atoms, and atom lookup. After
 * each operation the molecule, residuum and atom lists must stay consistent. expect_counters
 * compares every stored count and back or parent link with what the lists hold.
 * expect_self_contained checks that bonds and backbone points stay inside a set of molecules and
 * that each bond is stored on both atoms. EdgeCases runs each row on a model rebuilt by
 * fresh_model, which also checks through memdebug_total that nothing stayed allocated, then checks
 * every world.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "model/backbone.h"
#include "model/colors.h"
#include "model/editing.h"
#include "model/elements.h"
#include "model/memdebug.h"
#include "model/monitors.h"
#include "model/selection.h"
#include "model/worlds.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_sink.h"

class EditingTest : public ModelTest {
protected:
    // BuilderAtomsTakeTheNextFreeNumberAndTheChosenElement changes the shared current_element to 8
    // and then 200; putting it back to 6 keeps later builder atoms carbon, as the
    // first-builder-atom edge case expects.
    void TearDown() override {
        current_element = 6;
        ModelTest::TearDown();
    }
};

// ---- Helpers ------------------------------------------------------------------

static std::vector<atom*> atoms_of(const molecule* m) {
    // Atoms are flattened residuum by residuum in list order. The indices used below depend on
    // this order; in a peptide of five-atom residua, atoms[5 × r + 1] is the atom of residuum r +
    // 1 that the backbone uses.
    std::vector<atom*> v;
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) v.push_back(a);
    return v;
}

// The default argument is read at each call, so it follows cur_world when a test switches worlds.
static std::vector<atom*> world_atoms(const world* w = cur_world) {
    std::vector<atom*> v;
    for (molecule* m = w->molecules; m; m = m->next)
        for (atom* a : atoms_of(m)) v.push_back(a);
    return v;
}

static std::vector<molecule*> molecules_of(const world* w = cur_world) {
    std::vector<molecule*> v;
    for (molecule* m = w->molecules; m; m = m->next) v.push_back(m);
    return v;
}

static std::vector<i32> residuum_numbers(const molecule* m) {
    std::vector<i32> v;
    for (residuum* r = m->residua; r; r = r->next) v.push_back(r->number);
    return v;
}

// The counters of w and of each molecule equal what the lists hold, and every
// list's back links and parent pointers are right.
static void expect_counters(const world* w = cur_world) {
    int nmols = 0, natoms = 0;
    molecule* prev_m = nullptr;
    // prev_m trails the walk, so each molecule's prev is checked against the one actually before
    // it, and the head must have a null prev.
    for (molecule* m = w->molecules; m; prev_m = m, m = m->next) {
        nmols++;
        EXPECT_EQ(m->prev, prev_m);
        EXPECT_EQ(m->owner, w);
        // The stored counts are compared with count_residua and count_atoms, so a change that
        // edits the lists without updating nres or natoms fails here.
        EXPECT_EQ(m->nres, count_residua(m)) << "molecule " << m->number;
        EXPECT_EQ(m->natoms, count_atoms(m)) << "molecule " << m->number;
        natoms += count_atoms(m);
        residuum* prev_r = nullptr;
        for (residuum* r = m->residua; r; prev_r = r, r = r->next) {
            EXPECT_EQ(r->prev, prev_r);
            EXPECT_EQ(r->molecule, m);
            atom* prev_a = nullptr;
            for (atom* a = r->atoms; a; prev_a = a, a = a->next) {
                EXPECT_EQ(a->prev, prev_a);
                EXPECT_EQ(a->residuum, r);
            }
        }
    }
    // The world's atom count must equal the sum over its molecules, so moving atoms between
    // molecules must leave it unchanged.
    EXPECT_EQ(w->nmols, nmols);
    EXPECT_EQ(w->natoms, natoms);
}

// Every bond partner and backbone atom of the molecules from `list` on lies
// among those molecules' own atoms, and every bond is stored in both atoms.
static void expect_self_contained(const molecule* list) {
    // The atoms of every molecule from list to the end of its list make one set, so a bond from
    // one of these molecules to a later one still counts as inside.
    std::set<const atom*> own;
    for (const molecule* m = list; m; m = m->next)
        for (atom* a : atoms_of(m)) own.insert(a);
    for (const molecule* m = list; m; m = m->next) {
        int npoints = 0;
        // Each backbone point must name one of these atoms, and nbb must equal the length of the
        // backbone list.
        for (backbone_point* p = m->backbone; p; p = p->next, npoints++) EXPECT_TRUE(own.count(p->atom));
        EXPECT_EQ(m->nbb, npoints);
        for (atom* a : atoms_of(m)) {
            int n = 0;
            for (bond_entry* b = a->bonds; b; b = b->next, n++) {
                // ASSERT stops here before the partner's own bond list is walked, since a partner
                // outside the set would point into another molecule or into freed memory.
                ASSERT_TRUE(own.count(b->partner)) << a->name;
                bool back = false;
                // Each bond must appear on both ends: the partner needs an entry pointing back to
                // a.
                for (bond_entry* c = b->partner->bonds; c; c = c->next) back |= c->partner == a;
                EXPECT_TRUE(back);
            }
            EXPECT_EQ(a->nbonds, n);
        }
    }
}

// This checks only a's bond list; callers that need both directions check both orders.
static bool bonded(const atom* a, const atom* b) {
    for (bond_entry* e = a->bonds; e; e = e->next)
        if (e->partner == b) return true;
    return false;
}

static void select(const std::vector<atom*>& atoms) {
    // Setting the flags alone does not update the selection state; update_selection is then called
    // so later operations see these atoms as selected.
    for (atom* a : atoms) a->flag |= FLAG_SELECTED;
    update_selection(nullptr);
}

// Frees the whole model, checks that nothing stayed allocated, and starts
// afresh, so that table rows do not see each other's worlds.
static void fresh_model() {
    // memdebug_total must be 0 between rows, so any row whose operations leak memory fails here
    // rather than in a later row.
    destroy_all();
    EXPECT_EQ(memdebug_total, 0);
    init_data_model();
}

// Two molecules of `nres` residua of five atoms each, numbered 1.. on.
static void two_peptides(int nres = 2) {
    add_peptide(nres, "A");
    molecule* b = add_peptide(nres, "B");
    // Molecule A keeps atom numbers 1..5 × nres; B's atoms continue after them. With nres = 2, A
    // holds 1–10 and B 11–20, which the lookup and paste checks rely on.
    int n = nres * 5 + 1;
    for (atom* a : atoms_of(b)) a->number = n++;
}

// ---- The edge cases of the editing operations ---------------------------------------

struct edge_case {
    // The name becomes the SCOPED_TRACE label, so a failing check names its row.
    const char* name;
    std::function<void()> run;
};

TEST_F(EditingTest, EdgeCases) {
    const edge_case cases[] = {
        {"deleting every atom empties the world",
         [] {
             two_peptides();
             select(world_atoms());
             delete_selected();
             // Deleting every atom must also remove the emptied residua and molecules, and clear
             // the world's selected flag.
             EXPECT_EQ(cur_world->molecules, nullptr);
             EXPECT_EQ(cur_world->nmols, 0);
             EXPECT_EQ(cur_world->natoms, 0);
             EXPECT_EQ(cur_world->nsel, 0);
             EXPECT_FALSE(cur_world->flag & FLAG_SELECTED);
         }},
        {"one atom from each of two residua keeps both and retraces",
         [] {
             // Three residua of five atoms each make 15 atoms; deleting two leaves 13.
             molecule* m = add_peptide(3);
             build_backbone(m);
             std::vector<atom*> atoms = atoms_of(m);
             select({atoms[4], atoms[6]});  // CB of residuum 1, CA of residuum 2
             delete_selected();
             // Each residuum still has atoms, so all three stay. The trace is rebuilt without
             // residuum 2, whose backbone atom is gone: it keeps atoms[1] and atoms[11].
             EXPECT_EQ(count_residua(m), 3);
             EXPECT_EQ(m->natoms, 13);
             ASSERT_EQ(m->nbb, 2);
             EXPECT_EQ(m->backbone->atom, atoms[1]);
             EXPECT_EQ(m->backbone->next->atom, atoms[11]);
         }},
        {"copy and paste into the same world doubles it",
         [] {
             two_peptides();
             copy_to_clipboard();
             // Pasting into the source world appends the copies after the originals.
             paste_from_clipboard();
             std::vector<molecule*> mols = molecules_of();
             ASSERT_EQ(mols.size(), 4u);
             // The pasted molecules keep their numbers 1 and 2, their names and their atom
             // numbers, so the last pasted atom is still 20.
             EXPECT_EQ(mols[2]->number, 1);
             EXPECT_EQ(mols[3]->number, 2);
             EXPECT_STREQ(mols[3]->name, "B");
             EXPECT_EQ(cur_world->natoms, 40);
             EXPECT_EQ(atoms_of(mols[3]).back()->number, 20);
         }},
        {"cut in one world, paste after the two molecules of another",
         [] {
             add_peptide(1, "CUT1");
             add_peptide(2, "CUT2");
             world* a = cur_world;
             // Cut empties its own world completely, including the counts.
             cut_to_clipboard();
             EXPECT_EQ(a->molecules, nullptr);
             EXPECT_EQ(a->nmols, 0);
             EXPECT_EQ(a->natoms, 0);
             add_new_world();
             add_peptide(1, "OWN1");
             add_peptide(1, "OWN2");
             // The pasted molecules follow the world's own molecules. The atom count is 5 + 5 + 5
             // + 10 = 25.
             paste_from_clipboard();
             std::vector<molecule*> mols = molecules_of();
             ASSERT_EQ(mols.size(), 4u);
             const char* names[] = {"OWN1", "OWN2", "CUT1", "CUT2"};
             for (int i = 0; i < 4; i++) EXPECT_STREQ(mols[i]->name, names[i]);
             EXPECT_EQ(cur_world->natoms, 25);
             // The emptied source world must also still be consistent; the loop after each row
             // repeats this check for every world.
             expect_counters(a);
         }},
        {"an atom on frame 3 of 5 is copied from frame 3 on",
         [] {
             molecule* m = add_molecule();
             atom* a = add_atom(add_residuum(m, "LIG", 1), "C1", 1, 0, 0);
             for (int i = 2; i <= 5; i++) add_frame(a, (f32)i, 0, 0);
             // add_atom made frame 1 at x = 1 and add_frame added frames 2 to 5, so two steps from
             // the head select frame 3.
             a->frame = a->frame->next->next;
             // The display position is moved to frame 3 before copying, so the copy's pos can be
             // checked against it.
             update_display_coords(a);
             molecule* c = copy_molecules(m);
             atom* ca = c->residua->atoms;
             coordinate_frame* f = ca->frame;
             // The copy starts at the current frame: frames 1 and 2 are not copied, so the first
             // copied frame has no prev.
             EXPECT_EQ(f->prev, nullptr);
             for (int n = 3; n <= 5; n++, f = f->next) {
                 ASSERT_NE(f, nullptr);
                 EXPECT_EQ(f->number, n);
                 EXPECT_EQ(f->x, (f32)n);
             }
             EXPECT_EQ(f, nullptr);
             EXPECT_EQ(ca->pos[0], 3.0f);
             // Frame 3 is the first frame the copy has, so stepping back stays on it.
             molecule_prev_frame(c);
             EXPECT_EQ(ca->frame->number, 3);
             delete_molecule_list(c);
         }},
        {"a bond between atoms 7 and 9 is found between their copies",
         [] {
             molecule* m = add_peptide(2);
             // Numbers 7 and 9 lie in residuum 2, so the bond joins two non-neighbouring atoms of
             // one residuum.
             bond(find_atom_by_number(m, 7), find_atom_by_number(m, 9));
             molecule* c = copy_molecules(m);
             EXPECT_TRUE(bonded(find_atom_by_number(c, 7), find_atom_by_number(c, 9)));
             // The copied atom carries only this one bond, so the bond is not stored twice.
             EXPECT_EQ(find_atom_by_number(c, 7)->nbonds, 1);
             expect_self_contained(c);
             delete_molecule_list(c);
         }},
        {"renumber from 1 by 1",
         [] {
             two_peptides();
             // Zeroing the numbers first shows the sequence comes from renumber and not from the
             // original numbering.
             for (atom* a : world_atoms()) a->number = 0;
             // The arguments are start and step for atoms, then residua, then molecules; residua
             // are numbered across molecule boundaries, 1, 2 and then 3, 4.
             renumber(1, 1, 1, 1, 1, 1);
             std::vector<atom*> atoms = world_atoms();
             ASSERT_EQ(atoms.size(), 20u);
             for (int i = 0; i < 20; i++) EXPECT_EQ(atoms[i]->number, i + 1);
             std::vector<molecule*> mols = molecules_of();
             EXPECT_EQ(residuum_numbers(mols[0]), (std::vector<i32>{1, 2}));
             EXPECT_EQ(residuum_numbers(mols[1]), (std::vector<i32>{3, 4}));
             EXPECT_EQ(mols[0]->number, 1);
             EXPECT_EQ(mols[1]->number, 2);
         }},
        {"renumber from 100 by 10, molecules from 5 by 5",
         [] {
             two_peptides();
             // Atoms go 100, 110, …, 290 and molecules 5, 10; residua keep going from 1 by 1.
             renumber(100, 10, 1, 1, 5, 5);
             std::vector<atom*> atoms = world_atoms();
             for (int i = 0; i < 20; i++) EXPECT_EQ(atoms[i]->number, 100 + 10 * i);
             EXPECT_EQ(molecules_of()[0]->number, 5);
             EXPECT_EQ(molecules_of()[1]->number, 10);
         }},
        {"the builder's first atom in an empty world",
         [] {
             // This add_atom overload is the builder's: it returns a new molecule with one
             // residuum and one atom.
             molecule* m = add_atom(1.0f, 2.0f, 3.0f);
             ASSERT_NE(m, nullptr);
             EXPECT_EQ(cur_world->molecules, m);
             EXPECT_EQ(m->number, 1);
             EXPECT_EQ(m->nres, 1);
             EXPECT_EQ(m->natoms, 1);
             EXPECT_EQ(m->atom_styles, STYLE_WIRE);
             atom* a = m->residua->atoms;
             EXPECT_EQ(a->next, nullptr);
             // With current_element at 6, the atom is named after its element's symbol and
             // coloured like element 6.
             EXPECT_STREQ(a->name, "C");
             EXPECT_EQ(a->element, 6);
             EXPECT_EQ(a->style, STYLE_WIRE);
             EXPECT_EQ(a->number, 1);
             EXPECT_EQ(a->index, 1);
             EXPECT_EQ(a->pos[1], 2.0f);
             EXPECT_EQ(a->frame->z, 3.0f);
             f32 rgb[3];
             element_color(6, &rgb[0], &rgb[1], &rgb[2]);
             for (int i = 0; i < 3; i++) EXPECT_EQ(a->color[i], rgb[i]);
         }},
        {"bonding two builder atoms merges their molecules",
         [] {
             atom* a = add_atom(0.0f, 0.0f, 0.0f)->residua->atoms;
             atom* b = add_atom(1.5f, 0.0f, 0.0f)->residua->atoms;
             ASSERT_EQ(cur_world->nmols, 2);
             // The returned entry is the one stored on b, pointing to a, with bond order 1.
             bond_entry* e = bond_atoms(a, b);
             ASSERT_NE(e, nullptr);
             EXPECT_EQ(e, b->bonds);
             EXPECT_EQ(e->partner, a);
             EXPECT_EQ(e->order, 1);
             // The two molecules merge into one residuum holding a and then b.
             EXPECT_EQ(cur_world->nmols, 1);
             molecule* m = cur_world->molecules;
             EXPECT_EQ(count_residua(m), 1);
             EXPECT_EQ(atoms_of(m), (std::vector<atom*>{a, b}));
             EXPECT_EQ(a->nbonds, 1);
             EXPECT_EQ(b->nbonds, 1);
         }},
        {"copy and cut change the counters only by what Cut removes",
         [] {
             two_peptides();
             // Copy changes no counts; later, Cut empties only the current world and leaves the
             // first world's 2 molecules and 20 atoms alone.
             copy_to_clipboard();
             EXPECT_EQ(cur_world->nmols, 2);
             EXPECT_EQ(cur_world->natoms, 20);
             add_new_world();
             add_peptide(1);
             cut_to_clipboard();
             EXPECT_EQ(cur_world->nmols, 0);
             EXPECT_EQ(cur_world->natoms, 0);
             EXPECT_EQ(world_list->nmols, 2);
             EXPECT_EQ(world_list->natoms, 20);
         }},
        {"after destroy_all the clipboard is empty and Paste does nothing",
         [] {
             two_peptides();
             copy_to_clipboard();
             ASSERT_NE(clipboard, nullptr);
             // destroy_all must also free and clear the clipboard, so the memory check in
             // fresh_model holds and the next paste finds nothing.
             destroy_all();
             EXPECT_EQ(clipboard, nullptr);
             init_data_model();
             paste_from_clipboard();
             EXPECT_EQ(cur_world->molecules, nullptr);
             EXPECT_EQ(cur_world->nmols, 0);
         }},
    };
    for (const edge_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts on a fresh model, so it cannot see worlds, clipboard contents or numbers
        // left by another row.
        fresh_model();
        c.run();
        for (world* w = world_list; w; w = w->next) expect_counters(w);
    }
}

// ---- Look-up ------------------------------------------------------------------

TEST_F(EditingTest, FindAtomByNumber) {
    two_peptides();
    molecule* a = cur_world->molecules;
    molecule* b = a->next;
    // Atom 12 of B is renumbered to 13, so two atoms now share the number 13.
    find_atom_by_number(b, 12)->number = 13;  // two atoms numbered 13 now
    // An atomless molecule numbered 7 checks that searching an empty residuum list finds nothing.
    add_molecule("EMPTY")->number = 7;
    struct row {
        molecule* m;
        i32 n;
        atom* expected;
    };
    // A duplicate number finds the first match in list order. A null molecule returns null, and a
    // number in another molecule is not found.
    const row rows[] = {
        {a, 1, a->residua->atoms},
        {a, 10, atoms_of(a)[9]},
        {a, 11, nullptr},
        {b, 13, atoms_of(b)[1]},  // the first of the two in list order
        {nullptr, 1, nullptr},
        {molecules_of()[2], 1, nullptr},
    };
    for (const row& r : rows) EXPECT_EQ(find_atom_by_number(r.m, r.n), r.expected) << r.n;
    // Molecule 2 is B, whose atoms are numbered 11 to 20, so 14 is its fourth atom; molecule 3
    // does not exist, because the empty molecule is numbered 7.
    EXPECT_EQ(find_atom_by_mol_and_number(2, 14), atoms_of(b)[3]);
    EXPECT_EQ(find_atom_by_mol_and_number(2, 1), nullptr);
    EXPECT_EQ(find_atom_by_mol_and_number(3, 1), nullptr);
    // With both molecules numbered 1, the search stops at A, which has no atom 14, and does not go
    // on to B.
    b->number = 1;  // the first molecule numbered 1 is searched, not the second
    EXPECT_EQ(find_atom_by_mol_and_number(1, 14), nullptr);
}

// ---- Deleting the selection -----------------------------------------------------------

TEST_F(EditingTest, DeleteSelectedRemovesEmptiedResiduaAndMoleculesAtTheHead) {
    two_peptides(3);
    molecule* a = cur_world->molecules;
    molecule* b = a->next;
    std::vector<atom*> pick = atoms_of(a);      // all of molecule A
    std::vector<atom*> bs = atoms_of(b);
    // A has 15 atoms and goes whole; from B go its first residuum, atoms 0–4, and bs[7], an atom
    // of its second residuum.
    pick.insert(pick.end(), bs.begin(), bs.begin() + 5);  // first residuum of B
    pick.push_back(bs[7]);
    select(pick);
    // The sink records what delete_selected reports: one rebuild request with a null molecule and
    // one render.
    RecordingSink sink;
    delete_selected();
    // Removing A makes B the head of the list with a null prev. B loses residuum 1 and one more
    // atom: 15 − 5 − 1 = 9 atoms, in residua 2 and 3.
    ASSERT_EQ(cur_world->molecules, b);
    EXPECT_EQ(b->prev, nullptr);
    EXPECT_EQ(residuum_numbers(b), (std::vector<i32>{2, 3}));
    EXPECT_EQ(b->natoms, 9);
    EXPECT_EQ(cur_world->nsel, 0);
    EXPECT_EQ(sink.calls.rebuilds, (std::vector<molecule*>{nullptr}));
    EXPECT_EQ(sink.calls.renders, 1);
    expect_counters();
}

TEST_F(EditingTest, DeleteWithoutSelectionDeletesNothingButRedraws) {
    two_peptides();
    RecordingSink sink;
    // Even with nothing selected, one render is requested.
    delete_selected();
    EXPECT_EQ(cur_world->natoms, 20);
    EXPECT_EQ(sink.calls.renders, 1);
    expect_counters();
}

TEST_F(EditingTest, DeletedAtomsTakeTheirMonitorsAndBondsAlong) {
    molecule* m = add_peptide(2);
    std::vector<atom*> atoms = atoms_of(m);
    bond(atoms[1], atoms[2]);
    bond(atoms[2], atoms[6]);
    select({atoms[1], atoms[6]});
    // The distance monitor uses the two selected atoms, 1 and 6; the RMSD monitor is added while
    // they are still selected.
    add_monitor(MONITOR_DISTANCE);
    add_monitor(MONITOR_RMSD);
    unselect_all();
    // A second distance monitor joins atoms 1 and 3, neither of which will be deleted.
    select({atoms[1], atoms[3]});
    add_monitor(MONITOR_DISTANCE);
    unselect_all();
    select({atoms[6]});
    // last_picked_atom points at the atom being deleted, so it must be cleared to null.
    last_picked_atom = atoms[6];
    delete_selected();
    // Only the monitor of atoms 2 and 4 and the RMS monitor stay.
    ASSERT_NE(cur_world->monitors, nullptr);
    // The surviving monitors keep their creation order: the RMSD monitor, then the one on atoms[1]
    // and atoms[3].
    EXPECT_EQ(cur_world->monitors->kind, MONITOR_RMSD);
    ASSERT_NE(cur_world->monitors->next, nullptr);
    EXPECT_EQ(cur_world->monitors->next->atoms[1], atoms[3]);
    EXPECT_EQ(cur_world->monitors->next->next, nullptr);
    EXPECT_EQ(last_picked_atom, nullptr);
    // atoms[2] was bonded to atoms[1] and atoms[6]; only the bond to the deleted atom goes.
    EXPECT_EQ(atoms[2]->nbonds, 1);
    expect_self_contained(m);
}

// ---- Copying ----------------------------------------------------------------------

TEST_F(EditingTest, CopyIsDeepAndIndependent) {
    molecule* m = add_peptide(3, "SRC");
    std::vector<atom*> atoms = atoms_of(m);
    // Neighbouring atoms are chained by bonds, so every atom except the ends has two.
    for (size_t i = 0; i + 1 < atoms.size(); i++) bond(atoms[i], atoms[i + 1]);
    atoms[0]->bonds->order = 2;
    // The label is allocated through memdebug, so it is counted by the memory tracking like the
    // model's own strings.
    atoms[0]->label = memdebug_strdup("first");
    m->residua->chain = 'Q';
    m->shift[1] = 4.0f;
    build_backbone(m);
    m->backbone->next->width = 0.5f;
    m->flag |= FLAG_SELECTED;
    molecule* c = copy_molecules(m);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->next, nullptr);
    // A copy belongs to no world, has no next molecule, and owns its own name string rather than
    // sharing the source's.
    EXPECT_EQ(c->owner, nullptr);
    EXPECT_NE(c->name, m->name);
    EXPECT_STREQ(c->name, "SRC");
    EXPECT_EQ(c->shift[1], 4.0f);
    EXPECT_EQ(c->flag, m->flag);
    EXPECT_EQ(c->nres, 3);
    EXPECT_EQ(c->natoms, 15);
    EXPECT_EQ(c->residua->chain, 'Q');
    EXPECT_EQ(c->residua->type, m->residua->type);
    std::vector<atom*> copies = atoms_of(c);
    ASSERT_EQ(copies.size(), atoms.size());
    for (size_t i = 0; i < atoms.size(); i++) {
        EXPECT_NE(copies[i], atoms[i]);
        EXPECT_STREQ(copies[i]->name, atoms[i]->name);
        EXPECT_NE(copies[i]->name, atoms[i]->name);
        EXPECT_EQ(copies[i]->number, atoms[i]->number);
        EXPECT_EQ(copies[i]->nbonds, atoms[i]->nbonds);
    }
    EXPECT_STREQ(copies[0]->label, "first");
    EXPECT_NE(copies[0]->label, atoms[0]->label);
    // The first bond entry of copies[0] keeps order 2 and points to copies[1], not to the original
    // atom.
    EXPECT_EQ(copies[0]->bonds->order, 2);
    EXPECT_EQ(copies[0]->bonds->partner, copies[1]);
    ASSERT_EQ(c->nbb, 3);
    EXPECT_EQ(c->backbone->atom, copies[1]);
    EXPECT_EQ(c->backbone->next->width, 0.5f);
    // Each backbone point's width and normal are copied from the source point.
    EXPECT_EQ(c->backbone->next->normal[1], m->backbone->next->normal[1]);
    expect_self_contained(c);
    // The source can go without the copy noticing.
    delete_molecule(m);
    expect_self_contained(c);
    delete_molecule_list(c);
    // Copying a null list yields null.
    EXPECT_EQ(copy_molecules(nullptr), nullptr);
}

TEST_F(EditingTest, CopyResolvesAtomsByIdentityNotByNumber) {
    // Three atoms all numbered 1, as files and older builders leave them:
    // each bond and trace point must reach the copy of its own atom.
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "ALA", 1);
    atom* n = add_atom(r, "N  ", 0, 0, 0, 7, 1);
    atom* ca = add_atom(r, "CA ", 1, 0, 0, 6, 1);
    atom* cb = add_atom(r, "CB ", 2, 0, 0, 6, 1);
    bond(n, ca);
    bond(ca, cb);
    build_backbone(m);
    molecule* c = copy_molecules(m);
    std::vector<atom*> k = atoms_of(c);
    EXPECT_EQ(k[0]->nbonds, 1);
    EXPECT_TRUE(bonded(k[0], k[1]));
    EXPECT_TRUE(bonded(k[1], k[2]));
    // No copied atom may end up bonded to itself, and the single trace point must be the copy of
    // ca, not of the first atom numbered 1.
    EXPECT_FALSE(bonded(k[0], k[0]));
    ASSERT_EQ(c->nbb, 1);
    EXPECT_EQ(c->backbone->atom, k[1]);
    delete_molecule_list(c);
}

TEST_F(EditingTest, EntriesOutsideTheCopiedMoleculesAreDropped) {
    two_peptides();
    molecule* a = cur_world->molecules;
    molecule* b = a->next;
    atom* a1 = atoms_of(a)[1];
    atom* b1 = atoms_of(b)[1];
    atom* b2 = atoms_of(b)[2];
    bond(a1, b1);  // between the molecules
    bond(b1, b2);
    // Copying from A copies A and everything after it in the list, so the bond between A and B has
    // both ends inside the copy and is kept.
    molecule* whole = copy_molecules(a);  // both molecules: the bond is kept
    EXPECT_TRUE(bonded(atoms_of(whole)[1], atoms_of(whole->next)[1]));
    expect_self_contained(whole);
    delete_molecule_list(whole);
    // Copying from B copies only B: its bond to A loses its partner and is dropped, and the bond
    // inside B stays.
    molecule* tail = copy_molecules(b);  // B alone: its partner in A has no copy
    std::vector<atom*> k = atoms_of(tail);
    EXPECT_EQ(k[1]->nbonds, 1);
    EXPECT_TRUE(bonded(k[1], k[2]));
    expect_self_contained(tail);
    delete_molecule_list(tail);
}

TEST_F(EditingTest, BondedBuilderAtomsKeepTheirBondsThroughCopyAndPaste) {
    atom* a = add_atom(0.0f, 0.0f, 0.0f)->residua->atoms;
    atom* b = add_atom(1.5f, 0.0f, 0.0f)->residua->atoms;
    atom* c = add_atom(3.0f, 0.0f, 0.0f)->residua->atoms;
    atom* d = add_atom(9.0f, 0.0f, 0.0f)->residua->atoms;  // stays alone
    bond_atoms(a, b);
    bond_atoms(b, c);
    // Builder atoms are numbered 1 to 4 in the order they were added, and bonding does not
    // renumber them.
    EXPECT_EQ(a->number, 1);
    EXPECT_EQ(c->number, 3);
    EXPECT_EQ(d->number, 4);
    copy_to_clipboard();
    paste_from_clipboard();
    // The two bonds merged a, b and c into one molecule, so the world had two molecules; the paste
    // adds two more, and mols[2] is the pasted chain.
    std::vector<molecule*> mols = molecules_of();
    ASSERT_EQ(mols.size(), 4u);
    std::vector<atom*> chain = atoms_of(mols[2]);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_TRUE(bonded(chain[0], chain[1]));
    EXPECT_TRUE(bonded(chain[1], chain[2]));
    EXPECT_FALSE(bonded(chain[0], chain[2]));
    EXPECT_EQ(chain[1]->nbonds, 2);
    // The lone atom's copy has no bonds to pick up.
    EXPECT_EQ(atoms_of(mols[3])[0]->nbonds, 0);
    expect_self_contained(mols[2]);
    expect_counters();
}

// ---- Clipboard ------------------------------------------------------------------

TEST_F(EditingTest, CutDropsMonitorsOfItsAtomsAndTheSelection) {
    molecule* m = add_peptide(2);
    select({atoms_of(m)[0], atoms_of(m)[1]});
    last_picked_atom = atoms_of(m)[1];
    // The distance monitor joins the two selected atoms; the best-RMSD monitor is kept even though
    // those atoms are cut.
    add_monitor(MONITOR_DISTANCE);
    add_monitor(MONITOR_BEST_RMSD);
    cut_to_clipboard();
    ASSERT_NE(cur_world->monitors, nullptr);
    EXPECT_EQ(cur_world->monitors->kind, MONITOR_BEST_RMSD);
    EXPECT_EQ(cur_world->monitors->next, nullptr);
    // Cut also clears last_picked_atom and the world's selection count and flag.
    EXPECT_EQ(last_picked_atom, nullptr);
    EXPECT_EQ(cur_world->nsel, 0);
    EXPECT_FALSE(cur_world->flag & FLAG_SELECTED);
    // Pasted atoms keep their marks, and the world's count follows them.
    paste_from_clipboard();
    EXPECT_EQ(cur_world->nsel, 2);
    EXPECT_TRUE(cur_world->flag & FLAG_SELECTED);
    expect_counters();
}

TEST_F(EditingTest, CopyReplacesTheClipboardAndEmptyWorldEmptiesIt) {
    // Each copy replaces the previous clipboard contents, so after the second copy only SECOND, as
    // a single molecule, is left.
    add_peptide(1, "FIRST");
    copy_to_clipboard();
    clear_world();
    add_peptide(1, "SECOND");
    copy_to_clipboard();
    ASSERT_NE(clipboard, nullptr);
    EXPECT_STREQ(clipboard->name, "SECOND");
    EXPECT_EQ(clipboard->next, nullptr);
    clear_world();
    // Copying from an empty world leaves a null clipboard, and pasting it then adds nothing.
    copy_to_clipboard();
    EXPECT_EQ(clipboard, nullptr);
    paste_from_clipboard();
    EXPECT_EQ(cur_world->nmols, 0);
}

// ---- Renumbering ---------------------------------------------------------------

TEST_F(EditingTest, RenumberingPastTheLargestNumberChangesNothing) {
    two_peptides();
    RecordingSink sink;
    // Twenty atoms from INT_MAX − 5 would need 19 steps past it, so renumber reports one error and
    // changes nothing; atom 1 keeps its number.
    renumber(INT_MAX - 5, 1, 1, 1, 1, 1);  // 20 atoms need 19 steps
    EXPECT_EQ(sink.calls.errors.size(), 1u);
    EXPECT_EQ(world_atoms()[0]->number, 1);
    // Molecules from INT_MIN by −1 would pass below INT_MIN at the second molecule, so a second
    // error is reported and molecule 2 keeps its number.
    renumber(1, 1, 1, 1, INT_MIN, -1);
    EXPECT_EQ(sink.calls.errors.size(), 2u);
    EXPECT_EQ(molecules_of()[1]->number, 2);
    // This call fits exactly: the 20th atom lands on INT_MAX, the four residua count down from
    // INT_MIN + 3 to INT_MIN, and step 0 gives both molecules number 0.
    renumber(INT_MAX - 19, 1, INT_MIN + 3, -1, 0, 0);  // exactly fits
    EXPECT_EQ(sink.calls.errors.size(), 2u);
    EXPECT_EQ(world_atoms()[19]->number, INT_MAX);
    EXPECT_EQ(molecules_of()[1]->residua->next->number, INT_MIN);
    EXPECT_EQ(molecules_of()[1]->number, 0);
}

// ---- Builder ---------------------------------------------------------------------

TEST_F(EditingTest, BuilderAtomsTakeTheNextFreeNumberAndTheChosenElement) {
    molecule* p = add_peptide(2);
    // The new atom takes the largest number in the world plus one, so raising one atom to 1000
    // makes the next builder atom 1001.
    find_atom_by_number(p, 4)->number = 1000;
    current_element = 8;
    molecule* m = add_atom(0.0f, 0.0f, 0.0f);
    atom* a = m->residua->atoms;
    EXPECT_EQ(a->number, 1001);
    EXPECT_STREQ(a->name, "O");
    EXPECT_EQ(a->element, 8);
    // The new molecule follows the peptide, numbered 2, with the peptide as its prev.
    EXPECT_EQ(m->number, 2);
    EXPECT_EQ(m->prev, p);
    EXPECT_EQ(add_atom(1.0f, 0.0f, 0.0f)->residua->atoms->number, 1002);
    // An element number outside the table becomes element 0, and the atom is named after row 0's
    // symbol.
    current_element = 200;  // outside the table: an unrecognised element
    atom* x = add_atom(2.0f, 0.0f, 0.0f)->residua->atoms;
    EXPECT_EQ(x->element, 0);
    EXPECT_STREQ(x->name, element_table[0].symbol);
    expect_counters();
}

// ---- Bonding ---------------------------------------------------------------------

TEST_F(EditingTest, BondingToAProteinKeepsEveryResidue) {
    molecule* protein = add_peptide(10, "PROT");
    build_backbone(protein);
    std::vector<atom*> atoms = atoms_of(protein);
    // This monitor joins atoms of residua 1 and 7; neither atom moves to another molecule, so it
    // must survive the merge.
    select({atoms[1], atoms[31]});
    add_monitor(MONITOR_DISTANCE);
    unselect_all();
    molecule* builder = add_atom(0.0f, 5.0f, 0.0f);
    atom* start = builder->residua->atoms;
    // atoms[21] is the backbone atom of residuum 5.
    atom* ca5 = atoms[21];
    ASSERT_NE(bond_atoms(start, ca5), nullptr);
    // When the first atom of bond_atoms comes from a builder molecule, that molecule takes in the
    // protein, and the protein molecule disappears. BondingFromAProteinAtomTakesTheBuilderAtomIn
    // shows the opposite order.
    ASSERT_EQ(molecules_of(), (std::vector<molecule*>{builder}));
    // The builder's residuum took residuum 5's atoms; the nine others follow.
    EXPECT_EQ(residuum_numbers(builder), (std::vector<i32>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10}));
    // 10 residua of 5 atoms plus the builder atom make 51, and the world count must agree.
    EXPECT_EQ(builder->natoms, 51);
    EXPECT_EQ(cur_world->natoms, 51);
    std::set<atom*> kept(atoms.begin(), atoms.end());
    kept.insert(start);
    std::vector<atom*> now = atoms_of(builder);
    EXPECT_EQ(std::set<atom*>(now.begin(), now.end()), kept);
    EXPECT_EQ(ca5->residuum, builder->residua);
    EXPECT_TRUE(bonded(start, ca5));
    EXPECT_TRUE(bonded(ca5, start));
    // The trace is rebuilt over the merged molecule: ten points, starting with ca5, whose residuum
    // is now first.
    EXPECT_EQ(builder->nbb, 10);  // the trace follows the merged residua
    EXPECT_EQ(builder->backbone->atom, ca5);
    ASSERT_NE(cur_world->monitors, nullptr);
    EXPECT_EQ(cur_world->monitors->atoms[0], atoms[1]);
    expect_self_contained(builder);
    expect_counters();
}

TEST_F(EditingTest, BondingFromAProteinAtomTakesTheBuilderAtomIn) {
    molecule* protein = add_peptide(3);
    atom* start = atoms_of(protein)[6];
    atom* added = add_atom(0.0f, 5.0f, 0.0f)->residua->atoms;
    // With the protein atom first, the protein survives, and the builder atom is appended to the
    // end of start's own residuum rather than getting a residuum of its own.
    bond_atoms(start, added);
    EXPECT_EQ(molecules_of(), (std::vector<molecule*>{protein}));
    EXPECT_EQ(count_residua(protein), 3);
    EXPECT_EQ(added->residuum, start->residuum);
    EXPECT_EQ(last_atom(start->residuum->atoms), added);
    expect_counters();
}

// Where each frame of an atom is drawn: its coordinates plus its
// molecule's shift.
static std::vector<f32> drawn_frames(const atom* a) {
    // Each frame's coordinates plus the molecule's shift give where the frame is drawn, so atoms
    // moved into a molecule with a different shift can be compared before and after.
    const f32* s = a->residuum->molecule->shift;
    std::vector<f32> v;
    // The walk starts at first_frame rather than the current frame, so every frame is compared,
    // not just those from the current one on.
    for (coordinate_frame* f = first_frame(a->frame); f; f = f->next)
        v.insert(v.end(), {f->x + s[0], f->y + s[1], f->z + s[2]});
    return v;
}

// A molecule moved by its shift (as centring and fitting move them) and a
// builder atom of a new molecule that has none: bonded either way round,
// every atom stays where it was drawn, in every frame, and its display
// position stays its current frame.
TEST_F(EditingTest, BondedMoleculesStayWhereTheyWereDrawn) {
    for (bool protein_first : {true, false}) {
        molecule* protein = add_peptide(3);
        // Only the protein gets a shift; the builder molecule keeps its own, so merging has to
        // offset one side's coordinates by the difference.
        const f32 shift[3] = {-26.5f, 4.25f, 11.0f};
        memcpy(protein->shift, shift, sizeof shift);
        atom* ca = atoms_of(protein)[6];
        // The extra frame on ca checks that every frame is moved, not just the current one.
        add_frame(ca, 7.0f, 8.0f, 9.0f);
        atom* added = add_atom(1.0f, -2.0f, 3.0f)->residua->atoms;
        std::vector<atom*> all = world_atoms();
        std::vector<std::vector<f32>> before;
        for (atom* a : all) before.push_back(drawn_frames(a));
        ASSERT_NE(protein_first ? bond_atoms(ca, added) : bond_atoms(added, ca), nullptr);
        ASSERT_EQ(cur_world->nmols, 1);
        for (size_t i = 0; i < all.size(); i++) {
            std::vector<f32> now = drawn_frames(all[i]);
            ASSERT_EQ(now.size(), before[i].size());
            // A tolerance of 1e-4 allows for float rounding when a coordinate is re-expressed
            // against the other molecule's shift.
            for (size_t k = 0; k < now.size(); k++) EXPECT_NEAR(now[k], before[i][k], 1e-4f) << protein_first << " " << i;
            // The display position must still equal the current frame after the merge.
            EXPECT_EQ(all[i]->pos[0], all[i]->frame->x);
            EXPECT_EQ(all[i]->pos[1], all[i]->frame->y);
            EXPECT_EQ(all[i]->pos[2], all[i]->frame->z);
        }
        expect_counters();
        while (cur_world->molecules) delete_molecule(cur_world->molecules);
    }
}

TEST_F(EditingTest, BondWithinAMoleculeAndRefusedBonds) {
    molecule* m = add_peptide(2);
    std::vector<atom*> atoms = atoms_of(m);
    bond_entry* e = bond_atoms(atoms[0], atoms[7]);
    // Bonding inside a molecule returns the entry stored on the second atom and merges nothing:
    // both residua remain.
    EXPECT_EQ(e, atoms[7]->bonds);
    // Bonding the same pair again returns the existing entry instead of adding a second one.
    EXPECT_EQ(bond_atoms(atoms[0], atoms[7]), e);  // no second entry
    EXPECT_EQ(atoms[0]->nbonds, 1);
    EXPECT_EQ(count_residua(m), 2);
    // Bonding an atom to itself or to null returns null and leaves the bond count alone.
    EXPECT_EQ(bond_atoms(atoms[0], atoms[0]), nullptr);
    EXPECT_EQ(atoms[0]->nbonds, 1);
    EXPECT_EQ(bond_atoms(atoms[0], nullptr), nullptr);
    add_new_world();
    atom* other = add_atom(0.0f, 0.0f, 0.0f)->residua->atoms;
    // The atoms are in different worlds, so the bond is refused and neither world's molecules are
    // merged.
    EXPECT_EQ(bond_atoms(other, atoms[1]), nullptr);
    EXPECT_EQ(cur_world->nmols, 1);
    EXPECT_EQ(world_list->nmols, 1);
    EXPECT_EQ(other->nbonds, 0);
    expect_counters(world_list);
    expect_counters();
}

// ---- Counters and memory over a run of edits ---------------------------------------

TEST_F(EditingTest, CountersHoldAfterEveryOperationAndMemoryReturns) {
    // After the final step the memory in use must be back to this starting amount, so nothing
    // allocated along the way may be leaked.
    const int64_t start = memdebug_total;
    const std::function<void()> steps[] = {
        [] { two_peptides(3); },
        [] { add_atom(0.0f, 9.0f, 0.0f); },
        [] { add_atom(1.5f, 9.0f, 0.0f); },
        [] {
            // The last two molecules are the builder atoms of steps 1 and 2, so this bonds them
            // into one molecule.
            molecule* last = last_molecule(cur_world->molecules);
            bond_atoms(last->prev->residua->atoms, last->residua->atoms);
        },
        [] { bond_atoms(cur_world->molecules->residua->atoms, last_molecule(cur_world->molecules)->residua->atoms); },
        [] { copy_to_clipboard(); },
        [] { paste_from_clipboard(); },
        [] {
            std::vector<atom*> atoms = world_atoms();
            // The four atoms come from across the world; deleting them must also drop the torsion
            // monitor that uses them.
            select({atoms[0], atoms[3], atoms[17], atoms.back()});
            add_monitor(MONITOR_TORSION);
            delete_selected();
        },
        [] { renumber(1, 1, 1, 1, 1, 1); },
        [] { cut_to_clipboard(); },
        [] { paste_from_clipboard(); },
        [] { paste_from_clipboard(); },
        [] {
            // After this step the world must be empty.
            select(world_atoms());
            delete_selected();
        },
    };
    int i = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++);
        step();
        expect_counters();
    }
    EXPECT_EQ(cur_world->molecules, nullptr);
    // The clipboard still holds the last cut. It is freed by hand and the global is set to null,
    // so the freed list is not left reachable.
    delete_molecule_list(clipboard);
    clipboard = nullptr;
    EXPECT_EQ(memdebug_total, start);
}

TEST_F(EditingTest, RemovingAWorldFreesItsMonitorsAndAtoms) {
    const int64_t start = memdebug_total;
    add_new_world();
    molecule* m = add_peptide(2);
    select({atoms_of(m)[0], atoms_of(m)[1]});
    add_monitor(MONITOR_DISTANCE);
    copy_to_clipboard();
    // Removing the world frees its molecules and its monitor, and one world is left.
    remove_world();
    EXPECT_EQ(world_count, 1);
    // The clipboard keeps its own molecule after its world is gone; pasting it adds that molecule
    // but no monitor, because monitors are not copied.
    paste_from_clipboard();  // the clipboard outlives the world it came from
    EXPECT_EQ(cur_world->nmols, 1);
    EXPECT_EQ(cur_world->monitors, nullptr);
    clear_world();
    delete_molecule_list(clipboard);
    clipboard = nullptr;
    EXPECT_EQ(memdebug_total, start);
}
