#include "model/chain_builder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "model/geometry.h"
#include "model/elements.h"
#include "model/memdebug.h"
#include "model/residues.h"
#include "model/selection.h"
#include "tests/support/fixtures.h"

namespace {

class ChainBuilderTest : public RecordedModelTest {};

// Every bond of the molecule as (lower number, higher number), with a check
// that no atom lists a partner twice and that each bond is stored both ways.
std::multiset<std::pair<int, int>> bonds_of(molecule* m) {
    std::multiset<std::pair<int, int>> out;
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) {
            std::set<atom*> seen;
            int n = 0;
            for (bond_entry* b = a->bonds; b; b = b->next, n++) {
                EXPECT_TRUE(seen.insert(b->partner).second) << "atom " << a->number << " lists a partner twice";
                bool back = false;
                for (bond_entry* c = b->partner->bonds; c; c = c->next) back |= c->partner == a;
                EXPECT_TRUE(back) << "bond " << a->number << "-" << b->partner->number << " stored one way";
                if (a->number < b->partner->number) out.insert({a->number, b->partner->number});
            }
            EXPECT_EQ(n, a->nbonds);
        }
    return out;
}

TEST_F(ChainBuilderTest, FirstResidueInAnEmptyWorldStartsTheNumberingAtTheOrigin) {
    residuum* r = chain_append_residuum(1);
    ASSERT_NE(r, nullptr);
    molecule* m = cur_world->molecules;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->next, nullptr);
    EXPECT_EQ(r->molecule, m);
    EXPECT_EQ(m->owner, cur_world);
    EXPECT_EQ(cur_world->nmols, 1);
    EXPECT_EQ(cur_world->natoms, 2);
    EXPECT_EQ(m->nres, 1);
    EXPECT_EQ(m->natoms, 2);
    EXPECT_EQ(m->number, 1);
    EXPECT_TRUE(m->atom_styles & STYLE_WIRE);
    EXPECT_EQ(r->number, 1);
    EXPECT_STREQ(r->name, "ALA");
    EXPECT_EQ(r->type, 1);
    EXPECT_TRUE(r->flag & RES_AMINO);
    atom* ca = r->atoms;
    EXPECT_STREQ(ca->name, "CA");
    EXPECT_EQ(ca->number, 1);
    EXPECT_EQ(ca->index, 1);
    EXPECT_EQ(ca->frame->x, 0.0f);
    EXPECT_EQ(ca->frame->y, 0.0f);
    EXPECT_EQ(ca->frame->z, 0.0f);
    EXPECT_EQ(ca->flag & (ATOM_MAINCHAIN | ATOM_TRACE | ATOM_SIDECHAIN), 0);
    atom* cb = ca->next;
    EXPECT_STREQ(cb->name, "CB ");
    EXPECT_EQ(cb->number, 2);
    EXPECT_FLOAT_EQ(cb->pos[0], 1.54f);
    EXPECT_EQ(m->backbone, nullptr) << "the C-alpha carries no trace flag";
    // The world line is updated, the molecule rebuilt and the frame drawn.
    EXPECT_EQ(calls().world_status_updates, 1);
    ASSERT_EQ(calls().rebuilds.size(), 1u);
    EXPECT_EQ(calls().rebuilds[0], m);
    EXPECT_EQ(calls().renders, 1);
}

class ChainBuilderTypeTest : public ChainBuilderTest, public ::testing::WithParamInterface<int> {};

