/*
 * Creates, links and destroys the model's records and owns the global anchors. Constructors return
 * zeroed records with their defaults and give back every partial allocation on failure, so null
 * means nothing was kept. Linking operations set parent pointers, and the append helpers also keep
 * the molecule and world atom counters. Deletion cascades from world to molecule to residuum to
 * atom. Each record is unlinked, raising model_generation, before it and what it owns are freed,
 * and monitors and reverse bond entries are purged so no surviving record points at a freed atom.
 */
#include "model/records.h"

#include <cstring>

#include "core/hooks.h"
#include "model/memdebug.h"
#include "model/residues.h"
#include "model/selection.h"
#include "model/worlds.h"

world* cur_world = nullptr;
world* world_list = nullptr;
i32 world_count = 0;
view* default_view = nullptr;
molecule* clipboard = nullptr;
atom* last_picked_atom = nullptr;
uint64_t model_generation = 0;

namespace {

// Every record starts as zero bytes, so no field is ever left undefined.
template <typename T>
T* zalloc() {
    T* r = (T*)memdebug_malloc(sizeof(T));
    if (r) memset((void*)r, 0, sizeof(T));
    return r;
}

void set3(f32* v, f32 a, f32 b, f32 c) {
    v[0] = a;
    v[1] = b;
    v[2] = c;
}

void set4(f32* v, f32 a, f32 b, f32 c, f32 d) {
    v[0] = a;
    v[1] = b;
    v[2] = c;
    v[3] = d;
}

// Only light 0 is switched on; all eight share the same colours and have a fourth position
// component of 0.
void default_lights(light* l) {
    static const f32 positions[8][3] = {{0, 1, 1},  {0, 1, 1},   {1, 1, 1},   {1, 0, 1},
                                        {1, -1, 1}, {0, -1, 1}, {-1, -1, 1}, {-1, 0, 1}};
    for (int i = 0; i < 8; i++) {
        l[i].enabled = i == 0;
        set4(l[i].position, positions[i][0], positions[i][1], positions[i][2], 0);
        set4(l[i].ambient, 0.2f, 0.2f, 0.2f, 0.1f);
        set4(l[i].diffuse, 0.8f, 0.8f, 0.8f, 0.8f);
        set4(l[i].specular, 1.0f, 1.0f, 1.0f, 0.5f);
    }
}

void builtin_view(view* v) {
    // Zeroing first leaves every field not set below at zero; the three assignments after it make
    // the rotation the identity.
    memset(v, 0, sizeof *v);
    v->rotx[0] = v->roty[1] = v->rotz[2] = 1.0;
    v->sc = 1.0f;
    for (int i = 6; i < 9; i++) v->bg[i] = 0x802800;
    v->nbg = 1;
    v->aa = 1;
    v->lwd = 1.25f;
    v->psz = 1.5f;
    v->csc = 0.25f;
    v->ssc = 1.0f;
    v->rsc = 1.0f;
    v->ns = 2;
    v->sh = 1;
    default_lights(v->lights);
}

// Drops every monitor of w that measures a; a monitor without one of its
// atoms would otherwise point at freed memory.
void forget_atom_in_monitors(world* w, atom* a) {
    // Walking the link pointer lets the head be removed without a special case. Empty slots are
    // null and never equal a non-null atom.
    monitor** link = &w->monitors;
    while (*link) {
        monitor* m = *link;
        bool uses = false;
        for (atom* x : m->atoms) uses |= x == a;
        if (uses) {
            *link = m->next;
            memdebug_free(m);
        } else {
            link = &m->next;
        }
    }
}

}  // namespace

coordinate_frame* new_frame() {
    coordinate_frame* f = zalloc<coordinate_frame>();
    if (f) f->number = 1;
    return f;
}

atom* new_atom() {
    atom* a = zalloc<atom>();
    if (!a) return nullptr;
    a->frame = new_frame();
    // The atom is given back when its frame fails, so a null return leaves nothing allocated.
    if (!a->frame) {
        memdebug_free(a);
        return nullptr;
    }
    a->icode = ' ';
    a->finish = MATERIAL_PLASTIC;
    a->bb_finish = MATERIAL_PLASTIC;
    a->flag = FLAG_CREATED;
    a->style = STYLE_WIRE;
    set3(a->color, 1, 1, 1);
    // The display position follows the first frame from the start.
    set3(a->pos, a->frame->x, a->frame->y, a->frame->z);
    return a;
}

