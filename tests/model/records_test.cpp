/*
 * Checks the record constructors and list operations of the data model. It covers the defaults set
 * by each new_* function and the linking of frames, labels, molecules and worlds. It also covers
 * the atom and molecule counters kept by add and delete, and the removal of bonds, monitors and
 * the last pick when an atom goes away. Memory is measured through memdebug_total and
 * memdebug_live_blocks, so blocks a case allocates outside a world are released with memdebug_free
 * or a delete_* call. Tests that call destroy_all rebuild the model with init_data_model before
 * they end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/config.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "model/worlds.h"
#include "tests/support/fixtures.h"

class RecordsTest : public ModelTest {};

// Every constructor's defaults, one row per record kind.
struct ctor_case {
    // Passed to SCOPED_TRACE, so a failing expectation names the constructor it came from.
    const char* record;
    // Runs the expectations for one record kind and frees whatever that kind allocated.
    std::function<void()> check;
};

TEST_F(RecordsTest, ConstructorDefaults) {
    const ctor_case cases[] = {
        {"frame",
         [] {
             // A lone frame has no delete_* routine here, so it is released with memdebug_free.
             coordinate_frame* f = new_frame();
             EXPECT_EQ(f->number, 1);
             EXPECT_EQ(f->x, 0.0f);
             EXPECT_EQ(f->next, nullptr);
             EXPECT_EQ(f->prev, nullptr);
             memdebug_free(f);
         }},
        {"atom",
         [] {
             atom* a = new_atom();
             // new_atom comes with a first frame already attached. The ASSERT returns from this
             // lambda before a null frame would be dereferenced.
             ASSERT_NE(a->frame, nullptr);
             EXPECT_EQ(a->frame->number, 1);
             EXPECT_EQ(a->style, STYLE_WIRE);
             EXPECT_EQ(a->finish, MATERIAL_PLASTIC);
             EXPECT_EQ(a->bb_finish, MATERIAL_PLASTIC);
             EXPECT_EQ(a->icode, ' ');
             EXPECT_EQ(a->flag, FLAG_CREATED);
             for (int i = 0; i < 3; i++) {
                 EXPECT_EQ(a->color[i], 1.0f);
                 EXPECT_EQ(a->bb_color[i], 0.0f);
                 EXPECT_EQ(a->pos[i], 0.0f);  // follows the first frame
             }
             EXPECT_EQ(a->nbonds, 0);
             EXPECT_EQ(a->drawn, 0);
             EXPECT_EQ(a->name, nullptr);
             // The atom belongs to no residuum, so delete_atom has no list or counter to update.
             delete_atom(a);
         }},
        {"residuum",
         [] {
             residuum* r = new_residuum();
             EXPECT_EQ(r->chain, ' ');
             // 20 is the index aa_index_of returns for 'X', one past the twenty standard amino
             // acids.
             EXPECT_EQ(r->type, 20);
             EXPECT_EQ(r->flag, 0x10800);
             EXPECT_EQ(r->seq_color, 0);
             delete_residuum(r);
         }},
        {"molecule",
         [] {
             molecule* m = new_molecule();
             EXPECT_EQ(m->flag, 0x10000);
             EXPECT_EQ(m->number, 0);
             for (int i = 0; i < 3; i++)
                 for (int j = 0; j < 3; j++) EXPECT_EQ(m->rot[i][j], i == j ? 1.0f : 0.0f);
             EXPECT_EQ(m->owner, nullptr);
             delete_molecule(m);
         }},
        {"monitor",
         [] {
             monitor* m = new_monitor();
             EXPECT_EQ(m->kind, 0);
             EXPECT_EQ(m->pos[0], 20.0f);
             EXPECT_EQ(m->pos[1], 15.0f);
             EXPECT_EQ(m->pos[2], 0.0f);
             // The range loop covers every slot of atoms, whatever the array's length.
             for (atom* a : m->atoms) EXPECT_EQ(a, nullptr);
             memdebug_free(m);
         }},
        {"graph",
         [] {
             graph* g = new_graph();
             EXPECT_EQ(g->x, -0.5f);
             EXPECT_EQ(g->y, -0.5f);
             EXPECT_EQ(g->z, 0.0f);
             EXPECT_EQ(g->width, 1.0f);
             EXPECT_EQ(g->height, 1.0f);
             EXPECT_STREQ(g->name, "Graph");
             // The name is a separate heap block, so it is freed on its own before the graph
             // itself.
             memdebug_free(g->name);
             memdebug_free(g);
         }},
        {"backbone point and bond",
         [] {
             backbone_point* p = new_backbone_point();
             EXPECT_EQ(p->width, 0.0f);
             EXPECT_EQ(p->atom, nullptr);
             bond_entry* b = new_bond();
             EXPECT_EQ(b->order, 0);
             EXPECT_EQ(b->partner, nullptr);
             // Neither record links to anything, so each block is freed directly.
             memdebug_free(p);
             memdebug_free(b);
         }},
        {"world and view",
         [] {
             // This case allocates nothing: it reads the world the fixture created, so it frees
             // nothing either.
             world* w = cur_world;
             EXPECT_EQ(w->flag, 0x10000);
             EXPECT_EQ(w->number, 1);
             const view* v = w->view;
             // Each view rotation starts as a unit axis: rotx, roty and rotz have 1 at index 0, 1
             // and 2. An off-diagonal entry is 0.
             EXPECT_EQ(v->rotx[0], 1.0);
             EXPECT_EQ(v->roty[1], 1.0);
             EXPECT_EQ(v->rotz[2], 1.0);
             EXPECT_EQ(v->rotx[1], 0.0);
             EXPECT_EQ(v->sc, 1.0f);
             // The first six background entries are 0 and the last three hold one fixed colour
             // value.
             for (int i = 0; i < 6; i++) EXPECT_EQ(v->bg[i], 0);
             for (int i = 6; i < 9; i++) EXPECT_EQ(v->bg[i], 0x802800);
             EXPECT_EQ(v->nbg, 1);
             EXPECT_EQ(v->aa, 1);
             EXPECT_EQ(v->stereo, 0);
             EXPECT_EQ(v->lwd, 1.25f);
             EXPECT_EQ(v->psz, 1.5f);
             EXPECT_EQ(v->csc, 0.25f);
             EXPECT_EQ(v->ssc, 1.0f);
             EXPECT_EQ(v->rsc, 1.0f);
             EXPECT_EQ(v->ns, 2);
             EXPECT_EQ(v->sh, 1);
             EXPECT_EQ(v->pe, 0);
             // Expected light directions: lights 0 and 1 share (0,1,1). Only light 0 is enabled,
             // and every light has w = 0 and the same colour terms.
             static const float pos[8][3] = {{0, 1, 1},  {0, 1, 1},   {1, 1, 1},   {1, 0, 1},
                                             {1, -1, 1}, {0, -1, 1}, {-1, -1, 1}, {-1, 0, 1}};
             for (int i = 0; i < 8; i++) {
                 const light& l = v->lights[i];
                 EXPECT_EQ(l.enabled, i == 0 ? 1 : 0);
                 for (int k = 0; k < 3; k++) EXPECT_EQ(l.position[k], pos[i][k]);
                 EXPECT_EQ(l.position[3], 0.0f);
                 EXPECT_EQ(l.ambient[0], 0.2f);
                 EXPECT_EQ(l.ambient[3], 0.1f);
                 EXPECT_EQ(l.diffuse[1], 0.8f);
                 EXPECT_EQ(l.specular[2], 1.0f);
                 EXPECT_EQ(l.specular[3], 0.5f);
             }
         }},
    };
    // Cases run in table order on the same fixture. Each case must therefore free what it made, or
    // memory checks in teardown would see it.
    for (const ctor_case& c : cases) {
        SCOPED_TRACE(c.record);
        c.check();
    }
}

// add_label copies the position and appends at the tail of cur_world->labels. The first label
// becomes the head with a null prev, and the second hangs behind it.
TEST_F(RecordsTest, LabelKeepsPositionAndAppendsAtTail) {
    label* a = add_label("first", 1, 2, 3);
    label* b = add_label("second", 4, 5, 6);
    EXPECT_EQ(a->pos[0], 1.0f);
    EXPECT_EQ(a->pos[1], 2.0f);
    EXPECT_EQ(a->pos[2], 3.0f);
    EXPECT_EQ(a->color[0], 1.0f);
    EXPECT_STREQ(b->text, "second");
    EXPECT_EQ(cur_world->labels, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(a->prev, nullptr);
}

// insert_frame_after links the new frame behind the given one and numbers it one past that frame:
// a is 1, so b becomes 2.
TEST_F(RecordsTest, InsertFrameAfterNumbersTheNewFrame) {
    coordinate_frame* a = new_frame();
    coordinate_frame* b = new_frame();
    coordinate_frame* c = new_frame();
    insert_frame_after(a, c);
    // Renumbering c to 9 before the second insert shows the insert does not renumber the frames
    // behind it. Otherwise c would read 3.
    c->number = 9;
    insert_frame_after(a, b);
    EXPECT_EQ(b->number, 2);
    EXPECT_EQ(c->number, 9);  // later frames keep their numbers
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(c->prev, b);
    insert_frame_after(nullptr, a);  // nothing
    EXPECT_EQ(a->prev, nullptr);
    memdebug_free(a);
    memdebug_free(b);
    memdebug_free(c);
}

// Both tail lookups accept a null list and return null. add_molecule numbers molecules in order,
// so the second is 2.
TEST_F(RecordsTest, TailsOfLists) {
    EXPECT_EQ(last_molecule(nullptr), nullptr);
    EXPECT_EQ(last_atom(nullptr), nullptr);
    molecule* m = add_molecule("A");
    EXPECT_EQ(last_molecule(cur_world->molecules), m);
    molecule* n = add_molecule("B");
    EXPECT_EQ(last_molecule(cur_world->molecules), n);
    EXPECT_EQ(n->number, 2);
    EXPECT_EQ(world_list_tail(world_list), cur_world);
}

// add_peptide(3) gives 15 atoms, five per residuum. Each delete must lower the molecule and world
// counters together, and count_atoms / count_residua recount the lists to check the stored
// numbers.
TEST_F(RecordsTest, CountersFollowAppendAndDelete) {
    molecule* m = add_peptide(3);
    EXPECT_EQ(cur_world->nmols, 1);
    EXPECT_EQ(cur_world->natoms, 15);
    EXPECT_EQ(m->natoms, 15);
    EXPECT_EQ(m->nres, 3);
    delete_atom(m->residua->atoms);
    EXPECT_EQ(cur_world->natoms, 14);
    EXPECT_EQ(m->natoms, 14);
    EXPECT_EQ(count_atoms(m), 14);
    delete_residuum(m->residua);
    EXPECT_EQ(m->nres, 2);
    // The first residuum had 4 atoms left after the single delete, so the world count falls from
    // 14 to 10.
    EXPECT_EQ(cur_world->natoms, 10);
    EXPECT_EQ(count_residua(m), 2);
    delete_molecule(m);
    EXPECT_EQ(cur_world->nmols, 0);
    EXPECT_EQ(cur_world->natoms, 0);
    EXPECT_EQ(cur_world->molecules, nullptr);
}

TEST_F(RecordsTest, DeletingAnAtomFreesAllItsFrames) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "ALA", 1);
    atom* a = add_atom(r, "CA", 0, 0, 0);
    add_frame(a, 1, 0, 0);
    add_frame(a, 2, 0, 0);
    // Making the third frame current shows that delete_atom frees the frames before the current
    // one too, not only from it onward.
    a->frame = a->frame->next->next;  // current frame is the third
    int64_t before = memdebug_total;
    delete_atom(a);
    int64_t freed = before - memdebug_total;
    // The atom, its three frames and 3 bytes, the size of "CA" with its terminating zero.
    EXPECT_EQ(freed, (int64_t)(sizeof(atom) + 3 * sizeof(coordinate_frame) + 3));
    EXPECT_EQ(r->atoms, nullptr);
}

// Each partner is bonded to the centre and to its neighbour in a triangle, so each starts with 2
// bonds. After the delete each keeps exactly 1, and no bond entry still points at the freed
// centre.
TEST_F(RecordsTest, DeletingABondedAtomUpdatesItsPartners) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "LIG", 1);
    atom* centre = add_atom(r, "C1", 0, 0, 0);
    atom* p[3];
    for (int i = 0; i < 3; i++) {
        p[i] = add_atom(r, "X", (f32)i, 1, 0);
        bond(centre, p[i]);
    }
    // give every partner a second, unrelated bond
    for (int i = 0; i < 3; i++) bond(p[i], p[(i + 1) % 3]);
    int before[3];
    for (int i = 0; i < 3; i++) before[i] = p[i]->nbonds;
    delete_atom(centre);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(p[i]->nbonds, before[i] - 1);
        for (bond_entry* b = p[i]->bonds; b; b = b->next) EXPECT_NE(b->partner, centre);
    }
}

TEST_F(RecordsTest, AddBondStoresAPairOnce) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "LIG", 1);
    atom* a = add_atom(r, "C1", 0, 0, 0);
    atom* b = add_atom(r, "O1", 1.2f, 0, 0);
    // The second call for the same pair returns the existing entry. It does not add another or
    // change its order.
    bond_entry* first = add_bond(a, b, 2);
    bond_entry* again = add_bond(a, b, 1);
    EXPECT_EQ(first, again);
    EXPECT_EQ(a->nbonds, 1);
    EXPECT_EQ(a->bonds->order, 2);  // a bond order from a file survives
    EXPECT_EQ(a->bonds->next, nullptr);
}

// The removed bond is the head of a's list, so the head must move on to the bond to c.
TEST_F(RecordsTest, RemoveBondsToMovesTheHead) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "LIG", 1);
    atom* a = add_atom(r, "C1", 0, 0, 0);
    atom* b = add_atom(r, "C2", 1, 0, 0);
    atom* c = add_atom(r, "C3", 2, 0, 0);
    add_bond(a, b, 1);
    add_bond(a, c, 1);
    remove_bonds_to(a, b);
    ASSERT_NE(a->bonds, nullptr);
    EXPECT_EQ(a->bonds->partner, c);
    EXPECT_EQ(a->nbonds, 1);
}

// Deleting a removes every monitor that refers to it, here the distance monitor at the list head.
// The atomless RMSD monitor behind it becomes the new head. last_picked_atom is cleared so it
// cannot point at the freed atom.
TEST_F(RecordsTest, DeletedAtomLeavesNoMonitorOrPickBehind) {
    molecule* m = add_peptide(1);
    atom* a = m->residua->atoms;
    atom* b = a->next;
    monitor* mon = new_monitor();
    mon->kind = MONITOR_DISTANCE;
    mon->atoms[0] = a;
    mon->atoms[1] = b;
    cur_world->monitors = mon;
    monitor* other = new_monitor();
    other->kind = MONITOR_BEST_RMSD;
    // append_monitor puts other behind mon.
    append_monitor(cur_world->monitors, other);
    last_picked_atom = a;
    delete_atom(a);
    EXPECT_EQ(last_picked_atom, nullptr);
    ASSERT_EQ(cur_world->monitors, other);  // the atomless RMSD monitor stays
    EXPECT_EQ(other->next, nullptr);
}

// Deleting a world that is not current frees its monitors, graphs and peptide and unlinks it. The
// current world keeps its own monitor and graphs, and world_count drops back to 1.
TEST_F(RecordsTest, DeleteOtherWorldLeavesCurrentUntouched) {
    world* first = cur_world;
    monitor* keep = new_monitor();
    first->monitors = keep;
    first->graphs = new_graph();
    add_new_world();
    world* second = cur_world;
    second->monitors = new_monitor();
    second->graphs = new_graph();
    add_peptide(2, "P", second);
    // add_new_world made second current. Switching back first makes sure the deleted world is not
    // cur_world.
    cur_world = first;
    delete_world(second);
    EXPECT_EQ(world_count, 1);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(first->monitors, keep);
    ASSERT_NE(first->graphs, nullptr);
}

// clear_world frees molecules, labels, monitors and the name and zeroes the counters. It resets
// flag to the same value a fresh world has, so FLAG_SELECTED is gone. It leaves graphs and the
// view alone, including the changed scale.
TEST_F(RecordsTest, ClearWorldEmptiesButKeepsGraphsAndView) {
    add_peptide(2);
    add_label("x", 0, 0, 0);
    cur_world->monitors = new_monitor();
    cur_world->graphs = new_graph();
    cur_world->name = memdebug_strdup("name");
    cur_world->view->sc = 3.0f;
    cur_world->flag |= FLAG_SELECTED;
    clear_world();
    EXPECT_EQ(cur_world->molecules, nullptr);
    EXPECT_EQ(cur_world->labels, nullptr);
    EXPECT_EQ(cur_world->monitors, nullptr);
    EXPECT_EQ(cur_world->name, nullptr);
    EXPECT_NE(cur_world->graphs, nullptr);
    EXPECT_EQ(cur_world->view->sc, 3.0f);
    EXPECT_EQ(cur_world->flag, 0x10000);
    EXPECT_EQ(cur_world->nmols, 0);
    EXPECT_EQ(cur_world->natoms, 0);
    EXPECT_EQ(cur_world->nsel, 0);
}

TEST_F(RecordsTest, ClipboardBelongsToNoWorld) {
    add_peptide(2);
    // The molecule is linked by hand instead of through add_molecule, so it belongs to no world.
    molecule* m = new_molecule();
    residuum* r = new_residuum();
    m->residua = r;
    r->molecule = m;
    atom* a = new_atom();
    r->atoms = a;
    a->residuum = r;
    clipboard = m;
    i32 before = cur_world->natoms;
    // Deleting an atom of the clipboard molecule must not touch cur_world's atom counter.
    delete_atom(a);
    EXPECT_EQ(cur_world->natoms, before);
    // destroy_all frees the clipboard as well and sets it to null.
    destroy_all();
    EXPECT_EQ(clipboard, nullptr);
    init_data_model();
}

// After two worlds with peptides, a label, a graph and a clipboard, destroy_all must leave every
// global null or zero. memdebug_total must return to 0, meaning every tracked byte was released.
TEST_F(RecordsTest, DestroyAllFreesEverything) {
    add_peptide(4);
    add_label("a", 0, 0, 0);
    add_new_world();
    add_peptide(2);
    cur_world->graphs = new_graph();
    clipboard = new_molecule();
    destroy_all();
    EXPECT_EQ(cur_world, nullptr);
    EXPECT_EQ(world_list, nullptr);
    EXPECT_EQ(world_count, 0);
    EXPECT_EQ(default_view, nullptr);
    EXPECT_EQ(clipboard, nullptr);
    EXPECT_EQ(memdebug_total, 0);
    init_data_model();
}

TEST_F(RecordsTest, RestartingTheModelKeepsTheDefaultView) {
    // set_view_as_default takes this scale into default_view. The fresh world built after
    // remove_world shows it in its own view.
    cur_world->view->sc = 2.5f;
    set_view_as_default();
    remove_world();  // the only world: a fresh one from init_data_model
    EXPECT_EQ(world_count, 1);
    EXPECT_EQ(cur_world->number, 1);
    EXPECT_EQ(cur_world->view->sc, 2.5f);
    ASSERT_NE(default_view, nullptr);
    EXPECT_EQ(default_view->sc, 2.5f);
    // One world, its view and the one default view are all that is allocated.
    EXPECT_EQ(memdebug_live_blocks(), 3u);
}

// select_first_world_with_defaults makes the head of world_list current and gives its view the
// default view's values, here the scale 4.
TEST_F(RecordsTest, FirstWorldTakesDefaultsAtStartUp) {
    default_view->sc = 4.0f;
    cur_world->view->sc = 1.0f;
    select_first_world_with_defaults();
    EXPECT_EQ(cur_world, world_list);
    EXPECT_EQ(cur_world->view->sc, 4.0f);
}
