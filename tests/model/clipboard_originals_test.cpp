// Copying borrows the originals' back links and a flag bit to find the
// copies of bond partners; afterwards the originals are exactly as before,
// for a whole world and for the tail of its molecule list.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/backbone.h"
#include "model/editing.h"
#include "tests/support/fixtures.h"

namespace {

struct atom_links {
    atom* self;
    atom* prev;
    atom* next;
    i32 flag;
};

std::vector<atom_links> links_of_world() {
    std::vector<atom_links> out;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) out.push_back({a, a->prev, a->next, a->flag});
    return out;
}

void expect_same(const std::vector<atom_links>& got, const std::vector<atom_links>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].self, want[i].self) << i;
        EXPECT_EQ(got[i].prev, want[i].prev) << i;
        EXPECT_EQ(got[i].next, want[i].next) << i;
        EXPECT_EQ(got[i].flag, want[i].flag) << i;
    }
}

// Every bond and backbone atom of the copies lies inside the copies.
void expect_inside(molecule* copies) {
    std::vector<atom*> inside;
    for (molecule* m = copies; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) inside.push_back(a);
    auto in = [&](atom* a) { return std::find(inside.begin(), inside.end(), a) != inside.end(); };
    for (atom* a : inside)
        for (bond_entry* b = a->bonds; b; b = b->next) EXPECT_TRUE(in(b->partner));
    for (molecule* m = copies; m; m = m->next)
        for (backbone_point* p = m->backbone; p; p = p->next) EXPECT_TRUE(in(p->atom));
}

class ClipboardOriginalsTest : public ModelTest {};

TEST_F(ClipboardOriginalsTest, OriginalsAreUntouchedByACopy) {
    molecule* a = add_peptide(3, "A");
    molecule* b = add_peptide(2, "B");
    atom* first = a->residua->atoms;
    first->flag |= FLAG_SELECTED;
    bond(first, first->next);
    bond(first->next, b->residua->atoms);  // between the molecules
    bond(b->residua->atoms, b->residua->atoms->next);
    std::vector<atom_links> before = links_of_world();
    for (molecule* list : {a, b}) {
        molecule* copy = copy_molecules(list);
        ASSERT_TRUE(copy);
        expect_same(links_of_world(), before);
        expect_inside(copy);
        EXPECT_EQ(copy->residua->atoms->flag, list->residua->atoms->flag);  // no borrowed bit
        delete_molecule_list(copy);
    }
}

}  // namespace
