#include "app/mouse_gestures.h"

#include <cstdio>

#include "core/config.h"
#include "core/hooks.h"
#include "core/fallback.h"
#include "model/backbone.h"
#include "model/editing.h"
#include "model/elements.h"
#include "model/selection.h"
#include "model/transform.h"

int chain_freehand_mode = 0;
int bond_drag_active = 0;
mouse_gesture_state mouse_state;

namespace {

int own_manipulating = 0;
const int own_single_atom_mode = 0;

int no_height() { return 0; }
void cursor_untouched() {}
pick_record* nothing_picked(int, int) { return nullptr; }
void no_line(f32, f32, f32, f32, f32, f32) {}

const mouse_window fallback = {
    no_height, no_height, no_height, no_height, no_height,
    cursor_untouched, cursor_untouched, cursor_untouched, nothing_picked, no_line, &own_manipulating,
    &own_single_atom_mode,
};

mouse_window win = fallback;


mouse_gesture_state& S = mouse_state;

bool held(int button) { return (S.mouse_buttons & button) != 0; }
bool has(int shift, int key) { return (shift & key) != 0; }
view* cur_view() { return cur_world->view; }

// ---- Conversions --------------------------------------------------------------

// The bottom edge of the view, also the viewport's y.
int view_bottom() { return win.full_screen() ? 0 : win.get_view_bottom(); }

// The view's top edge in client coordinates: the view fills the client area
// between what stands above it and its bottom edge (all of it in full
// screen).
int view_top() {
    return win.full_screen() ? 0 : win.client_height() - win.get_view_height() - win.get_view_bottom();
}

// The world point drawn under the client point (x, y), in the plane through
// the world's origin facing the viewer.
void plane_point_under(int x, int y, f32* p) {
    f32 w, h;
    get_view_size(&w, &h);
    view_plane_point(x, y - view_top(), w, h, p);
}

// The press unprojected in the viewport's own upward y, plus the view shift.
void compute_press_world(int x, int y) {
    f32 w, h;
    get_view_size(&w, &h);
    unproject_near(x, win.client_height() - y, 0, view_bottom(), w, h, S.press_world);
    for (int i = 0; i < 3; i++) S.press_world[i] += cur_view()->dxdy[i];
}

// Eye-space displacement of a drag from prev_point to (x, y); the client y
// goes in unflipped, which makes an upward drag move things up.
void drag_displacement(int x, int y, f64* t) {
    f32 w, h;
    get_view_size(&w, &h);
    f64 a[3], b[3];
    unproject_near(x, S.prev_point[1], 0, view_bottom(), w, h, a);
    unproject_near(S.prev_point[0], y, 0, view_bottom(), w, h, b);
    f64 gain = cur_view()->pe ? 12.0 : 1.0;
    for (int i = 0; i < 3; i++) t[i] = (a[i] - b[i]) * gain;
}

// An eye-space vector turned into world axes and divided by the scale.
void to_world(const f64* t, f32* v) {
    f64 x = t[0], y = t[1], z = t[2];
    view_unrotate_d(&x, &y, &z);
    f64 sc = cur_view()->sc;
    v[0] = (f32)(x / sc);
    v[1] = (f32)(y / sc);
    v[2] = (f32)(z / sc);
}

// ---- Picks ------------------------------------------------------------------

template <typename T>
bool in_list(T* head, const T* x) {
    for (; head; head = head->next)
        if (head == x) return true;
    return false;
}

void forget_picked_atom() {
    S.picked_atom = nullptr;
    S.picked_residuum = nullptr;
    S.picked_molecule = nullptr;
}

void remember_atom(atom* a) {
    if (!a->residuum || !a->residuum->molecule) return;
    S.picked_atom = a;
    S.picked_residuum = a->residuum;
    S.picked_molecule = a->residuum->molecule;
}

// picked_atom when it still lives where it was picked; each link is read
// only after it was found in its live parent.
atom* live_picked_atom() {
    if (S.picked_atom && cur_world && in_list(cur_world->molecules, S.picked_molecule) &&
        in_list(S.picked_molecule->residua, S.picked_residuum) && in_list(S.picked_residuum->atoms, S.picked_atom))
        return S.picked_atom;
    forget_picked_atom();
    return nullptr;
}

label* live_picked_label() {
    if (!in_list(cur_world->labels, S.picked_label)) S.picked_label = nullptr;
    return S.picked_label;
}

graph* live_picked_graph() {
    if (!in_list(cur_world->graphs, S.picked_graph)) S.picked_graph = nullptr;
    return S.picked_graph;
}

// The usable pick record under (x, y): none without a context or table, and
// none for a record that names no object.
pick_record* pick_at(int x, int y) {
    int py = win.full_screen() ? y : y - (win.client_height() - win.get_view_height());
    pick_record* p = win.pick_object(x, py);
    if (!p || !p->object || p->kind == PICK_NOTHING) return nullptr;
    return p;
}

// Picks and keeps what lies under (x, y); returns the kind picked.
int pick_into_state(int x, int y) {
    pick_record* p = pick_at(x, y);
    if (!p) return PICK_NOTHING;
    if (p->kind == PICK_ATOM) remember_atom((atom*)p->object);
    if (p->kind == PICK_LABEL) S.picked_label = (label*)p->object;
    if (p->kind == PICK_GRAPH) S.picked_graph = (graph*)p->object;
    return p->kind;
}

// ---- Single-atom builder ---------------------------------------------------------

void start_bond_drag(const f32* p) {
    bond_drag_active = 1;
    for (int i = 0; i < 3; i++) S.bond_start[i] = p[i];
}

// Ctrl+left: from the atom under the cursor, or from a new atom at p.
void builder_place(int x, int y, const f32* p) {
    pick_into_state(x, y);
    if (S.picked_atom) {
        start_bond_drag(p);
        return;
    }
    molecule* m = add_atom(p[0], p[1], p[2]);
    if (!m) return;
    rebuild_scene(m);
    render_frame();
    update_world_status();
    start_bond_drag(p);
    remember_atom(m->residua->atoms);
}

// Deletes a and what it leaves empty: its residuum when it was the only atom
// there, the molecule only when no residuum is left, so that one click on a
// trace atom does not erase a whole chain. Returns the surviving molecule.
molecule* delete_builder_atom(atom* a) {
    residuum* r = a->residuum;
    molecule* m = r->molecule;
    bool was_selected = (a->flag & FLAG_SELECTED) != 0;
    if (a->prev || a->next) {
        delete_atom(a);
    } else {
        delete_residuum(r);
        if (!m->residua) {
            delete_molecule(m);
            m = nullptr;
        }
    }
    // The trace held the atom when it was a trace atom.
    if (m) build_backbone(m);
    if (was_selected) update_selection(nullptr);
    return m;
}

// Ctrl+right.
void builder_delete(int x, int y) {
    pick_into_state(x, y);
    atom* a = S.picked_atom;
    if (!a) return;
    forget_picked_atom();
    rebuild_scene(delete_builder_atom(a));
    render_frame();
    update_world_status();
}

bool below_max_valence(const atom* a) {
    return a->nbonds < element_table[a->element < ELEMENT_COUNT ? a->element : 0].max_valence;
}

// Bonds a and b when both have room for another bond; true when it tried.
bool bond_checked(atom* a, atom* b) {
    if (!below_max_valence(a) || !below_max_valence(b)) {
        error_box("Maximum valence limit reached.");
        return false;
    }
    bond_atoms(a, b);
    rebuild_scene(nullptr);
    return true;
}

void add_bonded_atom(atom* start, const f32* p) {
    molecule* m = add_atom(p[0], p[1], p[2]);
    if (!m) return;
    // Without a bond the new atom stays, and is drawn all the same.
    if (!bond_checked(start, m->residua->atoms)) rebuild_scene(nullptr);
}

// Release of a bond drag: bond to the atom under the cursor or to a new atom
// there; nothing when the start atom is gone meanwhile.
void finish_bond_drag(int x, int y) {
    bond_drag_active = 0;
    f32 p[3];
    plane_point_under(x, y, p);
    if (atom* start = live_picked_atom()) {
        pick_record* hit = pick_at(x, y);
        if (!hit || hit->kind != PICK_ATOM)
            add_bonded_atom(start, p);
        else if (hit->object != start)
            bond_checked(start, (atom*)hit->object);
    }
    render_frame();
    update_world_status();
}

// ---- Press ------------------------------------------------------------------------

bool chord(int button, int a, int b) { return (button == a && held(b)) || (button == b && held(a)); }

// Left with middle inverts the selection, right with middle clears it.
bool two_button_gesture(int button) {
    void (*op)() = chord(button, MOUSE_LEFT, MOUSE_MIDDLE)    ? invert_all
                   : chord(button, MOUSE_RIGHT, MOUSE_MIDDLE) ? unselect_all
                                                              : nullptr;
    if (!op) return false;
    op();
    seqview_refresh();
    rebuild_scene(nullptr);
    render_frame();
    return true;
}

void select_picked(int shift) {
    atom* a = S.picked_atom;
    if (!a) return;
    residuum* r = a->residuum;
    switch (pickup_mode) {
    case 1: toggle_atom_selection(a); break;
    case 2:
        if (has(shift, SHIFT_CTRL))
            select_residuum_range(r);
        else
            toggle_residuum_selection(r);
        break;
    case 3: toggle_molecule_selection(r->molecule); break;
    }
    seqview_refresh();
    rebuild_scene(r->molecule);
    render_frame();
}

bool builder_gesture(int shift) {
    return *win.single_atom_mode && has(shift, SHIFT_CTRL) && !(chain_freehand_mode && has(shift, SHIFT_SHIFT));
}

// ---- Move ------------------------------------------------------------------------

void zoom(int steps) {
    view* v = cur_view();
    f32 sc = v->sc - 0.01f * v->sc * (f32)steps;
    if (sc > 0.0001f && sc < 1000.0f) v->sc = sc;
}

void zoom_with_status(int steps) {
    zoom(steps);
    char text[160];
    snprintf(text, sizeof text, "scale: %.3f  zrx: %.3f  zry: %.3f  zrz: %.3f", cur_view()->sc, S.press_world[0],
             S.press_world[1], 0.0);
    set_status_text(text);
}

// The molecule that a mode-2 or mode-3 drag works on: the picked atom's.
molecule* dragged_molecule() {
    if (manipulation_mode != 2 && manipulation_mode != 3) return nullptr;
    atom* a = live_picked_atom();
    return a ? a->residuum->molecule : nullptr;
}

bool turn_dragged(f32 ay, f32 ax, f32 az) {
    molecule* m = dragged_molecule();
    if (!m) return false;
    if (manipulation_mode == 2)
        rotate_molecule(m, ay, ax, az);
    else
        rotate_selected_atoms(m, ay, ax, az);
    rebuild_scene(m);
    return true;
}

// Eye-space t moves the dragged molecule or fragment; false without one.
bool move_dragged(const f64* t) {
    molecule* m = dragged_molecule();
    if (!m) return false;
    f32 v[3];
    to_world(t, v);
    if (manipulation_mode == 2)
        move_molecule(m, v[0], v[1], v[2]);
    else
        move_selected_atoms(m, v[0], v[1], v[2]);
    rebuild_scene(m);
    return true;
}

// Left or middle drag: zoom or turn; turns are kept as auto-rotation steps.
void turn_drag(int shift, int dx, int dy) {
    view* v = cur_view();
    if (has(shift, SHIFT_SHIFT) || (held(MOUSE_LEFT) && held(MOUSE_MIDDLE))) {
        zoom(dx + dy);
    } else if (has(shift, SHIFT_CTRL)) {
        f32 a = 0.01f * (f32)(dx + dy);
        v->axyz[2] = a;
        if (!turn_dragged(0, 0, a)) rotate_view_z(a);
    } else {
        f32 ay = -0.01f * (f32)dx, ax = 0.01f * (f32)dy;
        v->axyz[0] = ay;
        v->axyz[1] = ax;
        if (!turn_dragged(ay, ax, 0)) {
            rotate_view_y(ay);
            rotate_view_x(ax);
        }
    }
}

void shift_by(f32* p, const f64* t) {
    f32 v[3];
    to_world(t, v);
    for (int i = 0; i < 3; i++) p[i] += v[i];
}

// Right drag: a picked label or graph, else the molecule, fragment or view.
void move_drag(int shift, int x, int y) {
    f64 t[3];
    drag_displacement(x, y, t);
    if (label* l = live_picked_label()) {
        shift_by(l->pos, t);
    } else if (graph* g = live_picked_graph()) {
        f32 p[3] = {g->x, g->y, g->z};
        shift_by(p, t);
        g->x = p[0];
        g->y = p[1];
        g->z = p[2];
    } else if (has(shift, SHIFT_CTRL)) {
        f64 depth[3] = {0, 0, t[0] + t[1] + t[2]};
        if (!move_dragged(depth)) cur_view()->dxdy[2] += (f32)depth[2];
    } else if (!move_dragged(t)) {
        for (int i = 0; i < 3; i++) cur_view()->dxdy[i] += (f32)t[i];
    }
}

void manipulate(int shift, int x, int y) {
    int dx = S.prev_point[0] - x, dy = S.prev_point[1] - y;
    if (held(MOUSE_LEFT) && held(MOUSE_RIGHT)) {
        zoom_with_status(dx + dy);
    } else {
        *win.manipulating = 1;
        if (held(MOUSE_LEFT) || held(MOUSE_MIDDLE))
            turn_drag(shift, dx, dy);
        else
            move_drag(shift, x, y);
    }
    render_frame();
    S.prev_point[0] = x;
    S.prev_point[1] = y;
}

void stretch_bond_line(int x, int y) {
    f32 p[3];
    plane_point_under(x, y, p);
    win.set_temp_line(S.bond_start[0], S.bond_start[1], S.bond_start[2], p[0], p[1], p[2]);
    render_frame();
}

void update_cursor() {
    if (!win.cursor_hidden()) win.save_cursor();
    if (*win.manipulating && opt_disable_cursor) win.hide_cursor();
}

}  // namespace

