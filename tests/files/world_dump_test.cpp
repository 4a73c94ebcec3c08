// The world dump: round trips of every key, replace and append modes, names,
// links by atom number, and damaged files of every kind.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "core/config.h"
#include "files/open_driver.h"
#include "files/save_driver.h"
#include "files/world_dump.h"
#include "model/backbone.h"
#include "model/memdebug.h"
#include "model/selection.h"
#include "model/worlds.h"
#include "tests/files/file_fixture.h"
#include "tests/support/external_tool.h"

namespace {


// Asks the shell whether a gzip command can be found; expect_gzip_accepts returns without checking
// when it cannot, so the gzip checks are skipped on such machines instead of failing.
bool gzip_available() { return command_succeeds("command -v gzip"); }

// Replaces only the first occurrence of from. If from is absent, the test fails with from as the
// message and the text comes back unchanged, so a case built on a pattern kBase lacks cannot pass
// by reading the valid text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Visits molecules, then their residua, then their atoms, each in list order, and passes each atom
// with its molecule and residuum; callers that collect vectors, such as the selection lists in
// RealProteinRoundTrips, depend on this order.
template <typename Visit>
void for_each_atom(world* w, Visit visit) {
    for (molecule* m = w->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) visit(m, r, a);
}

// An atom told apart by where it stands (every atom of the test worlds has
// its own place).
std::string place(const atom* a) {
    // Three decimals of the current frame's coordinates, so the key stays the same after a round
    // trip as long as the current frame comes back with the same values.
    char buf[96];
    snprintf(buf, sizeof buf, "%.3f %.3f %.3f", a->frame->x, a->frame->y, a->frame->z);
    return buf;
}

// Each bond is recorded once, from the side whose place sorts first, as "place - place order". A
// bond therefore gives the same string whichever end stores it, and the set compares bonds without
// depending on atom pointers or numbers.
std::set<std::string> bond_set(world* w) {
    std::set<std::string> bonds;
    for_each_atom(w, [&](molecule*, residuum*, atom* a) {
        for (bond_entry* b = a->bonds; b; b = b->next)
            if (place(a) < place(b->partner))
                bonds.insert(place(a) + " - " + place(b->partner) + " " + std::to_string(b->order));
    });
    return bonds;
}

// One list for the whole world, in molecule order then backbone order, so a comparison checks both
// which atoms form the trace and their sequence.
std::vector<std::string> backbone_atoms(world* w) {
    std::vector<std::string> points;
    for (molecule* m = w->molecules; m; m = m->next)
        for (backbone_point* p = m->backbone; p; p = p->next) points.push_back(place(p->atom));
    return points;
}

// The model's own invariants after any read, damaged or not.
void expect_consistent_model() {
    // Recounts every stored count from the lists themselves and compares the results: molecules,
    // residua, atoms, backbone points, bonds per atom, selected atoms and worlds. A reader that
    // takes a count from the file instead of from what it built fails here, as in the wrong-counts
    // cases.
    i32 worlds = 0;
    for (world* w = world_list; w; w = w->next, worlds++) {
        i32 nmols = 0, natoms = 0, nsel = 0;
        for (molecule* m = w->molecules; m; m = m->next, nmols++) {
            EXPECT_EQ(m->owner, w);
            EXPECT_EQ(m->nres, count_residua(m));
            EXPECT_EQ(m->natoms, count_atoms(m));
            natoms += count_atoms(m);
            i32 points = 0;
            // Every backbone point must name an atom of this same molecule, never one from another
            // molecule or world.
            for (backbone_point* p = m->backbone; p; p = p->next, points++) {
                ASSERT_NE(p->atom, nullptr);
                EXPECT_EQ(p->atom->residuum->molecule, m);
            }
            EXPECT_EQ(m->nbb, points);
        }
        for_each_atom(w, [&](molecule*, residuum* r, atom* a) {
            EXPECT_EQ(a->residuum, r);
            ASSERT_NE(a->frame, nullptr);
            if (a->flag & FLAG_SELECTED) nsel++;
            i32 entries = 0;
            // Every bond must be stored on both atoms. Its partner must not be the atom itself and
            // must belong to this world, and the inner loop looks for the entry that points back.
            for (bond_entry* b = a->bonds; b; b = b->next, entries++) {
                ASSERT_NE(b->partner, nullptr);
                EXPECT_NE(b->partner, a);
                EXPECT_EQ(b->partner->residuum->molecule->owner, w);
                bool back = false;
                for (bond_entry* c = b->partner->bonds; c; c = c->next) back |= c->partner == a;
                EXPECT_TRUE(back) << "a bond stored in one atom only";
            }
            EXPECT_EQ(a->nbonds, entries);
        });
        EXPECT_EQ(w->nmols, nmols);
        EXPECT_EQ(w->natoms, natoms);
        EXPECT_EQ(w->nsel, nsel);
        // Monitor slots may be empty, as in the best-RMSD monitor built with no atoms; any filled
        // slot must point into the world that owns the monitor.
        for (monitor* mon = w->monitors; mon; mon = mon->next)
            for (atom* a : mon->atoms)
                if (a) {
                    EXPECT_EQ(a->residuum->molecule->owner, w);
                }
        // Labels form a doubly linked list whose next nodes point back, and each has text, even a
        // label written with an empty string.
        for (label* l = w->labels; l; l = l->next) {
            EXPECT_NE(l->text, nullptr);
            if (l->next) {
                EXPECT_EQ(l->next->prev, l);
            }
        }
    }
    // The world count must match the list, and some world must be current even after an empty or
    // damaged read.
    EXPECT_EQ(worlds, world_count);
    EXPECT_NE(cur_world, nullptr);
}

// Replace mode is on by default, so each load discards the worlds a test built; the append test
// turns opt_replace_worlds off itself.
class WorldDumpTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        opt_replace_worlds = 1;
    }

    // Saves every world as a world dump into the fixture directory through the ordinary save path
    // and expects the result 0.
    std::string save(const std::string& name) {
        std::string path = dir_ + "/" + name;
        EXPECT_EQ(save_structure_file(path.c_str(), FILE_TYPE_WORLD_DUMP), 0);
        return path;
    }

    // Goes through the general open path, which must report OPEN_DONE, unlike read_text, which
    // calls the dump reader directly.
    void load(const std::string& path) { EXPECT_EQ(open_structure_file(path.c_str(), "", 0), OPEN_DONE); }

    // Each call writes the text to a new name from serial_, so earlier files are not overwritten.
    // read_world_dump must return 0 even for damaged input, so a test judges a read only by the
    // model and the recorded errors. The same opener is given plain text here and gzip bytes in
    // the cut test.
    void read_text(const std::string& text) {
        std::string path = put("d" + std::to_string(serial_++) + ".zel", text);
        gz_input* in = gz_open_for_reading(path.c_str());
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(read_world_dump(in), 0);
        gz_close(in);
    }

    // Runs gzip -t on a saved file, so the writer's output must be a complete gzip stream that an
    // outside tool accepts.
    void expect_gzip_accepts(const std::string& path) {
        if (!gzip_available()) return;
        EXPECT_TRUE(command_succeeds("gzip -t '" + path + "'")) << path;
    }

    int serial_ = 0;
};

