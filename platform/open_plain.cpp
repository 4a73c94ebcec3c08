/*
 * Opens a file the user named for reading, but only when it is a plain file, and words the
 * refusals and link failures for the user. open_plain_file_at looks at the entry's type before
 * opening it where it can, opens it without waiting, checks the type again through the new
 * descriptor, and then turns waiting reads back on. open_plain_file and fopen_plain both go
 * through it.
 */
#include "platform/open_plain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

// Sets errno to EINVAL, so a caller that checks only errno still sees a failure; the text is
// written only when `refusal` is given.
int refuse(const char* name, mode_t mode, std::string* refusal) {
    if (refusal) *refusal = not_a_plain_file(name, mode);
    errno = EINVAL;
    return -1;
}

}  // namespace

std::string not_a_plain_file(const char* name, mode_t mode) {
    return std::string(name) + " is " + kind_of(mode) + ", not a plain file.";
}

std::string broken_link(const char* path, int error) {
    if (error == ELOOP) return std::string(path) + " leads into a loop of symbolic links.";
    struct stat st;
    // Only ENOENT on a path that is itself a symbolic link is blamed on the link; any other
    // failure gives an empty string.
    if (error != ENOENT || lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return "";
    // The link's own text, read only to be shown.
    std::string target(st.st_size > 0 ? (size_t)st.st_size : 4096, '\0');
    ssize_t n = readlink(path, &target[0], target.size());
    if (n < 0) return std::string(path) + " is a symbolic link that leads to no file.";
    // readlink writes no closing null, so the string is cut to the n bytes it wrote.
    target.resize((size_t)n);
    return std::string(path) + " is a symbolic link to " + target + ", which leads to no file.";
}

int open_plain_file_at(int dir_fd, const char* name, std::string* refusal) {
    if (refusal) refusal->clear();
    if (!name || !*name) {
        errno = ENOENT;
        return -1;
    }
    struct stat st;
    // When fstatat fails, nothing is refused here: openat then fails and leaves its own errno.
    if (fstatat(dir_fd, name, &st, 0) == 0 && !S_ISREG(st.st_mode)) return refuse(name, st.st_mode, refusal);
    // Without O_NONBLOCK a pipe put in the file's place since would hold the
    // open until someone writes to it.
    int fd = openat(dir_fd, name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return refuse(name, st.st_mode, refusal);
    }
    int flags = fcntl(fd, F_GETFL);
    // Clearing O_NONBLOCK gives the caller ordinary waiting reads.
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int open_plain_file(const char* path, std::string* refusal) { return open_plain_file_at(AT_FDCWD, path, refusal); }

FILE* fopen_plain(const char* path, std::string* refusal) {
    int fd = open_plain_file(path, refusal);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "r");
    if (!f) close(fd);
    return f;
}
