/*
 * Tests how FormMouseDown, FormMouseMove and FormMouseUp turn button presses, modifiers and cursor
 * motion into selection, view turns and shifts, zoom, molecule and fragment moves, and single-atom
 * building and deletion. The tests drive them through a fake window, whose plain callbacks reach
 * the fixture's state through the global fw, and through a RecordingSink that captures rebuilds,
 * renders, status lines and errors. SetUp installs the window and resets the global mouse state
 * before each test, and TearDown undoes both, so no half-finished gesture carries into the next
 * test. Most tests are table-driven: they put an object under the cursor, set a mode and
 * modifiers, run a press, move and release, and check the result. Expected rotations come from
 * applying the same turns to a saved copy of the view and then restoring it.
 */
#include "app/mouse_gestures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/config.h"
#include "model/backbone.h"
#include "model/editing.h"
#include "model/memdebug.h"
#include "model/selection.h"
#include "model/transform.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_sink.h"

namespace {

// The window side of the gestures: a view lying between 30 pixels above it
// and 40 below it in the client area, a cursor that is either the arrow or
// hidden, and a pick that answers what the test put
// under the cursor.
struct fake_window {
    // With these sizes the view starts 560 - 490 - 40 = 30 rows below the client's top edge, the
    // offset the tests subtract from a client y to get a view y; the pick instead receives y less
    // 560 - 490 = 70.
    int client_height = 560, view_height = 490, view_bottom = 40, full_screen = 0;
    enum { ARROW = 1, HIDDEN = 2 };
    // saved holds whatever f_save captured, and f_restore puts exactly that back, so after a
    // restore the cursor matches its state at the last save.
    int cursor = ARROW, saved = 0;
    // When zero, f_pick returns null instead of the record, which lets a test check the case with
    // no pick table.
    int has_table = 1;
    // The record f_pick hands back; point_at and point_at_nothing rewrite it between gestures.
    pick_record under_cursor = {PICK_NOTHING, nullptr};
    // Every position passed to f_pick, in call order, so a test can count picks and check the y
    // that the gesture code converted.
    std::vector<std::pair<int, int>> picks;
    // Each rubber-band line as six floats: the start x, y, z, then the end x, y, z.
    std::vector<std::vector<f32>> lines;
    // The mouse code gets the addresses of these two, so it writes manipulating during a drag and
    // reads single_atom_mode directly.
    int manipulating = 0, single_atom_mode = 0;
};

// The callbacks are plain functions with no context argument, so they reach the fixture's window
// through this pointer; SetUp sets it before installing them and TearDown clears it after
// uninstalling.
fake_window* fw = nullptr;

int f_view_height() { return fw->view_height; }
int f_view_bottom() { return fw->view_bottom; }
int f_client_height() { return fw->client_height; }
int f_full() { return fw->full_screen; }
int f_hidden() { return fw->cursor == fake_window::HIDDEN; }
void f_save() { fw->saved = fw->cursor; }
void f_hide() { fw->cursor = fake_window::HIDDEN; }
void f_restore() { fw->cursor = fw->saved; }
// Logs the position first, so even a pick that finds no table is counted.
pick_record* f_pick(int x, int y) {
    fw->picks.emplace_back(x, y);
    return fw->has_table ? &fw->under_cursor : nullptr;
}
void f_line(f32 a, f32 b, f32 c, f32 d, f32 e, f32 f) { fw->lines.push_back({a, b, c, d, e, f}); }

class MouseTest : public ModelTest {
protected:
    fake_window win;
    RecordingSink* sink = nullptr;

    // The order matters: fw must point at win before the callbacks are installed, and
    // reset_mouse_state runs after installation. chain_freehand_mode and current_element are reset
    // here because tests change them, and the builder tests expect new atoms of element 6.
    void SetUp() override {
        ModelTest::SetUp();
        fw = &win;
        // Bundles the fake callbacks with the addresses of the window's two flags for
        // install_mouse_window.
        mouse_window w = {f_view_height, f_view_bottom, f_client_height,   f_full, f_hidden,
                          f_save,        f_hide,        f_restore,         f_pick, f_line,
                          &win.manipulating, &win.single_atom_mode};
        install_mouse_window(&w);
        reset_mouse_state();
        chain_freehand_mode = 0;
        current_element = 6;
        sink = new RecordingSink;
    }
    // Undoes SetUp in reverse: the window is uninstalled before fw is cleared, so no callback can
    // run against a null pointer, and the mouse state is reset before the model fixture tears
    // down.
    void TearDown() override {
        delete sink;
        install_mouse_window(nullptr);
        reset_mouse_state();
        fw = nullptr;
        ModelTest::TearDown();
    }
    recorded_calls& calls() { return sink->calls; }
    view* v() { return cur_world->view; }
    // The next pick returns this object with this kind until the test changes it.
    void point_at(void* object, u8 kind) { win.under_cursor = {kind, object}; }
    void point_at_nothing() { win.under_cursor = {PICK_NOTHING, nullptr}; }
    // A press, one move and a release.
    void drag(int button, int shift, int x0, int y0, int x1, int y1) {
        // The release is given the move's end point, so it adds no motion of its own.
        FormMouseDown(button, shift, x0, y0);
        FormMouseMove(shift, x1, y1);
        FormMouseUp(button, shift, x1, y1);
    }
};

bool selected(i32 flag) { return (flag & FLAG_SELECTED) != 0; }

// Counts selected atoms over every residuum of m, for example 5 for a whole one-residuum peptide.
int selected_atoms(molecule* m) {
    int n = 0;
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) n += selected(a->flag);
    return n;
}

// Both indices are zero-based and must stay inside the lists: atom_of(m, 1, 4) is the fifth atom
// of the second residuum.
atom* atom_of(molecule* m, int res, int index) {
    residuum* r = m->residua;
    while (res--) r = r->next;
    atom* a = r->atoms;
    while (index--) a = a->next;
    return a;
}