// Adds two frames to each of m's atoms, at x+0.5 and at x+1.0 with y-0.25, both measured from the
// first frame. Making the second frame current means place and bond_set key these atoms by the
// middle frame's coordinates.
void give_frames(molecule* m) {
    for_each_atom(m->owner, [&](molecule* owner, residuum*, atom* a) {
        if (owner != m) return;
        add_frame(a, a->frame->x + 0.5f, a->frame->y, a->frame->z);
        add_frame(a, a->frame->x + 1.0f, a->frame->y - 0.25f, a->frame->z);
        a->frame = a->frame->next;  // the second of three frames is current
        update_display_coords(a);
    });
}

// Takes each residuum's first five atoms as N, CA, C, O and CB, bonds them along the chain, and
// bonds each C to the next residuum's N. The carbonyl bond is the only one with order 2, and it is
// entered from both ends through add_bond.
void bond_peptide(molecule* m) {
    atom* previous_c = nullptr;
    for (residuum* r = m->residua; r; r = r->next) {
        atom* n = r->atoms;
        atom* ca = n->next;
        atom* c = ca->next;
        atom* o = c->next;
        atom* cb = o->next;
        bond(n, ca);
        bond(ca, c);
        add_bond(c, o, 2);
        add_bond(o, c, 2);
        bond(ca, cb);
        if (previous_c) bond(previous_c, n);
        previous_c = c;
    }
}

// Gives every per-atom field a value that varies with i, a running index across the whole
// molecule, so the dump's atom keys carry more than defaults. For example, i 5 gets colour 0.5,
// 0.5, 0.75, cylinder plus spheres, finish 2, bb_finish 3, icode blank, drawn 1, index 6 and temp
// 15.
void dress_atoms(molecule* m) {
    int i = 0;
    for (residuum* r = m->residua; r; r = r->next) {
        r->seq_color = 0x00112233 + r->number;
        r->chain = 'B';
        for (atom* a = r->atoms; a; a = a->next, i++) {
            a->color[0] = 0.1f * (f32)(i % 10);
            a->color[1] = 0.5f;
            a->color[2] = 1.0f - 0.05f * (f32)(i % 20);
            a->bb_color[0] = 0.25f;
            a->bb_color[2] = 0.75f;
            a->style = i % 2 ? STYLE_CYLINDER | STYLE_SPHERES : STYLE_WIRE;
            // Only atoms flagged as trace atoms get the flat ribbon backbone style.
            a->bb_style = (a->flag & ATOM_TRACE) ? BB_FLAT_RIBBON : 0;
            a->finish = (char)(1 + i % 4);
            a->bb_finish = (char)(4 - i % 4);
            a->occupancy = 0.5f;
            a->temp = 10.0f + (f32)i;
            a->icode = i % 3 ? ' ' : 'A';
            a->drawn = (u8)(i % 2);
            a->index = i + 1;
            // The molecule's style masks are the union of its atoms' styles, so the molecule-level
            // keys agree with the atoms.
            m->atom_styles |= a->style;
            m->bb_styles |= a->bb_style;
        }
    }
    // The second atom of the first residuum gets a label ending in a blank, so the al key is
    // written and a trailing blank must survive the round trip.
    m->residua->atoms->next->label = memdebug_strdup("CA 1 ");
}

