#include "model/chain_builder.h"

#include <cstdint>
#include <cstring>

#include "core/hooks.h"
#include "model/backbone.h"
#include "model/colors.h"
#include "model/elements.h"
#include "model/geometry.h"
#include "model/memdebug.h"
#include "model/residues.h"

// Consecutive C-alpha atoms of a chain are this far apart.
static const f32 ca_spacing = 3.81f;

const i32 sidechain_atom_count[SIDECHAIN_TYPES] = {0, 1, 2, 2, 3, 3, 4, 3, 4, 4, 4, 4, 5, 5, 5, 7, 6, 7, 8, 10};

const char sidechain_atom_names[SIDECHAIN_TYPES][SIDECHAIN_MAX_ATOMS][4] = {
    {},                                                                        // GLY
    {"CB "},                                                                   // ALA
    {"CB ", "OG "},                                                            // SER
    {"CB ", "SG "},                                                            // CYS
    {"CB ", "CG1", "CG2"},                                                     // VAL
    {"CB ", "OG1", "CG2"},                                                     // THR
    {"CB ", "CG1", "CG2", "CD1"},                                              // ILE
    {"CB ", "CG ", "CD "},                                                     // PRO
    {"CB ", "CG ", "SD ", "CE "},                                              // MET
    {"CB ", "CG ", "OD1", "OD2"},                                              // ASP
    {"CB ", "CG ", "OD1", "ND2"},                                              // ASN
    {"CB ", "CG ", "CD1", "CD2"},                                              // LEU
    {"CB ", "CG ", "CD ", "CE ", "NZ "},                                       // LYS
    {"CB ", "CG ", "CD ", "OE1", "OE2"},                                       // GLU
    {"CB ", "CG ", "CD ", "OE1", "NE2"},                                       // GLN
    {"CB ", "CG ", "CD ", "NE ", "CZ ", "NH1", "NH2"},                         // ARG
    {"CB ", "CG ", "ND1", "CD2", "CE1", "NE2"},                                // HIS
    {"CB ", "CG ", "CD1", "CD2", "CE1", "CE2", "CZ "},                         // PHE
    {"CB ", "CG ", "CD1", "CD2", "CE1", "CE2", "CZ ", "OH "},                  // TYR
    {"CB ", "CG ", "CD1", "CD2", "NE1", "CE2", "CE3", "CZ2", "CZ3", "CH2"},  // TRP
};

