// Work done as another user of the machine, for the tests of what one user
// can do to another's files. Only root may act as another user; elsewhere
// those tests are skipped.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <thread>

// The user "nobody", who plants links and files in shared folders.
uid_t other_uid();
gid_t other_gid();
// A user of no name who saves as an ordinary user does.
const uid_t plain_uid = 12345;
// True when this process may act as another user (it runs as root).
bool can_act_as_others();

// Runs `work` in a child process as the user uid (with group gid and no
// further groups; as this process itself when uid is its own). What work
// puts into `said` comes back in *said. Answers the child's exit code: 0
// when work returned true, 1 when it returned false, 3 when the child could
// not become that user; -1 when it did not end normally.
int as_user(uid_t uid, gid_t gid, const std::function<bool(std::string* said)>& work, std::string* said = nullptr);

// Makes a folder `path` that every user may write into, sticky unless
// `sticky` is false (as /tmp is), and lets every user pass through `parent`.
bool make_shared_folder(const std::string& parent, const std::string& path, bool sticky = true);
// The other user makes a link `link` holding `to`; true when it was made.
bool plant_link(const std::string& to, const std::string& link);
// Makes `path` a team folder (root's, the other user's group may write it,
// no sticky bit), where a colleague may rename what others put there, and
// lets every user pass through `parent`.
bool make_team_folder(const std::string& parent, const std::string& path);

// A colleague who, as the other user, keeps exchanging the folder of ours
// ("zelmoranthe-...") that appeared last in a shared folder with a folder
// of theirs (renameat2 with RENAME_EXCHANGE, in rounds of an even number,
// so that between rounds every name stands where it was).
struct folder_exchanger {
    std::thread thread;
    int stop[2] = {-1, -1};
    std::string said;
};
// A colleague who, as the other user, renames things on request, one after
// another: a process of theirs kept for many requests.
struct renaming_colleague {
    pid_t pid = -1;
    int ask = -1, answer = -1;
};
bool start_renaming(renaming_colleague* c);
// The colleague renames `from` to `to` and puts a folder of theirs under
// the name `from`, holding their file "theirs.txt"; true when all was done.
bool colleague_renames(renaming_colleague* c, const std::string& from, const std::string& to);
void stop_renaming(renaming_colleague* c);

// Starts exchanging with `theirs` what appears in `shared`.
void start_exchanging(folder_exchanger* x, const std::string& shared, const std::string& theirs);
// Stops and tells how many exchanges were made.
long stop_exchanging(folder_exchanger* x);
// True when nothing came to the inotify descriptor `watch` (which watched
// files of theirs or of the user's); it is closed here.
bool nothing_seen(int watch);
