#include "platform/replace_file.h"

#include "platform/open_plain.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <random>

namespace {

// As many links as the system itself follows before it gives up.
const int LINK_HOPS = 40;

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The names of a non-empty path, one a folder; a path that ends in '/', or
// is only "." or "/", names a folder, so its last name is "." and no plain
// file can be found there.
std::deque<std::string> names_of(const std::string& path) {
    std::deque<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start && path.compare(start, end - start, ".") != 0)
            names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (names.empty() || path.back() == '/') names.push_back(".");
    return names;
}

// The text of the link held open (O_PATH) as `link`; empty, with errno
// set, when it cannot be read.
std::string link_text(int link) {
    char text[PATH_MAX];
    ssize_t n = readlinkat(link, "", text, sizeof text);
    if (n == (ssize_t)sizeof text) errno = ENAMETOOLONG;
    if (n <= 0 || n == (ssize_t)sizeof text) return "";
    return std::string(text, (size_t)n);
}

// Whether another user cannot have put the link `link` into `folder` to
// send a save elsewhere: the link is ours, or the folder's owner's, or the
// folder is not shared (neither sticky nor writable by group or others).
bool link_may_be_followed(int folder, const struct stat& link) {
    struct stat dir;
    if (fstat(folder, &dir) != 0) return false;
    bool shared = (dir.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH)) != 0;
    return link.st_uid == geteuid() || link.st_uid == dir.st_uid || !shared;
}

// The entry `name` of `folder` itself, whatever it is, without following
// it or opening what it names (a pipe or a device is not touched): what is
// decided about the entry is decided from this descriptor, and a link's
// text or a folder's entries are then read through it, so that another
// user exchanging entries meanwhile cannot make the check and its use see
// two different things.
int open_entry(int folder, const std::string& name) {
    return openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

void switch_folder(int* folder, int to) {
    close(*folder);
    *folder = to;
}

// Walks `path` one name at a time, each entry opened once in the folder
// before it (see open_entry), so that every link on the way is seen and
// followed only as link_may_be_followed allows. Fills f's folder (open),
// name, old (open when the target is there) and target, and true; false
// with errno (and f->link for a link that was refused, f->dead_end for a
// folder on the way that is missing, no folder or cannot be entered) and
// nothing open.
bool find_target(const char* path, replacing_file* f) {
    if (!path || !*path) {
        errno = ENOENT;
        return false;
    }
    std::deque<std::string> names = names_of(path);
    std::string folder_text = path[0] == '/' ? "/" : "";
    int folder = open_entry(AT_FDCWD, path[0] == '/' ? "/" : ".");
    int error = errno, hops = 0;
    while (folder >= 0 && !names.empty()) {
        std::string name = names.front();
        names.pop_front();
        std::string shown = joined_path(folder_text, name);
        struct stat st;
        int entry = open_entry(folder, name);
        bool seen = entry >= 0 && fstat(entry, &st) == 0;
        error = errno;
        if (entry >= 0 && !seen) switch_folder(&entry, -1);
        bool link = entry >= 0 && S_ISLNK(st.st_mode);
        if (names.empty() && !link && (entry >= 0 || error == ENOENT)) {
            // The target: a file that is there, or a new one (making it
            // tells whether it may be made).
            f->folder = folder;
            f->name = name;
            f->target = shown;
            f->old = entry;
            return true;
        }
        if (entry < 0) {
            if (error == ENOENT) f->dead_end = shown;
            if (error == EACCES) f->dead_end = folder_text.empty() ? "." : folder_text;  // not to be searched
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            switch_folder(&folder, entry);
            folder_text = shown;
            continue;
        }
        if (!link) {
            close(entry);
            f->dead_end = shown;
            error = ENOTDIR;
            break;
        }
        std::string to = link_text(entry);
        error = to.empty() ? errno : ELOOP;
        bool followed = link_may_be_followed(folder, st);
        close(entry);
        if (!followed) {
            f->link = shown;
            f->link_to = to;
            error = EPERM;
            break;
        }
        if (to.empty() || ++hops > LINK_HOPS) break;
        std::deque<std::string> more = names_of(to);
        names.insert(names.begin(), more.begin(), more.end());
        if (to[0] == '/') {
            switch_folder(&folder, open_entry(AT_FDCWD, "/"));
            error = errno;
            folder_text = "/";
        }
    }
    if (folder >= 0) close(folder);
    errno = error;
    return false;
}

// The owner, permissions and type of the file found at the target, as
// they are now; false when there was none.
bool old_stat(const replacing_file& f, struct stat* st) { return f.old >= 0 && fstat(f.old, st) == 0; }

// Six letters or digits that another user cannot foresee.
std::string random_suffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 pick{std::random_device{}()};
    std::string s;
    for (int i = 0; i < 6; i++) s += letters[pick() % (sizeof letters - 1)];
    return s;
}

