// The in-memory model: worlds hold molecules, molecules residua, residua atoms;
// an atom holds its chain of coordinate frames and its bond entries. Records
// are plain structures joined into null-terminated lists; every record and
// every string a record owns comes from the counting allocator.
#pragma once
#include <cstdint>

typedef uint8_t u8;
typedef int16_t i16;
typedef int32_t i32;
typedef float f32;
typedef double f64;

// Flag bits shared by the flag words of world, molecule, residuum and atom.
enum : i32 {
    FLAG_MARKED = 0x4000,
    FLAG_SELECTED = 0x8000,
    FLAG_CREATED = 0x10000,
};

// Residuum kind and secondary-structure bits.
enum : i32 {
    RES_OTHER = 0x1,
    RES_AMINO = 0x2,
    RES_NUCLEIC = 0x4,
    RES_HETERO = 0x8,
    RES_HELIX = 0x200,
    RES_STRAND = 0x400,
    RES_COIL = 0x800,
};

// Atom role bits.
enum : i32 {
    ATOM_MAINCHAIN = 0x1,
    ATOM_TRACE = 0x2,
    ATOM_SIDECHAIN = 0x4,
};

// Bits of atom `style` and molecule `atom_styles`.
enum atom_style : i32 {
    STYLE_NONE = 0,
    STYLE_POINTS = 1,
    STYLE_SPHERES = 2,
    STYLE_WIRE = 4,
    STYLE_CYLINDER = 8,
    STYLE_BALLS_STICKS = 16,
    STYLE_POLYGON = 32,
    STYLE_CYLINDER_CAP = 64,
};

// Bits of atom `bb_style` and molecule `bb_styles`.
enum bb_style : i32 {
    BB_NONE = 0,
    BB_WIRE = 1,
    BB_CYLINDER = 2,
    BB_SPLINE = 4,
    BB_FLAT_RIBBON = 8,
    BB_STRANDS = 16,
    BB_CARTOON = 32,
    BB_LADDER = 64,
    BB_SPRING = 128,
    BB_ZIGZAG_RIBBON = 256,
    BB_TUBE = 512,
    BB_SOLID_RIBBON = 1024,
};

// Atom `finish` and `bb_finish`; any other value is drawn as plastic.
enum material : i32 {
    MATERIAL_PLASTIC = 1,
    MATERIAL_GLASS = 2,
    MATERIAL_DULL_METAL = 3,
    MATERIAL_GLOSSY_METAL = 4,
};

enum monitor_kind : i32 {
    MONITOR_DISTANCE = 1,
    MONITOR_ANGLE = 2,
    MONITOR_TORSION = 3,
    MONITOR_BEST_RMSD = 4,
    MONITOR_DISTANCE_RMSD = 5,
    MONITOR_RMSD = 6,
};

enum graph_kind : i32 {
    GRAPH_DISTANCE_MAP = 1,
    GRAPH_2D = 2,
};

struct molecule;
struct residuum;
struct atom;

struct light {
    i32 enabled;
    f32 position[4];
    f32 ambient[4];
    f32 diffuse[4];
    f32 specular[4];
};

// Display settings of one world; copied whole wherever a view is copied. The
// field names follow the world-dump keys without their leading "w".
struct view {
    i32 num;
    f64 rotx[3], roty[3], rotz[3];
    f32 sc;
    f32 dxdy[3];
    f32 axyz[3];
    i32 bg[9];
    u8 nbg, aa, stereo, rb, axes;
    f32 lwd, psz, csc, ssc, rsc;
    u8 mv, mb, dc, rc;
    i32 ns, sl, sh, pe, fc;
    light lights[8];
};

struct coordinate_frame {
    coordinate_frame* next;
    f32 x, y, z;
    i32 number;
    coordinate_frame* prev;
};

struct bond_entry {
    bond_entry* next;
    u8 order;  // 1 single, 2 double, 3 triple, 4 aromatic
    atom* partner;
};

struct atom {
    atom* next;
    coordinate_frame* frame;  // current frame of the owned chain
    f32 pos[3];               // display coordinates
    f32 occupancy;
    f32 temp;
    char icode;
    char* name;   // owned
    char* label;  // owned; null: no label
    char finish;
    char bb_finish;
    i32 number;
    i32 index;
    i32 flag;
    u8 element;
    u8 drawn;
    i32 style;
    i32 bb_style;
    f32 color[3];
    f32 bb_color[3];
    // Columns 13-16 of the PDB record the atom was read from, blank-padded
    // and not terminated, so that a PDB file is written back with the name
    // as it stood; all zero for an atom that came from elsewhere.
    char pdb_name[4];
    struct residuum* residuum;
    bond_entry* bonds;  // owned
    uint16_t nbonds;    // wide enough that repeated bond perception cannot wrap it
    atom* prev;
};