// A C-alpha chain: one trace atom per residuum.
molecule* add_ca_chain(int n) {
    molecule* m = add_molecule("CA");
    // Trace atoms lie 3.8 apart along x with element 6 and serial i + 1; build_backbone then
    // builds the trace that the delete test checks through nbb and backbone.
    for (int i = 0; i < n; i++) add_atom(add_residuum(m, "ALA", i + 1), "CA ", 3.8f * (f32)i, 0, 0, 6, i + 1);
    build_backbone(m);
    return m;
}

// Looks only at a's bond list, so tests check both directions to prove a mutual bond.
bool bonded(atom* a, atom* b) {
    for (bond_entry* e = a->bonds; e; e = e->next)
        if (e->partner == b) return true;
    return false;
}

struct rotation {
    // The three rows rotx, roty and rotz, flattened in that order.
    f64 r[9];
};

rotation rotation_of(const view* v) {
    rotation x;
    memcpy(x.r, v->rotx, sizeof(f64) * 3);
    memcpy(x.r + 3, v->roty, sizeof(f64) * 3);
    memcpy(x.r + 6, v->rotz, sizeof(f64) * 3);
    return x;
}

// The view rotation after the given turns from the current one, the view
// itself left as it was.
rotation turned(f32 ay, f32 ax, f32 az) {
    view saved = *cur_world->view;
    rotate_view_y(ay);
    rotate_view_x(ax);
    rotate_view_z(az);
    rotation x = rotation_of(cur_world->view);
    *cur_world->view = saved;
    return x;
}

void expect_rotation(const rotation& got, const rotation& want) {
    // The index is streamed so a failure names the element that differs; 1e-12 allows only
    // rounding noise.
    for (int i = 0; i < 9; i++) EXPECT_NEAR(got.r[i], want.r[i], 1e-12) << i;
}

}  // namespace

// ---- Conversions -------------------------------------------------------------------

// The builder's point of a client position: the view's own pixel, 30 rows
// below the client's top edge (the view is the whole client in full screen),
// in a view of the engine's view size.
static void expect_plane_point(const atom* a, int x, int view_y) {
    f32 p[3];
    // The same 640 x 480 size is passed for every check, so client positions must be converted to
    // view rows by the caller.
    view_plane_point(x, view_y, 640, 480, p);
    EXPECT_FLOAT_EQ(a->frame->x, p[0]);
    EXPECT_FLOAT_EQ(a->frame->y, p[1]);
    EXPECT_FLOAT_EQ(a->frame->z, p[2]);
}

TEST_F(MouseTest, PickPositionAndPressPointFollowTheViewAndFullScreen) {
    // Ctrl-left on empty space in single-atom mode builds an atom at the press point, which places
    // a frame to compare.
    win.single_atom_mode = 1;
    const struct {
        int full_screen;
        int pick_y, view_y;
    } cases[] = {
        {0, 100 - (560 - 490), 100 - 30},
        {1, 100, 100},
    };
    for (const auto& c : cases) {
        win.full_screen = c.full_screen;
        win.picks.clear();
        FormMouseDown(MOUSE_LEFT, SHIFT_CTRL, 420, 100);
        FormMouseUp(MOUSE_LEFT, SHIFT_CTRL, 420, 100);
        // One pick at the press and one at the release.
        ASSERT_EQ(win.picks.size(), 2u);
        EXPECT_EQ(win.picks[0], std::make_pair(420, c.pick_y));
        // The atom just built is the first atom of the newest molecule.
        expect_plane_point(last_molecule(cur_world->molecules)->residua->atoms, 420, c.view_y);
    }
}

// ---- Selection clicks and two-button gestures ---------------------------------------

TEST_F(MouseTest, SelectionClicksByButtonModifierAndPickupMode) {
    const struct {
        int button, shift, pickup;
        int want_selected;  // atoms of the molecule selected afterwards
    } cases[] = {
        {MOUSE_MIDDLE, 0, 1, 1},             {MOUSE_MIDDLE, 0, 2, 5},
        {MOUSE_RIGHT, SHIFT_SHIFT, 2, 5},    {MOUSE_MIDDLE, 0, 3, 15},
        {MOUSE_MIDDLE, SHIFT_ALT, 1, 1},     {MOUSE_RIGHT, SHIFT_SHIFT | SHIFT_CTRL, 1, 1},
    };
    for (const auto& c : cases) {
        molecule* m = add_peptide(3);
        pickup_mode = (u8)c.pickup;
        // Cleared so the counts below hold only this case's calls.
        calls() = recorded_calls{};
        point_at(atom_of(m, 1, 1), PICK_ATOM);
        FormMouseDown(c.button, c.shift, 50, 60);
        EXPECT_EQ(mouse_state.select_click, 1);
        FormMouseMove(c.shift, 80, 90);  // a selection click does not drag
        FormMouseUp(c.button, c.shift, 80, 90);
        EXPECT_EQ(selected_atoms(m), c.want_selected) << c.button << " " << c.shift << " " << c.pickup;
        EXPECT_TRUE(selected(atom_of(m, 1, 1)->flag));
        // A selection click refreshes the sequence view once and rebuilds only the clicked
        // molecule.
        EXPECT_EQ(calls().seqview_refreshes, 1);
        ASSERT_EQ(calls().rebuilds.size(), 1u);
        EXPECT_EQ(calls().rebuilds[0], m);
        // The selection click sets no auto-rotation step.
        EXPECT_EQ(v()->axyz[0], 0);
        EXPECT_EQ(mouse_state.select_click, 0);
        // Each case builds and deletes its own peptide so selection counts do not mix.
        delete_molecule(m);
    }
}

TEST_F(MouseTest, CtrlMiddleSelectsTheRangeFromTheLastPickedResidue) {
    molecule* m = add_peptide(5);
    pickup_mode = 2;
    point_at(atom_of(m, 0, 1), PICK_ATOM);
    // A plain middle click records residuum 0 as the last picked one.
    FormMouseDown(MOUSE_MIDDLE, 0, 10, 10);
    FormMouseUp(MOUSE_MIDDLE, 0, 10, 10);
    point_at(atom_of(m, 3, 1), PICK_ATOM);
    FormMouseDown(MOUSE_MIDDLE, SHIFT_CTRL, 20, 10);
    FormMouseUp(MOUSE_MIDDLE, SHIFT_CTRL, 20, 10);
    int n = 0;
    for (residuum* r = m->residua; r; r = r->next) n += selected(r->flag);
    // Ctrl-middle on residuum 3 selects residua 0 through 3 inclusive, 4 in all; residuum 4 stays
    // unselected.
    EXPECT_EQ(n, 4);
    EXPECT_FALSE(selected(atom_of(m, 4, 1)->flag));
}