const f32 sidechain_templates[SIDECHAIN_TYPES][SIDECHAIN_MAX_ATOMS + 1][3] = {
    {{0, 0, 0}},
    {{0, 0, 0}, {1.54f, 0.00f, 0.00f}},
    {{0, 0, 0}, {1.43f, 0.38f, 0.38f}, {2.36f, -0.38f, -0.38f}},
    {{0, 0, 0}, {1.42f, 0.49f, 0.34f}, {2.78f, -0.49f, -0.34f}},
    {{0, 0, 0}, {1.52f, -0.06f, 0.35f}, {2.21f, -1.21f, -0.37f}, {2.19f, 1.27f, 0.02f}},
    {{0, 0, 0}, {1.52f, 0.36f, 0.05f}, {2.12f, 0.08f, -1.22f}, {2.21f, -0.44f, 1.17f}},
    {{0, 0, 0}, {1.52f, -0.06f, -0.38f}, {2.37f, -0.50f, 0.83f}, {1.97f, 1.30f, -0.95f}, {3.85f, -0.75f, 0.49f}},
    {{0, 0, 0}, {1.17f, 0.86f, -0.50f}, {2.44f, 0.04f, -0.33f}, {2.11f, -0.90f, 0.83f}},
    {{0, 0, 0}, {1.09f, -0.07f, 0.79f}, {2.44f, -0.75f, 0.78f}, {3.69f, 0.32f, 0.05f}, {3.05f, 0.49f, -1.62f}},
    {{0, 0, 0}, {1.32f, 0.27f, 0.79f}, {2.55f, -0.01f, -0.06f}, {2.53f, -0.94f, -0.89f}, {3.57f, 0.68f, 0.16f}},
    {{0, 0, 0}, {1.27f, -0.69f, 0.52f}, {2.49f, 0.05f, -0.01f}, {3.07f, 0.86f, 0.74f}, {2.80f, -0.22f, -1.26f}},
    {{0, 0, 0}, {1.35f, -0.36f, 0.58f}, {2.59f, 0.36f, 0.10f}, {3.85f, -0.25f, 0.74f}, {2.68f, 0.25f, -1.42f}},
    {{0, 0, 0},
     {1.34f, 0.52f, 0.34f},
     {2.51f, -0.40f, 0.02f},
     {3.83f, 0.34f, 0.07f},
     {4.99f, -0.60f, -0.22f},
     {6.28f, 0.13f, -0.21f}},
    {{0, 0, 0},
     {1.45f, -0.43f, -0.39f},
     {2.45f, 0.43f, 0.35f},
     {3.90f, 0.10f, 0.09f},
     {4.20f, -1.11f, -0.09f},
     {4.72f, 1.01f, 0.04f}},
    {{0, 0, 0},
     {1.52f, -0.75f, 0.14f},
     {2.40f, 0.35f, -0.40f},
     {3.85f, 0.15f, -0.03f},
     {4.42f, -0.89f, -0.33f},
     {4.45f, 1.14f, 0.62f}},
    {{0, 0, 0},
     {1.38f, -0.58f, -0.40f},
     {2.60f, 0.32f, -0.43f},
     {3.86f, -0.38f, -0.22f},
     {4.97f, 0.58f, -0.12f},
     {6.19f, 0.16f, 0.26f},
     {6.38f, -1.12f, 0.57f},
     {7.18f, 1.03f, 0.34f}},
    {{0, 0, 0},
     {1.18f, -0.17f, -0.93f},
     {2.51f, -0.04f, -0.26f},
     {3.71f, -0.15f, -0.93f},
     {2.81f, 0.17f, 1.03f},
     {4.69f, 0.00f, -0.06f},
     {4.18f, 0.19f, 1.14f}},
    {{0, 0, 0},
     {1.13f, -0.48f, 0.95f},
     {2.48f, -0.17f, 0.35f},
     {3.11f, -1.11f, -0.47f},
     {3.14f, 1.01f, 0.67f},
     {4.38f, -0.86f, -0.99f},
     {4.43f, 1.28f, 0.16f},
     {5.03f, 0.32f, -0.67f}},
    {{0, 0, 0},
     {1.07f, 1.27f, -0.13f},
     {2.42f, 0.60f, -0.06f},
     {3.03f, 0.09f, -1.21f},
     {3.11f, 0.51f, 1.15f},
     {4.28f, -0.52f, -1.16f},
     {4.36f, -0.10f, 1.23f},
     {4.92f, -0.61f, 0.07f},
     {6.15f, -1.24f, 0.12f}},
    {{0, 0, 0},
     {1.27f, 0.64f, -0.70f},
     {2.55f, -0.13f, -0.55f},
     {2.76f, -1.44f, -0.90f},
     {3.79f, 0.33f, 0.00f},
     {4.04f, -1.81f, -0.61f},
     {4.71f, -0.74f, -0.05f},
     {4.22f, 1.56f, 0.53f},
     {6.02f, -0.64f, 0.39f},
     {5.54f, 1.66f, 0.97f},
     {6.42f, 0.58f, 0.91f}},
};