// Each button's residue: C-alpha plus the template's side chain, named,
// typed and placed as the template says, after a first residue so that the
// origin is not zero.
TEST_P(ChainBuilderTypeTest, AddsTheTemplateAtomsAtTheirPlaces) {
    int type = GetParam();
    chain_append_residuum(0);
    residuum* r = chain_append_residuum(type);
    ASSERT_NE(r, nullptr);
    int count = sidechain_atom_count[type];
    EXPECT_EQ(count_atoms(r->molecule), 1 + count + 1);
    EXPECT_EQ(cur_world->natoms, 1 + count + 1);
    EXPECT_EQ(r->molecule->natoms, 1 + count + 1);
    EXPECT_EQ(r->molecule->nres, 2);
    EXPECT_STREQ(r->name, aa_three_letter[type]);
    EXPECT_EQ(r->number, 2);
    int k = 0;
    for (atom* a = r->atoms; a; a = a->next, k++) {
        ASSERT_LE(k, count);
        std::string want = k == 0 ? "CA" : sidechain_atom_names[type][k - 1];
        EXPECT_EQ(std::string(a->name), want);
        EXPECT_EQ(a->element, element_by_first_letter(want.c_str()));
        EXPECT_EQ(a->number, 2 + k);
        EXPECT_EQ(a->index, k + 1);
        EXPECT_EQ(a->style, STYLE_WIRE);
        EXPECT_EQ(a->bb_style, BB_NONE);
        EXPECT_EQ(a->residuum, r);
        const f32* t = sidechain_templates[type][k];
        EXPECT_FLOAT_EQ(a->frame->x, t[0]);
        EXPECT_FLOAT_EQ(a->frame->y, 3.81f + t[1]);
        EXPECT_FLOAT_EQ(a->frame->z, t[2]);
        for (int i = 0; i < 3; i++) EXPECT_EQ(a->pos[i], (&a->frame->x)[i]);
        EXPECT_GT(a->color[0] + a->color[1] + a->color[2], 0.0f) << "coloured by element";
    }
    EXPECT_EQ(k, count + 1);
}

INSTANTIATE_TEST_SUITE_P(AllTwenty, ChainBuilderTypeTest, ::testing::Range(0, 20),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(aa_three_letter[info.param]);
                         });

TEST_F(ChainBuilderTest, GlycineAddsOneAtomTryptophanEleven) {
    chain_append_residuum(0);
    EXPECT_EQ(cur_world->natoms, 1);
    chain_append_residuum(19);
    EXPECT_EQ(cur_world->natoms, 12);
}

TEST_F(ChainBuilderTest, ALoadedChainIsContinuedFromItsLastResidue) {
    molecule* first = add_peptide(3, "A");
    molecule* m = add_peptide(4, "B");
    residuum* last = last_residuum(m->residua);
    atom* last_ca = last->atoms;
    last_ca->frame->x = 5.0f;
    last_ca->frame->y = -2.0f;
    last_ca->frame->z = 1.5f;
    int natoms = cur_world->natoms;
    int last_number = last_atom(last->atoms)->number;
    residuum* r = chain_append_residuum(2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->molecule, m) << "the last molecule is extended";
    EXPECT_EQ(count_residua(first), 3);
    EXPECT_EQ(r->prev, last);
    EXPECT_EQ(r->number, last->number + 1);
    EXPECT_EQ(r->atoms->number, last_number + 1);
    EXPECT_FLOAT_EQ(r->atoms->frame->x, 5.0f);
    EXPECT_FLOAT_EQ(r->atoms->frame->y, -2.0f + 3.81f);
    EXPECT_FLOAT_EQ(r->atoms->frame->z, 1.5f);
    EXPECT_EQ(cur_world->natoms, natoms + 3);
    EXPECT_EQ(cur_world->nmols, 2);
    EXPECT_EQ(m->nres, 5);
    EXPECT_EQ(m->natoms, count_atoms(m));
}

// A last residuum without atoms has no C-alpha: the chain continues from the
// last residuum that has one, numbering after the empty one.
TEST_F(ChainBuilderTest, ALastResiduumWithoutAtomsIsPassedOver) {
    molecule* m = add_peptide(2);
    residuum* with_atoms = last_residuum(m->residua);
    add_residuum(m, "ALA", 40);
    residuum* r = chain_append_residuum(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, 41);
    EXPECT_EQ(r->atoms->number, last_atom(with_atoms->atoms)->number + 1);
    EXPECT_FLOAT_EQ(r->atoms->frame->y, with_atoms->atoms->frame->y + 3.81f);
    EXPECT_FLOAT_EQ(r->atoms->frame->x, with_atoms->atoms->frame->x);

    // A molecule of empty residua only: numbering of atoms from 1 at the origin.
    world* w = cur_world;
    clear_world();
    ASSERT_EQ(w->molecules, nullptr);
    molecule* empty = add_molecule("E");
    add_residuum(empty, "GLY", 7);
    r = chain_append_residuum(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, 8);
    EXPECT_EQ(r->atoms->number, 1);
    EXPECT_EQ(r->atoms->frame->y, 0.0f);
}

