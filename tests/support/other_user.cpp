#include "tests/support/other_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

uid_t other_uid() {
    const passwd* p = getpwnam("nobody");
    return p ? p->pw_uid : 65534;
}

gid_t other_gid() {
    const passwd* p = getpwnam("nobody");
    return p ? p->pw_gid : 65534;
}

bool can_act_as_others() { return geteuid() == 0; }

int as_user(uid_t uid, gid_t gid, const std::function<bool(std::string* said)>& work, std::string* said) {
    int out[2];
    if (pipe(out) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        if (uid != geteuid() && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(3);
        std::string text;
        bool done = work(&text);
        bool told = write(out[1], text.data(), text.size()) == (ssize_t)text.size();
        _exit(done && told ? 0 : 1);
    }
    close(out[1]);
    std::string text;
    char block[256];
    for (ssize_t n; (n = read(out[0], block, sizeof block)) > 0;) text.append(block, (size_t)n);
    close(out[0]);
    if (said) *said = text;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool make_shared_folder(const std::string& parent, const std::string& path, bool sticky) {
    return chmod(parent.c_str(), 0755) == 0 && (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) &&
           chmod(path.c_str(), sticky ? 01777 : 0777) == 0;
}

bool plant_link(const std::string& to, const std::string& link) {
    return as_user(other_uid(), other_gid(), [&](std::string*) { return symlink(to.c_str(), link.c_str()) == 0; }) ==
           0;
}
