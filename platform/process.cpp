#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/paths.h"

extern char** environ;

namespace {

// The argument vector as the spawn calls take it, ended by a null; the
// pointers stay valid while argv does.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

}  // namespace

int start_detached_error(const std::vector<std::string>& argv, int work_dir) {
    if (argv.empty()) return EINVAL;
    std::vector<char*> args = c_argv(argv);
    // Double fork so the child is adopted by init and never left a zombie.
    pid_t middle = fork();
    if (middle < 0) return errno;
    if (middle == 0) {
        setsid();
        if (fchdir(work_dir) != 0) _exit(errno);
        pid_t child;
        int rc = posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ);
        // The spawn's error number fits the exit status (they are all below 256).
        _exit(rc);
    }
    int status = 0;
    if (waitpid(middle, &status, 0) < 0) return errno;
    return WIFEXITED(status) ? WEXITSTATUS(status) : ECHILD;
}

bool run_and_wait(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args = c_argv(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* const CHILD_INPUT_NAME = "/proc/self/fd/3";
const char* const CHILD_OUTPUT_NAME = "/proc/self/fd/4";

namespace {

// Our environment with each "NAME=value" of `settings` in place of any
// entry of that name.
std::vector<std::string> environment_with(const std::vector<std::string>& settings) {
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        bool replaced = false;
        for (const std::string& s : settings) {
            size_t name = s.find('=');
            replaced = replaced || (name != std::string::npos && strncmp(*e, s.c_str(), name + 1) == 0);
        }
        if (!replaced) env.push_back(*e);
    }
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

// Starts the program with the file actions set up for it, which are
// destroyed here, and the spawn attributes (null: none) and environment
// given; its process id, or -1 with *error telling why.
int spawn_child(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, const std::vector<std::string>& settings, std::string* error) {
    if (argv.empty() || argv[0].empty()) {
        posix_spawn_file_actions_destroy(actions);
        *error = "no program given";
        return -1;
    }
    // A relative program path names a file below our own working directory,
    // not the child's.
    std::string program = argv[0];
    if (program[0] != '/' && program.find('/') != std::string::npos) {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here)) program = std::string(here) + "/" + program;
    }
    std::vector<char*> args = c_argv(argv);
    args[0] = const_cast<char*>(program.c_str());
    std::vector<std::string> env = environment_with(settings);
    std::vector<char*> envp = c_argv(env);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], actions, attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(actions);
    if (rc != 0) {
        *error = strerror(rc);
        return -1;
    }
    return (int)pid;
}

}  // namespace

int start_child_in(const std::vector<std::string>& argv, int work_dir, int err_fd, int input_fd,
                   std::string* error, int output_fd, const std::vector<std::string>& settings) {
    // Each file is handed over from a copy above the descriptors the child
    // gets, so that giving it one never closes another still to be given
    // (a file open here as 3 or 4).
    const int given[] = {err_fd, input_fd, output_fd};
    const int as[] = {STDERR_FILENO, CHILD_INPUT_FD, CHILD_OUTPUT_FD};
    int copies[] = {-1, -1, -1};
    bool copied = true;
    for (int k = 0; k < 3 && copied; k++) {
        if (given[k] >= 0) copies[k] = fcntl(given[k], F_DUPFD_CLOEXEC, CHILD_OUTPUT_FD + 1);
        copied = given[k] < 0 || copies[k] >= 0;
    }
    int pid = -1;
    if (!copied) {
        *error = strerror(errno);
    } else {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // First, while the folder's descriptor is still what it was: it
        // may be one of those the child's files are given as.
        posix_spawn_file_actions_addfchdir_np(&actions, work_dir);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        for (int k = 0; k < 3; k++)
            if (copies[k] >= 0) posix_spawn_file_actions_adddup2(&actions, copies[k], as[k]);
        pid = spawn_child(argv, &actions, nullptr, settings, error);
    }
    for (int copy : copies)
        if (copy >= 0) close(copy);
    return pid;
}

int start_browser(const std::string& address, std::string* error) {
    // Our private folder: no other user can put anything where the opener
    // and the browser it starts look for files or programs by a relative
    // name.
    std::string folder;
    int own = *private_temp_dir() ? hold_own_temp_dir(private_temp_dir(), &folder, error) : -1;
    if (own < 0) {
        if (error->empty()) *error = "no private temporary folder could be made";
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addfchdir_np(&actions, own);
    // A session of its own: the browser outlives us and our terminal.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    int pid = spawn_child({"xdg-open", address}, &actions, &attributes, {}, error);
    posix_spawnattr_destroy(&attributes);
    let_go_own_temp_dir(own);
    return pid;
}

int poll_child(int pid, int* status) {
    // waitpid would take any child for these.
    if (pid <= 0) return -1;
    int st = 0;
    pid_t got = waitpid((pid_t)pid, &st, WNOHANG);
    if (got == 0) return 0;
    if (got != (pid_t)pid) return -1;
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    return 1;
}

void end_child(int pid) {
    if (pid <= 0) return;
    kill((pid_t)pid, SIGKILL);
    int st;
    waitpid((pid_t)pid, &st, 0);
}

std::string child_end_text(const char* name, int state, int status) {
    std::string who = name;
    if (state < 0) return who + " was lost.";
    if (status > 128) return who + " was ended by signal " + std::to_string(status - 128) + ".";
    if (status != 0) return who + " failed with exit status " + std::to_string(status) + ".";
    return "";
}

std::string read_child_output(FILE* f, size_t max, bool last) {
    std::string text;
    if (last && fseek(f, 0, SEEK_END) == 0) {
        long size = ftell(f);
        if (size > (long)max) fseek(f, size - (long)max, SEEK_SET);
        else rewind(f);
    }
    char buf[512];
    size_t n;
    while (text.size() < max && (n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    if (text.size() > max) text.resize(max);
    while (!text.empty() && strchr("\n\r \t", text.back())) text.pop_back();
    return text;
}
