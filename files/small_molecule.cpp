/*
 * Shared machinery for line-based small-molecule readers. small_start records where the current
 * world's molecule list ends and its backbone maximum; a reader then pulls lines through
 * small_next_line, opens molecules and residues and appends atoms, and small_finish either keeps
 * the result or takes back every molecule the file added. Each molecule is built apart in r->mol
 * and joins the world only in small_close_molecule, which drops empty ones. Any allocation failure
 * sets out_of_memory, after which small_next_line reads no further line.
 */
#include "files/small_molecule.h"

#include <cctype>
#include <cstring>

#include "core/config.h"
#include "core/hooks.h"
#include "files/file_types.h"
#include "files/messages.h"
#include "files/pdb_element.h"
#include "files/take_back.h"
#include "model/backbone.h"
#include "model/colors.h"
#include "model/geometry.h"
#include "model/memdebug.h"
#include "model/transform.h"
#include "model/worlds.h"

namespace {

// Fallback by first letter only: H, C, O, N or S give their atomic numbers, any other letter gives
// 0.
int element_of_letter(char c) {
    switch (c) {
        case 'H': return 1;
        case 'C': return 6;
        case 'O': return 8;
        case 'N': return 7;
        case 'S': return 16;
        default: return 0;
    }
}

bool fail_memory(small_reader* r) {
    r->out_of_memory = true;
    return false;
}

// Takes back everything this file added, so a refused file leaves the world
// as it was.
void discard_file(small_reader* r) { take_back_molecules(r->w, &r->mol, &r->first_new, r->saved_max_nbb); }

// A read error is blamed on the stream only when no allocation failed; otherwise lack of memory is
// reported, and with neither the file simply gave no atom.
void report_refusal(const small_reader& r, const gz_lines& in, const char* format_name) {
    if (gzline_failed(&in) && !r.out_of_memory)
        error_printf("The %s file could not be read to its end (%s); nothing was loaded.\n", format_name,
                     gzline_error(&in));
    else if (r.out_of_memory || gzline_failed(&in))
        error_printf("Not enough memory to load the %s file; nothing was loaded.\n", format_name);
    else
        error_printf("The %s file holds no atom that could be read; nothing was loaded.\n", format_name);
}

}  // namespace

int element_from_type(const char* type) {
    char symbol[4];
    size_t n = 0;
    // At most three letters are copied; "C.ar" stops at the '.' and looks up "C", while "Carbon"
    // has a fourth letter after "Car", skips the lookup and falls back to C, giving 6.
    while (n < sizeof symbol - 1 && isalpha((unsigned char)type[n])) {
        symbol[n] = type[n];
        n++;
    }
    symbol[n] = 0;
    // Longer runs of letters ("NPL3", "Hal") are no element symbol.
    int z = n && !isalpha((unsigned char)type[n]) ? element_by_symbol(symbol) : 0;
    return z ? z : element_of_letter(type[0]);
}

// Only the first letter counts, so "S" and "Single" both give 1; D, T and A give 2, 3 and 4,
// anything else 0.
int alc_bond_type(const char* word) {
    switch (word[0]) {
        case 'S': return 1;
        case 'D': return 2;
        case 'T': return 3;
        case 'A': return 4;
        default: return 0;
    }
}

bool small_start(small_reader* r, bool perceive_bonds, bool backbone) {
    // Every counter and pointer is zeroed first, so even a false return leaves a cleared state.
    memset(r, 0, sizeof *r);
    if (!cur_world) return false;
    r->w = cur_world;
    // tail and saved_max_nbb are what discard_file hands back to take_back_molecules to restore
    // the world.
    r->tail = last_molecule(cur_world->molecules);
    r->saved_max_nbb = cur_world->max_nbb_atoms;
    r->perceive_bonds = perceive_bonds;
    r->backbone = backbone;
    return true;
}

bool small_next_line(small_reader* r, gz_lines* in) {
    // line_number then holds the number of the line just read, counting from 1.
    if (r->out_of_memory || !gzline_next(in)) return false;
    r->line_number++;
    return true;
}

