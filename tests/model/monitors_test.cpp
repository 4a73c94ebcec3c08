/*
 * Tests how add_monitor turns the current selection into a monitor of the given kind, how
 * add_graph places graphs by kind, and how free_atom_monitors removes only the atom-based kinds.
 * Atoms are selected by setting FLAG_SELECTED and then calling update_selection, before
 * add_monitor reads the selection. add_monitor always records the kind in current_monitor, even
 * when it makes no monitor. Monitors and graphs are linked lists on cur_world, and they are read
 * back in list order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/config.h"
#include "model/monitors.h"
#include "model/selection.h"
#include "tests/support/fixtures.h"

class MonitorsTest : public ModelTest {};

static std::vector<monitor*> monitors_of(world* w = cur_world) {
    std::vector<monitor*> v;
    for (monitor* m = w->monitors; m; m = m->next) v.push_back(m);
    return v;
}

// The atoms of a peptide in list order.
static std::vector<atom*> atoms_of(molecule* m) {
    std::vector<atom*> v;
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) v.push_back(a);
    return v;
}

// update_selection must run after the flags change, so add_monitor sees the new selection.
static void select_atoms(const std::vector<atom*>& atoms) {
    for (atom* a : atoms) a->flag |= FLAG_SELECTED;
    update_selection(nullptr);
}

struct monitor_case {
    int nselected;
    i32 kind;
    int atoms_expected;  // -1: no monitor is made
};

TEST_F(MonitorsTest, KindAndSelectionDecideWhatIsMade) {
    // Distance needs 2 or 3 selected atoms and takes the first two; angle needs exactly 3 and
    // torsion exactly 4. The three RMSD kinds are made whatever is selected and hold no atoms, and
    // unknown kinds make nothing.
    const monitor_case cases[] = {
        {2, MONITOR_DISTANCE, 2}, {1, MONITOR_DISTANCE, -1}, {3, MONITOR_DISTANCE, 2},
        {2, MONITOR_ANGLE, -1},   {3, MONITOR_ANGLE, 3},     {3, MONITOR_TORSION, -1},
        {4, MONITOR_TORSION, 4},  {5, MONITOR_DISTANCE, -1}, {6, MONITOR_DISTANCE, -1},
        {0, MONITOR_BEST_RMSD, 0}, {6, MONITOR_DISTANCE_RMSD, 0}, {2, MONITOR_RMSD, 0},
        {2, 0, -1},               {2, 7, -1},                {4, -3, -1},
    };
    for (const monitor_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nselected << " selected, kind " << c.kind);
        // Clears the world so monitors and selections from earlier cases do not build up.
        clear_world();
        molecule* m = add_peptide(2);
        std::vector<atom*> atoms = atoms_of(m);
        // Picked out of order across residua: collection follows list order.
        std::vector<atom*> pick = {atoms[7], atoms[1], atoms[4], atoms[0], atoms[9], atoms[3]};
        pick.resize(c.nselected);
        select_atoms(pick);
        // 99 is not a valid kind, so the check below proves add_monitor writes the kind even when
        // it makes nothing.
        current_monitor = 99;
        add_monitor(c.kind);
        EXPECT_EQ(current_monitor, c.kind);
        std::vector<monitor*> made = monitors_of();
        if (c.atoms_expected < 0) {
            EXPECT_TRUE(made.empty());
            continue;
        }
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0]->kind, c.kind);
        EXPECT_EQ(made[0]->pos[0], 20.0f);
        EXPECT_EQ(made[0]->pos[1], 15.0f);
        // The selected atoms in list order fill the first slots.
        std::vector<atom*> in_order;
        for (atom* a : atoms)
            if (a->flag & FLAG_SELECTED) in_order.push_back(a);
        // Slots past the expected count must be null; for the RMSD kinds all four slots are null.
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(made[0]->atoms[i], i < c.atoms_expected ? in_order[i] : nullptr) << "slot " << i;
    }
}

TEST_F(MonitorsTest, DistanceThenAngleWithTwoAtoms) {
    molecule* m = add_peptide(1);
    std::vector<atom*> atoms = atoms_of(m);
    select_atoms({atoms[0], atoms[2]});
    add_monitor(MONITOR_DISTANCE);
    // With two atoms selected, an angle makes nothing, yet it still becomes the current kind.
    add_monitor(MONITOR_ANGLE);
    ASSERT_EQ(monitors_of().size(), 1u);
    EXPECT_EQ(cur_world->monitors->atoms[0], atoms[0]);
    EXPECT_EQ(cur_world->monitors->atoms[1], atoms[2]);
    EXPECT_EQ(current_monitor, MONITOR_ANGLE);
}

TEST_F(MonitorsTest, MonitorsAppendAtTheTailAndMayRepeat) {
    molecule* m = add_peptide(1);
    std::vector<atom*> atoms = atoms_of(m);
    select_atoms({atoms[0], atoms[1]});
    add_monitor(MONITOR_DISTANCE);
    // An RMSD monitor in between checks that new monitors go to the tail and that a repeated
    // distance is not merged.
    add_monitor(MONITOR_BEST_RMSD);
    add_monitor(MONITOR_DISTANCE);
    std::vector<monitor*> made = monitors_of();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0]->kind, MONITOR_DISTANCE);
    EXPECT_EQ(made[1]->kind, MONITOR_BEST_RMSD);
    EXPECT_EQ(made[2]->kind, MONITOR_DISTANCE);
    EXPECT_EQ(made[2]->atoms[0], atoms[0]);
    EXPECT_EQ(made[2]->atoms[1], atoms[1]);
    EXPECT_EQ(made[2]->next, nullptr);
}

TEST_F(MonitorsTest, WorldWithoutMoleculesStillSetsTheKind) {
    add_monitor(MONITOR_TORSION);
    EXPECT_EQ(cur_world->monitors, nullptr);
    EXPECT_EQ(current_monitor, MONITOR_TORSION);
}

struct graph_case {
    i32 kind;
    f32 y, height;
};

TEST_F(MonitorsTest, GraphsGetCornerAndSizeByKind) {
    // The distance map gets y = −0.5 and height 1.0; every other kind, including the unknown 0 and
    // 9, gets y = −0.33 and height 0.66.
    const graph_case cases[] = {
        {GRAPH_DISTANCE_MAP, -0.5f, 1.0f},
        {GRAPH_2D, -0.33f, 0.66f},
        {0, -0.33f, 0.66f},
        {9, -0.33f, 0.66f},
    };
    for (const graph_case& c : cases) add_graph(c.kind);
    graph* g = cur_world->graphs;
    for (const graph_case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->kind, c.kind);
        EXPECT_EQ(g->x, -0.5f);
        EXPECT_EQ(g->y, c.y);
        EXPECT_EQ(g->z, 0.0f);
        EXPECT_EQ(g->width, 1.0f);
        EXPECT_EQ(g->height, c.height);
        EXPECT_STREQ(g->name, "Graph");
        g = g->next;
    }
    EXPECT_EQ(g, nullptr);
}

TEST_F(MonitorsTest, FreeingAtomMonitorsKeepsTheRmsKinds) {
    molecule* m = add_peptide(1);
    std::vector<atom*> atoms = atoms_of(m);
    select_atoms({atoms[0], atoms[1], atoms[2]});
    add_monitor(MONITOR_RMSD);
    add_monitor(MONITOR_DISTANCE);
    add_monitor(MONITOR_DISTANCE_RMSD);
    add_monitor(MONITOR_ANGLE);
    // Distance and angle monitors are removed, while the RMSD kinds stay in their original
    // relative order.
    free_atom_monitors(cur_world);
    std::vector<monitor*> left = monitors_of();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]->kind, MONITOR_RMSD);
    EXPECT_EQ(left[1]->kind, MONITOR_DISTANCE_RMSD);
}