namespace {

// n + k, held at the largest number rather than overflowing: numbers read
// from a file may already stand at the top of the range.
i32 number_after(i32 n, int k) {
    int64_t v = (int64_t)n + k;
    return v > INT32_MAX ? INT32_MAX : (i32)v;
}

// Where the next residue goes and how it is numbered.
struct chain_end {
    i32 residue_number;
    i32 atom_number;
    f32 origin[3];
};

// The new residue follows the molecule's last residuum: its number is one
// more, and it sits 3.81 along +y from the C-alpha (first atom) of the last
// residuum that has atoms; a last residuum without atoms is passed over for
// the position and the atom numbering, not for the residue number.
chain_end find_chain_end(const molecule* m) {
    chain_end e = {1, 1, {0, 0, 0}};
    residuum* last = m ? last_residuum(m->residua) : nullptr;
    if (!last) return e;
    e.residue_number = number_after(last->number, 1);
    residuum* r = last;
    while (r && !r->atoms) r = r->prev;
    if (!r) return e;
    e.atom_number = number_after(last_atom(r->atoms)->number, 1);
    const coordinate_frame* f = r->atoms->frame;
    e.origin[0] = f->x;
    e.origin[1] = f->y + ca_spacing;
    e.origin[2] = f->z;
    return e;
}

atom* make_atom(const char* name, int k, const chain_end& e, const f32* offset) {
    atom* a = new_atom();
    if (!a) return nullptr;
    a->name = memdebug_strdup(name);
    if (!a->name) {
        delete_atom(a);
        return nullptr;
    }
    a->element = (u8)element_by_first_letter(name);
    element_color(a->element, &a->color[0], &a->color[1], &a->color[2]);
    f32 p[3];
    for (int i = 0; i < 3; i++) p[i] = e.origin[i] + offset[i];
    a->frame->x = p[0];
    a->frame->y = p[1];
    a->frame->z = p[2];
    memcpy(a->pos, p, sizeof p);
    a->style = STYLE_WIRE;
    a->bb_style = BB_NONE;
    a->index = k + 1;
    a->number = number_after(e.atom_number, k);
    return a;
}

// An unlinked residuum of the type with its atoms; null when memory runs out.
residuum* make_residuum(int type, const chain_end& e) {
    residuum* r = new_residuum();
    if (!r) return nullptr;
    r->flag |= RES_AMINO;
    r->type = (u8)type;
    r->number = e.residue_number;
    r->name = memdebug_strdup(aa_three_letter[type]);
    bool ok = r->name != nullptr;
    atom* tail = nullptr;
    for (int k = 0; ok && k <= sidechain_atom_count[type]; k++) {
        atom* a = make_atom(k == 0 ? "CA" : sidechain_atom_names[type][k - 1], k, e, sidechain_templates[type][k]);
        ok = a != nullptr;
        if (ok) residuum_append_atom(r, tail, a);
        tail = a;
    }
    if (ok) return r;
    delete_residuum(r);
    return nullptr;
}

f32 bond_radius_of(const atom* a) { return element_table[a->element < ELEMENT_COUNT ? a->element : 0].bond_radius; }

bool in_bond_range(const atom* a, const atom* b) {
    f32 dx = a->pos[0] - b->pos[0], dy = a->pos[1] - b->pos[1], dz = a->pos[2] - b->pos[2];
    f32 d2 = dx * dx + dy * dy + dz * dz;
    f32 t = bond_radius_of(a) + bond_radius_of(b) + bond_tolerance;
    return d2 < t * t;
}

// The distance rule of bond perception for the pairs that hold an atom of
// the new residuum (the last one), each pair once and in the order a walk
// over the whole molecule meets it; bonds found earlier are left alone
// rather than looked for again.
void bond_new_residuum(molecule* m, residuum* added) {
    for (atom* a = added->atoms; a; a = a->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* b = r->atoms; b && b != a; b = b->next) {
                if (!in_bond_range(b, a)) continue;
                uint16_t before = b->nbonds;
                if (add_bond(b, a, 1) && !add_bond(a, b, 1) && b->nbonds != before) remove_bonds_to(b, a);
            }
}

}  // namespace

residuum* chain_append_residuum(int type) {
    if (type < 0 || type >= SIDECHAIN_TYPES || !cur_world) return nullptr;
    world* w = cur_world;
    molecule* m = last_molecule(w->molecules);
    residuum* r = make_residuum(type, find_chain_end(m));
    if (r && !m) {
        m = new_molecule();
        if (m) {
            m->number = 1;
            world_append_molecule(w, nullptr, m);
        }
    }
    if (!r || !m) {
        if (r) delete_residuum(r);
        error_box("Cannot allocate enough memory.");
        return nullptr;
    }
    m->atom_styles |= STYLE_WIRE;
    molecule_append_residuum(m, last_residuum(m->residua), r);
    bond_new_residuum(m, r);
    build_backbone(m);
    color_molecule_atoms(SCHEME_CPK, m);
    update_world_status();
    rebuild_scene(m);
    render_frame();
    return r;
}