void install_mouse_window(const mouse_window* w) {
    if (!w) {
        win = fallback;
        return;
    }
    take_or(win.get_view_height, w->get_view_height, fallback.get_view_height);
    take_or(win.get_view_bottom, w->get_view_bottom, fallback.get_view_bottom);
    take_or(win.client_height, w->client_height, fallback.client_height);
    take_or(win.full_screen, w->full_screen, fallback.full_screen);
    take_or(win.cursor_hidden, w->cursor_hidden, fallback.cursor_hidden);
    take_or(win.save_cursor, w->save_cursor, fallback.save_cursor);
    take_or(win.hide_cursor, w->hide_cursor, fallback.hide_cursor);
    take_or(win.restore_cursor, w->restore_cursor, fallback.restore_cursor);
    take_or(win.pick_object, w->pick_object, fallback.pick_object);
    take_or(win.set_temp_line, w->set_temp_line, fallback.set_temp_line);
    take_or(win.manipulating, w->manipulating, fallback.manipulating);
    take_or(win.single_atom_mode, w->single_atom_mode, fallback.single_atom_mode);
}

void reset_mouse_state() {
    mouse_state = mouse_gesture_state{};
    bond_drag_active = 0;
}

void FormMouseDown(int button, int shift, int x, int y) {
    if (!cur_world) return;
    bond_drag_active = 0;
    S.prev_point[0] = S.press_point[0] = x;
    S.prev_point[1] = S.press_point[1] = y;
    forget_picked_atom();
    S.picked_label = nullptr;
    S.picked_graph = nullptr;
    compute_press_world(x, y);
    S.mouse_buttons |= button;
    f32 p[3];
    plane_point_under(x, y, p);
    if (builder_gesture(shift) && button != MOUSE_MIDDLE) {
        if (button == MOUSE_LEFT) builder_place(x, y, p);
        if (button == MOUSE_RIGHT) builder_delete(x, y);
        return;
    }
    S.select_click = button == MOUSE_MIDDLE || (button == MOUSE_RIGHT && has(shift, SHIFT_SHIFT));
    if (two_button_gesture(button)) return;
    if ((S.select_click || manipulation_mode == 2 || manipulation_mode == 3) && pick_into_state(x, y) == PICK_LABEL)
        set_status_text("got label");
    if (S.select_click) {
        select_picked(shift);
        return;
    }
    if (opt_fast_manipulation) {
        *win.manipulating = 1;
        rebuild_scene(nullptr);
        render_frame();
    }
}

void FormMouseMove(int shift, int x, int y) {
    if (!cur_world || S.select_click) return;
    if (!(chain_freehand_mode && has(shift, SHIFT_SHIFT))) {
        if (bond_drag_active)
            stretch_bond_line(x, y);
        else if (S.mouse_buttons)
            manipulate(shift, x, y);
    }
    update_cursor();
}

void FormMouseUp(int button, int, int x, int y) {
    win.restore_cursor();
    S.mouse_buttons &= ~button;
    if (!cur_world) return;
    if (x == S.press_point[0] && y == S.press_point[1]) {
        for (f32& step : cur_view()->axyz) step = 0.0f;
    }
    S.select_click = 0;
    *win.manipulating = 0;
    if (opt_fast_manipulation) {
        rebuild_scene(nullptr);
        render_frame();
    }
    if (bond_drag_active) finish_bond_drag(x, y);
}