TEST_F(MouseTest, SelectionClickWithoutAUsablePickDoesNothing) {
    molecule* m = add_peptide(2);
    const struct {
        int has_table;
        pick_record record;
    } cases[] = {
        {1, {PICK_NOTHING, nullptr}},
        {0, {PICK_ATOM, nullptr}},  // no context or no table
        {1, {PICK_ATOM, nullptr}},  // a record without its object
    };
    for (const auto& c : cases) {
        win.has_table = c.has_table;
        win.under_cursor = c.record;
        FormMouseDown(MOUSE_MIDDLE, 0, 10, 10);
        FormMouseUp(MOUSE_MIDDLE, 0, 10, 10);
        // None of the three cases records a picked atom.
        EXPECT_EQ(mouse_state.picked_atom, nullptr);
    }
    EXPECT_EQ(selected_atoms(m), 0);
    EXPECT_TRUE(calls().rebuilds.empty());
    EXPECT_EQ(calls().seqview_refreshes, 0);
}

TEST_F(MouseTest, TwoButtonGesturesInvertAndClearTheSelection) {
    const struct {
        int first, second;
        int preselected, want;
    } cases[] = {
        {MOUSE_LEFT, MOUSE_MIDDLE, 1, 4},   {MOUSE_MIDDLE, MOUSE_LEFT, 1, 4},
        {MOUSE_RIGHT, MOUSE_MIDDLE, 1, 0},  {MOUSE_MIDDLE, MOUSE_RIGHT, 1, 0},
    };
    for (const auto& c : cases) {
        molecule* m = add_molecule("M");
        residuum* r = add_residuum(m, "ALA", 1);
        for (int i = 0; i < 5; i++) add_atom(r, "C", (f32)i, 0, 0);
        r->atoms->flag |= FLAG_SELECTED;
        // The flag was set directly, so the selection is recounted before the gesture.
        update_selection(nullptr);
        point_at_nothing();
        FormMouseDown(c.first, 0, 10, 10);
        // Cleared after the first press, so only the second press's effects are counted.
        calls() = recorded_calls{};
        FormMouseDown(c.second, 0, 10, 10);
        EXPECT_EQ(selected_atoms(m), c.want) << c.first << "+" << c.second;
        EXPECT_EQ(calls().seqview_refreshes, 1);
        ASSERT_EQ(calls().rebuilds.size(), 1u);
        // The rebuild is called with null rather than with this molecule.
        EXPECT_EQ(calls().rebuilds[0], nullptr);
        EXPECT_EQ(calls().renders, 1);
        FormMouseUp(c.second, 0, 10, 10);
        FormMouseUp(c.first, 0, 10, 10);
        // Releasing both buttons leaves no button recorded as held.
        EXPECT_EQ(mouse_state.mouse_buttons, 0);
        delete_molecule(m);
    }
}

// ---- Turning ------------------------------------------------------------------------

TEST_F(MouseTest, TurnDragsByModeAndPick) {
    // Drag from (100, 100) to (110, 95): dX = -10, dY = 5.
    const f32 ay = -0.01f * -10, ax = 0.01f * 5, az = 0.01f * -5;  // as the gestures compute them
    const struct {
        int mode, shift;
        bool on_atom;
        bool molecule_turns;
    } cases[] = {
        {1, 0, true, false},           {2, 0, false, false}, {2, 0, true, true},
        {3, 0, true, true},            {1, SHIFT_CTRL, false, false}, {2, SHIFT_CTRL, true, true},
        {3, SHIFT_CTRL, false, false},
    };
    for (const auto& c : cases) {
        reset_view();
        molecule* m = add_peptide(2);
        // Every atom is selected, so the check on atom (1, 4) holds in any mode that moves the
        // molecule or its selection.
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) a->flag |= FLAG_SELECTED;
        update_selection(nullptr);
        manipulation_mode = (u8)c.mode;
        if (c.on_atom)
            point_at(atom_of(m, 0, 0), PICK_ATOM);
        else
            point_at_nothing();
        // An atom other than the picked one: its y changes only if the molecule turns.
        f32 before = atom_of(m, 1, 4)->frame->y;
        calls() = recorded_calls{};
        bool ctrl = c.shift & SHIFT_CTRL;
        // When the molecule turns, the view's rotation must stay as it is.
        rotation want = c.molecule_turns ? rotation_of(v()) : ctrl ? turned(0, 0, az) : turned(ay, ax, 0);
        FormMouseDown(MOUSE_LEFT, c.shift, 100, 100);
        FormMouseMove(c.shift, 110, 95);
        expect_rotation(rotation_of(v()), want);
        EXPECT_EQ(atom_of(m, 1, 4)->frame->y != before, c.molecule_turns) << c.mode << " " << c.shift;
        EXPECT_EQ(calls().rebuilds.size(), c.molecule_turns ? 1u : 0u);
        if (c.molecule_turns) {
            EXPECT_EQ(calls().rebuilds[0], m);
        }
        EXPECT_EQ(calls().renders, 1);
        // The step stored for auto-rotation follows the modifier even when the molecule, not the
        // view, turned.
        EXPECT_FLOAT_EQ(v()->axyz[0], ctrl ? 0 : ay);
        EXPECT_FLOAT_EQ(v()->axyz[1], ctrl ? 0 : ax);
        EXPECT_FLOAT_EQ(v()->axyz[2], ctrl ? az : 0);
        // Set for the length of the drag and cleared by the release.
        EXPECT_EQ(win.manipulating, 1);
        FormMouseUp(MOUSE_LEFT, c.shift, 110, 95);
        EXPECT_EQ(win.manipulating, 0);
        // Cleared by hand so the next case starts with no rotation step.
        v()->axyz[0] = v()->axyz[1] = v()->axyz[2] = 0;
        delete_molecule(m);
    }
}

