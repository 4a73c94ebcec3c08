/*
 * Lets tests act as a second user, "nobody" or id 65534 when that entry is missing, against files
 * the program under test writes. as_user forks a child that switches to that user, runs the work
 * and sends back what it said through a pipe. A renaming colleague is a lasting child that takes
 * rename requests as line pairs on one pipe and answers one byte each on another. A folder
 * exchanger is a thread running such a child, which keeps swapping folders until its stop pipe is
 * closed. Switching user needs root, as can_act_as_others checks.
 */
#include "tests/support/other_user.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

uid_t other_uid() {
    const passwd* p = getpwnam("nobody");
    return p ? p->pw_uid : 65534;
}

gid_t other_gid() {
    const passwd* p = getpwnam("nobody");
    return p ? p->pw_gid : 65534;
}

bool can_act_as_others() { return geteuid() == 0; }

// Returns the child's exit code: 0 when work succeeded and all its text was sent, 1 otherwise, and
// 3 when switching user failed. It returns -1 when fork or the wait failed or the child was
// killed. Groups are dropped before setgid and setuid, because after setuid they can no longer be
// changed.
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
    // The parent closes its write end, so read sees end of file once the child exits. The text is
    // read completely before waitpid, so a child that fills the pipe cannot stall.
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
    // The parent gets 0755 so the other user can reach the folder, and an existing folder is
    // reused. With 01777, only an entry's owner may remove or rename it.
    return chmod(parent.c_str(), 0755) == 0 && (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) &&
           chmod(path.c_str(), sticky ? 01777 : 0777) == 0;
}

bool plant_link(const std::string& to, const std::string& link) {
    return as_user(other_uid(), other_gid(), [&](std::string*) { return symlink(to.c_str(), link.c_str()) == 0; }) ==
           0;
}

bool make_team_folder(const std::string& parent, const std::string& path) {
    // Group-owned by the other user's group with the setgid bit (02775), so entries made inside
    // inherit that group.
    return make_shared_folder(parent, path, false) && chown(path.c_str(), 0, other_gid()) == 0 &&
           chmod(path.c_str(), 02775) == 0;
}

bool start_renaming(renaming_colleague* c) {
    int ask[2], answer[2];
    // Close-on-exec on both pipes; the child still keeps its ends as standard input and output,
    // because dup2 clears the flag on the copy.
    if (pipe2(ask, O_CLOEXEC) != 0) return false;
    if (pipe2(answer, O_CLOEXEC) != 0) {
        close(ask[0]);
        close(ask[1]);
        return false;
    }
    c->pid = fork();
    if (c->pid == 0) {
        // Requests come on standard input, answers go to standard output;
        // nothing else of ours stays open to them.
        if (dup2(ask[0], STDIN_FILENO) < 0 || dup2(answer[1], STDOUT_FILENO) < 0 || close_range(3, ~0U, 0) != 0 ||
            setgroups(0, nullptr) != 0 || setgid(other_gid()) != 0 || setuid(other_uid()) != 0)
            _exit(3);
        char from[PATH_MAX], to[PATH_MAX];
        // Each request is two lines, from and then to. After the rename the child creates a new
        // folder under the old name holding theirs.txt, and it answers '1' only when all of that
        // worked.
        while (fgets(from, sizeof from, stdin) && fgets(to, sizeof to, stdin)) {
            from[strcspn(from, "\n")] = 0;
            to[strcspn(to, "\n")] = 0;
            std::string theirs = std::string(from) + "/theirs.txt";
            FILE* f = rename(from, to) == 0 && mkdir(from, 0755) == 0 ? fopen(theirs.c_str(), "w") : nullptr;
            bool done = f && fputs("their notes\n", f) >= 0;
            if (f && fclose(f) != 0) done = false;
            char said = done ? '1' : '0';
            if (write(STDOUT_FILENO, &said, 1) != 1) break;
        }
        _exit(0);
    }
    close(ask[0]);
    close(answer[1]);
    c->ask = ask[1];
    c->answer = answer[0];
    // A negative pid means fork failed; stop_renaming then only closes the pipes.
    if (c->pid > 0) return true;
    stop_renaming(c);
    return false;
}

bool colleague_renames(renaming_colleague* c, const std::string& from, const std::string& to) {
    std::string request = from + "\n" + to + "\n";
    char said = 0;
    // Blocks until the child answers, so the rename is finished when this returns.
    return write(c->ask, request.data(), request.size()) == (ssize_t)request.size() && read(c->answer, &said, 1) == 1 &&
           said == '1';
}

void stop_renaming(renaming_colleague* c) {
    for (int* fd : {&c->ask, &c->answer}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    int status;
    // Closing ask gave the child end of file, so this wait ends once its loop stops.
    if (c->pid > 0) waitpid(c->pid, &status, 0);
    c->pid = -1;
}

namespace {

// Exchanges until `stop` reads its end; how many exchanges were made in *said.
bool exchange_folders(const std::string& shared, const std::string& theirs, int stop, std::string* said) {
    std::set<std::string> seen;
    std::string ours;
    long exchanged = 0;
    char c;
    // The stop pipe is non-blocking: read fails with EAGAIN while a write end is open and returns
    // 0 once every write end is closed, which ends the loop.
    while (read(stop, &c, 1) < 0 && errno == EAGAIN) {
        if (DIR* d = opendir(shared.c_str())) {
            while (dirent* e = readdir(d))
                if (!strncmp(e->d_name, "zelmoranthe-", 12) && seen.insert(e->d_name).second) ours = e->d_name;
            closedir(d);
        }
        std::string named = shared + "/" + ours;
        // Up to 200 atomic swaps per pass between that entry and theirs, each success counted.
        for (int k = 0; k < 200 && !ours.empty(); k++)
            if (renameat2(AT_FDCWD, named.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE) == 0) exchanged++;
    }
    *said = std::to_string(exchanged);
    return true;
}

}  // namespace

void start_exchanging(folder_exchanger* x, const std::string& shared, const std::string& theirs) {
    if (pipe2(x->stop, O_NONBLOCK | O_CLOEXEC) != 0) return;
    x->thread = std::thread([x, shared, theirs] {
        as_user(other_uid(), other_gid(),
                [&](std::string* said) {
                    // The child closes its inherited copy of the write end; while that copy stayed
                    // open, read could never see end of file.
                    close(x->stop[1]);
                    return exchange_folders(shared, theirs, x->stop[0], said);
                },
                &x->said);
    });
}

long stop_exchanging(folder_exchanger* x) {
    // Closing the write end tells the child to stop; the join waits for as_user, which has stored
    // the count in said.
    if (x->stop[1] >= 0) close(x->stop[1]);
    if (x->thread.joinable()) x->thread.join();
    if (x->stop[0] >= 0) close(x->stop[0]);
    x->stop[0] = x->stop[1] = -1;
    // atol gives 0 when said is empty, as when the child sent nothing.
    return atol(x->said.c_str());
}

bool nothing_seen(int watch) {
    char event[4096];
    // Any bytes read count as something seen; the descriptor is closed in both cases.
    bool seen = read(watch, event, sizeof event) > 0;
    close(watch);
    return !seen;
}