struct residuum {
    residuum* next;
    atom* atoms;  // owned
    i32 number;
    char* name;  // owned
    char chain;
    i32 flag;
    f32 center[3];
    i32 seq_color;
    u8 type;
    struct molecule* molecule;
    residuum* prev;
};

struct backbone_point {
    backbone_point* next;
    struct atom* atom;
    f32 normal[3];
    f32 width;
    backbone_point* prev;
};

struct world;

struct molecule {
    molecule* next;
    residuum* residua;  // owned
    char* name;         // owned
    i32 flag;
    i32 number;
    i32 nres;
    i32 natoms;
    i32 nbb;
    i32 atom_styles;
    i32 bb_styles;
    backbone_point* backbone;  // owned
    f32 center[3];
    f32 shift[3];
    f32 occ_max, occ_min;
    f32 temp_max, temp_min;
    f32 rot[3][3];
    molecule* prev;
    // The world whose counters this molecule's atoms count in; null for a
    // clipboard molecule. Kept by the linking operations below.
    world* owner;
};

struct label {
    label* next;
    char* text;  // owned
    f32 pos[3];
    f32 color[3];
    label* prev;
};

struct monitor {
    monitor* next;
    i32 kind;
    f32 pos[3];
    atom* atoms[4];
};

struct graph {
    graph* next;
    i32 kind;
    f32 x, y, z;
    f32 width, height;
    char* name;  // owned
};

struct world {
    world* next;
    molecule* molecules;  // owned
    i32 number;
    i32 nsel;
    i32 flag;
    i32 nmols;
    i32 natoms;
    i32 max_nbb_atoms;
    f32 maxdist;
    struct view* view;  // owned, always present
    label* labels;
    monitor* monitors;
    graph* graphs;
    char* name;  // owned; may be null
    i32 undo;
    world* prev;
};

// Global anchors of the model.
extern world* cur_world;
extern world* world_list;
extern i32 world_count;
extern view* default_view;
extern molecule* clipboard;
extern atom* last_picked_atom;
// Grows whenever a world, molecule, residuum or atom is unlinked (and so
// before any is freed): a view that keeps record pointers compares it with
// the value it saw when it took them.
extern uint64_t model_generation;

// Constructors: a zeroed record with its defaults, or null (nothing left
// allocated) when memory runs out.
coordinate_frame* new_frame();
atom* new_atom();
residuum* new_residuum();
molecule* new_molecule();
backbone_point* new_backbone_point();
bond_entry* new_bond();
monitor* new_monitor();
graph* new_graph();
void init_view(view* v);
world* new_world();
label* add_label(const char* text, f32 x, f32 y, f32 z);

// Linking.
void insert_frame_after(coordinate_frame* after, coordinate_frame* f);
void insert_atom_after(atom* after, atom* a);
void insert_residuum_after(residuum* after, residuum* r);
void insert_molecule_after(molecule* after, molecule* m);
void insert_backbone_point_after(backbone_point* after, backbone_point* p);
void append_monitor(monitor* head, monitor* m);
void append_graph(graph* head, graph* g);
bond_entry* add_bond(atom* a, atom* partner, u8 order);
atom* last_atom(atom* a);
coordinate_frame* first_frame(coordinate_frame* f);
coordinate_frame* last_frame(coordinate_frame* f);
residuum* last_residuum(residuum* r);
molecule* last_molecule(molecule* m);
world* world_list_tail(world* w);

// Append helpers used by readers, builders and tests: link at the given tail
// (or as head when the list is empty) and keep parents and counters.
void world_append_molecule(world* w, molecule* after, molecule* m);
void molecule_append_residuum(molecule* m, residuum* after, residuum* r);
void residuum_append_atom(residuum* r, atom* after, atom* a);

// Destructors and clearing.
void remove_bonds_to(atom* a, atom* partner);
void delete_atom(atom* a);
void delete_residuum(residuum* r);
void free_backbone_list(backbone_point* p);
void delete_molecule(molecule* m);
void delete_molecule_list(molecule* m);
void free_monitors(world* w);
void free_graphs(world* w);
void delete_world(world* w);
void clear_world();
void destroy_all();

// Model start and the default view.
void init_data_model();
void set_view_as_default();
void select_first_world_with_defaults();
