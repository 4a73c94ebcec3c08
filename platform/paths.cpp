#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

bool executable_dir(char* buf, size_t size) {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        snprintf(buf, size, ".");
        return false;
    }
    exe[n] = 0;
    char* slash = strrchr(exe, '/');
    if (slash == exe)
        slash[1] = 0;  // the root directory keeps its '/'
    else if (slash)
        *slash = 0;
    return (size_t)snprintf(buf, size, "%s", exe) < size;
}

const std::string& starting_folder() {
    static const std::string folder = [] {
        char* here = getcwd(nullptr, 0);
        std::string path = here ? here : "";
        free(here);
        return path;
    }();
    return folder;
}

std::string from_starting_folder(const std::string& path) {
    return path.empty() || path[0] == '/' ? path : joined_path(starting_folder(), path);
}

namespace {

// Recorded as the program loads, before any code of ours may change folder.
const std::string& recorded_at_start = starting_folder();

// A folder we made, held open from the moment it was made.
struct own_dir {
    std::string path;
    int fd = -1;
};

own_dir temp_dir;
// Our folders inside other temporary folders, by the folder they lie in.
std::map<std::string, own_dir> own_dirs;
// Folders of ours whose names someone else took over, so that we made new
// ones: still ours, and cleared at exit wherever they went.
std::vector<own_dir> taken_away;

// The folder we made: this user's, and nobody else may enter it.
bool is_own(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Opens the folder we just made as `name` in the folder open as `dir`.
// Where others may write that folder, they may put their own folder or a
// link under its name before it is opened: what was opened is taken only
// when it is this user's and nobody else may enter it. -1 otherwise.
int open_own_dir_at(int dir, const char* name) {
    int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !is_own(st))) {
        close(fd);
        return -1;
    }
    return fd;
}

// Makes a folder of ours from `pattern` (ending in "XXXXXX") and opens it at
// once (open_own_dir_at). False, with *why telling what went wrong, when
// none could be had.
bool make_own_dir(std::string pattern, own_dir* made, std::string* why) {
    if (!mkdtemp(&pattern[0])) {
        *why = strerror(errno);
        return false;
    }
    int fd = open_own_dir_at(AT_FDCWD, pattern.c_str());
    if (fd < 0) {
        *why = "the folder made for us there was replaced by someone else before it could be opened";
        return false;
    }
    made->path = pattern;
    made->fd = fd;
    return true;
}

