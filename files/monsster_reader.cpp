#include "files/monsster_reader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/config.h"
#include "core/hooks.h"
#include "files/gzline.h"
#include "files/line_words.h"
#include "files/messages.h"
#include "files/pdb_element.h"
#include "model/backbone.h"
#include "model/colors.h"
#include "model/memdebug.h"
#include "model/residues.h"
#include "model/transform.h"
#include "model/worlds.h"
#include "platform/c_numeric.h"

namespace {

// ---- The SEQ file --------------------------------------------------------------

// One residue code per accepted SEQ line.
struct sequence_codes {
    char* codes;
    i32 count, cap;
};

bool push_code(sequence_codes* s, char code) {
    if (s->count == s->cap) {
        i32 cap = s->cap ? s->cap * 2 : 256;
        char* grown = (char*)memdebug_malloc((size_t)cap);
        if (!grown) return false;
        if (s->count) memcpy(grown, s->codes, (size_t)s->count);
        memdebug_free(s->codes);
        s->codes = grown;
        s->cap = cap;
    }
    s->codes[s->count++] = code;
    return true;
}

// The directory part of path, as an own copy ("." when it has none).
char* directory_of(const char* path) {
    const char* slash = path ? strrchr(path, '/') : nullptr;
    if (!slash) return memdebug_strdup(".");
    size_t n = slash == path ? 1 : (size_t)(slash - path);
    char* dir = (char*)memdebug_malloc(n + 1);
    if (!dir) return nullptr;
    memcpy(dir, path, n);
    dir[n] = 0;
    return dir;
}

gz_input* open_in_dir(const char* dir, const char* name, std::string* refusal) {
    size_t n = strlen(dir) + strlen(name) + 2;
    char* path = (char*)memdebug_malloc(n);
    if (!path) return nullptr;
    snprintf(path, n, "%s%s%s", dir, *dir && dir[strlen(dir) - 1] == '/' ? "" : "/", name);
    gz_input* f = gz_open_for_reading(path, refusal);
    memdebug_free(path);
    return f;
}

// A SEQ that is no plain file is not read, and not passed over for "seq".
gz_input* open_seq_file(const char* seq_dir, const char* data_path, std::string* refusal) {
    char* own = nullptr;
    const char* dir = seq_dir;
    if (!dir || !*dir) dir = own = directory_of(data_path);
    gz_input* f = nullptr;
    if (dir && !(f = open_in_dir(dir, "SEQ", refusal)) && refusal->empty()) f = open_in_dir(dir, "seq", refusal);
    memdebug_free(own);
    return f;
}

// Lines "number name": a line without both, or with the number of the line
// accepted before it, is ignored. False when memory runs out.
bool read_seq_lines(gz_lines* in, sequence_codes* seq) {
    bool have_previous = false;
    i32 previous = 0;
    while (gzline_next(in)) {
        char* w[2];
        i32 number;
        if (split_words(in->line, w, 2) < 2 || !word_int(w[0], &number)) continue;
        if (have_previous && number == previous) continue;
        if (!push_code(seq, residuum_code(w[1]))) return false;
        have_previous = true;
        previous = number;
    }
    return true;
}

void read_seq_file(sequence_codes* seq, const char* seq_dir, const char* data_path) {
    *seq = {};
    std::string refusal;
    gz_input* f = open_seq_file(seq_dir, data_path, &refusal);
    if (!refusal.empty()) error_printf("The SEQ file was not read: %s\nThe residues get no names.\n", refusal.c_str());
    if (!f) return;
    gz_lines in;
    gzline_begin(&in, f);
    if (!read_seq_lines(&in, seq) || gzline_failed(&in))
        error_printf("The SEQ file could not be read to its end; %d residue name(s) were read from it.\n", seq->count);
    gzline_end(&in);
    gz_close(f);
}

// ---- The chain of C-alpha atoms ----------------------------------------------

struct chain_builder {
    const sequence_codes* seq;
    molecule* m;
    residuum* tail;
    i32 made;
    bool out_of_memory;
};

// Residue made + 1 at the lattice point p: named from the SEQ file when it
// lists the residue.
bool add_residue(chain_builder* b, const f32* p) {
    i32 number = b->made + 1;
    residuum* res = new_residuum();
    atom* a = new_atom();
    char* name = a ? memdebug_strdup("CA ") : nullptr;
    if (res && number <= b->seq->count) {
        i32 type = aa_index_of(b->seq->codes[number - 1]);
        res->type = (u8)type;
        res->name = memdebug_strdup(aa_three_letter[type]);
    }
    if (!res || !name || (number <= b->seq->count && !res->name)) {
        memdebug_free(name);
        if (a) delete_atom(a);
        if (res) delete_residuum(res);
        b->out_of_memory = true;
        return false;
    }
    res->number = number;
    res->flag |= RES_AMINO;
    a->name = name;
    a->element = (u8)guess_element_pdb("CA  ");
    a->flag |= ATOM_MAINCHAIN | ATOM_TRACE;
    a->style = STYLE_NONE;
    a->bb_style = BB_WIRE;
    a->number = number;
    a->index = 1;
    a->frame->x = tra_size * p[0];
    a->frame->y = tra_size * p[1];
    a->frame->z = tra_size * p[2];
    update_display_coords(a);
    molecule_append_residuum(b->m, b->tail, res);
    residuum_append_atom(res, nullptr, a);
    b->tail = res;
    b->m->bb_styles |= BB_WIRE;
    b->made++;
    return true;
}

bool start_chain(chain_builder* b, const sequence_codes* seq) {
    *b = {};
    b->seq = seq;
    b->m = new_molecule();
    b->out_of_memory = !b->m;
    return b->m != nullptr;
}

// Takes back the molecule and says why nothing was loaded.
int refuse_chain(chain_builder* b, const char* why) {
    delete_molecule(b->m);
    error_box(b->out_of_memory ? "Not enough memory to load the file; nothing was loaded.\n" : why);
    return READ_FAILED;
}

// Every atom back at its first frame, the trace, then the molecule joins the
// current world coloured by residue order.
void finish_chain(chain_builder* b) {
    molecule* m = b->m;
    world* w = cur_world;
    molecule_first_frame(m);
    build_backbone(m);
    w->max_nbb_atoms = std::max(w->max_nbb_atoms, m->nbb);
    molecule* tail = last_molecule(w->molecules);
    m->number = tail ? tail->number + 1 : 1;
    world_append_molecule(w, tail, m);
    color_molecule(m, SCHEME_RES_ORDER);
    if (opt_auto_center) center_world();
}

// The import dialog; READ_CANCELLED, READ_FAILED for a length below 1, or 0.
int confirm_import(i32* length, int mode) {
    if (!show_tra_import_dialog(&tra_header, &tra_size, length, mode)) {
        set_status_text("Operation cancelled.");
        return READ_CANCELLED;
    }
    if (*length < 1) {
        error_printf("The sequence length must be at least 1 (it is %d); nothing was loaded.\n", *length);
        return READ_FAILED;
    }
    return 0;
}

// ---- Trajectory ------------------------------------------------------------------

// Skips white space; true when nothing but white space is left.
bool at_end(FILE* f) {
    int c;
    while ((c = getc(f)) != EOF)
        if (!isspace(c)) {
            ungetc(c, f);
            return false;
        }
    return true;
}

// True when the number just read goes on past the width it was read with:
// no coordinate is that long, and taking such a run of digits whole would
// hold all of it in memory.
bool number_goes_on(FILE* f) {
    int c = getc(f);
    if (c == EOF) return false;
    ungetc(c, f);
    return isdigit(c) || c == '.';
}

// Reads n numbers (into out unless it is null); false when one cannot be
// read, is not finite or is longer than 64 characters.
bool read_numbers(FILE* f, f32* out, int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        float v;
        if (fscanf(f, "%64f", &v) != 1 || !std::isfinite(v) || number_goes_on(f)) return false;
        if (out) out[i] = v;
    }
    return true;
}

