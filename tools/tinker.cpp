#include "tools/tinker.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/config.h"
#include "core/hooks.h"
#include "files/messages.h"
#include "model/memdebug.h"
#include "model/elements.h"
#include "model/records.h"
#include "platform/open_plain.h"
#include "platform/paths.h"
#include "platform/process.h"

// The programs carry no ".exe" here. All four ask their user for what the
// command line leaves out, so each runs in a terminal window of its own.
tinker_module tinker_modules[TINKER_MODULES] = {
    {"Distance &Geometry", "distgeom", nullptr},
    {"&Minimize", "minimize", nullptr},
    {"Molecular &Dynamics", "dynamic", nullptr},
    {"&Optimize", "optimize", nullptr},
};
int tinker_found[TINKER_MODULES];
int tinker_module_count = 0;

namespace {

enum { ROW_DISTGEOM, ROW_MINIMIZE, ROW_DYNAMICS, ROW_OPTIMIZE };

const char* const TERMINAL = "x-terminal-emulator";
// The coordinate file of a dynamics run, in the run's folder.
const char* const XYZ_NAME = "tinker.xyz";

std::string in_directory(const char* directory, const char* name) { return std::string(directory) + "/" + name; }

// The atoms of a molecule numbered 1, 2, .. in list order; a map keeps the
// numbering of the partners linear in the number of bonds.
std::unordered_map<const atom*, int> number_atoms(const molecule* m) {
    std::unordered_map<const atom*, int> numbers;
    numbers.reserve(m->natoms > 0 ? (size_t)m->natoms : 16);
    int n = 0;
    for (const residuum* r = m->residua; r; r = r->next)
        for (const atom* a = r->atoms; a; a = a->next) numbers.emplace(a, ++n);
    return numbers;
}

// The title after the count: one line of the molecule's name.
std::string title_of(const molecule* m) {
    std::string title = m->name ? m->name : "";
    for (char& c : title)
        if ((unsigned char)c < ' ') c = ' ';
    while (!title.empty() && title.back() == ' ') title.pop_back();
    size_t start = title.find_first_not_of(' ');
    return start == std::string::npos ? "Zelmoranthe" : title.substr(start);
}

// The name field is one word: blanks inside a name would shift the columns
// after it, and an atom without a name takes its element's symbol.
std::string name_field(const atom* a) {
    std::string name;
    for (const char* c = a->name ? a->name : ""; *c; c++)
        if ((unsigned char)*c > ' ') name += *c;
    if (name.empty()) name = element_table[a->element < ELEMENT_COUNT ? a->element : 0].symbol;
    return name.empty() ? "X" : name;
}

void write_atom_line(FILE* f, const atom* a, int number, const std::unordered_map<const atom*, int>& numbers) {
    fprintf(f, "%6d %3s %12.6f%12.6f%12.6f     %d", number, name_field(a).c_str(), a->pos[0], a->pos[1], a->pos[2],
            1);
    // A bond that leaves the molecule has no partner in the file.
    for (const bond_entry* b = a->bonds; b; b = b->next) {
        auto partner = numbers.find(b->partner);
        if (partner != numbers.end()) fprintf(f, "%6d", partner->second);
    }
    fputc('\n', f);
}

// Writes the current world's first molecule as a new file `name` in the
// folder open as `dir` (see tinker_write_xyz).
int write_xyz_at(int dir, const char* name) {
    const molecule* m = cur_world && cur_world->molecules ? cur_world->molecules : nullptr;
    if (!m) return 0;
    FILE* f = create_new_file_at(dir, name);
    if (!f) return 0;
    std::unordered_map<const atom*, int> numbers = number_atoms(m);
    // The header counts the lines that follow, whatever the molecule's
    // counter says; readers of the format take the title after it.
    fprintf(f, "%6d  %s\n", (int)numbers.size(), title_of(m).c_str());
    int n = 0;
    for (const residuum* r = m->residua; r; r = r->next)
        for (const atom* a = r->atoms; a; a = a->next) write_atom_line(f, a, ++n, numbers);
    bool written = !ferror(f);
    if (fclose(f) != 0) written = false;
    // The file is our own new one: a partial one goes.
    if (!written) unlinkat(dir, name, 0);
    return written ? 1 : 0;
}

// Runs the program in a terminal window, started in the folder open as
// `work_dir`; 0 when started, else the error number (also for a program that
// is gone or not executable any more).
int start_in_terminal(const std::vector<std::string>& program_and_arguments, int work_dir) {
    if (access(program_and_arguments[0].c_str(), X_OK) != 0) return errno;
    std::vector<std::string> argv = {TERMINAL, "-e"};
    argv.insert(argv.end(), program_and_arguments.begin(), program_and_arguments.end());
    return start_detached_error(argv, work_dir);
}

void report_start_error(int error) {
    if (error) error_printf("Can't execute TINKER module (error %d)", error);
}

// A folder of its own for one run, made in our folder in the temporary
// files directory and held open from its making: where others may rename
// what lies in the temporary files directory, nothing of the run is found
// again by name. The program writes its results beside the coordinate file,
// and the clearing at exit leaves a folder with everything in it.
struct run_folder {
    int own = -1;  // our folder, held by own_temp_dir_fd
    int fd = -1;
    std::string name, path;  // in our folder; the whole path for messages
};

// False when no run folder could be made; *why then tells why there is no
// folder of ours to make it in, if that was the cause.
bool make_run_folder(run_folder* run, std::string* why) {
    std::string own, no_own;
    run->own = own_temp_dir_fd(temp_files_path, &own, &no_own);
    if (run->own < 0) *why = no_own_temp_dir(temp_files_path, no_own);
    if (run->own >= 0) run->fd = make_own_dir_at(run->own, "tinker", &run->name);
    if (run->fd >= 0) run->path = joined_path(own, run->name);
    return run->fd >= 0;
}

// A run that did not start leaves nothing behind.
void remove_run_folder(const run_folder& run) {
    unlinkat(run.fd, XYZ_NAME, 0);
    unlinkat(run.own, run.name.c_str(), AT_REMOVEDIR);
}

// Every program starts in a run folder of its own, so that neither it nor
// the terminal finds anything by a relative name (a key file, the files the
// user names, a program on a PATH holding ".") in a folder others can
// write, nor looks the folder up by a name another user could redirect. The
// dynamics program gets the coordinate file there by its name.
void tinker_run_in_folder(int row, const std::vector<std::string>& arguments, bool with_xyz = false) {
    if (!tinker_modules[row].path) return;
    run_folder run;
    std::string why;
    bool made = make_run_folder(&run, &why);
    if (!made || (with_xyz && !write_xyz_at(run.fd, XYZ_NAME))) {
        if (made) {
            remove_run_folder(run);
            close(run.fd);
        }
        if (with_xyz)
            error_printf("Can't open output file!\n%s", why.c_str());
        else
            error_printf("Can't execute TINKER module: no folder of its own could be made.\n%s", why.c_str());
        return;
    }
    std::vector<std::string> program = {tinker_modules[row].path};
    program.insert(program.end(), arguments.begin(), arguments.end());
    int error = start_in_terminal(program, run.fd);
    report_start_error(error);
    if (error)
        remove_run_folder(run);
    else
        status_printf("TINKER works in %s; its results stay there.", run.path.c_str());
    close(run.fd);
}

}  // namespace