residuum* new_residuum() {
    residuum* r = zalloc<residuum>();
    if (!r) return nullptr;
    r->chain = ' ';
    r->flag = FLAG_CREATED | RES_COIL;
    r->type = 20;
    return r;
}

molecule* new_molecule() {
    molecule* m = zalloc<molecule>();
    if (!m) return nullptr;
    m->flag = FLAG_CREATED;
    for (int i = 0; i < 3; i++) m->rot[i][i] = 1.0f;
    return m;
}

backbone_point* new_backbone_point() { return zalloc<backbone_point>(); }

bond_entry* new_bond() { return zalloc<bond_entry>(); }

monitor* new_monitor() {
    monitor* m = zalloc<monitor>();
    if (m) set3(m->pos, 20.0f, 15.0f, 0.0f);
    return m;
}

graph* new_graph() {
    graph* g = zalloc<graph>();
    if (!g) return nullptr;
    g->name = memdebug_strdup("Graph");
    if (!g->name) {
        memdebug_free(g);
        return nullptr;
    }
    g->x = g->y = -0.5f;
    g->width = g->height = 1.0f;
    return g;
}

void init_view(view* v) {
    if (default_view)
        *v = *default_view;
    else
        builtin_view(v);
}

// The world is counted here but linked into no list; the caller does that.
world* new_world() {
    world* w = zalloc<world>();
    if (!w) return nullptr;
    w->view = zalloc<view>();
    if (!w->view) {
        memdebug_free(w);
        return nullptr;
    }
    init_view(w->view);
    w->flag = FLAG_CREATED;
    world_count++;
    return w;
}

label* add_label(const char* text, f32 x, f32 y, f32 z) {
    // Returns null when there is no current world, and a null text is stored as an empty copy. The
    // tail is found by walking the list, so each append costs the list's length.
    if (!cur_world) return nullptr;
    label* l = zalloc<label>();
    if (!l) return nullptr;
    l->text = memdebug_strdup(text ? text : "");
    if (!l->text) {
        memdebug_free(l);
        return nullptr;
    }
    set3(l->pos, x, y, z);
    set3(l->color, 1, 1, 1);
    if (!cur_world->labels) {
        cur_world->labels = l;
    } else {
        label* tail = cur_world->labels;
        while (tail->next) tail = tail->next;
        tail->next = l;
        l->prev = tail;
    }
    return l;
}

// ---- Linking -------------------------------------------------------------

template <typename T>
static void link_after(T* after, T* r) {
    // r's own links are set first, and the old successor's prev is redirected before after->next
    // is overwritten; the other order would lose the successor.
    r->prev = after;
    r->next = after->next;
    if (after->next) after->next->prev = r;
    after->next = r;
}

void insert_frame_after(coordinate_frame* after, coordinate_frame* f) {
    if (!after) return;
    link_after(after, f);
    // Only f is numbered; frames already after it keep their numbers.
    f->number = after->number + 1;
}

void insert_atom_after(atom* after, atom* a) {
    if (!after) return;
    link_after(after, a);
    // Only the parent pointer is copied and no counter changes; the append helpers below keep the
    // counters.
    a->residuum = after->residuum;
}

void insert_residuum_after(residuum* after, residuum* r) {
    if (!after) return;
    link_after(after, r);
    r->molecule = after->molecule;
}

void insert_molecule_after(molecule* after, molecule* m) {
    if (!after) return;
    link_after(after, m);
    m->owner = after->owner;
}

void insert_backbone_point_after(backbone_point* after, backbone_point* p) {
    if (!after) return;
    link_after(after, p);
}

void append_monitor(monitor* head, monitor* m) {
    // Does nothing on an empty list, so callers set the head themselves, as append_to_world does.
    if (!head) return;
    while (head->next) head = head->next;
    head->next = m;
    m->next = nullptr;
}

void append_graph(graph* head, graph* g) {
    if (!head) return;
    while (head->next) head = head->next;
    head->next = g;
    g->next = nullptr;
}

bond_entry* add_bond(atom* a, atom* partner, u8 order) {
    // Records the bond on a only; the partner's entry needs its own call. A partner already
    // present returns the existing entry, and at UINT16_MAX entries null is returned. A new entry
    // goes at the tail, where the loop leaves link pointing at the final null.
    bond_entry** link = &a->bonds;
    for (; *link; link = &(*link)->next)
        if ((*link)->partner == partner) return *link;  // already bonded: keep the stored order
    if (a->nbonds == UINT16_MAX) return nullptr;
    bond_entry* b = new_bond();
    if (!b) return nullptr;
    b->partner = partner;
    b->order = order;
    *link = b;
    a->nbonds++;
    return b;
}