bool read_first_frame(FILE* f, chain_builder* b, i32 length) {
    f32 p[3];
    if (!read_numbers(f, p, 3)) return false;
    for (i32 i = 0; i < length; i++)
        if (!read_numbers(f, p, 3) || !add_residue(b, p)) return false;
    return read_numbers(f, p, 3);
}

// A later frame: the length points into `xyz`, then one new frame per atom,
// linked after its current frame and made current.
struct frame_pass {
    f32* xyz;
    coordinate_frame** frames;
};

bool read_later_frame(FILE* f, chain_builder* b, const frame_pass& pass, i32 length) {
    f32 p[3];
    if (!read_numbers(f, p, 3) || !read_numbers(f, pass.xyz, (int64_t)length * 3) || !read_numbers(f, p, 3))
        return false;
    for (i32 i = 0; i < length; i++)
        if (!(pass.frames[i] = new_frame())) {
            while (i--) memdebug_free(pass.frames[i]);
            b->out_of_memory = true;
            return false;
        }
    i32 i = 0;
    for (residuum* res = b->m->residua; res; res = res->next, i++) {
        coordinate_frame* fr = pass.frames[i];
        fr->x = tra_size * pass.xyz[3 * i];
        fr->y = tra_size * pass.xyz[3 * i + 1];
        fr->z = tra_size * pass.xyz[3 * i + 2];
        atom* a = res->atoms;
        insert_frame_after(a->frame, fr);
        a->frame = fr;
    }
    return true;
}