TEST_F(MouseTest, MovesAreMeasuredFromTheLastHandledPosition) {
    // Rebuilds the first move's turn, dX = 100 - 90 = 10, so ay = -0.1 and ax = 0; turned then
    // adds the second move's turn, dX = 5, so ay = -0.05.
    rotate_view_y(-0.01f * 10);
    rotate_view_x(0);
    rotation want = turned(-0.01f * 5, 0, 0);
    // The expected turns were applied only to compute want; the real drag starts from a fresh
    // view.
    reset_view();
    FormMouseDown(MOUSE_LEFT, 0, 100, 100);
    FormMouseMove(0, 90, 100);
    FormMouseMove(0, 85, 100);
    EXPECT_EQ(mouse_state.prev_point[0], 85);
    // Only the last move's step is kept: -0.01 * 5.
    EXPECT_FLOAT_EQ(v()->axyz[0], -0.05f);
    expect_rotation(rotation_of(v()), want);
}

TEST_F(MouseTest, AutoRotationStepsStayAfterADragAndAClickClearsThem) {
    // dX = 10 and dY = -10, so both the y and the x step are -0.1.
    drag(MOUSE_LEFT, 0, 100, 100, 90, 110);
    EXPECT_FLOAT_EQ(v()->axyz[0], -0.1f);
    EXPECT_FLOAT_EQ(v()->axyz[1], -0.1f);
    // A right click elsewhere without moving stops the rotation too.
    FormMouseDown(MOUSE_RIGHT, 0, 300, 200);
    FormMouseUp(MOUSE_RIGHT, 0, 300, 200);
    for (f32 step : v()->axyz) EXPECT_EQ(step, 0);
    // Released somewhere else: the steps stay.
    drag(MOUSE_LEFT, SHIFT_CTRL, 100, 100, 103, 100);
    // A middle click released one pixel from where it was pressed leaves the step alone.
    FormMouseDown(MOUSE_MIDDLE, 0, 5, 5);
    FormMouseUp(MOUSE_MIDDLE, 0, 6, 5);
    EXPECT_FLOAT_EQ(v()->axyz[2], -0.03f);
}

// ---- Zoom ---------------------------------------------------------------------------

TEST_F(MouseTest, ZoomBoundsAndStatus) {
    const struct {
        int buttons;  // held together
        int shift;
        f32 sc;
        int dx;  // leftward pixels: dX + dY
        f32 want;
        bool status;
    } cases[] = {
        {MOUSE_LEFT | MOUSE_RIGHT, 0, 1.0f, 10, 0.9f, true},
        {MOUSE_LEFT | MOUSE_RIGHT, 0, 990.0f, -1, 999.9f, true},
        {MOUSE_LEFT | MOUSE_RIGHT, 0, 990.0f, -2, 990.0f, true},  // 1009.8: refused
        {MOUSE_LEFT | MOUSE_RIGHT, 0, 0.000101f, 2, 0.000101f, true},
        {MOUSE_LEFT, SHIFT_SHIFT, 2.0f, -5, 2.1f, false},
        {MOUSE_LEFT | MOUSE_MIDDLE, 0, 2.0f, 5, 1.9f, false},
    };
    for (const auto& c : cases) {
        reset_view();
        v()->sc = c.sc;
        // Middle first: a middle press after the left inverts the selection.
        for (int b : {MOUSE_MIDDLE, MOUSE_LEFT, MOUSE_RIGHT})
            if (c.buttons & b) FormMouseDown(b, c.shift, 200, 200);
        calls() = recorded_calls{};
        // The move is purely horizontal, so dY = 0 and dx alone is dX + dY.
        FormMouseMove(c.shift, 200 - c.dx, 200);
        EXPECT_FLOAT_EQ(v()->sc, c.want) << c.sc << " " << c.dx;
        // Zooming leaves the rotation as a zero turn would.
        expect_rotation(rotation_of(v()), turned(0, 0, 0));
        if (c.status) {
            ASSERT_FALSE(calls().status.empty());
            char want[160];
            // The status gives the new scale, the x and y of press_world, and a z of zero.
            snprintf(want, sizeof want, "scale: %.3f  zrx: %.3f  zry: %.3f  zrz: %.3f", c.want,
                     mouse_state.press_world[0], mouse_state.press_world[1], 0.0);
            EXPECT_EQ(sink->last_status(), want);
        } else {
            EXPECT_TRUE(calls().status.empty());
        }
        for (int b : {MOUSE_LEFT, MOUSE_RIGHT, MOUSE_MIDDLE})
            if (c.buttons & b) FormMouseUp(b, c.shift, 200 - c.dx, 200);
    }
}

TEST_F(MouseTest, PressWorldIsTheUnprojectedPressPlusTheShift) {
    // Orthographic, with a view shift of (1, 2) to be added to the unprojected point.
    v()->pe = 0;
    v()->dxdy[0] = 1;
    v()->dxdy[1] = 2;
    // Client y 560 - 40 - 240 = 280 lies on the viewport's middle row.
    FormMouseDown(MOUSE_LEFT, 0, 640, 280);
    // x = 640 is the view's right edge, which unprojects to 4/3 at the default scale, plus the
    // shift of 1; the middle row gives 0 plus 2, and z comes out as 100.
    EXPECT_NEAR(mouse_state.press_world[0], 1 + 4.0 / 3, 1e-6);
    EXPECT_NEAR(mouse_state.press_world[1], 2, 1e-9);
    EXPECT_NEAR(mouse_state.press_world[2], 100, 1e-9);
}

// ---- Moving ------------------------------------------------------------------------