// Bonds are perceived for the new residue only: running the perception over
// the whole molecule afterwards finds nothing that was missed, and no bond
// is ever stored twice.
TEST_F(ChainBuilderTest, OnlyTheNewResidueIsBondedAndNothingIsMissed) {
    const int types[] = {19, 19, 15, 17, 18, 12, 7, 16, 0, 13};
    for (int t : types) ASSERT_NE(chain_append_residuum(t), nullptr);
    molecule* m = cur_world->molecules;
    std::multiset<std::pair<int, int>> built = bonds_of(m);
    rebuild_molecule_bonds(m);
    EXPECT_EQ(bonds_of(m), built);
    // Every side chain hangs on its C-alpha; the C-alpha atoms are 3.81 apart
    // and never bonded to each other.
    for (residuum* r = m->residua; r; r = r->next) {
        if (!r->atoms->next) continue;
        bool ca_cb = false;
        for (bond_entry* b = r->atoms->bonds; b; b = b->next) {
            ca_cb |= b->partner == r->atoms->next;
            EXPECT_NE(std::string(b->partner->name), "CA");
        }
        EXPECT_TRUE(ca_cb) << r->name << " " << r->number;
    }
}

// An earlier atom keeps its bonds in the order a full perception gives them
// and the counts stay those of the stored entries.
TEST_F(ChainBuilderTest, BondOrderMatchesAWalkOverTheWholeMolecule) {
    for (int t : {19, 19, 19}) chain_append_residuum(t);
    molecule* m = cur_world->molecules;
    std::map<int, std::vector<int>> built;
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next)
            for (bond_entry* b = a->bonds; b; b = b->next) built[a->number].push_back(b->partner->number);
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) {
            while (a->bonds) {
                bond_entry* b = a->bonds;
                a->bonds = b->next;
                memdebug_free(b);
            }
            a->nbonds = 0;
        }
    rebuild_molecule_bonds(m);
    std::map<int, std::vector<int>> full;
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next)
            for (bond_entry* b = a->bonds; b; b = b->next) full[a->number].push_back(b->partner->number);
    EXPECT_EQ(built, full);
}

// With a selection in the world the colouring skips unselected molecules;
// the new atoms still get their element colours rather than black.
TEST_F(ChainBuilderTest, NewAtomsAreColouredWhileSomethingElseIsSelected) {
    molecule* m = add_peptide(2);
    select_all();
    residuum* r = chain_append_residuum(3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->molecule, m);
    for (atom* a = r->atoms; a; a = a->next) EXPECT_GT(a->color[0] + a->color[1] + a->color[2], 0.0f) << a->name;
}

// Numbers read from a file may stand at the top of their range; the next
// ones stay there instead of overflowing.
TEST_F(ChainBuilderTest, NumbersAtTheTopOfTheRangeDoNotOverflow) {
    molecule* m = add_peptide(1);
    m->residua->number = INT32_MAX;
    last_atom(m->residua->atoms)->number = INT32_MAX - 3;
    residuum* r = chain_append_residuum(19);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, INT32_MAX);
    EXPECT_EQ(r->atoms->number, INT32_MAX - 2);
    EXPECT_EQ(last_atom(r->atoms)->number, INT32_MAX);
}

TEST_F(ChainBuilderTest, ATypeOutOfRangeChangesNothing) {
    EXPECT_EQ(chain_append_residuum(20), nullptr);
    EXPECT_EQ(chain_append_residuum(-1), nullptr);
    EXPECT_EQ(cur_world->molecules, nullptr);
    EXPECT_EQ(cur_world->nmols, 0);
    EXPECT_EQ(calls().renders, 0);
}

TEST(ElementByFirstLetter, KnowsSixElements) {
    const struct {
        const char* name;
        int element;
    } cases[] = {{"HB", 1},  {"CA", 6}, {"OG1", 8}, {"NZ", 7}, {"P", 15}, {"SG", 16},
                 {"FE", 0},  {"ca", 0}, {"", 0},    {" C", 0}};
    for (const auto& c : cases) EXPECT_EQ(element_by_first_letter(c.name), c.element) << c.name;
    EXPECT_EQ(element_by_first_letter(nullptr), 0);
}

}  // namespace
