#include "files/pdb_by_code.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/hooks.h"
#include "files/pdb_reader.h"
#include "model/memdebug.h"
#include "model/transform.h"
#include "platform/open_plain.h"

namespace {

// Deeper than any mirror layout; keeps the open directories and the stack
// bounded whatever the tree holds.
enum { MAX_SEARCH_DEPTH = 64 };

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

// Mirrors keep lower-case names while users type codes in upper case.
bool contains_code(const char* name, const char* code) {
    size_t n = strlen(code);
    for (; *name; name++) {
        size_t i = 0;
        while (i < n && name[i] && ascii_lower(name[i]) == ascii_lower(code[i])) i++;
        if (i == n) return true;
    }
    return n == 0;
}

char* join_path(const char* base, const char* name) {
    size_t lb = strlen(base), ln = strlen(name);
    bool slash = lb == 0 || base[lb - 1] != '/';
    char* path = (char*)memdebug_malloc(lb + slash + ln + 1);
    if (!path) return nullptr;
    memcpy(path, base, lb);
    if (slash) path[lb] = '/';
    memcpy(path + lb + slash, name, ln + 1);
    return path;
}

// Whether the entry is (or links to) a plain file that can be read. It
// answers with the open descriptor (else -1), through which the file is
// then read: the file checked is the file read. Special files are never
// read.
int file_exists(int dir_fd, const char* name) { return open_plain_file_at(dir_fd, name, nullptr); }

char* search_listing(DIR* dir, const char* path, const char* code, int depth, int* fd);

// The subdirectory `name` of the listed directory, entered by its descriptor
// so that no path length limit applies on the way down.
char* search_subdirectory(int dir_fd, const char* path, const char* name, const char* code, int depth, int* fd) {
    int sub_fd = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub_fd < 0) return nullptr;
    DIR* sub = fdopendir(sub_fd);
    if (!sub) {
        close(sub_fd);
        return nullptr;
    }
    char* sub_path = join_path(path, name);
    char* found = sub_path ? search_listing(sub, sub_path, code, depth + 1, fd) : nullptr;
    memdebug_free(sub_path);
    closedir(sub);
    return found;
}

// Entries in listing order: a matching file ends the search; a real
// directory is searched at once, before the entries listed after it.
char* search_listing(DIR* dir, const char* path, const char* code, int depth, int* fd) {
    int dir_fd = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        const char* name = e->d_name;
        if (!strcmp(name, ".") || !strcmp(name, "..")) continue;
        struct stat st;
        if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth >= MAX_SEARCH_DEPTH) continue;
            char* found = search_subdirectory(dir_fd, path, name, code, depth, fd);
            if (found) return found;
            continue;
        }
        if (!contains_code(name, code)) continue;
        int file_fd = file_exists(dir_fd, name);
        if (file_fd < 0) continue;
        char* found = join_path(path, name);
        if (!found) {
            close(file_fd);
            continue;
        }
        *fd = file_fd;
        return found;
    }
    return nullptr;
}

void load_entry(const char* token) {
    file_work_scope work;
    char code[5] = {0};
    memcpy(code, token, strnlen(token, 4));
    int fd = -1;
    char* path = find_file_recursive(pdb_files_path, code, &fd);
    if (!path) {
        char text[64];
        snprintf(text, sizeof text, "PDB entry %s not found.", code);
        set_status_text(text);
        return;
    }
    gz_input* file = gz_open_fd(fd);
    if (!file) {
        error_box("Can't open input file!\n");
    } else {
        int atoms = read_pdb(file);
        gz_close(file);
        if (atoms > 0) {
            if (opt_auto_center) {
                f32 width = 0, height = 0;
                get_view_size(&width, &height);
                fit_to_window(width, height);
            }
            rebuild_scene(nullptr);
            render_frame();
        }
    }
    memdebug_free(path);
}

}  // namespace

char* find_file_recursive(const char* dir, const char* code, int* fd) {
    DIR* listing = opendir(dir);
    if (!listing) return nullptr;
    char* found = search_listing(listing, dir, code, 0, fd);
    closedir(listing);
    return found;
}

void load_pdb_by_id(char* codes) {
    if (!codes || strlen(pdb_files_path) < 2) return;
    char* token = codes;
    while (true) {
        token += strspn(token, " ");
        if (!*token) break;
        char* end = token + strcspn(token, " ");
        if (*end) *end++ = '\0';
        load_entry(token);
        token = end;
    }
}