TEST_F(MouseTest, RightDragsMoveTheViewMoleculeOrFragment) {
    // Right drag by (+30, +12) pixels in a 640 x 480 view, orthographic.
    const f32 tx = 30 * 2.0f / 640 * (4.0f / 3), ty = -12 * 2.0f / 480;
    const struct {
        int mode, shift;
        bool on_atom;
        int moves;  // 0 view shift, 2 molecule shift, 3 selected atoms
    } cases[] = {
        {1, 0, false, 0}, {2, 0, false, 0}, {2, 0, true, 2}, {3, 0, true, 3},
        {1, SHIFT_CTRL, false, 0}, {2, SHIFT_CTRL, true, 2}, {3, SHIFT_CTRL, true, 3},
    };
    for (const auto& c : cases) {
        reset_view();
        v()->sc = 2;
        v()->pe = 0;
        molecule* m = add_peptide(1);
        atom* a = atom_of(m, 0, 1);
        a->flag |= FLAG_SELECTED;
        update_selection(nullptr);
        manipulation_mode = (u8)c.mode;
        if (c.on_atom)
            point_at(a, PICK_ATOM);
        else
            point_at_nothing();
        bool ctrl = c.shift & SHIFT_CTRL;
        f32 want[3] = {ctrl ? 0 : tx, ctrl ? 0 : ty, ctrl ? tx + ty : 0};
        f32 x0 = a->frame->x, y0 = a->frame->y, z0 = a->frame->z;
        drag(MOUSE_RIGHT, c.shift, 100, 100, 130, 112);
        // Where the motion should land: the view shift, or the molecule's shift.
        const f32* got = c.moves == 0 ? v()->dxdy : m->shift;
        // With sc = 2 a molecule or fragment moves half as far as the view would.
        f32 scale = c.moves == 0 ? 1.0f : 0.5f;  // molecules and fragments move by t / sc
        if (c.moves == 3) {
            f32 moved[3] = {a->frame->x - x0, a->frame->y - y0, a->frame->z - z0};
            for (int i = 0; i < 3; i++) EXPECT_NEAR(moved[i], want[i] * scale, 1e-5) << c.mode << " " << i;
            // Atom (0, 0) is unselected, so in mode 3 it keeps its x of -1.2.
            EXPECT_EQ(atom_of(m, 0, 0)->frame->x, -1.2f);  // not selected: stays
        } else {
            for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i] * scale, 1e-6) << c.mode << " " << i;
        }
        if (c.moves != 0) {
            // Moving a molecule or fragment leaves the view shift untouched.
            for (f32 s : v()->dxdy) EXPECT_EQ(s, 0);
        }
        // Cleared by hand so the next case starts with no view shift.
        v()->dxdy[0] = v()->dxdy[1] = v()->dxdy[2] = 0;
        delete_molecule(m);
    }
}

TEST_F(MouseTest, PerspectiveDragIsTwelveTimesTheNearPlaneStep) {
    v()->pe = 1;
    fov = 100;
    drag(MOUSE_RIGHT, 0, 100, 100, 130, 100);
    f64 half = tan(16.5 * 3.14159265358979323846 / 180);
    // Twelve times the orthographic step of 0.125, scaled by tan of 16.5 degrees, about 1.5 *
    // 0.296 = 0.444; a purely horizontal drag adds no y.
    EXPECT_NEAR(v()->dxdy[0], 12 * 30 * 2.0 / 640 * (4.0 / 3) * half, 1e-5);
    EXPECT_EQ(v()->dxdy[1], 0);
}

TEST_F(MouseTest, MoleculeMoveRefusedByExcludedVolume) {
    molecule* a = add_molecule("A");
    add_atom(add_residuum(a, "HOH", 1), "O", 0, 0, 0, 8);
    molecule* b = add_molecule("B");
    add_atom(add_residuum(b, "HOH", 2), "O", 3, 0, 0, 8);
    excluded_volume = 1;
    manipulation_mode = 2;
    v()->sc = 0.1f;
    point_at(a->residua->atoms, PICK_ATOM);
    // 72 * 2 / 640 * 4/3 = 0.3, divided by sc = 0.1, gives 3: exactly onto B's oxygen, so the move
    // is refused while excluded_volume is on.
    drag(MOUSE_RIGHT, 0, 100, 100, 172, 100);  // 3 angstroms to the right: onto B
    EXPECT_EQ(a->shift[0], 0);
    excluded_volume = 0;
    drag(MOUSE_RIGHT, 0, 100, 100, 172, 100);
    // With the check off, the same drag moves A by the full 3.
    EXPECT_NEAR(a->shift[0], 3, 1e-5);
}

TEST_F(MouseTest, PickedLabelsAndGraphsFollowTheRightDrag) {
    label* l = add_label("note", 1, 1, 1);
    graph* g = new_graph();
    cur_world->graphs = g;
    manipulation_mode = 2;
    v()->pe = 0;
    calls() = recorded_calls{};
    point_at(l, PICK_LABEL);
    drag(MOUSE_RIGHT, 0, 100, 100, 130, 100);
    EXPECT_EQ(calls().status.at(0), "got label");
    // The label moves by the plain view-plane step, 0.125 for 30 pixels.
    EXPECT_NEAR(l->pos[0], 1 + 30 * 2.0f / 640 * (4.0f / 3), 1e-6);
    point_at(g, PICK_GRAPH);
    f32 y0 = g->y, z0 = g->z;
    drag(MOUSE_RIGHT, SHIFT_CTRL, 100, 100, 100, 124);
    // A 24-pixel drag down moves the graph by -24 * 2 / 480 = -0.1 in y.
    EXPECT_NEAR(g->y - y0, -24 * 2.0f / 480, 1e-6);
    EXPECT_EQ(g->z, z0);  // a graph or label moves in the view plane, Ctrl or not
    // Neither the label move nor the graph move shifts the view.
    for (f32 s : v()->dxdy) EXPECT_EQ(s, 0);
}

// ---- Things deleted in the middle of a drag ---------------------------------------