// Frames until the end of the file; 0 when the first is incomplete. A later
// frame that is incomplete ends the trajectory, keeping the frames before it,
// and sets *cut_short.
i32 read_frames(FILE* f, chain_builder* b, i32 length, bool* cut_short) {
    frame_pass pass = {};
    i32 frames = 0;
    while (!at_end(f)) {
        if (frames == 1) {
            pass.xyz = (f32*)memdebug_malloc(sizeof(f32) * 3 * (size_t)length);
            pass.frames = (coordinate_frame**)memdebug_malloc(sizeof(coordinate_frame*) * (size_t)length);
            b->out_of_memory = !pass.xyz || !pass.frames;
        }
        bool ok = !b->out_of_memory && read_numbers(f, nullptr, std::max(tra_header, 0)) &&
                  (frames ? read_later_frame(f, b, pass, length) : read_first_frame(f, b, length));
        if (!ok) {
            *cut_short = frames > 0;
            break;
        }
        frames++;
    }
    memdebug_free(pass.xyz);
    memdebug_free(pass.frames);
    return frames;
}

// ---- Chain file --------------------------------------------------------------------

// The points of the chain file, one per line, up to length + 2 lines; the
// first and the last are dropped. A line without three numbers ends them.
void read_chain_points(gz_lines* in, chain_builder* b, i32 length) {
    for (int64_t k = 0; k < (int64_t)length + 2 && gzline_next(in); k++) {
        char* w[3];
        f32 p[3];
        if (split_words(in->line, w, 3) < 3 || !word_xyz(w, p)) break;
        if (k >= 1 && k <= length && !add_residue(b, p)) break;
    }
}

// The first line's point count, less the two end points.
void read_point_count(gz_lines* in, i32* length) {
    char* w[1];
    i32 points;
    if (gzline_next(in) && split_words(in->line, w, 1) == 1 && word_int(w[0], &points))
        *length = (i32)std::max<int64_t>((int64_t)points - 2, INT_MIN);
}

int load_trajectory(FILE* file, const sequence_codes* seq, i32 length) {
    chain_builder b;
    bool cut_short = false;
    i32 frames = start_chain(&b, seq) ? read_frames(file, &b, length, &cut_short) : 0;
    if (!frames) return refuse_chain(&b, "The trajectory holds no complete frame; nothing was loaded.\n");
    finish_chain(&b);
    status_printf("%d frame(s) of %d atom(s) loaded.", frames, b.made);
    // Told once the molecule is in the world.
    if (cut_short && b.out_of_memory)
        error_box("Not enough memory for the whole trajectory; the frames read before were loaded.\n");
    else if (cut_short)
        error_box("Unexpected end of trajectory.");
    return b.made;
}

int load_chain(gz_lines* in, const sequence_codes* seq, i32 length) {
    chain_builder b;
    if (start_chain(&b, seq)) read_chain_points(in, &b, length);
    if (gzline_failed(in))
        return refuse_chain(&b, "The CHAIN file could not be read to its end; nothing was loaded.\n");
    if (!b.made) return refuse_chain(&b, "The CHAIN file holds no point that could be read; nothing was loaded.\n");
    finish_chain(&b);
    status_printf("%d atom(s) loaded.", b.made);
    if (b.made < length)
        error_printf("The CHAIN file ends after %d of its %d atoms; the atoms read were loaded.\n", b.made, length);
    return b.made;
}

}  // namespace

int read_monsster_trajectory(FILE* file, const char* seq_dir, const char* data_path) {
    if (!cur_world) return READ_FAILED;
    c_numeric_scope numeric;
    sequence_codes seq;
    read_seq_file(&seq, seq_dir, data_path);
    i32 length = seq.count;
    int result = confirm_import(&length, 0);
    if (!result) result = load_trajectory(file, &seq, length);
    memdebug_free(seq.codes);
    return result;
}

int read_chain(gz_input* file, const char* seq_dir, const char* data_path) {
    if (!cur_world) return READ_FAILED;
    c_numeric_scope numeric;
    sequence_codes seq;
    read_seq_file(&seq, seq_dir, data_path);
    gz_lines in;
    gzline_begin(&in, file);
    i32 length = seq.count;
    read_point_count(&in, &length);
    int result = confirm_import(&length, 1);
    if (!result) result = load_chain(&in, &seq, length);
    gzline_end(&in);
    memdebug_free(seq.codes);
    return result;
}
