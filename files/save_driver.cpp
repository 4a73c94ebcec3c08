#include "files/save_driver.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/hooks.h"
#include "files/messages.h"
#include "files/pdb_writer.h"
#include "files/world_dump.h"
#include "model/memdebug.h"
#include "platform/replace_file.h"

namespace {

// The open output as its writer takes it.
struct output {
    FILE* text;
    gzFile gz;
};

// A writer returns a negative value when it could not write everything.
typedef int (*writer_fn)(const output& out, const char* file_name);

struct save_format {
    int type;
    const char* extension;
    bool compressed;  // written with the gzip file functions
    writer_fn write;
};

const save_format formats[] = {
    {FILE_TYPE_PDB, ".pdb", false, [](const output& out, const char*) { return write_pdb(out.text); }},
    {FILE_TYPE_WORLD_DUMP, ".zel", true,
     [](const output& out, const char* file_name) { return write_world_dump(out.gz, file_name); }},
};

const save_format* find_format(int type) {
    for (const save_format& f : formats)
        if (f.type == type) return &f;
    return nullptr;
}

char* concat(const char* a, const char* b) {
    size_t na = strlen(a), nb = strlen(b);
    char* s = (char*)memdebug_malloc(na + nb + 1);
    if (!s) return nullptr;
    memcpy(s, a, na);
    memcpy(s + na, b, nb + 1);
    return s;
}

// Opens a new temporary file beside the target; its name goes to *temp.
bool open_output(const save_format& f, const char* file_name, output* out, char** temp) {
    *out = {};
    *temp = concat(file_name, ".XXXXXX");
    int fd = *temp ? mkstemp(*temp) : -1;
    if (fd < 0) return false;
    take_target_mode(fd, file_name);
    if (f.compressed)
        out->gz = gzdopen(fd, "wb");
    else
        out->text = fdopen(fd, "w");
    if (out->gz || out->text) return true;
    close(fd);
    unlink(*temp);
    return false;
}

// Writes and closes; true only when the writer, the stream and the close all
// succeeded.
bool write_and_close(const save_format& f, output* out, const char* file_name) {
    int result = f.write(*out, file_name);
    if (out->gz) {
        int err = Z_OK;
        gzerror(out->gz, &err);
        bool closed = gzclose(out->gz) == Z_OK;
        return result >= 0 && err == Z_OK && closed;
    }
    bool stream_ok = !ferror(out->text);
    bool closed = fclose(out->text) == 0;
    return result >= 0 && stream_ok && closed;
}

int save_as(const save_format& f, const char* file_name) {
    status_printf("Saving %s...", file_name);
    output out;
    char* temp = nullptr;
    bool opened = open_output(f, file_name, &out, &temp);
    bool saved = opened && write_and_close(f, &out, file_name) && rename(temp, file_name) == 0;
    if (opened && !saved) unlink(temp);
    memdebug_free(temp);
    if (saved) {
        set_status_text("File saved.");
        return 0;
    }
    set_status_text("");
    if (opened)
        error_printf("Error writing output file %s; it was not saved.\n", file_name);
    else
        error_box("Can't open output file!\n");
    return -1;
}

}  // namespace

char* save_file_name(const char* path, int type) {
    const save_format* f = find_format(type);
    const char* base = strrchr(path, '/');
    base = base ? base + 1 : path;
    const char* dot = strchr(base, '.');
    bool complete = dot && dot[1] != 0;
    return complete || !f ? memdebug_strdup(path) : concat(path, f->extension);
}

int save_structure_file(const char* path, int type) {
    const save_format* f = find_format(type);
    if (!f) {
        error_box("Only PDB files and Zelmoranthe worlds can be saved.\n");
        return -1;
    }
    char* file_name = path && *path ? save_file_name(path, type) : nullptr;
    if (!file_name) {
        error_box("Can't open output file!\n");
        return -1;
    }
    int result = save_as(*f, file_name);
    memdebug_free(file_name);
    return result;
}