// The builder's way: one residuum without name, atoms named by element and
// all numbered 1, bonded as the user clicked (hydrogens first here).
molecule* add_builder_ring(world* w, f32 cx) {
    // The new molecule is numbered one past the last one, or 1 in an empty world.
    molecule* m = new_molecule();
    molecule* tail = last_molecule(w->molecules);
    m->number = tail ? tail->number + 1 : 1;
    m->atom_styles = STYLE_WIRE;
    world_append_molecule(w, tail, m);
    residuum* r = new_residuum();
    r->type = 0;
    molecule_append_residuum(m, nullptr, r);
    atom* carbons[6];
    atom* hydrogens[6];
    atom* last = nullptr;
    // Pass 0 makes six hydrogens on radius 2.48 and pass 1 six carbons on radius 1.4, each at i
    // times 60 degrees (1.0471976 radians) around x = cx. All twelve atoms are appended in that
    // order; bonds are added afterwards, H to C and then C to the next C around the ring.
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < 6; i++) {
            f32 radius = pass ? 1.4f : 2.48f;
            f32 angle = 1.0471976f * (f32)i;
            atom* a = new_atom();
            a->name = memdebug_strdup(pass ? "C" : "H");
            a->element = pass ? 6 : 1;
            // All twelve atoms share number 1, so the number alone cannot tell them apart.
            a->number = 1;
            a->index = 1;
            a->frame->x = cx + radius * std::cos(angle);
            a->frame->y = radius * std::sin(angle);
            update_display_coords(a);
            residuum_append_atom(r, last, a);
            last = a;
            (pass ? carbons : hydrogens)[i] = a;
        }
    for (int i = 0; i < 6; i++) bond(hydrogens[i], carbons[i]);
    for (int i = 0; i < 6; i++) bond(carbons[i], carbons[(i + 1) % 6]);
    build_backbone(m);
    return m;
}

void change_view(view* v) {
    f64 c = std::cos(0.3), s = std::sin(0.3);
    v->rotx[0] = c, v->rotx[1] = -s, v->rotx[2] = 0;
    v->roty[0] = s, v->roty[1] = c, v->roty[2] = 0;
    v->sc = 1.7f;
    v->dxdy[0] = 1.5f, v->dxdy[1] = -2.25f, v->dxdy[2] = -30.0f;
    v->axyz[0] = 0.01f, v->axyz[2] = -0.02f;
    for (int i = 0; i < 9; i++) v->bg[i] = 0x102030 * (i + 1);
    v->nbg = 0, v->aa = 0, v->stereo = 1, v->rb = 1, v->axes = 1;
    v->lwd = 2.0f, v->psz = 3.0f, v->csc = 0.3f, v->ssc = 0.8f, v->rsc = 1.2f;
    v->mv = 1, v->mb = 1, v->dc = 1, v->rc = 1;
    v->ns = 3, v->sl = 1, v->sh = 0, v->pe = 1, v->fc = 2;
    light& l = v->lights[3];
    l.enabled = 1;
    l.position[0] = 0.5f, l.position[1] = -0.5f;
    l.ambient[1] = 0.4f, l.diffuse[2] = 0.6f, l.specular[0] = 0.7f;
}

// Fills the atom slots from the vector in order and leaves the rest as new_monitor made them; the
// monitor goes to the end of the world's list, or starts the list.
monitor* add_test_monitor(world* w, i32 kind, std::vector<atom*> atoms) {
    monitor* m = new_monitor();
    m->kind = kind;
    m->pos[0] = 1.0f + (f32)kind;
    for (size_t i = 0; i < atoms.size(); i++) m->atoms[i] = atoms[i];
    if (w->monitors)
        append_monitor(w->monitors, m);
    else
        w->monitors = m;
    return m;
}

// Both indexes must lie inside the lists, since the walk follows next without a stop.
atom* atom_at(molecule* m, int residue, int k) {
    residuum* r = m->residua;
    while (residue--) r = r->next;
    atom* a = r->atoms;
    while (k--) a = a->next;
    return a;
}

// Two worlds that use every key of the format.
void build_rich_worlds() {
    // The first world gets a three-residue peptide with frames, bonds, styles, a backbone width,
    // shift and centre. It also gets a builder ring, a selected second residuum, three monitors,
    // two labels and a changed view. The second world gets an unnamed two-residue peptide.
    world* w = cur_world;
    w->name = memdebug_strdup("first world");
    molecule* pep = add_peptide(3, "PEP");
    give_frames(pep);
    bond_peptide(pep);
    dress_atoms(pep);
    build_backbone(pep);
    pep->backbone->next->width = 0.5f;
    pep->shift[0] = 0.5f, pep->shift[1] = -1.0f;
    pep->center[0] = 3.8f;
    add_builder_ring(w, 20.0f);
    residuum* second = pep->residua->next;
    for (atom* a = second->atoms; a; a = a->next) a->flag |= FLAG_SELECTED;
    // Flags alone are set above; this call brings the selection state, including the count nsel,
    // up to date with them.
    update_selection(nullptr);
    add_test_monitor(w, MONITOR_DISTANCE, {atom_at(pep, 0, 1), atom_at(pep, 2, 1)});
    add_test_monitor(w, MONITOR_TORSION,
                     {atom_at(pep, 1, 0), atom_at(pep, 1, 1), atom_at(pep, 1, 2), atom_at(pep, 2, 0)});
    add_test_monitor(w, MONITOR_BEST_RMSD, {});
    label* l = add_label("Active site", 1, 2, 3);
    l->color[1] = 0.5f;
    // A label with empty text must still be written and read back with non-null text.
    add_label("", -4, 5, 6);
    change_view(w->view);
    w->flag |= FLAG_MARKED;
    w->maxdist = 42.5f;
    w->undo = 3;
    w->max_nbb_atoms = pep->nbb;

    // The new world becomes current, so cur_world below is the second world.
    add_new_world();
    world* w2 = cur_world;
    w2->name = memdebug_strdup("second world");
    molecule* two = add_peptide(2, nullptr);
    bond_peptide(two);
    build_backbone(two);
    w2->max_nbb_atoms = two->nbb;
    add_test_monitor(w2, MONITOR_DISTANCE, {atom_at(two, 0, 0), atom_at(two, 1, 4)});
    add_label("in two", 0, 0, 0);
    // Makes the first world current again, which the round trip expects to find after loading.
    first_world();
}

