// The scene of the current world, recorded into display lists after every
// change and replayed at each frame, with the pick table that turns a GL
// selection name back into the atom, label or graph it was drawn for.
//
// How the lists are drawn in selection and feedback mode: Mesa crashes in
// glCallList under GL_SELECT or GL_FEEDBACK when a list holds three or more
// begin/end blocks of different primitive types, and the scene lists are
// exactly that (points, lines, polygons, strips one after another, merged by
// Mesa into one vertex block as long as nothing else lies between them, which
// is what keeps a frame of 100,000 atoms in wire fast). So the lists carry no
// selection names at all and are called only in GL_RENDER mode;
// call_scene_lists in any other render mode draws the same scene again in
// immediate mode from the model, this time with a name pushed around every
// object. The names of that pass are the pick records of the last rebuild,
// met again in the same order (the table is not changed by it); objects
// wholly outside the view volume (the pick box) are passed over with their
// records counted, so that a pick costs little more than the box holds. That
// pass calls no list either: its vertices, the unit shapes' included, reach
// GL from the program's memory (render/immediate.h).
#pragma once
#include "model/records.h"

enum pick_kind : u8 {
    PICK_NOTHING = 0,
    PICK_ATOM = 1,   // atoms of every atom style and the trace atoms of the backbone styles
    PICK_LABEL = 2,  // a world text label (added by the overlays at each pass)
    PICK_GRAPH = 3,  // a graph panel (added by the overlays at each pass)
};

struct pick_record {
    u8 kind;       // a pick_kind
    void* object;  // the atom, label or graph; null in record 0
};

// The pick table: record i is the object drawn under GL selection name i.
// Record 0 is {PICK_NOTHING, null} after every rebuild.
extern pick_record* pick_table;
extern int pick_count;
extern int pick_capacity;
// Count of the table right after the last rebuild (the scene's own names);
// the overlays' label and graph names follow it and are rewound to it before
// each pass, so that the table does not grow from frame to frame.
extern int scene_pick_count;

// Scene lists: all molecules, or all but the dragged one; the dragged
// molecule alone (0 when the whole scene is in scene_list); whose list
// moving_list holds; the pick count after the other molecules' names.
extern unsigned scene_list;
extern unsigned moving_list;
extern molecule* moving_molecule;
extern int saved_pick_count;

// 1 while a mouse drag manipulates the view (set by the mouse code); with
// opt_fast_manipulation the scene is then recorded as wire only.
extern int manipulating;

// Re-records the scene lists: m null for every molecule of the current world
// in one list; m non-null for a drag of m, which keeps m in a list of its own
// so that repeated calls with the same m re-record only that list. Does
// nothing without a context. Returns 0.
int gl_rebuild_scene(molecule* m);
// Calls the scene lists (GL_RENDER mode) or draws the scene with selection
// names in immediate mode (any other render mode; see above).
void call_scene_lists();
// Records into the list that the caller has just opened: with `list`
// non-null every molecule of that list except m, with `list` null m alone;
// ends the list. Returns 0.
int build_molecules(molecule* list, molecule* m);
// Deletes the scene lists when their context is current (gl_done); without
// it they are gone with it, and only their names are dropped.
void drop_scene_lists(bool context_current);

// Frees the table; count and capacity 0.
void clear_pick_names();
// Appends {kind, object} and returns its index, the GL name to push; 0 (the
// nothing record) when the table cannot grow.
int add_pick_name(void* object, u8 kind);

// --- Shared by the atom and backbone passes while a scene is recorded. ---

// Adds a pick record for atom a while the lists are recorded; pushes the
// GL name of its record while the scene is drawn with names.
// scene_name_pop ends it.
void scene_name_push(atom* a);
void scene_name_pop();
// While the scene is drawn with names, an object wholly outside the view
// volume (the pick box) may be passed over, with scene_name_skip in place
// of its name. scene_may_skip is true then (with `selection_only`, only in
// selection mode, for objects whose stand-in geometry would show in
// feedback); only then is it worth measuring the object for
// scene_outside_view, true when a sphere lies wholly outside the volume.
bool scene_may_skip(bool selection_only);
bool scene_outside_view(const f32* centre, f32 reach);
void scene_name_skip();
// Sets the material by code when it differs from the current one (one
// current code per build_molecules call).
void scene_material(int code);
// glColor4f of rgb with the given alpha, or of `selection_color` when the
// atom is selected.
void scene_color(const atom* a, const f32* rgb, f32 alpha);
