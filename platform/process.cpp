#include "platform/process.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool start_detached(const std::vector<std::string>& argv) { return start_detached_error(argv) == 0; }

int start_detached_error(const std::vector<std::string>& argv) {
    if (argv.empty()) return EINVAL;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Double fork so the child is adopted by init and never left a zombie.
    pid_t middle = fork();
    if (middle < 0) return errno;
    if (middle == 0) {
        setsid();
        pid_t child;
        int rc = posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ);
        // The spawn's error number fits the exit status (they are all below 256).
        _exit(rc);
    }
    int status = 0;
    if (waitpid(middle, &status, 0) < 0) return errno;
    return WIFEXITED(status) ? WEXITSTATUS(status) : ECHILD;
}

bool open_in_browser(const std::string& address) { return start_detached({"xdg-open", address}); }
