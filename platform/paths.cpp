#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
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

// A folder we made, held open from the moment it was made. The record holds
// in plain memory all that clearing the folder takes, so that a signal
// handler may clear it too: its descriptor is set last when a record is
// filled and taken out first when it is given up (-1: the record is free).
// Records are used again but never freed, so a handler walking the list
// never meets one that is gone.
struct own_dir {
    std::atomic<int> fd{-1};
    char path[PATH_MAX] = "";
    std::string base;    // the temporary files folder it lies in
    int holds = 0;       // copies of its descriptor given out and not let go yet
    std::atomic<bool> taken{false};  // someone else took its name: a new folder is made in its place
    own_dir* next = nullptr;
};

std::atomic<own_dir*> own_dirs{nullptr};
own_dir* private_dir = nullptr;

// The folder we made: this user's, and nobody else may enter it.
bool is_own(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Opens the folder we just made as `name` in the folder open as `dir`.
// Where others may write that folder, they may put their own folder or a
// link under its name before it is opened: what was opened is taken only
// when it is this user's and nobody else may enter it. -1 otherwise, with
// errno EEXIST when something else stood under the name.
int open_own_dir_at(int dir, const char* name) {
    int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !is_own(st))) {
        close(fd);
        errno = EEXIST;
        return -1;
    }
    return fd;
}

// A free record, else a new one put at the head of the list; null when
// there is no memory for one.
own_dir* free_record() {
    for (own_dir* d = own_dirs.load(); d; d = d->next)
        if (d->fd.load() < 0) return d;
    own_dir* d = new (std::nothrow) own_dir;
    if (!d) return nullptr;
    d->next = own_dirs.load();
    own_dirs.store(d);
    return d;
}

// Makes a folder of ours from `pattern` (ending in "XXXXXX") and opens it at
// once (open_own_dir_at), into a free record. Null, with *why telling what
// went wrong, when none could be had.
own_dir* make_own_dir(const std::string& pattern, std::string* why) {
    own_dir* made = pattern.size() < sizeof made->path ? free_record() : nullptr;
    if (!made) {
        *why = strerror(pattern.size() < sizeof made->path ? ENOMEM : ENAMETOOLONG);
        return nullptr;
    }
    // A descriptor is kept for the folder before it is made: a folder we
    // could not hold would be left behind.
    int spare = open("/", O_PATH | O_CLOEXEC);
    if (spare < 0) {
        *why = strerror(errno);
        return nullptr;
    }
    memcpy(made->path, pattern.c_str(), pattern.size() + 1);
    bool ok = mkdtemp(made->path) != nullptr;
    int error = errno;
    close(spare);
    int fd = ok ? open_own_dir_at(AT_FDCWD, made->path) : -1;
    if (fd < 0) {
        if (ok) error = errno;
        *why = !ok || error == EMFILE || error == ENFILE
                   ? strerror(error)
                   : "the folder made for us there was replaced by someone else before it could be opened";
        return nullptr;
    }
    made->base.clear();
    made->holds = 0;
    made->taken = false;
    made->fd.store(fd);
    return made;
}

