#include "render/scene.h"

#include <GL/gl.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "core/config.h"
#include "model/atom_map.h"
#include "model/elements.h"
#include "model/memdebug.h"
#include "render/backbone.h"
#include "render/context.h"
#include "render/immediate.h"
#include "render/shapes.h"

pick_record* pick_table;
int pick_count;
int pick_capacity;
int scene_pick_count;
unsigned scene_list;
unsigned moving_list;
molecule* moving_molecule;
int saved_pick_count;
int manipulating;

namespace {

enum { PICK_BLOCK = 30000, NO_MATERIAL = -1 };

int with_names;     // 1 while the scene is drawn with selection names
int selecting;      // ... in selection mode (else feedback)
int replay_record;  // the pick record the next object drawn with names had

// The view volume of a pass drawn with names (a pick box, or the whole view
// for feedback), as six planes of the molecule being drawn, normalised so
// that a plane's value at a point is its distance inside. Objects wholly
// outside it are passed over (their records still counted): a pick of
// 100,000 atoms would otherwise send every one of them through GL's
// selection, once for every box the pick tries.
f32 volume_planes[6][4];
f32 molecule_planes[6][4];
int current_material = NO_MATERIAL;
// Whether each list was recorded in fast mode, so that the scene drawn with
// names is the one on the screen.
int scene_fast, moving_fast;

// Grows geometrically, so that a table of n names costs O(n) copying.
bool grow_pick_table() {
    int more = pick_capacity < PICK_BLOCK ? PICK_BLOCK : pick_capacity;
    if (pick_capacity > INT_MAX / 2 / (int)sizeof(pick_record)) return false;
    int capacity = pick_capacity + more;
    pick_record* table = (pick_record*)memdebug_malloc((size_t)capacity * sizeof(pick_record));
    if (!table) return false;
    if (pick_table) {
        memcpy(table, pick_table, (size_t)pick_count * sizeof(pick_record));
        memdebug_free(pick_table);
    }
    pick_table = table;
    pick_capacity = capacity;
    return true;
}

void restart_pick_table() {
    pick_count = 0;
    add_pick_name(nullptr, PICK_NOTHING);
}

int fast_now() { return opt_fast_manipulation && manipulating; }

// Planes of projection x model-view (column-major): w + x, w - x, w + y, ...
void take_view_volume() {
    f32 p[16], mv[16], m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            f32 sum = 0.0f;
            for (int k = 0; k < 4; k++) sum += p[k * 4 + r] * mv[c * 4 + k];
            m[c * 4 + r] = sum;
        }
    for (int i = 0; i < 6; i++) {
        int axis = i / 2;
        f32 sign = i % 2 ? -1.0f : 1.0f;
        f32* plane = volume_planes[i];
        for (int c = 0; c < 4; c++) plane[c] = m[c * 4 + 3] + sign * m[c * 4 + axis];
        f32 len = sqrtf(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        if (len > 0.0f)
            for (int c = 0; c < 4; c++) plane[c] /= len;
    }
}

// The volume's planes moved into the frame of a molecule drawn at `shift`.
void shift_view_volume(const f32* shift) {
    for (int i = 0; i < 6; i++) {
        const f32* plane = volume_planes[i];
        for (int c = 0; c < 3; c++) molecule_planes[i][c] = plane[c];
        molecule_planes[i][3] = plane[3] + plane[0] * shift[0] + plane[1] * shift[1] + plane[2] * shift[2];
    }
}

// --- Atom styles. ---

const element_record& element_of(const atom* a) { return element_table[a->element < ELEMENT_COUNT ? a->element : 0]; }

int hidden(const atom* a) { return a->element == 1 && !opt_display_hydrogens; }

enum bond_radius { RADIUS_VDW, RADIUS_COVALENT };

// Each atom draws its own half of a bond, up to the point that divides the
// bond in the ratio of the two radii (the larger atom gets the shorter half).
void split_point(const atom* a, const atom* b, bond_radius kind, f32* s) {
    f32 ra = kind == RADIUS_VDW ? element_of(a).vdw_radius : element_of(a).covalent_radius;
    f32 rb = kind == RADIUS_VDW ? element_of(b).vdw_radius : element_of(b).covalent_radius;
    f32 sum = ra + rb;
    f32 w = sum > 0.0f ? ra / sum : 0.5f;
    for (int i = 0; i < 3; i++) s[i] = w * a->pos[i] + (1.0f - w) * b->pos[i];
}

int bond_shown(const bond_entry* b) { return b->partner && !hidden(b->partner); }

// Per visible bond: a cylinder from the atom to its split point.
void half_bond_cylinders(const atom* a, f32 r, int closed) {
    for (const bond_entry* b = a->bonds; b; b = b->next) {
        if (!bond_shown(b)) continue;
        f32 s[3];
        split_point(a, b->partner, RADIUS_VDW, s);
        if (closed)
            draw_cylinder_closed(a->pos, s, r);
        else
            draw_cylinder_open(a->pos, s, r);
    }
}

struct style_pass_context {
    const view* v;
    const atom_map* earlier_hydrogens;  // polygon style with hydrogens shown
};

void draw_spheres(const atom* a, const style_pass_context& c) {
    draw_sphere(a->pos, c.v->ssc * element_of(a).display_radius);
}

void draw_cylinders(const atom* a, const style_pass_context& c) {
    if (!a->nbonds) draw_sphere(a->pos, c.v->csc);
    half_bond_cylinders(a, c.v->csc, 1);
}

void draw_capped_cylinders(const atom* a, const style_pass_context& c) {
    if (a->nbonds == 1 && a->bonds->partner)
        draw_sphere_oriented(a->pos, a->bonds->partner->pos, c.v->csc);
    else
        draw_sphere(a->pos, c.v->csc);
    half_bond_cylinders(a, c.v->csc, 0);
}

void draw_balls_sticks(const atom* a, const style_pass_context& c) {
    draw_sphere(a->pos, c.v->ssc * element_of(a).ball_radius);
    half_bond_cylinders(a, 0.5f * c.v->csc, 0);
}

// Unlit styles colour their vertices inside the begin/end block: a colour
// between blocks would split the list into one draw per atom.
void begin_unlit(GLenum mode, const atom* a) {
    imm_begin(mode);
    scene_color(a, a->color, 1.0f);
}

void draw_point(const atom* a) {
    begin_unlit(GL_POINTS, a);
    imm_vertex3fv(a->pos);
    imm_end();
}

void draw_points(const atom* a, const style_pass_context&) { draw_point(a); }

void draw_wire(const atom* a, const style_pass_context&) {
    if (!a->nbonds) {
        draw_point(a);
        return;
    }
    begin_unlit(GL_LINES, a);
    for (const bond_entry* b = a->bonds; b; b = b->next) {
        if (!bond_shown(b)) continue;
        f32 s[3];
        split_point(a, b->partner, RADIUS_COVALENT, s);
        imm_vertex3fv(a->pos);
        imm_vertex3fv(s);
    }
    imm_end();
}

// A bonded hydrogen joins the polygon only when it comes before the atom
// in the molecule, so that the face is drawn from one side of the bond.
int polygon_corner(const bond_entry* b, const style_pass_context& c) {
    if (!bond_shown(b)) return 0;
    return b->partner->element != 1 || atom_map_get(c.earlier_hydrogens, b->partner);
}

// The polygon is drawn as GL draws one, a fan of triangles around its first
// corner, but as separate triangles: Mesa joins the triangles of all atoms
// into one draw, while it keeps every polygon of a list apart and loses a
// block of memory for each list that holds several.
struct triangle_fan {
    f32 first[3], last[3];
    int corners;
};

void fan_corner(triangle_fan& f, const f32* p) {
    if (f.corners >= 2) {
        imm_vertex3fv(f.first);
        imm_vertex3fv(f.last);
        imm_vertex3fv(p);
    }
    for (int i = 0; i < 3; i++) {
        if (f.corners == 0) f.first[i] = p[i];
        f.last[i] = p[i];
    }
    f.corners++;
}

void draw_polygon(const atom* a, const style_pass_context& c) {
    if (!a->nbonds) {
        draw_point(a);
        return;
    }
    begin_unlit(GL_TRIANGLES, a);
    triangle_fan fan{};
    for (const bond_entry* b = a->bonds; b; b = b->next) {
        if (!polygon_corner(b, c)) continue;
        f32 s[3];
        split_point(a, b->partner, RADIUS_COVALENT, s);
        fan_corner(fan, s);
    }
    fan_corner(fan, a->pos);
    imm_end();
}

// How far anything an atom draws reaches from its centre: its largest
// sphere or cylinder radius beyond its longest bond.
f32 atom_reach(const atom* a, const view* v) {
    const element_record& e = element_of(a);
    f32 reach = v->ssc * (e.display_radius > e.ball_radius ? e.display_radius : e.ball_radius);
    if (v->csc > reach) reach = v->csc;
    f32 longest = 0.0f;
    for (const bond_entry* b = a->bonds; b; b = b->next) {
        if (!b->partner) continue;
        f32 d[3] = {b->partner->pos[0] - a->pos[0], b->partner->pos[1] - a->pos[1], b->partner->pos[2] - a->pos[2]};
        f32 len = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (len > longest) longest = len;
    }
    return reach + longest;
}

struct atom_pass {
    i32 bit;
    int lit;
    int cull;
    void (*draw)(const atom* a, const style_pass_context& c);
};

// In drawing order.
const atom_pass atom_passes[] = {
    {STYLE_SPHERES, 1, 1, draw_spheres},
    {STYLE_CYLINDER, 1, 0, draw_cylinders},
    {STYLE_CYLINDER_CAP, 1, 1, draw_capped_cylinders},
    {STYLE_BALLS_STICKS, 1, 1, draw_balls_sticks},
    {STYLE_POINTS, 0, 0, draw_points},
    {STYLE_WIRE, 0, 0, draw_wire},
    {STYLE_POLYGON, 0, 0, draw_polygon},
};

// The hydrogens of m met before each atom of the polygon pass are kept in
// a map as the pass walks; without hydrogens shown none is needed.
bool start_hydrogen_map(const molecule* m, atom_map* map) {
    size_t count = 0;
    for (const residuum* r = m->residua; r; r = r->next)
        for (const atom* a = r->atoms; a; a = a->next) count += a->element == 1;
    return atom_map_init(map, count);
}

// fast: the wire pass over every atom, bonded hydrogens included.
int takes_part(const atom* a, const atom_pass& p, int fast) {
    if (fast) return !hidden(a) || a->nbonds;
    return (a->style & p.bit) && !hidden(a);
}

void draw_style_atom(atom* a, const atom_pass& p, const style_pass_context& c) {
    a->drawn = 1;
    if (scene_may_skip(false) && scene_outside_view(a->pos, atom_reach(a, c.v))) {
        scene_name_skip();
        return;
    }
    if (p.lit) {
        scene_material(a->finish);
        scene_color(a, a->color, material_alpha);
    }
    scene_name_push(a);
    p.draw(a, c);
    scene_name_pop();
}

void run_atom_pass(molecule* m, const atom_pass& p, int fast, style_pass_context& c) {
    atom_map hydrogens{};
    bool polygon = p.bit == STYLE_POLYGON && opt_display_hydrogens;
    if (polygon && !start_hydrogen_map(m, &hydrogens)) polygon = false;
    c.earlier_hydrogens = &hydrogens;
    if (p.cull) glEnable(GL_CULL_FACE);
    // Between the atoms of an unlit style GL is given nothing but names and
    // primitives, which may then be joined; a lit one sets each atom's
    // material and places its shapes.
    if (!p.lit) imm_join_begin();
    for (residuum* r = m->residua; r; r = r->next) {
        for (atom* a = r->atoms; a; a = a->next) {
            if (takes_part(a, p, fast)) draw_style_atom(a, p, c);
            if (polygon && a->element == 1) atom_map_put(&hydrogens, a, a);
        }
    }
    if (!p.lit) imm_join_end();
    if (p.cull) glDisable(GL_CULL_FACE);
    // The map dies with this pass; the context outlives it.
    c.earlier_hydrogens = nullptr;
    if (hydrogens.slots) atom_map_free(&hydrogens);
}

void draw_atom_styles(molecule* m, int fast) {
    style_pass_context c{cur_world->view, nullptr};
    for (const atom_pass& p : atom_passes) {
        if (fast ? p.bit != STYLE_WIRE : !(m->atom_styles & p.bit)) continue;
        if (p.lit)
            glEnable(GL_LIGHTING);
        else
            glDisable(GL_LIGHTING);
        run_atom_pass(m, p, fast, c);
    }
}

// --- Molecules and lists. ---

void record_molecule(molecule* m, int fast) {
    if (with_names) shift_view_volume(m->shift);
    glPushMatrix();
    glTranslatef(m->shift[0], m->shift[1], m->shift[2]);
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) a->drawn = 0;
    if (m->backbone && m->nbb && m->bb_styles) draw_backbone_styles(m, fast);
    if (m->atom_styles) draw_atom_styles(m, fast);
    glPopMatrix();
}

