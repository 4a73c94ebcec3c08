/*
 * Turns an exporter's chosen name into a file name, opens that file with open_in_place, and
 * reports open and write failures to the user through error boxes. The caller owns the block from
 * export_file_name and frees it with memdebug_free.
 */
#include "render/export_file.h"

#include <cstring>
#include <string>

#include "core/hooks.h"
#include "files/messages.h"
#include "model/memdebug.h"
#include "platform/replace_file.h"

char* export_file_name(const char* name, const char* extension) {
    if (!name) return nullptr;
    bool keep = strchr(name, '.') != nullptr;
    size_t length = strlen(name);
    size_t added = keep ? 0 : strlen(extension);
    char* out = static_cast<char*>(memdebug_malloc(length + added + 1));
    if (!out) return nullptr;
    memcpy(out, name, length);
    memcpy(out + length, extension, added);
    out[length + added] = '\0';
    return out;
}

FILE* open_export_file(const char* path, const char* cannot_open) {
    std::string refusal;
    FILE* f = path && *path ? open_in_place(path, &refusal) : nullptr;
    if (!f) {
        std::string text = cannot_open;
        // The newline goes in only between a non-empty message and a non-empty reason, so the
        // reason starts on a line of its own.
        if (!refusal.empty() && !text.empty() && text.back() != '\n') text += '\n';
        error_box((text + refusal).c_str());
    }
    return f;
}

bool close_export_file(FILE* file, const char* path) {
    bool written = !ferror(file);
    // fclose flushes the buffered output, so its failure also means the file is incomplete, as
    // does an earlier stream error.
    if (fclose(file) != 0) written = false;
    if (!written) error_printf("Error writing file %s; the file is incomplete.", path);
    return written;
}
