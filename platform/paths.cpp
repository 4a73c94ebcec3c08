#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

void remove_temp_dir() {
    if (temp_dir.empty()) return;
    if (DIR* d = opendir(temp_dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
            unlink((temp_dir + "/" + e->d_name).c_str());
        }
        closedir(d);
    }
    rmdir(temp_dir.c_str());
}

}  // namespace

const char* private_temp_dir() {
    if (!temp_dir.empty()) return temp_dir.c_str();
    const char* base = getenv("TMPDIR");
    if (!base || !*base) base = "/tmp";
    std::string pattern = std::string(base) + "/zelmoranthe-XXXXXX";
    if (mkdtemp(&pattern[0])) {
        temp_dir = pattern;
        atexit(remove_temp_dir);
    }
    return temp_dir.c_str();
}

bool join_path(char* out, size_t size, const char* dir, const char* name) {
    size_t len = strlen(dir);
    const char* sep = (len && dir[len - 1] == '/') ? "" : "/";
    return (size_t)snprintf(out, size, "%s%s%s", dir, sep, name) < size;
}