template <typename T>
static T* tail_of(T* r) {
    if (!r) return nullptr;
    while (r->next) r = r->next;
    return r;
}

atom* last_atom(atom* a) { return tail_of(a); }
coordinate_frame* first_frame(coordinate_frame* f) {
    while (f && f->prev) f = f->prev;
    return f;
}
coordinate_frame* last_frame(coordinate_frame* f) { return tail_of(f); }
residuum* last_residuum(residuum* r) { return tail_of(r); }
molecule* last_molecule(molecule* m) { return tail_of(m); }
world* world_list_tail(world* w) { return tail_of(w); }

void world_append_molecule(world* w, molecule* after, molecule* m) {
    // Without `after`, m becomes the new head, not the tail. m's existing atoms are added to the
    // world count in one step.
    if (after) {
        insert_molecule_after(after, m);
    } else {
        m->next = w->molecules;
        m->prev = nullptr;
        if (w->molecules) w->molecules->prev = m;
        w->molecules = m;
    }
    m->owner = w;
    w->nmols++;
    w->natoms += m->natoms;
}

void molecule_append_residuum(molecule* m, residuum* after, residuum* r) {
    if (after) {
        insert_residuum_after(after, r);
    } else {
        r->next = m->residua;
        r->prev = nullptr;
        if (m->residua) m->residua->prev = r;
        m->residua = r;
    }
    r->molecule = m;
    m->nres++;
    // Atoms that r already holds are counted here one by one, which is how atoms appended to r
    // before it joined a molecule get counted.
    for (atom* a = r->atoms; a; a = a->next) {
        m->natoms++;
        if (m->owner) m->owner->natoms++;
    }
}

void residuum_append_atom(residuum* r, atom* after, atom* a) {
    if (after) {
        insert_atom_after(after, a);
    } else {
        a->next = r->atoms;
        a->prev = nullptr;
        if (r->atoms) r->atoms->prev = a;
        r->atoms = a;
    }
    a->residuum = r;
    molecule* m = r->molecule;
    // An atom added to a residuum with no molecule is counted only later, when that residuum is
    // appended.
    if (m) {
        m->natoms++;
        if (m->owner) m->owner->natoms++;
    }
}

// ---- Destructors -----------------------------------------------------------

// Unlinks r from its neighbours; when a head pointer still names r it is moved
// on too, so no list is ever left starting at a freed record. Every record
// is unlinked before it is freed, so the generation counts every removal.
template <typename T>
static void unlink(T* r, T** head) {
    model_generation++;
    if (r->prev) r->prev->next = r->next;
    if (r->next) r->next->prev = r->prev;
    if (head && *head == r) *head = r->next;
    r->next = r->prev = nullptr;
}

void remove_bonds_to(atom* a, atom* partner) {
    bond_entry** link = &a->bonds;
    while (*link) {
        bond_entry* b = *link;
        if (b->partner == partner) {
            *link = b->next;
            memdebug_free(b);
            a->nbonds--;
        } else {
            link = &b->next;
        }
    }
}

void delete_atom(atom* a) {
    // Counters fall and monitors are purged before unlinking, while the parent pointers are still
    // set.
    residuum* r = a->residuum;
    molecule* m = r ? r->molecule : nullptr;
    if (m) {
        m->natoms--;
        if (m->owner) {
            m->owner->natoms--;
            forget_atom_in_monitors(m->owner, a);
        }
    }
    unlink(a, r ? &r->atoms : nullptr);
    memdebug_free(a->label);
    memdebug_free(a->name);
    for (bond_entry* b = a->bonds; b;) {
        bond_entry* next = b->next;
        // Each partner loses its entries pointing back at a, so no bond list keeps a freed atom. A
        // bond to itself is skipped, since a's own list is freed here.
        if (b->partner && b->partner != a) remove_bonds_to(b->partner, a);
        memdebug_free(b);
        b = next;
    }
    if (a->frame) {
        // a->frame may sit in the middle of its chain, so the walk starts from the first frame and
        // frees the whole chain.
        coordinate_frame* f = a->frame;
        while (f->prev) f = f->prev;
        while (f) {
            coordinate_frame* next = f->next;
            memdebug_free(f);
            f = next;
        }
    }
    if (last_picked_atom == a) last_picked_atom = nullptr;
    memdebug_free(a);
}