void small_skip_line(small_reader* r) {
    // Every skipped line is counted, but only the first one's number is kept for the message.
    if (!r->skipped++) r->first_skipped = r->line_number;
}

void small_note_section(small_reader* r, const char* section, i32 found, i32 announced) {
    // Only the first short section is recorded; later shortfalls go unreported.
    if (found >= announced || r->short_section) return;
    r->short_section = section;
    r->short_found = found;
    r->short_announced = announced;
}

bool small_open_molecule(small_reader* r, const char* name) {
    // A molecule still open is closed, and so joined or dropped, before the new one starts.
    small_close_molecule(r);
    molecule* m = new_molecule();
    if (!m) return fail_memory(r);
    if (name && !(m->name = memdebug_strdup(name))) {
        delete_molecule(m);
        return fail_memory(r);
    }
    // tail moves on each close, so molecules of one file get consecutive numbers after the world's
    // last one.
    m->number = r->tail ? r->tail->number + 1 : 1;
    r->mol = m;
    return true;
}

bool small_open_residuum(small_reader* r, const char* name, i32 number) {
    residuum* res = new_residuum();
    if (!res) return fail_memory(r);
    if (!(res->name = memdebug_strdup(name))) {
        delete_residuum(res);
        return fail_memory(r);
    }
    res->number = number;
    molecule_append_residuum(r->mol, r->res, res);
    r->res = res;
    // Reset so that the next atom starts the new residue's atom list.
    r->res_tail = nullptr;
    return true;
}

atom* small_add_atom(small_reader* r, const atom_values& v) {
    atom* a = new_atom();
    if (!a) return fail_memory(r), nullptr;
    if (!(a->name = memdebug_strdup(v.name))) {
        delete_atom(a);
        return fail_memory(r), nullptr;
    }
    a->number = v.number;
    a->index = v.index;
    a->element = (u8)v.element;
    a->style = STYLE_WIRE;
    a->frame->x = v.xyz[0];
    a->frame->y = v.xyz[1];
    a->frame->z = v.xyz[2];
    // The frame coordinates must be set before the display coordinates are derived from them.
    update_display_coords(a);
    residuum_append_atom(r->res, r->res_tail, a);
    r->res_tail = a;
    r->mol->atom_styles |= STYLE_WIRE;
    return a;
}

void small_close_molecule(small_reader* r) {
    molecule* m = r->mol;
    r->mol = nullptr;
    r->res = nullptr;
    r->res_tail = nullptr;
    if (!m) return;
    // An empty molecule is freed, never joined to the world and not counted.
    if (!m->natoms) {
        delete_molecule(m);
        return;
    }
    if (r->perceive_bonds && opt_rebuild_bonds) {
        set_status_text("Rebuilding bonds...");
        rebuild_molecule_bonds(m);
    }
    if (r->backbone) build_backbone(m);
    world_append_molecule(r->w, r->tail, m);
    r->tail = m;
    if (!r->first_new) r->first_new = m;
    // The backbone maximum only grows here; discard_file restores the value saved at start.
    if (m->nbb > r->w->max_nbb_atoms) r->w->max_nbb_atoms = m->nbb;
    color_molecule(m, SCHEME_CPK);
    r->molecules++;
    r->atoms += m->natoms;
}

int small_finish(small_reader* r, gz_lines* in, const char* format_name, const char* status) {
    // A read error, lack of memory or no atom at all refuses the whole file, even molecules
    // already joined to the world.
    if (r->out_of_memory || gzline_failed(in) || !r->atoms) {
        discard_file(r);  // the world is whole again before the user is told why
        report_refusal(*r, *in, format_name);
        return READ_FAILED;
    }
    if (opt_auto_center) center_world();
    set_status_text(status);
    // Skipped lines and short sections are warnings only; the loaded atoms stay.
    if (r->skipped)
        error_printf("%d line(s) of the %s file could not be read and were skipped (the first is line %d).\n",
                     r->skipped, format_name, r->first_skipped);
    if (r->short_section)
        error_printf("The %s file holds %d of the %d %s line(s) it announces; the lines read were loaded.\n",
                     format_name, r->short_found, r->short_announced, r->short_section);
    return r->atoms;
}