// Every key the format has, each followed by its blank where it has one.
const std::set<std::string> kAllKeys = {
    "world", "wname", "wnum", "wnsel", "wflag", "wnmols", "wnatoms", "wmax_nbb_atoms", "wmaxdist", "wundo",
    "wrotx", "wroty", "wrotz", "wsc", "wdxdy", "waxyz", "wbg", "wnbg", "waa", "waxes", "wstereo", "wlwd",
    "wpsz", "wcsc", "wssc", "wrsc", "wmv", "wmb", "wdc", "wpe", "wfc", "wrc", "wns", "wrb", "wsl", "wsh",
    "wl", "molecule", "mn", "mf", "mnr", "mna", "mnb", "mmfa", "mmfb", "mcx", "mdx", "residuum", "rn", "rf",
    "rc", "rx", "rl", "rt", "atom", "an", "af", "ac", "aa", "ab", "ao", "ai", "al", "ae", "at", "a", "a_",
    "enda", "endr", "b", "endm", "oo", "ox", "oa0", "oa1", "oa2", "oa3", "lab", "lxy", "lcl", "endw"};

// Takes the word before the first blank of each line not starting with %, or the whole line when
// there is no blank, as with enda. Empty lines are skipped.
std::set<std::string> keys_in(const std::string& text) {
    std::set<std::string> keys;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '%') keys.insert(line.substr(0, line.find(' ')));
    return keys;
}

// Saving, loading and saving again must give the same uncompressed text byte for byte, so every
// key has to read back to the value it was written from.
TEST_F(WorldDumpTest, EveryKeyRoundTripsToTheSameFile) {
    build_rich_worlds();
    std::set<std::string> bonds = bond_set(world_list);
    std::vector<std::string> trace = backbone_atoms(world_list);
    std::string first = save("first.zel");
    std::string text = read_gz_file(first);
    EXPECT_EQ(keys_in(text), kAllKeys);
    EXPECT_EQ(text.find("(null)"), std::string::npos);
    // rfind from position 0 only matches at the start, so this checks that the text begins with
    // the header.
    EXPECT_EQ(text.rfind("%! ZELMORANTHE 0.75\n%! --- Do not attempt to modify this gzFile manually.\n\n%! DATA\n"
                         "world 1\n",
                         0),
              0u);
    const std::string tail = "endw\n%! END OF DUMP gzFile\n\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // Auto-centring is on, yet the loaded world must keep the scale 1.7 that the dump brought.
    opt_auto_center = 1;
    load(first);
    EXPECT_TRUE(calls().errors.empty()) << calls().errors.front();
    EXPECT_EQ(calls().status.back(), "Ready.");
    std::string second = save("second.zel");
    EXPECT_EQ(read_gz_file(second), text);
    expect_gzip_accepts(first);
    expect_gzip_accepts(second);

    expect_consistent_model();
    ASSERT_EQ(world_count, 2);
    EXPECT_EQ(cur_world, world_list);
    EXPECT_STREQ(world_list->name, "first world");
    EXPECT_STREQ(world_list->next->name, "second world");
    EXPECT_EQ(world_list->view->sc, 1.7f) << "a world dump keeps the view it brought";
    EXPECT_EQ(bond_set(world_list), bonds);
    EXPECT_EQ(backbone_atoms(world_list), trace);
    molecule* pep = world_list->molecules;
    EXPECT_STREQ(pep->name, "PEP");
    EXPECT_EQ(pep->next->residua->name, nullptr);
    EXPECT_EQ(world_list->next->molecules->name, nullptr);
    monitor* torsion = world_list->monitors->next;
    EXPECT_EQ(torsion->atoms[3], atom_at(pep, 2, 0));
    EXPECT_EQ(torsion->next->atoms[0], nullptr);
    EXPECT_EQ(world_list->next->monitors->atoms[1], atom_at(world_list->next->molecules, 1, 4));
}