// Makes the new file beside the target, the user's own: readable by the
// user alone when it is to replace a file, whose owner and permissions it
// takes once written; with the permissions the system gives any new file
// (the mode less the umask, or the folder's default) when it is new.
int create_beside(replacing_file* f) {
    mode_t mode = f->old >= 0 ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string temp = f->name + "." + random_suffix();
        int fd = openat(f->folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            f->temp_name = temp;
            f->temp = f->target + temp.substr(f->name.size());
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Gives the written file fd the owner and permissions of the file it
// replaces, the one found at the open, when that is a plain file. Only
// root may give a file to another user; a group of the user's own still
// follows. The mode comes last, as a change of owner clears set-id bits;
// they are set again only on a file that got the old owner and group both,
// so that a file of one user never runs with another's rights.
void take_target_owner_and_mode(int fd, const replacing_file& f) {
    struct stat old, now;
    if (!old_stat(f, &old) || !S_ISREG(old.st_mode)) return;
    if (fchown(fd, old.st_uid, old.st_gid) != 0) (void)!fchown(fd, (uid_t)-1, old.st_gid);
    mode_t mode = old.st_mode & 07777;
    bool same_owners = fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid;
    if (!same_owners) mode &= ~(S_ISUID | S_ISGID);
    fchmod(fd, mode);
}

// Whether `name` in the folder f.folder holds the file written, `mine`: in
// a folder others may write, someone may have moved the new file away and
// put a file or a link of theirs under its name, which the rename would put
// in the target's place.
bool holds_ours(const replacing_file& f, const std::string& name, const struct stat& mine) {
    struct stat there;
    return fstatat(f.folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(there.st_mode) &&
           there.st_dev == mine.st_dev && there.st_ino == mine.st_ino;
}

// Why a save whose new file was taken away is not done: what was written
// lies under a name someone else chose.
std::string replaced_new_file(const replacing_file& f) {
    return "The new file " + f.temp + " beside " + f.target +
           " was replaced by someone else while it was written; nothing was saved.\n";
}

// Whether a refused rename was the sticky folder's rule: only the owner of
// a file there, or of the folder, may replace it.
bool sticky_folder_kept_it(const replacing_file& f) {
    struct stat dir, old;
    uid_t me = geteuid();
    return fstat(f.folder, &dir) == 0 && (dir.st_mode & S_ISVTX) && dir.st_uid != me && old_stat(f, &old) &&
           old.st_uid != me;
}

// The renamed entry lasts through a crash only once its folder is written.
// Some file systems cannot sync a folder; the file is in place all the same.
void sync_folder(int folder) {
    int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

void close_folder(replacing_file* f) {
    if (f->folder >= 0) close(f->folder);
    if (f->old >= 0) close(f->old);
    f->folder = f->old = -1;
}

// Why the walk to the target stopped before the new file could be made,
// for the user; empty when nothing particular did.
std::string walk_refusal(const replacing_file& f) {
    if (!f.link.empty())
        return f.link + " is a link owned by another user in a shared folder" +
               (f.link_to.empty() ? "" : ", pointing to " + f.link_to) + "; not saved.\n";
    if (!f.dead_end.empty()) return unusable_folder(f.dead_end, f.error);
    return "";
}

}  // namespace

replacing_file open_replacing(const char* target) {
    replacing_file f;
    if (!find_target(target, &f)) {
        f.error = errno;
        return f;
    }
    struct stat st;
    bool stated = f.old >= 0 && old_stat(f, &st);
    if (f.old >= 0 && (!stated || !S_ISREG(st.st_mode))) {
        f.error = EINVAL;
        if (stated) f.odd = not_a_plain_file(f.target.c_str(), st.st_mode);
        f.target.clear();
        close_folder(&f);
        return f;
    }
    int fd = create_beside(&f);
    if (fd >= 0) f.file = fdopen(fd, "w");
    if (!f.file) {
        f.error = errno;
        if (fd >= 0) {
            close(fd);
            unlinkat(f.folder, f.temp_name.c_str(), 0);
        }
        close_folder(&f);
    }
    return f;
}

bool finish_replacing(replacing_file& f, bool written) {
    if (!f.file) return false;
    int fd = fileno(f.file);
    struct stat mine;
    bool known = fstat(fd, &mine) == 0;
    bool ok = written && known && fflush(f.file) == 0 && !ferror(f.file) && fsync(fd) == 0;
    // Only the complete file on the disk goes to the target's owner: from
    // here on nothing more is written into it.
    if (ok) take_target_owner_and_mode(fd, f);
    ok = fclose(f.file) == 0 && ok;
    f.file = nullptr;
    bool ours = known && holds_ours(f, f.temp_name, mine);
    bool renamed = false;
    if (ok && !ours) {
        f.failure = replaced_new_file(f);
        ok = false;
    } else if (ok && renameat(f.folder, f.temp_name.c_str(), f.folder, f.name.c_str()) != 0) {
        if (errno == EPERM && sticky_folder_kept_it(f))
            f.failure = "The sticky bit of the folder " + folder_of(f.target) + " keeps another user's file " +
                        f.target + " from being replaced; nothing was changed.\n";
        ok = false;
    } else if (ok) {
        // The check and the rename are two steps: what someone put under
        // the new file's name between them is in the target's place now,
        // and stays there.
        renamed = true;
        if (!holds_ours(f, f.name, mine)) {
            f.failure = replaced_new_file(f);
            ok = false;
        }
    }
    if (ok)
        sync_folder(f.folder);
    else if (ours && !renamed)
        unlinkat(f.folder, f.temp_name.c_str(), 0);  // what stands there otherwise is not ours to remove
    close_folder(&f);
    return ok;
}

std::string replacing_refusal(const replacing_file& f) {
    if (f.file) return "";
    if (!f.failure.empty()) return f.failure;
    std::string walk = walk_refusal(f);
    if (!walk.empty()) return walk;
    if (!f.odd.empty()) return f.odd + " A save would put a new file in its place; nothing was changed.\n";
    bool refused = f.error == EACCES || f.error == EPERM || f.error == EROFS;
    if (f.target.empty() || !refused) return "";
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

FILE* open_in_place(const char* path, std::string* refusal) {
    refusal->clear();
    replacing_file f;
    if (!find_target(path, &f)) {
        f.error = errno;
        *refusal = walk_refusal(f);
        errno = f.error;
        return nullptr;
    }
    // Without O_NONBLOCK a named pipe that nobody reads would hold the open
    // for good; writes wait as usual once it is open.
    int fd = openat(f.folder, f.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    int error = errno;
    close_folder(&f);
    int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    bool blocking = flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != -1;
    FILE* file = blocking ? fdopen(fd, "w") : nullptr;
    if (!file && fd >= 0) {
        error = errno;
        close(fd);
    }
    errno = error;
    return file;
}
