#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool start_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Double fork so the child is adopted by init and never left a zombie.
    pid_t middle = fork();
    if (middle < 0) return false;
    if (middle == 0) {
        setsid();
        pid_t child;
        int rc = posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ);
        _exit(rc == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(middle, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool open_in_browser(const std::string& address) { return start_detached({"xdg-open", address}); }