// Whether the name of a folder we made still stands for it: not for a link
// or someone else's folder put in its place.
bool still_named(const own_dir& own) {
    struct stat held, named;
    return fstat(own.fd, &held) == 0 && lstat(own.path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// The folder `own` goes when it is empty, as long as its name still stands
// for it (`held`: not for a link or another folder put in its place).
void remove_dir(const own_dir& own, const struct stat& held) {
    const std::string& dir = own.path;
    size_t slash = dir.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    std::string name = slash == std::string::npos ? dir : dir.substr(slash + 1);
    int fd = open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == held.st_dev &&
        st.st_ino == held.st_ino)
        unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    close(fd);
}

// Our files go; a folder inside (a TINKER run's, holding that program's
// results) is left with everything in it, and so is the folder around it.
// Where others may write the folder it lies in, they may rename ours and put
// a link or another folder of the user's under its name at any moment: it is
// listed and cleared through the descriptor held since it was made, wherever
// it went, and its name serves only to remove it once empty.
void clear_dir(const own_dir& own) {
    struct stat held;
    int listing = fstat(own.fd, &held) == 0 ? fcntl(own.fd, F_DUPFD_CLOEXEC, 0) : -1;
    DIR* d = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!d) {
        if (listing >= 0) close(listing);
        return;
    }
    // The copy shares its place in the listing with the held descriptor.
    rewinddir(d);
    while (dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        struct stat st;
        if (fstatat(own.fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            unlinkat(own.fd, e->d_name, 0);
    }
    closedir(d);
    remove_dir(own, held);
}

void clear_temp_dirs() {
    for (const auto& own : own_dirs) clear_dir(own.second);
    for (const own_dir& own : taken_away) clear_dir(own);
    if (temp_dir.fd >= 0) clear_dir(temp_dir);
}

void clear_at_exit() {
    static bool registered = false;
    if (!registered) atexit(clear_temp_dirs);
    registered = true;
}

}  // namespace

const char* private_temp_dir() {
    if (temp_dir.fd >= 0) return temp_dir.path.c_str();
    const char* base = getenv("TMPDIR");
    if (!base || !*base) base = "/tmp";
    std::string why;
    if (make_own_dir(std::string(base) + "/zelmoranthe-XXXXXX", &temp_dir, &why)) clear_at_exit();
    return temp_dir.path.c_str();
}

int own_temp_dir_fd(const char* base, std::string* path, std::string* why) {
    std::string folder = base ? base : "";
    const char* own = private_temp_dir();
    if (*own && folder == own) {
        *path = folder;
        return temp_dir.fd;
    }
    auto made = own_dirs.find(folder);
    if (made != own_dirs.end() && still_named(made->second)) {
        *path = made->second.path;
        return made->second.fd;
    }
    if (folder.empty()) {
        *why = "no temporary files folder is set";
        return -1;
    }
    own_dir fresh;
    if (!make_own_dir(joined_path(folder, "zelmoranthe-XXXXXX"), &fresh, why)) return -1;
    clear_at_exit();
    if (made != own_dirs.end()) taken_away.push_back(made->second);
    own_dirs[folder] = fresh;
    *path = fresh.path;
    return fresh.fd;
}

int hold_own_temp_dir(const char* base, std::string* path, std::string* why) {
    int held = own_temp_dir_fd(base, path, why);
    int fd = held < 0 ? -1 : fcntl(held, F_DUPFD_CLOEXEC, 0);
    if (held >= 0 && fd < 0) *why = strerror(errno);
    return fd;
}

std::string no_own_temp_dir(const char* base, const std::string& why) {
    return std::string("No folder of our own could be made in the temporary files folder ") + base + ": " + why + ".";
}

namespace {

// Tries names of `stem`, a dash, six ASCII letters or digits and `ext` until
// `make` makes an entry under one (failing with EEXIST while it finds each
// taken): the name made, or empty with errno telling why none was.
std::string make_unique(const std::string& stem, const std::string& ext,
                        const std::function<bool(const std::string&)>& make) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int tries = 0; tries < 100; tries++) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != (ssize_t)sizeof random) return "";
        std::string name = stem + "-";
        for (unsigned char r : random) name += letters[r % (sizeof letters - 1)];
        name += ext;
        if (make(name)) return name;
        if (errno != EEXIST) return "";
    }
    return "";
}

}  // namespace

FILE* create_unique_file_at(int dir, const std::string& stem, const std::string& ext, std::string* name) {
    FILE* f = nullptr;
    std::string made = make_unique(stem, ext, [&](const std::string& n) {
        f = create_new_file_at(dir, n.c_str());
        return f != nullptr;
    });
    if (f) *name = made;
    return f;
}

int make_own_dir_at(int dir, const std::string& stem, std::string* name) {
    std::string made =
        make_unique(stem, "", [dir](const std::string& n) { return mkdirat(dir, n.c_str(), 0700) == 0; });
    int fd = made.empty() ? -1 : open_own_dir_at(dir, made.c_str());
    if (fd >= 0) *name = made;
    return fd;
}

FILE* create_new_file_at(int dir, const char* name) {
    int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "w");
    if (!f) {
        int error = errno;
        close(fd);
        unlinkat(dir, name, 0);
        errno = error;
    }
    return f;
}

std::string unusable_folder(const std::string& folder, int error) {
    switch (error) {
    case ENOENT: return folder + ": no such folder.\n";
    case ENOTDIR: return folder + ": not a folder.\n";
    case EACCES: return folder + ": no permission to enter this folder.\n";
    default: return "";
    }
}

bool join_path(char* out, size_t size, const char* dir, const char* name) {
    size_t len = strlen(dir);
    const char* sep = (len && dir[len - 1] == '/') ? "" : "/";
    return (size_t)snprintf(out, size, "%s%s%s", dir, sep, name) < size;
}

std::string joined_path(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}
