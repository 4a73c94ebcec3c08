#include "tests/support/fsync_hook.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

std::function<void(int fd, const std::string& path)>* on_fsync = nullptr;

extern "C" int fsync(int fd) {
    if (on_fsync) {
        char link[64], path[PATH_MAX];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = readlink(link, path, sizeof path);
        (*on_fsync)(fd, n > 0 ? std::string(path, (size_t)n) : "");
    }
    return (int)syscall(SYS_fsync, fd);
}
