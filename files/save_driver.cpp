/*
 * Picks a writer for the file type from a small table, completes the file name with that format's
 * extension when the name has none, and runs the writer into a replacing file that takes the
 * target's place only when the writer reported success. save_structure_file checks the format,
 * then builds the name, then calls save_as, and frees the name it got from the counting allocator.
 */
#include "files/save_driver.h"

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

// A writer returns a negative value when it could not write everything.
// The world dump writer compresses what it writes itself.
typedef int (*writer_fn)(FILE* out, const char* file_name);

struct save_format {
    int type;
    const char* extension;
    writer_fn write;
};

// The PDB entry wraps write_pdb in a capture-free lambda so that it fits writer_fn, which also
// passes the file name.
const save_format formats[] = {
    {FILE_TYPE_PDB, ".pdb", [](FILE* out, const char*) { return write_pdb(out); }},
    {FILE_TYPE_WORLD_DUMP, ".zel", write_world_dump},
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

int save_as(const save_format& f, const char* file_name) {
    status_printf("Saving %s...", file_name);
    replacing_file out = open_replacing(file_name);
    bool opened = out.file != nullptr;
    // A file that did not open gives -1 without calling the writer, so the reporting below sees a
    // failure either way.
    int written = opened ? f.write(out.file, file_name) : -1;
    // finish_replacing runs only for an opened file; written >= 0 decides whether the temporary
    // file becomes the target.
    bool saved = opened && finish_replacing(out, written >= 0);
    if (saved) {
        set_status_text("File saved.");
        return 0;
    }
    set_status_text("");
    if (written == PDB_VALUES_REFUSED) return -1;  // the writer has said so
    output_not_saved(out, opened, file_name);
    return -1;
}

}  // namespace

char* save_file_name(const char* path, int type) {
    const save_format* f = find_format(type);
    const char* base = strrchr(path, '/');
    base = base ? base + 1 : path;
    // The dot is searched only in the last path component, so "dir.v2/model" still gets an
    // extension, and "model." (dot with nothing after it) becomes "model..pdb".
    const char* dot = strchr(base, '.');
    bool complete = dot && dot[1] != 0;
    // An unknown type leaves the path as it is; either way the result is a fresh allocation for
    // memdebug_free.
    return complete || !f ? memdebug_strdup(path) : concat(path, f->extension);
}

int save_structure_file(const char* path, int type) {
    file_work_scope work;
    const save_format* f = find_format(type);
    if (!f) {
        error_box("Only PDB files and Zelmoranthe worlds can be saved.\n");
        return -1;
    }
    // A null or empty path yields no name and takes the same message as an allocation failure.
    char* file_name = path && *path ? save_file_name(path, type) : nullptr;
    if (!file_name) {
        error_box("Can't open output file!\n");
        return -1;
    }
    int result = save_as(*f, file_name);
    memdebug_free(file_name);
    return result;
}
