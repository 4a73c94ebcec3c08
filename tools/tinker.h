// The TINKER molecular-mechanics programs: finding them in the TINKER
// directory, the Tinker menu's items, writing the current world's first
// molecule as a TINKER coordinate file and starting the programs.
#pragma once
#include <string>

struct tinker_module {
    const char* caption;     // menu caption with its accelerator mark
    const char* executable;  // file name in the TINKER directory
    char* path;              // null until found; then directory "/" executable
};

enum { TINKER_MODULES = 4 };
extern tinker_module tinker_modules[TINKER_MODULES];
// Rows of the programs found, in table order; menu item k stands for row
// tinker_found[k].
extern int tinker_found[TINKER_MODULES];
extern int tinker_module_count;

// 1 when the file can be opened for reading, else 0.
int tinker_file_exists(const char* path);
// Looks for the four programs in `tinker_exe_path`; always returns 1.
int tinker_scan_modules();
// Gives back the found paths (at shutdown, before the leak report).
void tinker_free_modules();
// Caption of menu item k (empty for an item that does not exist).
const char* tinker_module_caption(int k);
// What the preferences' Tinker page says when the look-up found no program:
// the TINKER directory looked in, and the setting that names it; and the
// Tinker menu's shorter item saying so. Both empty while programs were found.
std::string tinker_missing_text();
const char* tinker_missing_caption();
// Starts the program of menu item k: 0 without any effect when the current
// world has no molecule or k names no found program, else 1.
int tinker_run_module(int k);
// The programs, started in a terminal, each in a folder of its own (named in
// the status line) where it writes its results; that folder is never
// removed by the program. Distance geometry, minimizing and optimizing
// start bare and ask for their input; molecular dynamics gets the current
// world's first molecule as "tinker.xyz" there.
void tinker_run_distgeom();
void tinker_run_minimize();
void tinker_run_dynamics();
void tinker_run_optimize();
// Writes the current world's first molecule as a new file (never through a
// link or into an existing file); 1 on success, 0 when the file cannot be
// written (nothing is started from it then). The first line holds the atom
// count and the molecule's name as title ("Zelmoranthe" without one).
int tinker_write_xyz(const char* path);