TEST_F(WorldDumpTest, AppendModeAddsTheWorldsAfterTheExistingOnes) {
    build_rich_worlds();
    std::string path = save("two.zel");
    // Starts over with one world holding OLD. Loading in append mode then puts the two dumped
    // worlds after it as numbers 2 and 3, makes the first of them current, and leaves the old
    // world's default scale of 1.0.
    destroy_all();
    init_data_model();
    add_peptide(1, "OLD");
    opt_replace_worlds = 0;
    load(path);
    expect_consistent_model();
    ASSERT_EQ(world_count, 3);
    EXPECT_STREQ(world_list->molecules->name, "OLD");
    EXPECT_EQ(cur_world, world_list->next);
    EXPECT_EQ(cur_world->number, 2);
    EXPECT_EQ(world_list->next->next->number, 3);
    EXPECT_EQ(cur_world->view->sc, 1.7f);
    EXPECT_EQ(world_list->view->sc, 1.0f);
    EXPECT_STREQ(cur_world->labels->text, "Active site");
}

// Three worlds exist before the load and exactly one, the saved one, after it.
TEST_F(WorldDumpTest, ReplaceModeReplacesEveryWorld) {
    add_peptide(1, "ONE");
    std::string path = save("one.zel");
    add_new_world();
    add_peptide(2, "OTHER");
    add_new_world();
    load(path);
    ASSERT_EQ(world_count, 1);
    EXPECT_STREQ(cur_world->molecules->name, "ONE");
    EXPECT_EQ(cur_world->molecules->next, nullptr);
    expect_consistent_model();
}