// Every molecule of `list` but m (m may be null), then, with `alone`, m
// by itself. One current material per call.
void record_molecules(molecule* list, molecule* m, molecule* alone, int fast) {
    current_material = NO_MATERIAL;
    for (molecule* x = list; x; x = x->next)
        if (x != m) record_molecule(x, fast);
    if (alone) record_molecule(alone, fast);
}

unsigned record_list(molecule* list, molecule* m) {
    unsigned name = glGenLists(1);
    if (!name) return 0;
    glNewList(name, GL_COMPILE);
    // The list's vertices carry a normal from the first one on. Mesa 22.3
    // widens the vertex format of a list being compiled in place when an
    // attribute first shows up after vertices without it (a lit band after
    // unlit wire), and then copies more of its vertex store than it holds:
    // a heap overflow inside Mesa, which ASan catches and a release build
    // suffers silently.
    glNormal3f(0.0f, 0.0f, 1.0f);
    build_molecules(list, m);
    return name;
}

void delete_list(unsigned* name) {
    if (*name) glDeleteLists(*name, 1);
    *name = 0;
}

bool in_world(const molecule* m) {
    for (const molecule* x = cur_world->molecules; x; x = x->next)
        if (x == m) return true;
    return false;
}

// The scene of the lists, drawn with a name around every object. It walks
// the model in the order of the rebuild, so the objects meet their records
// again one by one; the table itself is left alone (the overlays may have
// added names after the scene's own).
void draw_scene_with_names() {
    if (!cur_world || (!scene_list && !moving_list)) return;
    molecule* moving = moving_list && in_world(moving_molecule) ? moving_molecule : nullptr;
    GLint mode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    with_names = 1;
    selecting = mode == GL_SELECT;
    replay_record = 1;
    take_view_volume();
    record_molecules(cur_world->molecules, moving, nullptr, scene_fast);
    if (moving) record_molecules(nullptr, nullptr, moving, moving_fast);
    with_names = 0;
}

}  // namespace

