// The PSI-BLAST search without the toolkit: the databases and matrices of
// the data directory, the query file, the program's argument vector, and a
// run that the window polls and may cancel.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

// What the data directory offers: databases (the part of a file name before
// its first ".pin") and mutation matrices (files without a "." whose first
// 102 lines hold a header of residue letters), in the order the system
// lists them. A relative path is taken from the folder the program was
// started in, as the search takes it. Both empty when the directory cannot
// be listed.
struct blast_data_lists {
    std::vector<std::string> databases;
    std::vector<std::string> matrices;
};
blast_data_lists scan_blast_data_directory(const char* path);

// True when the program is BLAST+'s psiblast (it takes its own option
// names); otherwise it is taken for blastpgp with the one-letter options.
bool blast_is_psiblast(const char* exe);
// The expectation value as the program gets it ("%g": small values stay).
std::string blast_evalue_text(double evalue);

struct blast_request {
    std::string exe;       // blast_exe_path
    std::string data_dir;  // blast_data_path: where the databases and matrices lie
    std::string database;  // the "Database:" choice (may be empty)
    std::string matrix;    // the "Mutation matrix:" choice (may be empty)
    int low_complexity;
    int iterations;
    double evalue;
};
// The whole argument vector, the program path first. psiblast gets the
// database by its whole path in the data directory (a relative data path
// taken from the folder the program was started in).
std::vector<std::string> blast_arguments(const blast_request& r, const std::string& input,
                                         const std::string& output);
// What the program's environment gets ("NAME=value") so that it finds the
// database and matrix names of the data directory from the folder it runs
// in: the older program takes them by name, through a wrapper that splits
// its arguments at blanks, so the data directory goes to it as BLASTDB
// (ahead of the user's own) and BLASTMAT. Nothing for psiblast, which reads
// no matrix file, and nothing without a data directory.
std::vector<std::string> blast_environment(const blast_request& r);

// One search. Start writes the query (a FASTA record of `name` and `text`)
// into our own folder in the temporary files path (see own_temp_dir_fd),
// makes a new, empty report and error file beside it in place of an earlier
// run's and starts the program in that folder, where no one else can put a
// file that the program reads from its working folder (".ncbirc",
// "psiblast.ini"); the caller then polls until it ends or cancels it. The
// run holds that folder and the files it reads back open from its start,
// and the program gets its query and report as CHILD_INPUT_NAME and
// CHILD_OUTPUT_NAME: where others may rename what lies in the temporary
// files folder, nothing of a run is found again by name. The paths name the
// files for messages.
struct blast_run {
    int pid = -1;
    int held_folder = -1, held_report = -1, held_errors = -1;
    std::string input, output, errors;
};
// A name or folder that the program would read as more than it is is
// refused with BLAST_UNSAFE_NAME and the reason in *why, before anything is
// written or started. The older program reaches the search through a
// wrapper that splits and expands its arguments and a script that hands
// them to a shell as one command line, so a database or matrix name (a file
// name that whoever may write the data folder chooses) with any character
// but letters, digits, '.', '_', '+' and '-' would be read as the shell's
// own syntax; and it finds the data folder through BLASTDB, a list of
// folders split at ':', so a data folder whose path holds a ':' (or a '\',
// which psiblast under it takes for a '/') would send it to another folder.
// psiblast ends its quoted "-db" at a '"' and takes a '\' for a '/', so it
// is not started on a database name or data folder holding either.
enum blast_start_result { BLAST_STARTED, BLAST_NO_INPUT, BLAST_NO_PROGRAM, BLAST_UNSAFE_NAME };
blast_start_result start_blast(const blast_request& r, const char* name, const char* text, blast_run* run,
                               std::string* why);
// 0 while the program runs; 1 when it ended well and left a report (which
// the run keeps until the next start or cancel_blast); -1 when it failed,
// with the reason (its error output, or its exit status) in *message, and
// no report left to read.
int poll_blast(blast_run* run, std::string* message);
// The report of a run that ended well, open for reading from its start: the
// very file the program wrote, whatever became of the names around it since.
// -1 when there is none; the caller closes it.
int open_blast_report(const blast_run& run);
// Ends the program if it still runs, and lets go of all the run holds.
void cancel_blast(blast_run* run);