TEST_F(MouseTest, ADragNeverUsesAnAtomThatACommandDeleted) {
    for (int mode : {2, 3}) {
        reset_view();
        molecule* m = add_peptide(2);
        manipulation_mode = (u8)mode;
        point_at(atom_of(m, 0, 1), PICK_ATOM);
        // The view turn expected once the pick is gone: dX = -10 gives ay = 0.1.
        rotation want = turned(-0.01f * -10, 0, 0);
        FormMouseDown(MOUSE_LEFT, 0, 100, 100);
        delete_molecule(m);  // say, a cut typed into the command box
        point_at_nothing();
        FormMouseMove(0, 110, 100);
        // The move forgets the deleted atom instead of moving through it.
        EXPECT_EQ(mouse_state.picked_atom, nullptr);
        expect_rotation(rotation_of(v()), want);  // the whole view turns instead
        FormMouseUp(MOUSE_LEFT, 0, 110, 100);
    }
}

TEST_F(MouseTest, DeletedAtomInTheSameMoleculeIsForgottenToo) {
    molecule* m = add_peptide(2);
    manipulation_mode = 2;
    atom* a = atom_of(m, 1, 4);
    point_at(a, PICK_ATOM);
    FormMouseDown(MOUSE_RIGHT, 0, 100, 100);
    // Only the picked atom goes; its molecule remains.
    delete_atom(a);
    FormMouseMove(0, 130, 100);
    EXPECT_EQ(mouse_state.picked_atom, nullptr);
    // The molecule stays put and the drag shifts the view instead.
    EXPECT_EQ(m->shift[0], 0);
    EXPECT_GT(v()->dxdy[0], 0);
    FormMouseUp(MOUSE_RIGHT, 0, 130, 100);
}

TEST_F(MouseTest, DeletedLabelIsNotMoved) {
    label* l = add_label("gone", 0, 0, 0);
    manipulation_mode = 3;
    point_at(l, PICK_LABEL);
    FormMouseDown(MOUSE_RIGHT, 0, 100, 100);
    // The list is emptied before freeing, so the world no longer holds the label.
    cur_world->labels = nullptr;
    memdebug_free(l->text);
    memdebug_free(l);
    FormMouseMove(0, 130, 100);
    EXPECT_EQ(mouse_state.picked_label, nullptr);
    EXPECT_GT(v()->dxdy[0], 0);
    FormMouseUp(MOUSE_RIGHT, 0, 130, 100);
}

// ---- Single-atom builder -----------------------------------------------------------

TEST_F(MouseTest, BuilderMakesTwoBondedAtomsFromEmptySpace) {
    win.single_atom_mode = 1;
    // A non-default scale, shift and rotation are set before the press; the expected points come
    // from view_plane_point under this same view.
    v()->sc = 0.04f;
    v()->dxdy[0] = 0.5f;
    rotate_view_y(0.6f);
    point_at_nothing();
    FormMouseDown(MOUSE_LEFT, SHIFT_CTRL, 320, 100);
    ASSERT_EQ(count_molecules(cur_world), 1);
    molecule* m = cur_world->molecules;
    EXPECT_EQ(bond_drag_active, 1);
    EXPECT_EQ(mouse_state.picked_atom, m->residua->atoms);
    EXPECT_EQ(calls().rebuilds.at(0), m);
    // A press on empty space makes a one-atom molecule, starts the bond drag with that atom
    // picked, rebuilds it and updates the world status once.
    EXPECT_EQ(calls().world_status_updates, 1);
    FormMouseMove(SHIFT_CTRL, 420, 200);
    // One move draws exactly one rubber-band line.
    ASSERT_EQ(win.lines.size(), 1u);
    // Rubber band from the press point to the point under the cursor.
    f32 start[3], end[3];
    view_plane_point(320, 100 - 30, 640, 480, start);
    view_plane_point(420, 200 - 30, 640, 480, end);
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(win.lines[0][i], start[i]);
        EXPECT_FLOAT_EQ(win.lines[0][3 + i], end[i]);
    }
    EXPECT_EQ(v()->axyz[0], 0);  // a bond drag turns nothing
    calls() = recorded_calls{};
    FormMouseUp(MOUSE_LEFT, SHIFT_CTRL, 420, 200);
    EXPECT_EQ(bond_drag_active, 0);
    ASSERT_EQ(count_molecules(cur_world), 1);
    // The release on empty space adds the second atom to the same molecule rather than making a
    // new one.
    EXPECT_EQ(count_atoms(cur_world->molecules), 2);
    atom* a = cur_world->molecules->residua->atoms;
    atom* b = cur_world->molecules->residua->atoms->next;
    EXPECT_TRUE(bonded(a, b) && bonded(b, a));
    expect_plane_point(a, 320, 100 - 30);
    expect_plane_point(b, 420, 200 - 30);
    EXPECT_EQ(a->element, 6);
    // The release rebuilds everything, with null, rather than one molecule.
    EXPECT_EQ(calls().rebuilds.back(), nullptr);
    EXPECT_EQ(calls().world_status_updates, 1);
    EXPECT_TRUE(calls().errors.empty());
}

TEST_F(MouseTest, BuilderBondsOntoAtomsWithinTheirValence) {
    win.single_atom_mode = 1;
    const struct {
        u8 start_element, target_element;
        int target_bonds;
        bool bonds;
    } cases[] = {
        {6, 6, 0, true},  {6, 1, 0, true},  {6, 1, 1, false},
        {2, 6, 0, false}, {6, 6, 4, false}, {6, 6, 3, true},
    };
    for (const auto& c : cases) {
        molecule* m = add_molecule("M");
        residuum* r = add_residuum(m, "LIG", 1);
        atom* s = add_atom(r, "S", 0, 0, 0, c.start_element);
        atom* t = add_atom(r, "T", 2, 0, 0, c.target_element);
        // Gives the target its existing bonds, each to a fresh carbon atom.
        for (int i = 0; i < c.target_bonds; i++) bond(t, add_atom(r, "X", 5, (f32)i, 0, 6));
        calls() = recorded_calls{};
        point_at(s, PICK_ATOM);
        FormMouseDown(MOUSE_LEFT, SHIFT_CTRL, 10, 10);
        EXPECT_EQ(mouse_state.picked_atom, s);
        EXPECT_EQ(count_atoms(m), 2 + c.target_bonds);  // a press on an atom adds none
        point_at(t, PICK_ATOM);
        FormMouseUp(MOUSE_LEFT, SHIFT_CTRL, 20, 10);
        EXPECT_EQ(bonded(s, t), c.bonds) << (int)c.start_element << " " << (int)c.target_element;
        if (c.bonds) {
            EXPECT_TRUE(calls().errors.empty());
        } else {
            ASSERT_EQ(calls().errors.size(), 1u);
            EXPECT_EQ(calls().errors[0], "Maximum valence limit reached.");
        }
        // The world status is updated once whether or not the bond was made.
        EXPECT_EQ(calls().world_status_updates, 1);
        delete_molecule(m);
    }
}

