#include "tools/tinker.h"

#include <sys/stat.h>

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/config.h"
#include "core/hooks.h"
#include "files/messages.h"
#include "model/memdebug.h"
#include "model/records.h"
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

enum { ROW_DYNAMICS = 2 };

const char* const TERMINAL = "x-terminal-emulator";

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

void write_atom_line(FILE* f, const atom* a, int number, const std::unordered_map<const atom*, int>& numbers) {
    fprintf(f, "%6d %3s %12.6f%12.6f%12.6f     %d", number, a->name ? a->name : "", a->pos[0], a->pos[1], a->pos[2],
            1);
    // A bond that leaves the molecule has no partner in the file.
    for (const bond_entry* b = a->bonds; b; b = b->next) {
        auto partner = numbers.find(b->partner);
        if (partner != numbers.end()) fprintf(f, "%6d", partner->second);
    }
    fputc('\n', f);
}

// Runs the program in a terminal window; 0 when started, else the error
// number (also for a program that is gone or not executable any more).
int start_in_terminal(const std::vector<std::string>& program_and_arguments) {
    if (access(program_and_arguments[0].c_str(), X_OK) != 0) return errno;
    std::vector<std::string> argv = {TERMINAL, "-e"};
    argv.insert(argv.end(), program_and_arguments.begin(), program_and_arguments.end());
    return start_detached_error(argv);
}

void report_start_error(int error) {
    if (error) error_printf("Can't execute TINKER module (error %d)", error);
}

void tinker_run_bare(int row) { report_start_error(start_in_terminal({tinker_modules[row].path})); }

void tinker_run_dynamics() {
    std::string xyz = in_directory(temp_files_path, "tinker.xyz");
    if (!tinker_write_xyz(xyz.c_str())) {
        error_box("Can't open output file!\n");
        return;
    }
    report_start_error(
        start_in_terminal({tinker_modules[ROW_DYNAMICS].path, xyz, tinker_param_file, "10000", " ", " ", " "}));
}

}  // namespace

int tinker_file_exists(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    fclose(f);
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

int tinker_run_module(int k) {
    if (!cur_world || !cur_world->molecules) return 0;
    if (k < 0 || k >= tinker_module_count) return 0;
    int row = tinker_found[k];
    if (row == ROW_DYNAMICS) tinker_run_dynamics();
    else tinker_run_bare(row);
    return 1;
}

int tinker_write_xyz(const char* path) {
    const molecule* m = cur_world && cur_world->molecules ? cur_world->molecules : nullptr;
    if (!m) return 0;
    FILE* f = fopen(path, "w");
    if (!f) return 0;
    std::unordered_map<const atom*, int> numbers = number_atoms(m);
    // The header counts the lines that follow, whatever the molecule's counter says.
    fprintf(f, "%6d\n", (int)numbers.size());
    int n = 0;
    for (const residuum* r = m->residua; r; r = r->next)
        for (const atom* a = r->atoms; a; a = a->next) write_atom_line(f, a, ++n, numbers);
    bool written = !ferror(f);
    if (fclose(f) != 0) written = false;
    // Only a partial plain file goes, never a device the path may name.
    struct stat st;
    if (!written && stat(path, &st) == 0 && S_ISREG(st.st_mode)) unlink(path);
    return written ? 1 : 0;
}
