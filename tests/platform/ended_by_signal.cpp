// A program stuck in a long piece of work when a signal ends it: it makes
// our temporary folders of every kind, with files (the private one; one in
// the temporary files folder; one there whose name was taken while a run
// held it, so that a new one was made), clears them on the ending signals,
// says "ready" and then waits in a call that never returns, beside a second
// thread that takes signals as the program's own threads do.
// Arguments: the temporary files folder, where the folder whose name is
// taken goes, and a signal (a number) that it sends itself while the first
// one clears (0: none).
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/paths.h"

namespace {

int second_signal = 0;
// Found before anything runs: the listing comes in a signal handler.
const auto real_getdents64 = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(dlsym(RTLD_NEXT, "getdents64"));

// A new file of ours, `name`, in the folder open as `dir`.
bool put_file(int dir, const char* name) {
    FILE* f = create_new_file_at(dir, name);
    return f && fputs("temporary\n", f) >= 0 && fclose(f) == 0;
}

bool make_every_kind_of_folder(const std::string& temp, const std::string& moved) {
    std::string path, why;
    int priv = *private_temp_dir() ? own_temp_dir_fd(private_temp_dir(), &path, &why) : -1;
    int run = hold_own_temp_dir(temp.c_str(), &path, &why);
    if (priv < 0 || run < 0 || !put_file(priv, "page.html") || !put_file(run, "picture.png")) return false;
    if (rename(path.c_str(), moved.c_str()) != 0) return false;
    int fd = own_temp_dir_fd(temp.c_str(), &path, &why);
    return fd >= 0 && put_file(fd, "zelmoranthe.pov");
}

}  // namespace

// Every listing of the clearing passes here.
extern "C" ssize_t getdents64(int fd, void* entries, size_t size) {
    if (second_signal) {
        int sig = second_signal;
        second_signal = 0;
        kill(getpid(), sig);
    }
    return real_getdents64(fd, entries, size);
}

int main(int argc, char** argv) {
    if (argc != 4 || !make_every_kind_of_folder(argv[1], argv[2])) return 2;
    clear_temp_dirs_on_signals();
    std::thread([] {
        char byte;
        (void)!read(STDIN_FILENO, &byte, 1);
    }).detach();
    second_signal = atoi(argv[3]);
    if (write(STDOUT_FILENO, "ready", 5) != 5) return 3;
    char byte;
    (void)!read(STDIN_FILENO, &byte, 1);
    return 4;
}