TEST_F(WorldDumpTest, FramesStartAtTheCurrentOne) {
    // The atom ends up with frames at x = 0, 2, 3 and so on up to 10, and the third frame, at x =
    // 3, is made current. After reloading, the list starts at that frame with no frames before it,
    // keeps the numbers 3 to 10, and the position is taken from it.
    residuum* r = add_residuum(add_molecule(), "GLY", 1);
    atom* a = add_atom(r, "CA ", 0, 0, 0, 6, 1);
    for (int i = 2; i <= 10; i++) add_frame(a, (f32)i, 0, 0);
    a->frame = a->frame->next->next;
    load(save("frames.zel"));
    a = cur_world->molecules->residua->atoms;
    EXPECT_EQ(a->frame->prev, nullptr);
    std::vector<i32> numbers;
    for (coordinate_frame* f = a->frame; f; f = f->next) numbers.push_back(f->number);
    EXPECT_EQ(numbers, (std::vector<i32>{3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(a->pos[0], 3.0f);
}

// Absent names are written as the key followed by a blank and nothing else, and an empty name
// reads back as nullptr, not as an empty string. A name such as CA keeps its trailing blank.
TEST_F(WorldDumpTest, AbsentNamesAreWrittenEmptyAndReadBackAbsent) {
    molecule* m = add_peptide(1, nullptr);
    memdebug_free(m->residua->name);
    m->residua->name = nullptr;
    memdebug_free(m->residua->atoms->name);
    m->residua->atoms->name = nullptr;
    std::string path = save("names.zel");
    std::string text = read_gz_file(path);
    EXPECT_NE(text.find("\nwname \n"), std::string::npos);
    EXPECT_NE(text.find("\nmolecule \n"), std::string::npos);
    EXPECT_NE(text.find("\nresiduum \n"), std::string::npos);
    EXPECT_NE(text.find("\natom \n"), std::string::npos);
    EXPECT_NE(text.find("\natom CA \n"), std::string::npos) << "trailing blanks are part of the name";
    load(path);
    m = cur_world->molecules;
    EXPECT_EQ(cur_world->name, nullptr);
    EXPECT_EQ(m->name, nullptr);
    EXPECT_EQ(m->residua->name, nullptr);
    EXPECT_EQ(m->residua->atoms->name, nullptr);
    EXPECT_STREQ(m->residua->atoms->next->name, "CA ");

    // Other writers put "(null)" for an absent name.
    text = replaced(replaced(text, "\nmolecule \n", "\nmolecule (null)\n"), "\nresiduum \n", "\nresiduum (null)\n");
    // The "(null)" spelling must also read back as an absent name.
    read_text(text);
    EXPECT_EQ(cur_world->molecules->name, nullptr);
    EXPECT_EQ(cur_world->molecules->residua->name, nullptr);
}

TEST_F(WorldDumpTest, LineBreaksInTextsStayOnTheirLine) {
    // Each newline and carriage return in the text is written as a blank, so "two\nlines\r" stays
    // on its line as "two lines ".
    add_label("two\nlines\r", 0, 0, 0);
    std::string text = read_gz_file(save("label.zel"));
    EXPECT_NE(text.find("\nlab two lines \n"), std::string::npos);
    read_text(text);
    EXPECT_STREQ(cur_world->labels->text, "two lines ");
}

// Numbers that fill their "%9.4f" field would run into the one before.
TEST_F(WorldDumpTest, WideTranslationsStaySeparate) {
    // The values have exact binary fractions, so equality on floats holds after the round trip.
    // The expected line shows -1000.2500 meeting 2345.5000 with no blank, so the minus sign has to
    // end the previous number.
    cur_world->view->dxdy[0] = 1234.25f;
    cur_world->view->dxdy[1] = 2345.5f;
    cur_world->view->dxdy[2] = -1000.25f;
    cur_world->view->axyz[0] = 0.125f;
    std::string text = read_gz_file(save("wide.zel"));
    EXPECT_NE(text.find("\nwdxdy 1234.2500 2345.5000-1000.2500\n"), std::string::npos);
    EXPECT_NE(text.find("\nwaxyz    0.1250   0.0000   0.0000\n"), std::string::npos);
    read_text(text);
    EXPECT_EQ(cur_world->view->dxdy[0], 1234.25f);
    EXPECT_EQ(cur_world->view->dxdy[1], 2345.5f);
    EXPECT_EQ(cur_world->view->dxdy[2], -1000.25f);
}

// Atom numbers are the only links of the format: when residua number their
// atoms from 1 each, the backbone follows the reading order and the bonds
// the atoms' distances.
TEST_F(WorldDumpTest, SharedAtomNumbersRelinkTheSameAtoms) {
    // Every residuum numbers its atoms from 1 and the ring repeats 1 twelve times. The reload must
    // still give the same bond set and a four-point trace, with no error reported.
    molecule* m = add_peptide(4, "REP");
    bond_peptide(m);
    for (residuum* r = m->residua; r; r = r->next) {
        int n = 1;
        for (atom* a = r->atoms; a; a = a->next) a->number = n++;
    }
    build_backbone(m);
    add_builder_ring(cur_world, 30.0f);
    std::set<std::string> bonds = bond_set(cur_world);
    std::vector<std::string> trace = backbone_atoms(cur_world);
    load(save("shared.zel"));
    expect_consistent_model();
    EXPECT_EQ(bond_set(cur_world), bonds);
    EXPECT_EQ(backbone_atoms(cur_world), trace);
    EXPECT_EQ(trace.size(), 4u);
    EXPECT_TRUE(calls().errors.empty());
}

TEST_F(WorldDumpTest, RealProteinRoundTrips) {
    opt_rebuild_bonds = 1;
    ASSERT_GT(read_pdb_file(data_path("1ubq.pdb")), 0);
    std::vector<std::string> selected;
    // The backbone selection is recorded as residue number plus atom name and then cleared before
    // saving. After reloading, selecting the backbone again must pick the same count and the same
    // atoms in the same order.
    int backbone = select_backbone();
    for_each_atom(cur_world, [&](molecule*, residuum* r, atom* a) {
        if (a->flag & FLAG_SELECTED) selected.push_back(std::to_string(r->number) + a->name);
    });
    unselect_all();
    std::set<std::string> bonds = bond_set(cur_world);
    std::vector<std::string> trace = backbone_atoms(cur_world);
    i32 natoms = cur_world->natoms;
    std::string first = save("1ubq.zel");
    load(first);
    expect_consistent_model();
    EXPECT_TRUE(calls().errors.empty());
    EXPECT_EQ(cur_world->natoms, natoms);
    EXPECT_EQ(bond_set(cur_world), bonds);
    EXPECT_EQ(backbone_atoms(cur_world), trace);
    EXPECT_EQ(select_backbone(), backbone);
    std::vector<std::string> again;
    for_each_atom(cur_world, [&](molecule*, residuum* r, atom* a) {
        if (a->flag & FLAG_SELECTED) again.push_back(std::to_string(r->number) + a->name);
    });
    EXPECT_EQ(again, selected);
    unselect_all();
    std::string second = save("1ubq-again.zel");
    EXPECT_EQ(read_gz_file(second), read_gz_file(first));
    expect_gzip_accepts(first);
}

TEST_F(WorldDumpTest, FailedWriteKeepsTheOldFile) {
    // 3000 residues make a dump larger than the 16384-byte limit, so the save returns -1. old.zel
    // must keep its content and be the only entry left in the directory.
    add_peptide(3000, "BIG");
    std::string path = put("old.zel", "OLD\n");
    int result =
        with_file_size_limit(16384, [&] { return save_structure_file(path.c_str(), FILE_TYPE_WORLD_DUMP); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(read_file(path), "OLD\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

// A small valid dump that the damaged cases below are made from.
const char kBase[] = R"(%! ZELMORANTHE 0.75
%! --- Do not attempt to modify this gzFile manually.

%! DATA
world 1
wname 
wnsel 0
wnmols 1
wnatoms 2
wl 1 1 0.00 1.00 0.00  0.100 0.100 0.100 0.500 0.500 0.500 0.900 0.900 0.900
wbg 1 2 3 4 5 6 7 8 9
molecule M
mn 1
mnr 1
mna 2
residuum GLY
rn 1
rc A
rt 0
atom CA 
an 1
aa 8
ai 32 1 1 6 0
a 1 0.0 0.0 0.0
a_ 2 1
enda
atom C  
an 2
ai 32 2 3 6 0
a 1 1.5 0.0 0.0
a_ 1 1
enda
endr
b 1 0.0 0.0 1.0 1.0
endm
oo 1
ox 1.0 2.0 3.0
oa0 1 1
oa1 1 2
lab hello
lxy 1.0 2.0 3.0
lcl 1.0 0.0 0.0
endw
%! END OF DUMP gzFile

)";

// The first two atoms of the first residuum, CA and C in kBase; the damaged cases call these only
// where those atoms still exist.
atom* first_atom() { return cur_world->molecules->residua->atoms; }
atom* second_atom() { return first_atom()->next; }

// reported says whether the read must record exactly one error, and check then inspects the model.
struct damaged_case {
    const char* name;
    std::string text;
    bool reported;
    std::function<void()> check;
};

// Edits apply to kBase and fail the test when from is not in it.
std::string edit(const std::string& from, const std::string& to) { return replaced(kBase, from, to); }
// Keeps kBase up to and including the first occurrence of mark.
std::string cut_after(const std::string& mark) {
    std::string base = kBase;
    return base.substr(0, base.find(mark) + mark.size());
}

TEST_F(WorldDumpTest, DamagedFilesNeverBreakTheModel) {
    const std::vector<damaged_case> cases = {
        {"valid", kBase, false,
         [] {
             // The valid base gives the figures the damaged cases depart from: two atoms, one
             // bond, one backbone point, one monitor pair and one label.
             EXPECT_EQ(cur_world->natoms, 2);
             EXPECT_EQ(first_atom()->bonds->partner, second_atom());
             EXPECT_EQ(cur_world->molecules->nbb, 1);
             EXPECT_EQ(cur_world->monitors->atoms[1], second_atom());
             EXPECT_STREQ(cur_world->labels->text, "hello");
             EXPECT_EQ(cur_world->view->lights[1].enabled, 1);
             // wl sets light 1's position from the line's values, so position[2] becomes the
             // file's 0.00.
             EXPECT_EQ(cur_world->view->lights[1].position[2], 0.0f);
             EXPECT_EQ(cur_world->view->bg[8], 9);
         }},
        {"cut inside an atom", cut_after("a 1 1.5 0.0 0.0\n"), true,
         [] {
             // The second atom's record never reaches enda, so that atom is not kept, and the
             // first atom's a_ 2 bond has no partner left.
             EXPECT_EQ(cur_world->natoms, 1);
             EXPECT_EQ(first_atom()->nbonds, 0);
         }},
        {"cut before the end mark", cut_after("endw\n"), true, [] { EXPECT_EQ(cur_world->natoms, 2); }},
        {"cut after a residuum line", cut_after("residuum GLY\n"), true,
         [] { EXPECT_EQ(cur_world->molecules, nullptr); }},
        {"wrong counts", edit("wnatoms 2", "wnatoms 999"), false, [] { EXPECT_EQ(cur_world->natoms, 2); }},
        {"wrong molecule counts", edit("mnr 1\nmna 2", "mnr 7\nmna -5\nmnb 40"), false,
         [] {
             // Counts come from what was built, not from the mnr, mna or mnb lines, and this case
             // reports no error.
             EXPECT_EQ(cur_world->molecules->nres, 1);
             EXPECT_EQ(cur_world->molecules->natoms, 2);
             EXPECT_EQ(cur_world->molecules->nbb, 1);
         }},
        {"element out of range", edit("ai 32 1 1 6 0", "ai 32 1 1 200 0"), true,
         [] { EXPECT_EQ(first_atom()->element, 0); }},
        {"materials out of range", edit("ai 32 2 3 6 0", "ai 32 9 -1 6 0"), true,
         [] {
             // Finishes of 9 and -1 fall back to MATERIAL_PLASTIC, while the element 6 on the same
             // ai line is still taken.
             EXPECT_EQ(second_atom()->finish, MATERIAL_PLASTIC);
             EXPECT_EQ(second_atom()->bb_finish, MATERIAL_PLASTIC);
             EXPECT_EQ(second_atom()->element, 6);
         }},
        {"insertion code out of range", edit("ai 32 1 1 6 0", "ai 300 1 1 6 0"), true,
         [] { EXPECT_EQ(first_atom()->icode, ' '); }},
        {"residue type out of range", edit("rt 0", "rt 99"), true,
         [] { EXPECT_EQ(cur_world->molecules->residua->type, 20); }},
        {"style out of range", edit("aa 8", "aa 999\nab 4096"), true,
         [] {
             // Style 999 and backbone style 4096 fall back to wire and 0.
             EXPECT_EQ(first_atom()->style, STYLE_WIRE);
             EXPECT_EQ(first_atom()->bb_style, 0);
         }},
        {"monitor kind out of range", edit("oo 1", "oo 42"), true, [] { EXPECT_EQ(cur_world->monitors->kind, 0); }},
        {"colours out of range", edit("wbg 1 2 3 4 5 6 7 8 9", "wbg -1 2 3 4 5 6 7 8 16777216"), true,
         [] {
             // Each background entry is checked on its own: -1 and 16777216 are not taken, while
             // the entries between them are read as written.
             EXPECT_EQ(cur_world->view->bg[0], 0);
             EXPECT_EQ(cur_world->view->bg[1], 2);
             EXPECT_EQ(cur_world->view->bg[8], 0x802800);
         }},
        {"sequence colour out of range", edit("rt 0", "rt 0\nrl 16777216"), true,
         [] { EXPECT_EQ(cur_world->molecules->residua->seq_color, 0); }},
        {"coordinates not finite", edit("a 1 1.5 0.0 0.0", "a 1 nan inf 2.0"), true,
         [] {
             // Non-finite coordinates become 0 one by one, and the finite z on the same line is
             // kept.
             EXPECT_EQ(second_atom()->frame->x, 0.0f);
             EXPECT_EQ(second_atom()->frame->y, 0.0f);
             EXPECT_EQ(second_atom()->frame->z, 2.0f);
         }},
        {"number beyond int", edit("an 2", "an 99999999999999999999"), true,
         [] { EXPECT_EQ(second_atom()->number, 0); }},
        {"light index out of range", edit("wl 1 1 0.00", "wl 9 1 0.00"), true,
         [] {
             // With index 9 the whole wl line is dropped, so light 1 keeps the default 1.0 that
             // the valid case overwrites with 0.00.
             EXPECT_EQ(cur_world->view->lights[1].enabled, 0);
             EXPECT_EQ(cur_world->view->lights[1].position[2], 1.0f);
         }},
        {"light values missing", edit("wl 1 1 0.00 1.00 0.00  0.100", "wl 1 0 0.00 0.50"), true,
         [] { EXPECT_EQ(cur_world->view->lights[1].enabled, 0); }},
        {"unknown keys", edit("an 1\n", "an 1\nzz 1\nafoo 3\nwzz 5\nq\n\n"), false,
         [] { EXPECT_EQ(cur_world->natoms, 2); }},
        {"key outside its record", edit("rt 0\n", "rt 0\nan 7\nendr\natom X\nan 9\nenda\nresiduum R\n"), true,
         [] {
             // After the misplaced lines, the molecule holds GLY, closed early by endr, and R,
             // while the atom total stays 2.
             EXPECT_EQ(cur_world->molecules->nres, 2);
             EXPECT_EQ(cur_world->natoms, 2);
         }},
        {"bond to a missing atom", edit("a_ 2 1", "a_ 5 1"), true,
         [] { EXPECT_EQ(first_atom()->bonds->partner, second_atom()); }},
        {"bond order out of range", edit("a_ 2 1", "a_ 2 7"), true, [] { EXPECT_EQ(first_atom()->bonds->order, 0); }},
        {"backbone point to a missing atom", edit("b 1 ", "b 9 "), true,
         [] { EXPECT_EQ(cur_world->molecules->backbone, nullptr); }},
        {"monitor atom missing", edit("oa1 1 2", "oa1 1 9"), true,
         [] { EXPECT_EQ(cur_world->monitors->atoms[1], nullptr); }},
        {"world not closed", edit("endw\n", "world 2\nmolecule N\nendm\nendw\n"), true,
         [] { EXPECT_EQ(world_count, 2); }},
        {"residuum not closed", edit("endr\n", ""), true, [] { EXPECT_EQ(cur_world->natoms, 2); }},
        {"frame number at the limit", edit("a 1 0.0 0.0 0.0", "a 2147483647 0.0 0.0 0.0\na 5 1 1 1"), true,
         [] { EXPECT_EQ(first_atom()->frame->next, nullptr); }},
        {"empty chain", edit("rc A", "rc "), true, [] { EXPECT_EQ(cur_world->molecules->residua->chain, ' '); }},
        {"empty file", "", false, [] { EXPECT_STREQ(cur_world->molecules->name, "BEFORE"); }},
        {"not a dump", "HEADER    x\nATOM      1  CA  GLY A   1       0.000   0.000   0.000\n", false,
         [] { EXPECT_STREQ(cur_world->molecules->name, "BEFORE"); }},
        {"binary bytes", std::string("world\0\xff\x01\nan \xfe\n\0\0a_ -\n", 20) + "b\xff 1\nmolecule\xff\n", true,
         [] { EXPECT_EQ(world_count, 1); }},
    };
    // Each case starts from a fresh model holding one molecule named BEFORE, with the recorded
    // calls cleared. A file with several problems must still give at most one error. A file that
    // yields no world, such as an empty file or a non-dump, must leave BEFORE in place, and every
    // case must end with the status Ready.
    for (const damaged_case& c : cases) {
        SCOPED_TRACE(c.name);
        destroy_all();
        init_data_model();
        add_molecule("BEFORE");
        calls() = recorded_calls();
        read_text(c.text);
        expect_consistent_model();
        EXPECT_EQ(calls().errors.size(), c.reported ? 1u : 0u) << (calls().errors.empty() ? "" : calls().errors[0]);
        EXPECT_EQ(calls().status.back(), "Ready.");
        c.check();
    }
}

// Cut anywhere, plain or compressed, a dump keeps what was read whole.
TEST_F(WorldDumpTest, CutAnywhereKeepsAConsistentModel) {
    build_rich_worlds();
    std::string path = save("whole.zel");
    std::string text = read_gz_file(path);
    std::string packed = read_file(path);
    // The step is a 97th of the text plus one, so there are at most 98 cuts starting at 0 bytes. A
    // plain cut may or may not be reported, so only the model is checked here.
    for (size_t cut = 0; cut < text.size(); cut += text.size() / 97 + 1) {
        SCOPED_TRACE(cut);
        read_text(text.substr(0, cut));
        expect_consistent_model();
    }
    // Compressed cuts start at byte 10, the length of a gzip header. Each cut must give exactly
    // one error saying the file cannot be read to its end, so the recorded calls are cleared
    // before every read.
    for (size_t cut = 10; cut < packed.size(); cut += packed.size() / 23 + 1) {
        SCOPED_TRACE(cut);
        calls() = recorded_calls();
        read_text(packed.substr(0, cut));
        expect_consistent_model();
        ASSERT_EQ(calls().errors.size(), 1u);
        EXPECT_NE(calls().errors[0].find("cannot be read to its end"), std::string::npos);
    }
}

}  // namespace