TEST_F(MouseTest, BuilderReleaseOnTheStartAtomDoesNothing) {
    win.single_atom_mode = 1;
    molecule* m = add_molecule("M");
    atom* s = add_atom(add_residuum(m, "LIG", 1), "S", 0, 0, 0, 6);
    point_at(s, PICK_ATOM);
    // The release lands on the start atom itself, since the pick still returns it.
    drag(MOUSE_LEFT, SHIFT_CTRL, 10, 10, 30, 30);
    EXPECT_EQ(s->nbonds, 0);
    EXPECT_EQ(count_molecules(cur_world), 1);
    EXPECT_TRUE(calls().errors.empty());
}

TEST_F(MouseTest, NewAtomWithoutRoomForABondStaysAndIsDrawn) {
    win.single_atom_mode = 1;
    molecule* m = add_molecule("M");
    atom* s = add_atom(add_residuum(m, "LIG", 1), "S", 0, 0, 0, 6);
    current_element = 2;  // helium takes no bond
    point_at(s, PICK_ATOM);
    FormMouseDown(MOUSE_LEFT, SHIFT_CTRL, 10, 10);
    point_at_nothing();
    calls() = recorded_calls{};
    FormMouseUp(MOUSE_LEFT, SHIFT_CTRL, 40, 10);
    // The new element-2 atom keeps its own new molecule, since it cannot bond to s.
    EXPECT_EQ(count_molecules(cur_world), 2);
    EXPECT_EQ(cur_world->molecules->next->residua->atoms->element, 2);
    EXPECT_EQ(s->nbonds, 0);
    EXPECT_EQ(calls().errors.at(0), "Maximum valence limit reached.");
    ASSERT_EQ(calls().rebuilds.size(), 1u);
    EXPECT_EQ(calls().rebuilds[0], nullptr);
}

TEST_F(MouseTest, BuilderDeleteRemovesAtomResiduumOrMolecule) {
    win.single_atom_mode = 1;
    // A C-alpha chain: the clicked residuum goes, the chain stays.
    molecule* chain = add_ca_chain(3);
    atom* middle = chain->residua->next->atoms;
    point_at(middle, PICK_ATOM);
    FormMouseDown(MOUSE_RIGHT, SHIFT_CTRL, 10, 10);
    FormMouseUp(MOUSE_RIGHT, SHIFT_CTRL, 10, 10);
    ASSERT_EQ(count_molecules(cur_world), 1);
    EXPECT_EQ(count_residua(chain), 2);
    // Deleting the middle residuum leaves two trace points, none of them the deleted atom.
    EXPECT_EQ(chain->nbb, 2);  // the trace no longer holds the deleted atom
    for (backbone_point* p = chain->backbone; p; p = p->next) EXPECT_NE(p->atom, middle);
    EXPECT_EQ(calls().rebuilds.at(0), chain);
    EXPECT_EQ(calls().world_status_updates, 1);
    // At this point the chain is the world's only molecule, so two atoms remain.
    EXPECT_EQ(cur_world->natoms, 2);
    // An atom with neighbours in its residuum goes alone.
    molecule* pep = add_peptide(1);
    atom* cb = atom_of(pep, 0, 4);
    point_at(cb, PICK_ATOM);
    calls() = recorded_calls{};
    FormMouseDown(MOUSE_RIGHT, SHIFT_CTRL, 10, 10);
    // The deletion happens at the press, before any release.
    EXPECT_EQ(count_atoms(pep), 4);
    EXPECT_EQ(calls().rebuilds.at(0), pep);
    FormMouseUp(MOUSE_RIGHT, SHIFT_CTRL, 10, 10);
    // The only atom of a one-residuum molecule takes the molecule with it.
    molecule* single = add_molecule("ONE");
    atom* lone = add_atom(add_residuum(single, "ION", 1), "NA", 0, 0, 0, 11);
    point_at(lone, PICK_ATOM);
    calls() = recorded_calls{};
    FormMouseDown(MOUSE_RIGHT, SHIFT_CTRL, 10, 10);
    // The one-atom molecule is gone, leaving the chain and the peptide.
    EXPECT_EQ(count_molecules(cur_world), 2);
    EXPECT_EQ(calls().rebuilds.at(0), nullptr);
    EXPECT_EQ(calls().renders, 1);
    EXPECT_EQ(mouse_state.picked_atom, nullptr);
    FormMouseUp(MOUSE_RIGHT, SHIFT_CTRL, 10, 10);
    // The last residuum of the chain, then its last: the molecule goes at the end.
    point_at(chain->residua->atoms, PICK_ATOM);
    FormMouseDown(MOUSE_RIGHT, SHIFT_CTRL, 10, 10);
    FormMouseUp(MOUSE_RIGHT, SHIFT_CTRL, 10, 10);
    point_at(chain->residua->atoms, PICK_ATOM);
    FormMouseDown(MOUSE_RIGHT, SHIFT_CTRL, 10, 10);
    FormMouseUp(MOUSE_RIGHT, SHIFT_CTRL, 10, 10);
    EXPECT_EQ(count_molecules(cur_world), 1);
    EXPECT_EQ(cur_world->molecules, pep);
}

TEST_F(MouseTest, BuilderDeleteOfASelectedAtomRecountsTheSelection) {
    win.single_atom_mode = 1;
    molecule* m = add_peptide(1);
    atom* a = atom_of(m, 0, 1);
    a->flag |= FLAG_SELECTED;
    update_selection(nullptr);
    ASSERT_EQ(cur_world->nsel, 1);
    point_at(a, PICK_ATOM);
    FormMouseDown(MOUSE_RIGHT, SHIFT_CTRL, 10, 10);
    // Deleting a selected atom drops the world's selection count from 1 to 0.
    EXPECT_EQ(cur_world->nsel, 0);
}

