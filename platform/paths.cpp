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

// Still the folder we made: not replaced by a link or by someone else's
// folder of the same name.
bool is_own_dir(const std::string& dir) {
    struct stat st;
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Our files go; a folder inside (a TINKER run's, holding that program's
// results) is left with everything in it, and so is the folder around it.
void clear_dir(const std::string& dir) {
    if (!is_own_dir(dir)) return;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
            std::string path = dir + "/" + e->d_name;
            struct stat st;
            if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(path.c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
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

bool join_path(char* out, size_t size, const char* dir, const char* name) {
    size_t len = strlen(dir);
    const char* sep = (len && dir[len - 1] == '/') ? "" : "/";
    return (size_t)snprintf(out, size, "%s%s%s", dir, sep, name) < size;
}