int gl_rebuild_scene(molecule* m) {
    if (!gl_ready) return 0;
    molecule* first = cur_world ? cur_world->molecules : nullptr;
    if (!m) {
        restart_pick_table();
        delete_list(&scene_list);
        delete_list(&moving_list);
        scene_list = record_list(first, nullptr);
        scene_fast = fast_now();
        moving_molecule = nullptr;
    } else if (moving_list && m == moving_molecule) {
        pick_count = saved_pick_count;
        delete_list(&moving_list);
        moving_list = record_list(nullptr, m);
        moving_fast = fast_now();
    } else {
        restart_pick_table();
        delete_list(&scene_list);
        scene_list = record_list(first, m);
        scene_fast = fast_now();
        saved_pick_count = pick_count;
        delete_list(&moving_list);
        moving_list = record_list(nullptr, m);
        moving_fast = scene_fast;
        moving_molecule = m;
    }
    scene_pick_count = pick_count;
    return 0;
}

void call_scene_lists() {
    GLint mode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    if (mode != GL_RENDER) {
        draw_scene_with_names();
        return;
    }
    if (scene_list) glCallList(scene_list);
    if (moving_list) glCallList(moving_list);
}

int build_molecules(molecule* list, molecule* m) {
    record_molecules(list, m, list ? nullptr : m, fast_now());
    glEndList();
    return 0;
}