TEST_F(MouseTest, BuilderDeleteOnEmptySpaceDoesNothing) {
    win.single_atom_mode = 1;
    add_peptide(1);
    point_at_nothing();
    FormMouseDown(MOUSE_RIGHT, SHIFT_CTRL, 10, 10);
    // The peptide keeps all 5 atoms and nothing is rebuilt or reported.
    EXPECT_EQ(cur_world->natoms, 5);
    EXPECT_TRUE(calls().rebuilds.empty());
    EXPECT_EQ(calls().world_status_updates, 0);
}

TEST_F(MouseTest, BuilderGesturesNeedEditModeCtrlAndNoFreeHandShift) {
    const struct {
        int mode, freehand, shift;
        bool builds;
    } cases[] = {
        {1, 0, SHIFT_CTRL, true},
        {0, 0, SHIFT_CTRL, false},
        {1, 0, 0, false},
        {1, 1, SHIFT_CTRL, true},
        {1, 1, SHIFT_CTRL | SHIFT_SHIFT, false},
        {1, 0, SHIFT_CTRL | SHIFT_SHIFT, true},
    };
    for (const auto& c : cases) {
        win.single_atom_mode = c.mode;
        chain_freehand_mode = c.freehand;
        point_at_nothing();
        FormMouseDown(MOUSE_LEFT, c.shift, 10, 10);
        EXPECT_EQ(count_molecules(cur_world), c.builds ? 1 : 0) << c.mode << c.freehand << c.shift;
        EXPECT_EQ(bond_drag_active, c.builds ? 1 : 0);
        FormMouseUp(MOUSE_LEFT, c.shift, 10, 10);
        while (cur_world->molecules) delete_molecule(cur_world->molecules);
    }
}

TEST_F(MouseTest, CtrlMiddleInEditModeIsStillASelectionClick) {
    win.single_atom_mode = 1;
    pickup_mode = 1;
    molecule* m = add_peptide(1);
    point_at(atom_of(m, 0, 2), PICK_ATOM);
    FormMouseDown(MOUSE_MIDDLE, SHIFT_CTRL, 10, 10);
    FormMouseUp(MOUSE_MIDDLE, SHIFT_CTRL, 10, 10);
    // Pickup 1 selects the one clicked atom and no atom is built.
    EXPECT_EQ(selected_atoms(m), 1);
    EXPECT_EQ(count_atoms(m), 5);
}

TEST_F(MouseTest, BondDragWhoseStartAtomWasDeletedMakesNothing) {
    win.single_atom_mode = 1;
    molecule* m = add_molecule("M");
    atom* s = add_atom(add_residuum(m, "LIG", 1), "S", 0, 0, 0, 6);
    point_at(s, PICK_ATOM);
    FormMouseDown(MOUSE_LEFT, SHIFT_CTRL, 10, 10);
    delete_molecule(m);
    point_at_nothing();
    // The release on empty space after the start atom's molecule was deleted builds nothing.
    FormMouseUp(MOUSE_LEFT, SHIFT_CTRL, 60, 10);
    EXPECT_EQ(count_molecules(cur_world), 0);
    EXPECT_EQ(bond_drag_active, 0);
    EXPECT_EQ(mouse_state.picked_atom, nullptr);
}

TEST_F(MouseTest, FreeHandShiftDragMovesNothing) {
    chain_freehand_mode = 1;
    // With free-hand mode on, a Shift-left drag neither turns nor zooms the view and renders
    // nothing.
    drag(MOUSE_LEFT, SHIFT_SHIFT, 100, 100, 140, 100);
    expect_rotation(rotation_of(v()), turned(0, 0, 0));
    EXPECT_EQ(v()->sc, 1.0f);
    EXPECT_EQ(calls().renders, 0);
}

// ---- Fast manipulation and the cursor ----------------------------------------------

TEST_F(MouseTest, FastManipulationRebuildsAtPressAndRelease) {
    opt_fast_manipulation = 1;
    FormMouseDown(MOUSE_LEFT, 0, 100, 100);
    EXPECT_EQ(win.manipulating, 1);
    // The press triggers one rebuild.
    ASSERT_EQ(calls().rebuilds.size(), 1u);
    FormMouseMove(0, 120, 100);
    EXPECT_EQ(calls().rebuilds.size(), 1u);  // the drag only re-renders
    FormMouseUp(MOUSE_LEFT, 0, 120, 100);
    EXPECT_EQ(win.manipulating, 0);
    // The release adds a second, full rebuild with null; across the press, the move and the
    // release there are three renders.
    ASSERT_EQ(calls().rebuilds.size(), 2u);
    EXPECT_EQ(calls().rebuilds[1], nullptr);
    EXPECT_EQ(calls().renders, 3);
}

TEST_F(MouseTest, DisableCursorHidesItDuringADragOnly) {
    const struct {
        int disable;
        int button;
        int during;
    } cases[] = {
        {1, MOUSE_LEFT, fake_window::HIDDEN},
        {0, MOUSE_LEFT, fake_window::ARROW},
        {1, MOUSE_MIDDLE, fake_window::ARROW},  // a selection click leaves it
    };
    for (const auto& c : cases) {
        opt_disable_cursor = c.disable;
        // A move with no button held does not hide the cursor.
        FormMouseMove(0, 90, 90);  // hover: remembered, not hidden
        EXPECT_EQ(win.cursor, fake_window::ARROW);
        FormMouseDown(c.button, 0, 100, 100);
        FormMouseMove(0, 110, 100);
        FormMouseMove(0, 120, 100);
        // Checked after two moves, in the middle of the drag.
        EXPECT_EQ(win.cursor, c.during);
        FormMouseUp(c.button, 0, 120, 100);
        // Every case ends with the arrow back, whether or not it was hidden.
        EXPECT_EQ(win.cursor, fake_window::ARROW);
    }
}
