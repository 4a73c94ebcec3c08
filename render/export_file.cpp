#include "render/export_file.h"

#include <cstring>

#include "files/messages.h"
#include "model/memdebug.h"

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

bool close_export_file(FILE* file, const char* path) {
    bool written = !ferror(file);
    if (fclose(file) != 0) written = false;
    if (!written) error_printf("Error writing file %s; the file is incomplete.", path);
    return written;
}
