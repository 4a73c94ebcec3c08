// Where the program lives and where it may put temporary files.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

// Directory of the running executable without a trailing '/', written into
// buf; false when it cannot be found (buf then holds ".").
bool executable_dir(char* buf, size_t size);
// The folder the program was started in, as a whole path: the working
// folder it had then, recorded while the program loads, so that a relative
// path in the user's settings means the same whatever folder we work in
// later. Empty when the system cannot tell it.
const std::string& starting_folder();
// `path` as a whole path: as it stands when it begins with '/', else taken
// from starting_folder().
std::string from_starting_folder(const std::string& path);
// A directory private to this process (mode 0700) under the system temporary
// directory, created on first use; so the fixed temporary file names the
// program uses cannot be swapped by another user. At exit its plain files
// go, found through the descriptor held since it was made (wherever another
// user may have renamed it), and the directory with them when its name still
// stands for it and no folder inside it (a TINKER run's, with that program's
// results) is still there. Empty when it cannot be created.
const char* private_temp_dir();
// From here on SIGTERM, SIGHUP and SIGINT (unless we were started to ignore
// one) clear our temporary folders as the exit does (and do nothing else of
// the exit), then end the program by that signal, so that whoever started
// it sees how it ended. The clearing needs nothing of the thread that was running:
// a program stuck in a long piece of work is cleared up all the same.
// Called on the thread that makes and lets go of the folders, which is the
// one that clears; a signal that reaches another thread is passed on to it.
void clear_temp_dirs_on_signals();
// The folder for our temporary files in `base`, the user's temporary files
// setting: `base` itself when it is private_temp_dir(), else a folder of our
// own (mode 0700) made inside it on first use and kept for the run, so that
// no other user of a shared folder can plant or swap a file we write. At
// exit it is cleared as private_temp_dir() is. It is held open, so that work
// in it never finds it again by name: a descriptor opened right after the
// folder was made, without following a link, and taken only when what it
// opened is this user's alone. Every use through it (the *at calls,
// fchdir) reaches our folder whatever another user of a shared folder
// renames. The descriptor is given out while the name stands for the
// folder; once it no longer does, the next call makes a new folder, and the
// old one, wherever it went, is emptied of our files (the folder itself is
// left: its name is someone else's now) and its descriptor closed as soon
// as no caller holds it (hold_own_temp_dir), so a caller keeping it past a
// later call holds it. *path gets the folder's name for messages. -1 when
// none can be had, with *why telling why ("Too many open files" when we
// have no descriptor left).
int own_temp_dir_fd(const char* base, std::string* path, std::string* why);
// The same folder as a descriptor of the caller's own (a dup, closed on
// exec), for work that outlasts later calls (a run that writes its files
// there); the caller gives it back with let_go_own_temp_dir.
int hold_own_temp_dir(const char* base, std::string* path, std::string* why);
// Closes a descriptor that hold_own_temp_dir gave; a folder whose name was
// taken is emptied and let go once the last of them is given back.
void let_go_own_temp_dir(int fd);
// For the user: no folder of our own could be had in `base`, `why` (as the
// two above give it) telling why.
std::string no_own_temp_dir(const char* base, const std::string& why);
// Creates `name` in the folder open as `dir` (AT_FDCWD: the working
// directory) as a new file for writing (mode 0600): exclusively, so never
// through a link and never into a file someone else made. Null, with errno
// telling why, when the name is taken or the file cannot be made.
FILE* create_new_file_at(int dir, const char* name);
// Why the folder `folder` cannot be used, for the user, with a line end:
// "<folder>: no such folder." for ENOENT, "...: not a folder." for ENOTDIR,
// "...: no permission to enter this folder." for EACCES; empty otherwise.
std::string unusable_folder(const std::string& folder, int error);
// The same under a name that nothing in that folder has: `stem`, a dash,
// six ASCII letters or digits and `ext`, given back in *name.
FILE* create_unique_file_at(int dir, const std::string& stem, const std::string& ext, std::string* name);
// A new folder of ours (mode 0700) in the folder open as `dir`, named as
// create_unique_file_at names a file without an extension (in *name), and
// held open from its making: its descriptor (closed on exec), taken only
// when what was opened is this user's alone. -1 when none can be had.
int make_own_dir_at(int dir, const std::string& stem, std::string* name);
// Joins dir and name with one '/', truncating to size; false if truncated.
bool join_path(char* out, size_t size, const char* dir, const char* name);
// The same as a string, of any length; `name` alone when dir is empty.
std::string joined_path(const std::string& dir, const std::string& name);
