#include "platform/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// Gives the open file fd the permissions target has, or those a new file
// would get when there is no target yet.
void take_target_mode(int fd, const char* target) {
    struct stat st;
    mode_t mode;
    if (stat(target, &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
}

// The file a save really replaces: a symbolic link is followed, so the link
// stays and the file it names gets the new text. Empty when the target is
// something other than a plain file (a device, a pipe, a folder): moving a
// new file over it would take it away instead of writing into it.
std::string real_target(const char* target) {
    struct stat st;
    if (lstat(target, &st) != 0) return target;  // a new file
    char resolved[PATH_MAX];
    if (S_ISLNK(st.st_mode)) {
        if (!realpath(target, resolved)) return target;  // a dangling link is replaced
        if (stat(resolved, &st) != 0) return "";
        return S_ISREG(st.st_mode) ? resolved : "";
    }
    return S_ISREG(st.st_mode) ? target : "";
}

}  // namespace

replacing_file open_replacing(const char* target) {
    replacing_file f;
    if (!target || !*target) return f;
    f.target = real_target(target);
    if (f.target.empty()) return f;
    std::vector<char> name(f.target.begin(), f.target.end());
    for (char c : std::string(".XXXXXX")) name.push_back(c);
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return f;
    take_target_mode(fd, f.target.c_str());
    f.temp = name.data();
    f.file = fdopen(fd, "w");
    if (!f.file) {
        close(fd);
        unlink(f.temp.c_str());
    }
    return f;
}

bool finish_replacing(replacing_file& f, bool written) {
    if (!f.file) return false;
    bool ok = written && !ferror(f.file);
    ok = fclose(f.file) == 0 && ok;
    f.file = nullptr;
    ok = ok && rename(f.temp.c_str(), f.target.c_str()) == 0;
    if (!ok) unlink(f.temp.c_str());
    return ok;
}

bool replace_file(const char* path, const char* data, size_t size) {
    std::string p = path;
    for (size_t at = p.find('/', 1); at != std::string::npos; at = p.find('/', at + 1))
        if (mkdir(p.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
    replacing_file f = open_replacing(path);
    if (!f.file) return false;
    return finish_replacing(f, fwrite(data, 1, size, f.file) == size);
}
