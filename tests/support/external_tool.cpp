/*
 * Runs external programs for tests in three ways: through the shell with all output dropped,
 * through the shell with standard output read back via popen, or directly with posix_spawnp and a
 * pipe. Each way reports success only for a normal exit with status 0.
 */
#include "tests/support/external_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

bool command_succeeds(const std::string& command) {
    // The parentheses make the redirection cover the whole command, including any pipeline or list
    // within it.
    return system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

std::string capture_output(const std::string& command, bool* ok) {
    std::string out;
    *ok = false;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    *ok = pclose(p) == 0;
    return out;
}

std::string run_program(const std::vector<std::string>& argv, bool* ok) {
    std::string out;
    *ok = false;
    int pipe_fds[2];
    if (argv.empty() || pipe(pipe_fds) != 0) return out;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    // The child closes both pipe ends after the dup2, so its only write end is its standard
    // output.
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    extern char** environ;
    pid_t pid;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end before reading; otherwise read would never see end of file
    // and the loop would block.
    close(pipe_fds[1]);
    char buf[4096];
    ssize_t n;
    while (spawned == 0 && (n = read(pipe_fds[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
    close(pipe_fds[0]);
    int status = 0;
    // A failed spawn leaves *ok false and the output empty; the pipe is closed either way.
    if (spawned == 0 && waitpid(pid, &status, 0) == pid) *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}
