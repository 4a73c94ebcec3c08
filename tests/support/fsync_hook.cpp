/*
 * Replaces the C library's fsync and renameat for the whole test program. Each call first hands
 * the paths involved to the hook the test has installed, if one is set, and then goes directly to
 * the kernel through syscall.
 */
#include "tests/support/fsync_hook.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

std::function<void(int fd, const std::string& path)>* on_fsync = nullptr;
std::function<void(const std::string& from, const std::string& to)>* on_renameat = nullptr;

namespace {

// The path of the folder open as `fd` (the working directory for
// AT_FDCWD); empty when it cannot be read.
std::string path_of(int fd) {
    // readlink does not add a terminator, so the string is built from the length n it returns. An
    // unreadable link gives n of -1, which yields the empty string.
    char link[64], path[PATH_MAX];
    if (fd == AT_FDCWD)
        snprintf(link, sizeof link, "/proc/self/cwd");
    else
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path);
    return n > 0 ? std::string(path, (size_t)n) : "";
}

// An absolute name ignores dir, as renameat does; otherwise the name is joined to the folder's
// path, so dir open on /tmp/t with name a.txt gives /tmp/t/a.txt.
std::string path_in(int dir, const char* name) { return name[0] == '/' ? name : path_of(dir) + "/" + name; }

}  // namespace

extern "C" int fsync(int fd) {
    if (on_fsync) (*on_fsync)(fd, path_of(fd));
    return (int)syscall(SYS_fsync, fd);
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    if (on_renameat) (*on_renameat)(path_in(from_dir, from), path_in(to_dir, to));
    // renameat2 with flags 0 renames just as renameat does.
    return (int)syscall(SYS_renameat2, from_dir, from, to_dir, to, 0);
}
