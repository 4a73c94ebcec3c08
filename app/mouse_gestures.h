// The main window's mouse gestures as a state machine without any window
// system: a press, a move and a release turn, zoom and move the view, one
// molecule or the selected fragment, pick atoms, labels and graphs to select
// or drag them, and in single-atom mode create, bond and delete atoms. The
// window only forwards its events here (call the free functions as
// ::FormMouseDown and so on from inside the window class, whose members of
// the same names hide them).
//
// Positions are client coordinates of the window (y downwards). What only
// the window knows (where the view lies in its client area, full screen,
// the cursor) and what belongs to the renderer (picking, the builder's
// rubber-band line, the `manipulating` and `single_atom_mode` flags, which
// live in the renderer library that the engine does not link) reach the
// gestures through an installed mouse_window. The view size comes from the
// engine hook get_view_size (GetViewSize); the sequence grids are repainted
// through seqview_refresh, which is the sequence window's RepaintGrids; the
// redraw pair and the world line go through the engine hooks as well.
#pragma once
#include "model/records.h"
#include "render/scene.h"

// Buttons (the `button` argument and the bits of mouse_buttons).
enum mouse_button : int {
    MOUSE_LEFT = 1,
    MOUSE_RIGHT = 2,
    MOUSE_MIDDLE = 4,
};

// Modifier keys held (the `shift` argument).
enum mouse_shift : int {
    SHIFT_SHIFT = 1,
    SHIFT_CTRL = 2,
    SHIFT_ALT = 4,
};

struct mouse_window {
    // GetViewHeight and GetViewBottom of the window.
    int (*get_view_height)();
    int (*get_view_bottom)();
    // Height of the window's client area.
    int (*client_height)();
    // Non-zero while the window is in full screen.
    int (*full_screen)();
    // The screen cursor: whether it is the hidden one now; remember it as
    // `saved_cursor`; hide it; set it back to `saved_cursor`.
    int (*cursor_hidden)();
    void (*save_cursor)();
    void (*hide_cursor)();
    void (*restore_cursor)();
    // The renderer's pick_object: the pick record under a window point (y
    // from the top of the view), or null without a context or pick table.
    pick_record* (*pick_object)(int x, int y);
    // The renderer's set_temp_line (the builder's rubber band).
    void (*set_temp_line)(f32 x1, f32 y1, f32 z1, f32 x2, f32 y2, f32 z2);
    // The renderer's `manipulating` flag (written) and the builder's edit
    // mode `single_atom_mode` (read).
    int* manipulating;
    const int* single_atom_mode;
};

// Installs the window's side; the facade is copied. A null member falls back
// to a harmless default (no bars, not full screen, cursor untouched, nothing
// picked, no line, flags of its own), and a null facade restores them all.
void install_mouse_window(const mouse_window* window);

// The chain builder's "Free-hand mode" box: with it on, Shift+drag belongs
// to the chain builder and the gestures leave the model alone.
extern int chain_freehand_mode;
// 1 during a single-atom bond drag.
extern int bond_drag_active;

// The gesture state the window keeps between events.
struct mouse_gesture_state {
    f32 bond_start[3];   // world point where a bond drag started
    int prev_point[2];   // last position handled by a move
    int press_point[2];  // position of the last press
    f64 press_world[3];  // press position unprojected plus the view shift
    int select_click;    // 1 while the held press is a selection click
    int mouse_buttons;   // mouse_button bits held now
    atom* picked_atom;   // what the last press picked
    label* picked_label;
    graph* picked_graph;
    // Where picked_atom lived at the press. A command may delete records in
    // the middle of a drag; the picks are looked up again through these
    // before every use, never read through a stale pointer.
    residuum* picked_residuum;
    molecule* picked_molecule;
};
extern mouse_gesture_state mouse_state;

// Clears the whole gesture state (the window's constructor).
void reset_mouse_state();

void FormMouseDown(int button, int shift, int x, int y);
void FormMouseMove(int shift, int x, int y);
void FormMouseUp(int button, int shift, int x, int y);