void drop_scene_lists(bool context_current) {
    if (context_current) {
        delete_list(&scene_list);
        delete_list(&moving_list);
    }
    scene_list = moving_list = 0;
    moving_molecule = nullptr;
}

void clear_pick_names() {
    if (pick_table) memdebug_free(pick_table);
    pick_table = nullptr;
    pick_count = pick_capacity = scene_pick_count = saved_pick_count = 0;
}

int add_pick_name(void* object, u8 kind) {
    if (pick_count >= pick_capacity && !grow_pick_table()) return 0;
    pick_table[pick_count] = {kind, object};
    return pick_count++;
}

void scene_name_push(atom* a) {
    if (!with_names) {
        add_pick_name(a, PICK_ATOM);
        return;
    }
    // A model changed without a rebuild no longer matches the table: what
    // does not match gets the nothing record rather than another object's.
    int record = replay_record++;
    bool same = record < scene_pick_count && pick_table[record].object == a;
    imm_push_name(same ? (GLuint)record : 0u);
}

bool scene_may_skip(bool selection_only) { return with_names && (selecting || !selection_only); }

bool scene_outside_view(const f32* centre, f32 reach) {
    for (const f32* plane : molecule_planes)
        if (plane[0] * centre[0] + plane[1] * centre[1] + plane[2] * centre[2] + plane[3] < -reach) return true;
    return false;
}

void scene_name_skip() { replay_record++; }

void scene_name_pop() {
    if (with_names) imm_pop_name();
}

void scene_material(int code) {
    if (code == current_material) return;
    set_material(code);
    current_material = code;
}

void scene_color(const atom* a, const f32* rgb, f32 alpha) {
    const f32* c = (a->flag & FLAG_SELECTED) ? selection_color : rgb;
    imm_color4f(c[0], c[1], c[2], alpha);
}
