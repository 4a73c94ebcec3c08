/*
 * Tests how the model hierarchy is turned into tree nodes: hierarchy_roots gives one node per
 * world, and hierarchy_children gives the molecules, residues and atoms under a record, each with
 * a label, kind, record pointer and has_children flag. A final test checks that each kind of
 * removal advances model_generation.
 */
#include "tools/hierarchy_nodes.h"

#include <gtest/gtest.h>

#include "model/memdebug.h"
#include "model/worlds.h"
#include "tests/support/fixtures.h"

namespace {

class HierarchyNodesTest : public ModelTest {};

std::vector<std::string> labels(const std::vector<hierarchy_node>& nodes) {
    std::vector<std::string> out;
    for (const hierarchy_node& n : nodes) out.push_back(n.label);
    return out;
}

// Links the new world after the current tail of world_list by hand, so that hierarchy_roots lists
// it after the worlds already there.
world* append_world() {
    world* w = new_world();
    world* tail = world_list_tail(world_list);
    w->prev = tail;
    tail->next = w;
    return w;
}

TEST_F(HierarchyNodesTest, ThreeWorldsAreThreeRootsAndAnEmptyOneHasNoChildren) {
    world* second = append_world();
    append_world();
    // Only the second of the three worlds gets a molecule, so has_children is checked both ways.
    add_molecule("A", second);
    std::vector<hierarchy_node> roots = hierarchy_roots();
    EXPECT_EQ(labels(roots), (std::vector<std::string>{"World 1", "World 2", "World 3"}));
    EXPECT_FALSE(roots[0].has_children);
    EXPECT_TRUE(roots[1].has_children);
    EXPECT_FALSE(roots[2].has_children);
    EXPECT_EQ(roots[1].record, second);
    EXPECT_EQ(roots[1].kind, NODE_WORLD);
}

// The labels count list positions, so numbers 17, 3 and 99 still read "Molecule 1" to "Molecule
// 3".
TEST_F(HierarchyNodesTest, MoleculesAreCountedInListOrderWhateverTheirNumbers) {
    molecule* a = add_molecule("A");
    molecule* b = add_molecule("B");
    molecule* c = add_molecule("C");
    a->number = 17;
    b->number = 3;
    c->number = 99;
    add_residuum(b, "GLY", 1);
    std::vector<hierarchy_node> mols = hierarchy_children(NODE_WORLD, cur_world);
    EXPECT_EQ(labels(mols), (std::vector<std::string>{"Molecule 1", "Molecule 2", "Molecule 3"}));
    EXPECT_EQ(mols[1].record, b);
    EXPECT_FALSE(mols[0].has_children);
    EXPECT_TRUE(mols[1].has_children);
    EXPECT_EQ(mols[2].kind, NODE_MOLECULE);
    // Listing again gives the same list afresh.
    EXPECT_EQ(labels(hierarchy_children(NODE_WORLD, cur_world)), labels(mols));
}

TEST_F(HierarchyNodesTest, ResiduaAndAtomsAreNamedWithTheirNumbers) {
    molecule* m = add_peptide(2);
    residuum* empty = add_residuum(m, "HOH", 301);
    residuum* unnamed = add_residuum(m, "X", 302);
    // With the name freed and set to null, the label is just a blank and the number, as in " 302".
    memdebug_free(unnamed->name);
    unnamed->name = nullptr;
    std::vector<hierarchy_node> res = hierarchy_children(NODE_MOLECULE, m);
    EXPECT_EQ(labels(res), (std::vector<std::string>{"ALA 1", "ALA 2", "HOH 301", " 302"}));
    EXPECT_TRUE(res[0].has_children);
    EXPECT_FALSE(res[2].has_children);
    EXPECT_EQ(res[2].record, empty);
    std::vector<hierarchy_node> atoms = hierarchy_children(NODE_RESIDUUM, m->residua->next);
    // The second residue's atoms are numbered 6 to 10, after the first residue's five.
    EXPECT_EQ(labels(atoms), (std::vector<std::string>{"N   6", "CA  7", "C   8", "O   9", "CB  10"}));
    for (const hierarchy_node& n : atoms) {
        EXPECT_EQ(n.kind, NODE_ATOM);
        EXPECT_FALSE(n.has_children);
        EXPECT_TRUE(hierarchy_children(NODE_ATOM, n.record).empty());
    }
}

// Removing any record moves the generation on, so that a view holding record
// pointers knows they may be stale.
TEST_F(HierarchyNodesTest, EveryRemovalMovesTheGenerationOn) {
    molecule* m = add_peptide(2);
    // The generation is read again before each removal, so every step must advance it on its own.
    uint64_t g = model_generation;
    delete_atom(m->residua->atoms);
    EXPECT_GT(model_generation, g);
    g = model_generation;
    delete_residuum(m->residua);
    EXPECT_GT(model_generation, g);
    g = model_generation;
    delete_molecule(m);
    EXPECT_GT(model_generation, g);
    // A fresh peptide gives clear_world something to remove.
    add_peptide(1);
    g = model_generation;
    clear_world();
    EXPECT_GT(model_generation, g);
}

}  // namespace
