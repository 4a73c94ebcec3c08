#include "files/pdb_reader.h"

#include <cstdint>
#include <cstring>

#include "core/config.h"
#include "core/hooks.h"
#include "files/atom_name_set.h"
#include "files/gzline.h"
#include "files/messages.h"
#include "files/pdb_columns.h"
#include "files/pdb_models.h"
#include "files/take_back.h"
#include "model/backbone.h"
#include "model/colors.h"
#include "model/geometry.h"
#include "model/memdebug.h"
#include "model/residues.h"
#include "model/secondary.h"
#include "model/transform.h"
#include "model/worlds.h"
#include "platform/c_numeric.h"

namespace {

// Records are read in fixed columns; shorter lines are padded with blanks.
enum { RECORD_COLUMNS = 80 };

struct residue_id {
    char chain;
    i32 number;
    char icode;
};

bool same_residue(const residue_id& a, const residue_id& b) {
    return a.chain == b.chain && a.number == b.number && a.icode == b.icode;
}

// The fields of an ATOM or HETATM record that decide where its atom goes.
struct pdb_record {
    const char* line;  // at least RECORD_COLUMNS columns
    bool hetero;
    residue_id res;
    char altloc;
    f32 xyz[3];
};

struct reader {
    world* w;
    molecule* tail;       // last molecule of the world's list
    molecule* first_new;  // first molecule this file appended
    i32 saved_max_nbb;
    molecule* mol;      // current molecule, not yet linked; null while empty
    residuum* res;      // its last residuum
    atom* res_tail;     // that residuum's last atom
    i32 atom_index;
    bool have_atom_res, have_het_res, after_het;
    residue_id atom_res, het_res;
    // Alternate locations: the names taken in the residue being read.
    bool alt_valid;
    residue_id alt_res;
    atom_name_set alt_names;
    // A hetero residue appended to the amino-acid chain it may continue,
    // settled when its records end; the hetero numbering from before the
    // current hetero residue, which a modified amino acid gives back.
    residuum* joining;
    bool prior_have_het;
    residue_id prior_het_res;
    char idcode[5];
    bool skipping;
    i32 models_seen;
    bool track_models, frames_mode;
    model_frames frames;
    i32 molecules_read, atoms_read, records_seen, malformed;
    i32 last_serial;
    bool out_of_memory;
};

// Like strncmp(s, prefix, strlen(prefix)) == 0, inline: it runs several
// times on every line, and on every atom name.
inline bool starts(const char* s, const char* prefix) {
    for (; *prefix; s++, prefix++)
        if (*s != *prefix) return false;
    return true;
}

bool fail_memory(reader* r) {
    r->out_of_memory = true;
    return false;
}

// An own copy of n columns.
char* copy_columns(const char* s, size_t n) {
    char* c = (char*)memdebug_malloc(n + 1);
    if (!c) return nullptr;
    memcpy(c, s, n);
    c[n] = 0;
    return c;
}

// The entry id code: four characters, the first a digit, none blank.
void try_id_code(reader* r, const char* s, size_t len, size_t col) {
    if (len < col + 4 || s[col] < '0' || s[col] > '9') return;
    for (size_t i = col + 1; i < col + 4; i++)
        if (s[i] == ' ') return;
    memcpy(r->idcode, s + col, 4);
    r->idcode[4] = 0;
}

void take_id_code(reader* r, const char* s, size_t len) {
    if (!r->idcode[0] && starts(s, "HEADER")) try_id_code(r, s, len, 62);
    if (!r->idcode[0]) try_id_code(r, s, len, 72);
}

// ---- Molecules and residua ---------------------------------------------------

// The OR of the atoms' styles, taken when the molecule is complete: a hetero
// residue that turns out to be an amino acid of the chain is restyled, and
// one that leaves the chain takes its atoms along.
void refresh_style_masks(molecule* m) {
    m->atom_styles = 0;
    m->bb_styles = 0;
    for (const residuum* res = m->residua; res; res = res->next)
        for (const atom* a = res->atoms; a; a = a->next) {
            m->atom_styles |= a->style;
            m->bb_styles |= a->bb_style;
        }
}

// Closes the current molecule when it holds residua: backbone, name, bonds,
// then it joins the world and takes its default colours.
void close_molecule(reader* r, i32 scheme, bool named) {
    molecule* m = r->mol;
    if (!m || !m->residua) return;
    refresh_style_masks(m);
    build_backbone(m);
    if (named && r->idcode[0]) m->name = memdebug_strdup(r->idcode);
    if (opt_rebuild_bonds) {
        set_status_text("Rebuilding bonds...");
        rebuild_molecule_bonds(m);
    }
    world_append_molecule(r->w, r->tail, m);
    r->tail = m;
    if (!r->first_new) r->first_new = m;
    if (m->nbb > r->w->max_nbb_atoms) r->w->max_nbb_atoms = m->nbb;
    color_molecule(m, scheme);
    r->molecules_read++;
    r->mol = nullptr;
    r->res = nullptr;
    r->res_tail = nullptr;
    r->atom_index = 0;
}

// Current files name the deoxyribonucleotides " DA", " DC", " DG", " DT";
// the residue tables know a nucleotide by its base letter after two blanks.
const char* base_name(const char* name, char* buf) {
    if (name[0] != ' ' || name[1] != 'D' || name[2] == ' ') return name;
    buf[0] = buf[1] = ' ';
    buf[2] = name[2];
    buf[3] = 0;
    return buf;
}

void classify_residuum(residuum* res, bool hetero) {
    if (hetero) {
        res->flag |= RES_OTHER | RES_HETERO;
        return;
    }
    i32 t = aa_index_of(residuum_code(res->name));
    if (t < 20) {
        res->type = (u8)t;
        res->flag |= RES_AMINO;
        return;
    }
    char buf[4];
    t = na_index_of(nucleotide_code(base_name(res->name, buf)));
    res->type = (u8)(t < 5 ? t : 0);
    res->flag |= t < 5 ? RES_NUCLEIC : RES_OTHER;
}

bool begin_residuum(reader* r, const pdb_record& rec) {
    if (!r->mol) {
        r->mol = new_molecule();
        if (!r->mol) return fail_memory(r);
        r->mol->number = r->tail ? r->tail->number + 1 : 1;
    }
    residuum* res = new_residuum();
    char* name = copy_columns(rec.line + 17, 3);
    if (!res || !name) {
        memdebug_free(res);
        memdebug_free(name);
        return fail_memory(r);
    }
    res->name = name;
    res->number = rec.res.number;
    res->chain = rec.res.chain;
    classify_residuum(res, rec.hetero);
    molecule_append_residuum(r->mol, r->res, res);
    r->res = res;
    r->res_tail = nullptr;
    r->atom_index = 0;
    r->alt_valid = false;
    return true;
}

// ---- Atoms ---------------------------------------------------------------------

// One atom per name within a residue where alternate locations are given:
// the first record met, with or without a letter, as other readers keep
// them. A name repeated without any letter is kept as read.
bool alt_accept(reader* r, const pdb_record& rec) {
    if (!r->alt_valid || !same_residue(r->alt_res, rec.res)) {
        r->alt_valid = true;
        r->alt_res = rec.res;
        atom_name_set_clear(&r->alt_names);
    }
    bool lettered = rec.altloc != ' ';
    atom_name_seen seen = atom_name_set_add(&r->alt_names, rec.line + 12, lettered);
    return seen == NAME_NEW || (seen == NAME_SEEN_BLANK && !lettered);
}

i32 role_flags(const residuum* res, const char* name) {
    if (res->flag & RES_AMINO) {
        if (starts(name, "CA")) return ATOM_MAINCHAIN | ATOM_TRACE;
        if (starts(name, "N ") || starts(name, "C ") || starts(name, "O ")) return ATOM_MAINCHAIN;
        return ATOM_SIDECHAIN;
    }
    if ((res->flag & RES_NUCLEIC) && name[0] == 'P') return ATOM_TRACE;
    return 0;
}

// A polymer atom shows as backbone wire only, and knows its backbone role.
// The molecule's style masks are taken from its atoms when it is closed.
void take_polymer_style(const residuum* res, atom* a) {
    a->style = STYLE_NONE;
    a->bb_style = BB_WIRE;
    a->flag |= role_flags(res, a->name);
}

void widen_range(f32 v, f32* lo, f32* hi) {
    if (v < *lo) *lo = v;
    if (v > *hi) *hi = v;
}

// Serial, occupancy and temperature factor: a serial that cannot be read is
// numbered on; a missing occupancy counts as 1, as other PDB readers take it,
// and a missing temperature factor stays at the constructor's 0.
void fill_numbers(reader* r, atom* a, const char* line) {
    i32 serial;
    if (!pdb_int_field(line + 6, 5, &serial)) serial = r->last_serial + 1;
    a->number = r->last_serial = serial;
    molecule* m = r->mol;
    if (!pdb_float_field(line + 54, 6, &a->occupancy)) a->occupancy = 1.0f;
    widen_range(a->occupancy, &m->occ_min, &m->occ_max);
    if (pdb_float_field(line + 60, 6, &a->temp)) widen_range(a->temp, &m->temp_min, &m->temp_max);
}

bool make_atom(reader* r, const pdb_record& rec) {
    const char* line = rec.line;
    atom* a = new_atom();
    char* name = a ? copy_columns(line + 13, 3) : nullptr;
    if (!name) {
        if (a) delete_atom(a);
        return fail_memory(r);
    }
    a->name = name;
    memcpy(a->pdb_name, line + 12, sizeof a->pdb_name);
    fill_numbers(r, a, line);
    a->element = (u8)pdb_record_element(line + 12, line + 76, rec.hetero);
    a->icode = line[26];
    a->frame->x = rec.xyz[0];
    a->frame->y = rec.xyz[1];
    a->frame->z = rec.xyz[2];
    update_display_coords(a);
    a->index = ++r->atom_index;
    if (!rec.hetero) take_polymer_style(r->res, a);
    residuum_append_atom(r->res, r->res_tail, a);
    r->res_tail = a;
    r->atoms_read++;
    if (r->track_models) {
        char key[PDB_ATOM_KEY];
        pdb_atom_key(line, key);
        if (!model_frames_log(&r->frames, a, key)) return fail_memory(r);
    }
    return true;
}

// ---- Modified amino acids ----------------------------------------------------
// Selenomethionine and other modified residues stand in protein chains as
// HETATM records. One that has the backbone atoms N, CA and C and continues
// the chain (same chain letter, the next residue number) stays in the chain's
// molecule as an amino acid; ligands, ions and water stay molecules of their
// own.

bool amino_like(const residuum* res) {
    if (res->flag & RES_AMINO) return true;
    if (!(res->flag & RES_HETERO)) return false;
    bool n = false, ca = false, c = false;
    for (const atom* a = res->atoms; a; a = a->next) {
        n = n || starts(a->name, "N ");
        ca = ca || starts(a->name, "CA");
        c = c || starts(a->name, "C ");
    }
    return n && ca && c;
}

bool continues(const residuum* prev, const residue_id& next) {
    return prev->chain == next.chain && prev->number < INT32_MAX && next.number == prev->number + 1;
}

// The hetero residue becomes an amino acid: its kind, type and its atoms'
// styles and classes are those of an ATOM residue. Its numbering no longer
// counts as a hetero group's.
void promote(reader* r, residuum* res) {
    if (res->flag & RES_AMINO) return;
    res->flag = (res->flag & ~RES_OTHER) | RES_AMINO;
    res->type = (u8)aa_index_of(residuum_code(res->name));
    for (atom* a = res->atoms; a; a = a->next) take_polymer_style(res, a);
    r->have_het_res = r->prior_have_het;
    r->het_res = r->prior_het_res;
    r->atom_res = {res->chain, res->number, res->atoms ? res->atoms->icode : ' '};
    r->have_atom_res = true;
    r->after_het = false;
}

// Occupancy and temperature ranges over the molecule's atoms, from the
// constructor's 0 as while reading; a split of a chain takes them anew.
void take_ranges_from_atoms(molecule* m) {
    m->occ_min = m->occ_max = m->temp_min = m->temp_max = 0;
    for (const residuum* res = m->residua; res; res = res->next)
        for (const atom* a = res->atoms; a; a = a->next) {
            widen_range(a->occupancy, &m->occ_min, &m->occ_max);
            widen_range(a->temp, &m->temp_min, &m->temp_max);
        }
}

// The joining residue is not an amino acid: it leaves the chain, which is
// closed as at any hetero group, and begins a molecule of its own.
void split_off(reader* r, residuum* x) {
    molecule* chain = r->mol;
    r->res = x->prev;
    x->prev->next = nullptr;
    x->prev = nullptr;
    chain->nres--;
    for (const atom* a = x->atoms; a; a = a->next) chain->natoms--;
    take_ranges_from_atoms(chain);
    close_molecule(r, r->prior_have_het ? SCHEME_CPK : SCHEME_RES_ORDER, true);
    molecule* m = new_molecule();
    if (!m) {
        delete_residuum(x);
        fail_memory(r);
        return;
    }
    m->number = r->tail ? r->tail->number + 1 : 1;
    molecule_append_residuum(m, nullptr, x);
    take_ranges_from_atoms(m);
    r->mol = m;
    r->res = x;
    r->res_tail = last_atom(x->atoms);
    r->atom_index = r->res_tail ? r->res_tail->index : 0;
}

void settle_joining(reader* r) {
    residuum* x = r->joining;
    if (!x) return;
    r->joining = nullptr;
    if (!amino_like(x)) {
        split_off(r, x);
        return;
    }
    promote(r, x->prev);  // a hetero residue that began the chain
    promote(r, x);
}

// ---- Records -------------------------------------------------------------------

void atom_record(reader* r, const pdb_record& rec) {
    // A chain that begins with a modified residue.
    if (r->after_het && r->res && amino_like(r->res) && continues(r->res, rec.res)) promote(r, r->res);
    bool falls = r->have_atom_res && rec.res.number < r->atom_res.number;
    bool fresh = r->after_het || falls || !r->res || !r->have_atom_res || !same_residue(rec.res, r->atom_res);
    if (r->after_het || falls) close_molecule(r, SCHEME_RES_ORDER, false);
    r->atom_res = rec.res;
    r->have_atom_res = true;
    if (fresh && !begin_residuum(r, rec)) return;
    if (alt_accept(r, rec)) make_atom(r, rec);
    r->after_het = false;
}

// Every hetero residue is a molecule of its own. A residue also begins when
// an ATOM residue came in between, so a HETATM atom never joins one.
void het_record(reader* r, const pdb_record& rec) {
    bool fresh = !r->res || !(r->res->flag & RES_HETERO) || !r->have_het_res || !same_residue(rec.res, r->het_res);
    if (fresh) {
        bool join = r->mol && r->res && amino_like(r->res) && continues(r->res, rec.res);
        if (!join) close_molecule(r, r->have_het_res ? SCHEME_CPK : SCHEME_RES_ORDER, true);
        // After a hetero residue that may still become an amino acid with
        // this one, the numbering from before that one is what they give back.
        if (!join || !(r->res->flag & RES_HETERO) || (r->res->flag & RES_AMINO)) {
            r->prior_have_het = r->have_het_res;
            r->prior_het_res = r->het_res;
        }
        r->het_res = rec.res;
        r->have_het_res = true;
        if (!begin_residuum(r, rec)) return;
        if (join) r->joining = r->res;
    }
    if (!alt_accept(r, rec)) return;
    if (make_atom(r, rec)) r->after_het = true;
}

void frame_record(reader* r, const pdb_record& rec) {
    if (!alt_accept(r, rec)) return;
    char key[PDB_ATOM_KEY];
    pdb_atom_key(rec.line, key);
    if (model_frames_add(&r->frames, key, rec.xyz[0], rec.xyz[1], rec.xyz[2]) < 0) fail_memory(r);
}

// Residue number and coordinates must be readable for the record to count.
bool parse_record(const char* line, bool hetero, pdb_record* rec) {
    rec->line = line;
    rec->hetero = hetero;
    rec->altloc = line[16];
    rec->res.chain = line[21];
    rec->res.icode = line[26];
    return pdb_int_field(line + 22, 4, &rec->res.number) && pdb_float_field(line + 30, 8, &rec->xyz[0]) &&
           pdb_float_field(line + 38, 8, &rec->xyz[1]) && pdb_float_field(line + 46, 8, &rec->xyz[2]);
}

void coordinate_record(reader* r, const char* line, bool hetero) {
    pdb_record rec;
    if (!parse_record(line, hetero, &rec)) {
        r->malformed++;
        return;
    }
    if (r->joining && (!hetero || !same_residue(rec.res, r->het_res))) settle_joining(r);
    if (r->frames_mode)
        frame_record(r, rec);
    else if (hetero)
        het_record(r, rec);
    else
        atom_record(r, rec);
}

void end_record(reader* r) {
    if (!r->mol || !r->mol->residua) return;
    bool polymer = r->res && (r->res->flag & (RES_AMINO | RES_NUCLEIC));
    close_molecule(r, polymer ? SCHEME_RES_ORDER : SCHEME_CPK, false);
    r->have_atom_res = r->have_het_res = false;
}

// First model only: everything after the second MODEL record but further
// MODEL records is skipped. Models as frames: each MODEL record from serial 2
// on starts the next set of frames.
void model_record(reader* r, const char* line) {
    i32 serial;
    if (!leading_int(line + 6, &serial)) serial = r->models_seen + 1;
    if (opt_first_model_only) {
        r->skipping = r->models_seen > 0;
    } else if (r->track_models && (r->frames_mode || (serial >= 2 && r->models_seen > 0))) {
        if (!model_frames_next_model(&r->frames)) fail_memory(r);
        r->frames_mode = true;
        r->alt_valid = false;
    }
    r->models_seen++;
}

bool water(const char* line) { return starts(line + 17, "HOH") || starts(line + 17, "WAT"); }

void read_line(reader* r, const char* text, size_t len) {
    if (len < 3) return;
    take_id_code(r, text, len);
    char padded[RECORD_COLUMNS + 1];
    const char* line = text;
    if (len < RECORD_COLUMNS) {
        memcpy(padded, text, len);
        memset(padded + len, ' ', RECORD_COLUMNS - len);
        padded[RECORD_COLUMNS] = 0;
        line = padded;
    }
    if (starts(line, "MODEL")) {
        settle_joining(r);
        model_record(r, line);
        return;
    }
    bool atom = starts(line, "ATOM"), hetero = starts(line, "HETA");
    r->records_seen += atom || hetero;
    if (r->skipping) return;
    if (hetero && opt_skip_water && water(line)) return;
    if (atom || hetero)
        coordinate_record(r, line, hetero);
    else if (starts(line, "TER") || starts(line, "END")) {
        settle_joining(r);
        end_record(r);
    }
}

// ---- The whole file ------------------------------------------------------------

// Takes back everything this file added, so a refused file leaves the world
// as it was.
void discard_file(reader* r) { take_back_molecules(r->w, &r->mol, &r->first_new, r->saved_max_nbb); }

// Tells the user why the file is refused.
void report_refusal(const reader& r, const gz_lines& in) {
    if (gzline_failed(&in))
        error_printf("The PDB file could not be read to its end (%s); nothing was loaded.\n", gzline_error(&in));
    else if (r.out_of_memory)
        error_box("Not enough memory to load the PDB file; nothing was loaded.\n");
    else if (!r.records_seen)
        error_box("The file holds no ATOM or HETATM records; nothing was loaded.\n");
    else
        error_printf("None of the %d ATOM or HETATM records could be read; nothing was loaded.\n", r.records_seen);
}

bool refused(const reader& r, const gz_lines& in) {
    return gzline_failed(&in) || r.out_of_memory || !r.records_seen ||
           (!r.atoms_read && r.malformed == r.records_seen);
}

void start_reader(reader* r) {
    memset(r, 0, sizeof *r);
    r->w = cur_world;
    r->tail = last_molecule(cur_world->molecules);
    r->saved_max_nbb = cur_world->max_nbb_atoms;
    r->track_models = opt_multiple_models && !opt_first_model_only;
    model_frames_init(&r->frames);
    atom_name_set_init(&r->alt_names);
}

void read_lines(reader* r, gz_lines* in) {
    while (!r->out_of_memory && gzline_next(in)) read_line(r, in->line, in->len);
    if (r->out_of_memory || gzline_failed(in)) return;
    if (r->frames_mode && !model_frames_finish(&r->frames)) fail_memory(r);
    settle_joining(r);
    close_molecule(r, SCHEME_RES_ORDER, false);
}

}  // namespace

int read_pdb(gz_input* file) {
    if (!cur_world) return READ_FAILED;
    c_numeric_scope numeric;
    reader r;
    start_reader(&r);
    set_status_text("Loading PDB molecules...");
    gz_lines in;
    if (gzline_begin(&in, file)) read_lines(&r, &in);
    model_frames_free(&r.frames);
    atom_name_set_free(&r.alt_names);
    // The world is whole again before the user is told why.
    bool refuse = refused(r, in);
    if (refuse) {
        discard_file(&r);
        report_refusal(r, in);
    }
    gzline_end(&in);
    if (refuse) return READ_FAILED;
    assign_secondary_structure();
    if (opt_auto_center) center_world();
    status_printf("%d molecule(s), %d atom(s) loaded.", r.molecules_read, r.atoms_read);
    if (r.malformed)
        error_printf("%d ATOM or HETATM record(s) could not be read (unreadable residue number or coordinates) "
                     "and were skipped.\n",
                     r.malformed);
    return r.atoms_read;
}