void delete_residuum(residuum* r) {
    molecule* m = r->molecule;
    // Records without a molecule are the sequence processor's own; it frees
    // them itself and needs no word of it.
    if (m) model_freeing_residuum(r);
    if (m) m->nres--;
    unlink(r, m ? &m->residua : nullptr);
    memdebug_free(r->name);
    // r->molecule stays set after unlink, so each delete_atom below still lowers the molecule and
    // world counts and purges monitors. The head is advanced first, so delete_atom's unlink never
    // finds a as head.
    while (r->atoms) {
        atom* a = r->atoms;
        r->atoms = a->next;
        delete_atom(a);
    }
    memdebug_free(r);
}

void free_backbone_list(backbone_point* p) {
    while (p) {
        backbone_point* next = p->next;
        memdebug_free(p);
        p = next;
    }
}

void delete_molecule(molecule* m) {
    if (!m) return;
    model_freeing_molecule(m);
    world* w = m->owner;
    // A molecule with no owner is unlinked from the clipboard only when it heads it. m->owner
    // stays set, so the residua deleted below still lower the world's atom count.
    unlink(m, w ? &w->molecules : (clipboard == m ? &clipboard : nullptr));
    memdebug_free(m->name);
    free_backbone_list(m->backbone);
    m->backbone = nullptr;
    while (m->residua) {
        residuum* r = m->residua;
        m->residua = r->next;
        delete_residuum(r);
    }
    if (w) w->nmols--;
    memdebug_free(m);
}

void delete_molecule_list(molecule* m) {
    while (m) {
        // next is saved first because delete_molecule unlinks and frees m.
        molecule* next = m->next;
        delete_molecule(m);
        m = next;
    }
}

void free_monitors(world* w) {
    while (w->monitors) {
        monitor* m = w->monitors;
        w->monitors = m->next;
        memdebug_free(m);
    }
}

void free_graphs(world* w) {
    while (w->graphs) {
        graph* g = w->graphs;
        w->graphs = g->next;
        memdebug_free(g->name);
        memdebug_free(g);
    }
}

static void free_labels(world* w) {
    while (w->labels) {
        label* l = w->labels;
        w->labels = l->next;
        memdebug_free(l->text);
        memdebug_free(l);
    }
}

// Monitors go first: deleting the molecules would otherwise search them for
// every atom.
static void free_world_contents(world* w) {
    free_monitors(w);
    while (w->molecules) delete_molecule(w->molecules);
    free_labels(w);
}

void delete_world(world* w) {
    unlink(w, &world_list);
    free_world_contents(w);
    free_graphs(w);
    memdebug_free(w->name);
    memdebug_free(w->view);
    // The current world falls back to the head of the remaining list, which is null when no world
    // remains.
    if (cur_world == w) cur_world = world_list;
    memdebug_free(w);
    world_count--;
}

// Empties the current world but keeps its record, view and graphs; the name, monitors, molecules
// and labels are freed and the counters restart at zero.
void clear_world() {
    world* w = cur_world;
    if (!w) return;
    free_world_contents(w);
    memdebug_free(w->name);
    w->name = nullptr;
    update_selection(nullptr);
    w->flag = FLAG_CREATED;
    w->nmols = 0;
    w->natoms = 0;
}

void destroy_all() {
    delete_molecule_list(clipboard);
    clipboard = nullptr;
    if (world_list) first_world();
    while (world_list) delete_world(world_list);
    cur_world = nullptr;
    world_count = 0;
    memdebug_free(default_view);
    default_view = nullptr;
}

// ---- Model start -------------------------------------------------------------

void init_data_model() {
    // Tables are built first. new_world's view comes from an existing default_view or the built-in
    // one, and a copy of it then replaces default_view. The world becomes the whole world list,
    // numbered 1.
    build_residue_index_tables();
    world* w = new_world();
    if (!w) return;
    view* v = (view*)memdebug_malloc(sizeof(view));
    if (v) {
        *v = *w->view;
        memdebug_free(default_view);
        default_view = v;
    }
    world_list = cur_world = w;
    w->number = 1;
    world_count = 1;
}

void set_view_as_default() {
    if (!cur_world) return;
    // The default view is allocated once and then overwritten by each call.
    if (!default_view) {
        default_view = (view*)memdebug_malloc(sizeof(view));
        if (!default_view) return;
    }
    *default_view = *cur_world->view;
}

void select_first_world_with_defaults() {
    cur_world = world_list;
    if (cur_world && default_view) *cur_world->view = *default_view;
}