// Whether the name of a folder we made still stands for it: not for a link
// or someone else's folder put in its place.
bool still_named(const own_dir& own) {
    struct stat held, named;
    return fstat(own.fd, &held) == 0 && lstat(own.path, &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// The clearing (remove_dir, remove_files, clear_temp_dirs) runs in a signal
// handler too: it takes no memory and no lock, and makes only calls that
// are safe there.

// The folder open as `fd`, made as `path`, goes when it is empty, as long as
// that name, looked up in the folder it lies in, still stands for it (not
// for a link or another folder put in its place).
void remove_dir(int fd, const char* path) {
    // The folder it lies in: "." for a name without a '/', "/" for one in the root.
    char parent[PATH_MAX] = ".";
    const char* slash = strrchr(path, '/');
    if (slash) {
        size_t length = slash == path ? 1 : (size_t)(slash - path);
        memcpy(parent, path, length);
        parent[length] = 0;
    }
    const char* name = slash ? slash + 1 : path;
    int dir = open(parent, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    struct stat held, named;
    if (fstat(fd, &held) == 0 && fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        unlinkat(dir, name, AT_REMOVEDIR);
    close(dir);
}

// Our files in the folder open as `fd` go; a folder inside (a TINKER run's,
// holding that program's results) is left with everything in it. Where
// others may write the folder it lies in, they may rename ours and put a
// link or another folder of the user's under its name at any moment: the
// folder is listed through the descriptor itself, from its start, wherever
// it went.
void remove_files(int fd) {
    alignas(dirent64) char block[4096];
    if (lseek(fd, 0, SEEK_SET) != 0) return;
    for (ssize_t n; (n = getdents64(fd, block, sizeof block)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const dirent64* e = reinterpret_cast<const dirent64*>(block + at);
            at += e->d_reclen;
            struct stat st;
            if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
                unlinkat(fd, e->d_name, 0);
        }
}

// A folder whose name someone else took is only emptied: while they may
// move names about, the name may stand for a folder of theirs again between
// the look and the removal.
void clear_dir(const own_dir& own) {
    int fd = own.fd.load();
    if (fd < 0) return;
    remove_files(fd);
    if (!own.taken) remove_dir(fd, own.path);
}

void clear_temp_dirs() {
    for (own_dir* d = own_dirs.load(); d; d = d->next) clear_dir(*d);
}

// The process and the thread that clear on a signal: the thread that makes
// and lets go of the folders, so that it is never cut short in that by a
// clearing on another thread.
pid_t clearing_pid = 0, clearing_tid = 0;

// Passed on from any other thread, so that a second signal waits (blocked
// during the first, by the handler's mask) on the clearing thread, and
// ended by the signal itself once our folders are cleared, so that whoever
// started us sees how we ended. A child forked from us, on its way to
// another program, clears nothing of ours.
void clear_and_end(int sig) {
    if (getpid() == clearing_pid && gettid() != clearing_tid) {
        int error = errno;
        tgkill(clearing_pid, clearing_tid, sig);
        errno = error;
        return;
    }
    if (getpid() == clearing_pid) clear_temp_dirs();
    struct sigaction by_default = {};
    by_default.sa_handler = SIG_DFL;
    sigaction(sig, &by_default, nullptr);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, sig);
    pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
    raise(sig);
    _exit(128 + sig);
}

// A folder whose name someone else took, once nobody works in it any more:
// emptied of our files, and its descriptor given up, so that folders taken
// one after another do not use up our descriptors.
void let_go_taken(own_dir* d) {
    clear_dir(*d);
    close(d->fd.exchange(-1));
}

void clear_at_exit() {
    static bool registered = false;
    if (!registered) atexit(clear_temp_dirs);
    registered = true;
}

// The folder of ours in the temporary files folder `base` still in use there.
own_dir* current_in(const std::string& base) {
    for (own_dir* d = own_dirs.load(); d; d = d->next)
        if (d != private_dir && d->fd.load() >= 0 && !d->taken && d->base == base) return d;
    return nullptr;
}

// The record of the folder open as `fd`, or null.
own_dir* record_of(int fd) {
    struct stat given, held;
    if (fstat(fd, &given) != 0) return nullptr;
    for (own_dir* d = own_dirs.load(); d; d = d->next) {
        int own = d->fd.load();
        if (own >= 0 && fstat(own, &held) == 0 && held.st_dev == given.st_dev && held.st_ino == given.st_ino)
            return d;
    }
    return nullptr;
}

// own_temp_dir_fd's folder, as its record.
own_dir* own_temp_dir(const char* base, std::string* path, std::string* why) {
    std::string folder = base ? base : "";
    const char* own = private_temp_dir();
    if (*own && folder == own) {
        *path = folder;
        return private_dir;
    }
    own_dir* made = current_in(folder);
    if (made && still_named(*made)) {
        *path = made->path;
        return made;
    }
    if (folder.empty()) {
        *why = "no temporary files folder is set";
        return nullptr;
    }
    if (made) {
        made->taken = true;
        if (made->holds == 0) let_go_taken(made);
    }
    own_dir* fresh = make_own_dir(joined_path(folder, "zelmoranthe-XXXXXX"), why);
    if (!fresh) return nullptr;
    fresh->base = folder;
    clear_at_exit();
    *path = fresh->path;
    return fresh;
}

}  // namespace

const char* private_temp_dir() {
    if (private_dir) return private_dir->path;
    const char* base = getenv("TMPDIR");
    if (!base || !*base) base = "/tmp";
    std::string why;
    private_dir = make_own_dir(std::string(base) + "/zelmoranthe-XXXXXX", &why);
    if (!private_dir) return "";
    clear_at_exit();
    return private_dir->path;
}

void clear_temp_dirs_on_signals() {
    clearing_pid = getpid();
    clearing_tid = gettid();
    const int ending[] = {SIGTERM, SIGHUP, SIGINT};
    struct sigaction clearing = {};
    clearing.sa_handler = clear_and_end;
    clearing.sa_flags = SA_RESTART;
    sigemptyset(&clearing.sa_mask);
    for (int sig : ending) sigaddset(&clearing.sa_mask, sig);
    for (int sig : ending) {
        struct sigaction before;
        // A signal we were started to ignore (nohup) stays ignored.
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) sigaction(sig, &clearing, nullptr);
    }
}

int own_temp_dir_fd(const char* base, std::string* path, std::string* why) {
    own_dir* d = own_temp_dir(base, path, why);
    return d ? d->fd.load() : -1;
}

int hold_own_temp_dir(const char* base, std::string* path, std::string* why) {
    own_dir* d = own_temp_dir(base, path, why);
    int fd = d ? fcntl(d->fd.load(), F_DUPFD_CLOEXEC, 0) : -1;
    if (d && fd < 0) *why = strerror(errno);
    if (fd >= 0) d->holds++;
    return fd;
}

void let_go_own_temp_dir(int fd) {
    if (fd < 0) return;
    own_dir* d = record_of(fd);
    close(fd);
    if (d && d->holds > 0 && --d->holds == 0 && d->taken) let_go_taken(d);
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