// A program is a plain file; a pipe of that name would hold a plain open
// for good.
int tinker_file_exists(const char* path) {
    int fd = open_plain_file(path, nullptr);
    if (fd < 0) return 0;
    close(fd);
    return 1;
}

int tinker_scan_modules() {
    tinker_free_modules();
    for (int row = 0; row < TINKER_MODULES; row++) {
        std::string path = in_directory(tinker_exe_path, tinker_modules[row].executable);
        if (!tinker_file_exists(path.c_str())) continue;
        char* copy = memdebug_strdup(path.c_str());
        if (!copy) continue;
        tinker_modules[row].path = copy;
        tinker_found[tinker_module_count++] = row;
    }
    return 1;
}

void tinker_free_modules() {
    for (tinker_module& m : tinker_modules) {
        memdebug_free(m.path);
        m.path = nullptr;
    }
    tinker_module_count = 0;
}

const char* tinker_module_caption(int k) {
    return k >= 0 && k < tinker_module_count ? tinker_modules[tinker_found[k]].caption : "";
}

std::string tinker_missing_text() {
    if (tinker_module_count > 0) return "";
    std::string where = *tinker_exe_path ? "\"" + std::string(tinker_exe_path) + "\"" : "the root folder \"/\"";
    return "No TINKER programs (distgeom, minimize, dynamic, optimize) were found in " + where +
           ", the TINKER directory named by the setting \"TINKER executable path\" in zel.cfg.";
}

const char* tinker_missing_caption() {
    return tinker_module_count > 0 ? "" : "No TINKER programs in the folder of \"TINKER executable path\"";
}

int tinker_run_module(int k) {
    static void (*const runs[TINKER_MODULES])() = {tinker_run_distgeom, tinker_run_minimize, tinker_run_dynamics,
                                                   tinker_run_optimize};
    if (!cur_world || !cur_world->molecules) return 0;
    if (k < 0 || k >= tinker_module_count) return 0;
    runs[tinker_found[k]]();
    return 1;
}

void tinker_run_distgeom() { tinker_run_in_folder(ROW_DISTGEOM, {}); }
void tinker_run_minimize() { tinker_run_in_folder(ROW_MINIMIZE, {}); }
void tinker_run_optimize() { tinker_run_in_folder(ROW_OPTIMIZE, {}); }
void tinker_run_dynamics() {
    tinker_run_in_folder(ROW_DYNAMICS, {XYZ_NAME, tinker_param_file, "10000", " ", " ", " "}, true);
}

int tinker_write_xyz(const char* path) { return write_xyz_at(AT_FDCWD, path); }
