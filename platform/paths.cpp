#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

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

namespace {

std::string temp_dir;
// Our folders inside other temporary folders, by the folder they lie in.
std::map<std::string, std::string> own_dirs;

// The folder we made: this user's, and nobody else may enter it.
bool is_own(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Still the folder we made: not replaced by a link or by someone else's
// folder of the same name.
bool is_own_dir(const std::string& dir) {
    struct stat st;
    return lstat(dir.c_str(), &st) == 0 && is_own(st);
}

// The folder `dir` goes when it is empty, as long as its name still stands
// for the folder `own` (not for a link or folder put in its place).
void remove_dir(const std::string& dir, const struct stat& own) {
    size_t slash = dir.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    std::string name = slash == std::string::npos ? dir : dir.substr(slash + 1);
    int fd = open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == own.st_dev && st.st_ino == own.st_ino)
        unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    close(fd);
}

// Our files go; a folder inside (a TINKER run's, holding that program's
// results) is left with everything in it, and so is the folder around it.
// Where others may write the folder around it, they may swap ours for a
// link at any moment: it is opened once, without following a link, and
// everything after goes through that descriptor.
void clear_dir(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat own;
    int listing = fstat(fd, &own) == 0 && is_own(own) ? dup(fd) : -1;
    if (DIR* d = listing >= 0 ? fdopendir(listing) : nullptr) {
        while (dirent* e = readdir(d)) {
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
            struct stat st;
            if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
                unlinkat(fd, e->d_name, 0);
        }
        closedir(d);
        remove_dir(dir, own);
    } else if (listing >= 0) {
        close(listing);
    }
    close(fd);
}

void clear_temp_dirs() {
    for (const auto& own : own_dirs) clear_dir(own.second);
    if (!temp_dir.empty()) clear_dir(temp_dir);
}

void clear_at_exit() {
    static bool registered = false;
    if (!registered) atexit(clear_temp_dirs);
    registered = true;
}

}  // namespace

const char* private_temp_dir() {
    if (!temp_dir.empty()) return temp_dir.c_str();
    const char* base = getenv("TMPDIR");
    if (!base || !*base) base = "/tmp";
    std::string pattern = std::string(base) + "/zelmoranthe-XXXXXX";
    if (mkdtemp(&pattern[0])) {
        temp_dir = pattern;
        clear_at_exit();
    }
    return temp_dir.c_str();
}

std::string own_temp_dir(const char* base) {
    std::string folder = base ? base : "";
    const char* own = private_temp_dir();
    if (*own && folder == own) return folder;
    auto made = own_dirs.find(folder);
    if (made != own_dirs.end() && is_own_dir(made->second)) return made->second;
    if (folder.empty()) return "";
    std::string pattern = folder + (folder.back() == '/' ? "" : "/") + "zelmoranthe-XXXXXX";
    if (!mkdtemp(&pattern[0])) return "";
    clear_at_exit();
    // A folder of ours that was taken away is not cleared at exit any more.
    own_dirs[folder] = pattern;
    return pattern;
}

FILE* create_new_file(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "w");
    if (!f) {
        int error = errno;
        close(fd);
        unlink(path);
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
