#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// As many links as the system itself follows before it gives up.
const int LINK_HOPS = 40;

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The name a link holds, taken relative to the link's own folder; empty
// when it cannot be read.
std::string link_destination(const std::string& link) {
    char text[PATH_MAX];
    ssize_t n = readlink(link.c_str(), text, sizeof text);
    if (n <= 0 || n == (ssize_t)sizeof text) return "";
    std::string to(text, (size_t)n);
    if (to[0] == '/') return to;
    size_t slash = link.rfind('/');
    return slash == std::string::npos ? to : link.substr(0, slash + 1) + to;
}

bool give_to(int fd, uid_t owner, gid_t group) { return fchown(fd, owner, group) == 0; }

// Gives the open file fd the owner and permissions target has, or the
// permissions a new file would get when there is no target yet. Only root
// may give a file to another user; a group of the user's own still follows.
// The mode comes last, as a change of owner clears set-id bits.
void take_target_owner_and_mode(int fd, const char* target) {
    struct stat st;
    mode_t mode;
    if (stat(target, &st) == 0) {
        if (!give_to(fd, st.st_uid, st.st_gid)) give_to(fd, (uid_t)-1, st.st_gid);
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
}

// The renamed entry lasts through a crash only once its folder is written.
// Some file systems cannot sync a folder; the file is in place all the same.
void sync_folder(const std::string& path) {
    int fd = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool sync_file(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

}  // namespace

std::string replaced_file(const char* path) {
    if (!path || !*path) return "";
    std::string name = path;
    for (int hops = 0; hops <= LINK_HOPS; hops++) {
        struct stat st;
        if (lstat(name.c_str(), &st) != 0) return name;  // a new file
        if (S_ISREG(st.st_mode)) return name;
        if (!S_ISLNK(st.st_mode)) return "";
        name = link_destination(name);
        if (name.empty()) return "";
    }
    return "";
}

int create_beside(const std::string& target, std::string* temp) {
    std::string name = target + ".XXXXXX";
    int fd = mkostemp(&name[0], O_CLOEXEC);
    if (fd < 0) return -1;
    take_target_owner_and_mode(fd, target.c_str());
    *temp = name;
    return fd;
}

bool move_into_place(const std::string& temp, const std::string& target) {
    if (!sync_file(temp) || rename(temp.c_str(), target.c_str()) != 0) return false;
    sync_folder(target);
    return true;
}

replacing_file open_replacing(const char* target) {
    replacing_file f;
    f.target = replaced_file(target);
    if (f.target.empty()) return f;
    int fd = create_beside(f.target, &f.temp);
    if (fd < 0) {
        f.error = errno;
        return f;
    }
    f.file = fdopen(fd, "w");
    if (!f.file) {
        f.error = errno;
        close(fd);
        unlink(f.temp.c_str());
    }
    return f;
}

bool finish_replacing(replacing_file& f, bool written) {
    if (!f.file) return false;
    bool ok = written && fflush(f.file) == 0 && !ferror(f.file);
    ok = fclose(f.file) == 0 && ok;
    f.file = nullptr;
    ok = ok && move_into_place(f.temp, f.target);
    if (!ok) unlink(f.temp.c_str());
    return ok;
}

std::string replacing_refusal(const replacing_file& f) {
    bool refused = f.error == EACCES || f.error == EPERM || f.error == EROFS;
    if (f.file || f.target.empty() || !refused) return "";
    return "The folder " + folder_of(f.target) +
           " refuses new files: a save writes the new file there first and then renames it over the old "
           "one. Nothing was changed.\n";
}

bool replace_file(const char* path, const char* data, size_t size) {
    std::string p = path;
    for (size_t at = p.find('/', 1); at != std::string::npos; at = p.find('/', at + 1))
        if (mkdir(p.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
    replacing_file f = open_replacing(path);
    if (!f.file) return false;
    return finish_replacing(f, fwrite(data, 1, size, f.file) == size);
}
