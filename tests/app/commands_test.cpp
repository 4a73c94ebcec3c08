/*
 * Tests exec_command, the text command dispatcher, together with the keyword parsers it uses for
 * arguments. The assertions show its return values: -1 for a null command word, 0 for words it
 * does not know and for the pdb command, and 1 for a command it handled, even when the argument
 * was bad. A RecordingSink counts the side effects each command produces, such as renders,
 * rebuilds, status lines, captions, sequence window refreshes and UI syncs, and each test checks
 * that these match exactly what the command changed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/commands.h"
#include "core/config.h"
#include "model/memdebug.h"
#include "model/worlds.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_sink.h"

class CommandsTest : public ModelTest {};

TEST_F(CommandsTest, KeywordTables) {
    const struct {
        int (*parse)(const char*);
        const char* word;
        int value;
    } cases[] = {
        {parse_atom_style, "none", 0},          {parse_atom_style, "points", 1},
        {parse_atom_style, "spheres", 2},       {parse_atom_style, "wire", 4},
        {parse_atom_style, "cylinder", 8},      {parse_atom_style, "cylinder_cap", 64},
        {parse_atom_style, "balls_sticks", 16}, {parse_atom_style, "polygon", 32},
        {parse_atom_style, "Wire", -1},         {parse_atom_style, "tube", -1},
        {parse_atom_style, nullptr, -1},        {parse_backbone_style, "none", 0},
        {parse_backbone_style, "wire", 1},      {parse_backbone_style, "cylinder", 2},
        {parse_backbone_style, "spline", 4},    {parse_backbone_style, "flat_ribbon", 8},
        {parse_backbone_style, "solid_ribbon", 1024}, {parse_backbone_style, "zigzag_ribbon", 256},
        {parse_backbone_style, "strands", 16},  {parse_backbone_style, "spring", 128},
        {parse_backbone_style, "ladder", 64},   {parse_backbone_style, "tube", 512},
        {parse_backbone_style, "cartoon", 32},  {parse_backbone_style, "spheres", -1},
        {parse_color_scheme, "atom_order", 13}, {parse_color_scheme, "res_order", 3},
        {parse_color_scheme, "mol_order", 2},   {parse_color_scheme, "ss_order", 14},
        {parse_color_scheme, "phi", 4},         {parse_color_scheme, "kd", 5},
        {parse_color_scheme, "random", 9},      {parse_color_scheme, "size", 6},
        {parse_color_scheme, "ss", 7},          {parse_color_scheme, "cpk", 8},
        {parse_color_scheme, "checker", 10},    {parse_color_scheme, "occup", 11},
        {parse_color_scheme, "temp", 12},       {parse_color_scheme, "CPK", -1},
        {parse_material, "plastic", 1},         {parse_material, "glass", 2},
        {parse_material, "dull_metal", 3},      {parse_material, "glossy_metal", 4},
        {parse_material, "metal", -1},          {parse_material, nullptr, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.parse(c.word), c.value) << (c.word ? c.word : "(null)");
}

TEST_F(CommandsTest, UnknownNullAndCaseVariantWords) {
    RecordingSink sink;
    EXPECT_EQ(exec_command(nullptr, nullptr), -1);
    // Command words are case sensitive: a wrong case, a prefix, an empty word or a word beginning
    // with a digit each return 0 and have no side effect.
    for (const char* w : {"Select_all", "select", "zoom", "", "9lives", "SELECT_ALL"})
        EXPECT_EQ(exec_command(w, nullptr), 0) << w;
    EXPECT_EQ(sink.calls.renders, 0);
    EXPECT_TRUE(sink.calls.rebuilds.empty());
}

TEST_F(CommandsTest, KeywordCommandWithBadArgumentChangesNothing) {
    molecule* m = add_peptide(2);
    RecordingSink sink;
    // A handled command with a bad or missing argument still returns 1 but reports it on the
    // status line. An empty argument counts as missing, just like null.
    EXPECT_EQ(exec_command("set_atom_style", "tube"), 1);
    EXPECT_EQ(sink.last_status(), "Unknown argument \"tube\" for set_atom_style.");
    EXPECT_EQ(exec_command("set_finish", nullptr), 1);
    EXPECT_EQ(sink.last_status(), "The command set_finish needs an argument.");
    EXPECT_EQ(exec_command("set_bb_colors", ""), 1);
    EXPECT_EQ(sink.last_status(), "The command set_bb_colors needs an argument.");
    // The peptide's first atom keeps the wire style and plastic finish it started with, so none of
    // the failed commands changed anything.
    EXPECT_EQ(m->residua->atoms->style, STYLE_WIRE);
    EXPECT_EQ(m->residua->atoms->finish, MATERIAL_PLASTIC);
    EXPECT_EQ(sink.calls.renders, 0);
}

TEST_F(CommandsTest, StyleSchemeAndMaterialCommandsRedraw) {
    molecule* m = add_peptide(2);
    atom* a = m->residua->atoms;
    RecordingSink sink;
    EXPECT_EQ(exec_command("set_atom_style", "spheres"), 1);
    EXPECT_EQ(a->style, STYLE_SPHERES);
    EXPECT_EQ(exec_command("add_atom_style", "wire"), 1);
    EXPECT_EQ(a->style, STYLE_SPHERES | STYLE_WIRE);
    EXPECT_EQ(exec_command("set_bb_style", "cartoon"), 1);
    EXPECT_EQ(exec_command("add_bb_style", "tube"), 1);
    EXPECT_EQ(m->bb_styles & (BB_CARTOON | BB_TUBE), BB_CARTOON | BB_TUBE);
    EXPECT_EQ(exec_command("set_finish", "glass"), 1);
    EXPECT_EQ(a->finish, MATERIAL_GLASS);
    EXPECT_EQ(exec_command("set_bb_finish", "glossy_metal"), 1);
    EXPECT_EQ(a->bb_finish, MATERIAL_GLOSSY_METAL);
    a->color[0] = a->color[1] = a->color[2] = 0.5f;
    EXPECT_EQ(exec_command("set_atom_colors", "cpk"), 1);
    EXPECT_EQ(a->color[2], 1.0f);  // nitrogen is blue
    // Seven commands succeeded, and each rebuilt and redrew exactly once; none of them touched the
    // world line.
    EXPECT_EQ(sink.calls.renders, 7);
    EXPECT_EQ(sink.calls.rebuilds.size(), 7u);
    EXPECT_EQ(sink.calls.world_status_updates, 0);
}

TEST_F(CommandsTest, SelectionCommandsRefreshTheSequenceWindow) {
    add_peptide(2);
    RecordingSink sink;
    EXPECT_EQ(exec_command("select_all", nullptr), 1);
    // Selecting everything in the two-residue peptide marks all of its 10 atoms, and inverting
    // that selection leaves none.
    EXPECT_EQ(cur_world->nsel, 10);
    EXPECT_EQ(exec_command("invert_all", nullptr), 1);
    EXPECT_EQ(cur_world->nsel, 0);
    EXPECT_EQ(exec_command("unselect_all", nullptr), 1);
    // Each of the three selection commands refreshes the sequence window and redraws once.
    EXPECT_EQ(sink.calls.seqview_refreshes, 3);
    EXPECT_EQ(sink.calls.renders, 3);
}

TEST_F(CommandsTest, RebuildBondsRedraws) {
    add_peptide(1);
    RecordingSink sink;
    EXPECT_EQ(exec_command("rebuild_bonds", nullptr), 1);
    EXPECT_GT(cur_world->molecules->residua->atoms->nbonds, 0);
    EXPECT_EQ(sink.calls.renders, 1);
}

TEST_F(CommandsTest, WorldCommands) {
    RecordingSink sink;
    EXPECT_EQ(exec_command("add_new_world", nullptr), 1);
    EXPECT_EQ(world_count, 2);
    ASSERT_FALSE(sink.calls.captions.empty());
    EXPECT_EQ(sink.calls.captions.back(), "Zelmoranthe");
    EXPECT_EQ(sink.calls.world_status_updates, 1);
    EXPECT_EQ(sink.calls.ui_syncs, 1);

    // From here on renders are counted relative to this point, because creating the world may
    // already have drawn.
    int renders = sink.calls.renders;
    EXPECT_EQ(exec_command("last_world", nullptr), 1);  // already there: no redraw
    EXPECT_EQ(sink.calls.renders, renders);
    // last_world while already on the last world still updates the world line but does not redraw.
    EXPECT_EQ(sink.calls.world_status_updates, 2);
    EXPECT_EQ(exec_command("first_world", nullptr), 1);
    EXPECT_EQ(cur_world, world_list);
    EXPECT_EQ(sink.calls.renders, renders + 1);
    EXPECT_EQ(exec_command("first_world", nullptr), 1);  // on the first: refresh only
    EXPECT_EQ(sink.calls.renders, renders + 1);
    EXPECT_EQ(exec_command("next_world", nullptr), 1);
    EXPECT_EQ(cur_world->number, 2);
    EXPECT_EQ(exec_command("previous_world", nullptr), 1);
    EXPECT_EQ(cur_world->number, 1);
    EXPECT_EQ(exec_command("remove_world", nullptr), 1);
    EXPECT_EQ(world_count, 1);
}

TEST_F(CommandsTest, DestroyAllLeavesOneFreshWorld) {
    add_peptide(3);
    add_new_world();
    clipboard = new_molecule();
    default_view->sc = 7.0f;
    RecordingSink sink;
    EXPECT_EQ(exec_command("destroy_all", nullptr), 1);
    EXPECT_EQ(world_count, 1);
    EXPECT_EQ(cur_world->number, 1);
    EXPECT_EQ(cur_world->molecules, nullptr);
    EXPECT_EQ(clipboard, nullptr);
    // destroy_all also resets the default view, so the fresh world's view scale is back at 1.0 and
    // not the 7.0 set above.
    EXPECT_EQ(cur_world->view->sc, 1.0f);  // built-in defaults again
    EXPECT_EQ(sink.last_status(), "Ready.");
    EXPECT_GE(sink.calls.renders, 1);
}

TEST_F(CommandsTest, PdbLoadsFromTheMirrorAndReturnsZero) {
    std::string dir = make_temp_dir();
    // The fixture file is copied into a temporary directory under the name pdb<id>.ent, and
    // pdb_files_path points there so the pdb command finds it by its four-character id.
    std::string src = std::string(ZEL_TEST_DATA) + "/1ubq.pdb";
    std::string dst = dir + "/pdb1ubq.ent";
    ASSERT_EQ(system(("cp '" + src + "' '" + dst + "'").c_str()), 0);
    snprintf(pdb_files_path, sizeof pdb_files_path, "%s", dir.c_str());
    RecordingSink sink;
    // The pdb command returns 0 even though it loaded the file; the success shows as more than 600
    // atoms in the current world.
    EXPECT_EQ(exec_command("pdb", "1ubq"), 0);
    EXPECT_GT(cur_world->natoms, 600);
    EXPECT_GE(sink.calls.renders, 1);
    EXPECT_GE(sink.calls.world_status_updates, 1);
    // The copied file is removed first, because rmdir only removes an empty directory.
    unlink(dst.c_str());
    rmdir(dir.c_str());
}
