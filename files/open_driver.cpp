#include "files/open_driver.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/config.h"
#include "core/hooks.h"
#include "files/alchemy_reader.h"
#include "files/car_reader.h"
#include "files/detect.h"
#include "files/gzline.h"
#include "files/hyperchem_reader.h"
#include "files/messages.h"
#include "files/mol2_reader.h"
#include "files/monsster_reader.h"
#include "files/pdb_reader.h"
#include "files/world_dump.h"
#include "model/transform.h"
#include "platform/open_plain.h"

namespace {

// The open file as its reader takes it.
struct input {
    gz_input* gz;
    FILE* plain;
    const char* path;  // the MONSSTER readers look for the SEQ file beside it
};

// A reader returns the atoms it made, or READ_FAILED / READ_CANCELLED.
typedef int (*reader_fn)(const input& in, const char* seq_dir);

struct format_entry {
    int type;
    const char* loading;  // status text; %s is the path
    bool plain;           // read with the C library, uncompressed only
    reader_fn read;
};

const format_entry formats[] = {
    {FILE_TYPE_PDB, "Loading PDB file %s...", false, [](const input& in, const char*) { return read_pdb(in.gz); }},
    {FILE_TYPE_TRA, "Loading trajectory file %s...", true,
     [](const input& in, const char* seq_dir) { return read_monsster_trajectory(in.plain, seq_dir, in.path); }},
    {FILE_TYPE_ALC, "Loading ALC file %s...", false, [](const input& in, const char*) { return read_alc(in.gz); }},
    {FILE_TYPE_HIN, "Loading HIN file %s...", false, [](const input& in, const char*) { return read_hin(in.gz); }},
    {FILE_TYPE_CAR, "Loading CAR file %s...", false, [](const input& in, const char*) { return read_car(in.gz); }},
    {FILE_TYPE_WORLD_DUMP, "Loading Zelmoranthe file %s...", false,
     [](const input& in, const char*) { return read_world_dump(in.gz); }},
    {FILE_TYPE_MOL2, "Loading MOL2 file %s...", false, [](const input& in, const char*) { return read_mol2(in.gz); }},
    {FILE_TYPE_CHAIN, "Loading CHAIN file %s...", false,
     [](const input& in, const char* seq_dir) { return read_chain(in.gz, seq_dir, in.path); }},
};

const format_entry* find_format(int type) {
    for (const format_entry& f : formats)
        if (f.type == type) return &f;
    return nullptr;
}

// The reader's input on the descriptor opened for detection, which it then
// owns: the file is opened by name only once.
bool open_input(const format_entry& f, int fd, const char* path, input* in) {
    *in = {};
    in->path = path;
    if (fd < 0) return false;
    if (f.plain)
        in->plain = fdopen(fd, "rb");
    else
        in->gz = gz_open_fd(fd);
    if (f.plain && !in->plain) close(fd);
    return in->gz || in->plain;
}

void close_input(input* in) {
    gz_close(in->gz);
    if (in->plain) fclose(in->plain);
}

int chosen_type(int fd, const char* path, int force, std::string* damage) {
    int type = fd >= 0 ? detect_file_type_fd(fd, damage) : -1;
    // Content that names no format: the chooser offers the one the file's
    // name suggests, when it suggests one.
    if (type == FILE_TYPE_UNKNOWN) {
        int by_name = file_type_by_name(path);
        return choose_file_type(by_name ? by_name : type);
    }
    if (!opt_auto_format && !force) type = choose_file_type(type);
    return type;
}

int run_reader(const format_entry& f, int fd, const char* path, const char* seq_dir) {
    input in;
    if (!open_input(f, fd, path, &in)) {
        set_status_text("");
        error_box("Can't find input file!\n");
        return OPEN_CANNOT_OPEN;
    }
    int result = f.read(in, seq_dir);
    close_input(&in);
    if (result == READ_CANCELLED) return OPEN_CANCELLED;
    if (result >= 0) return OPEN_DONE;
    // The reader said why in its error box; no progress text may stay.
    set_status_text("");
    return OPEN_REFUSED;
}

// A path that names no plain file is refused before anything is read or
// asked; one that cannot be opened goes on as far as the chooser, as ever.
int open_and_read(const char* path, const char* seq_dir, int force, int* type) {
    std::string refusal;
    int fd = open_plain_file(path, &refusal);
    if (!refusal.empty()) {
        set_status_text("Can't open input file.");
        input_refused(refusal.c_str());
        return OPEN_CANNOT_OPEN;
    }
    std::string damage;
    *type = chosen_type(fd, path, force, &damage);
    const format_entry* f = find_format(*type);
    if (*type == -1 || !f) {
        if (fd >= 0) close(fd);
        if (*type == -1) {
            set_status_text("Can't open input file.");
            // A compressed file cut or damaged before its first line says
            // so, as one cut further on does through its reader.
            if (!damage.empty()) input_refused((std::string(path) + " could not be read (" + damage + ").").c_str());
            return OPEN_CANNOT_OPEN;
        }
        set_status_text("File opearation cancelled.");
        return OPEN_CANCELLED;
    }
    status_printf(f->loading, path);
    return run_reader(*f, fd, path, seq_dir);
}

}  // namespace

// The reader's boxes are held until the file is closed and the view fitted,
// so nothing can act on a half-read model while they wait for the user.
int open_structure_file(const char* path, const char* seq_dir, int force) {
    file_work_scope work;
    int type = 0;
    int result = open_and_read(path, seq_dir, force, &type);
    if (result != OPEN_DONE) return result;
    if (opt_auto_center && type != FILE_TYPE_WORLD_DUMP) {
        f32 width = 0, height = 0;
        get_view_size(&width, &height);
        fit_to_window(width, height);
    }
    return OPEN_DONE;
}
