// The PSI-BLAST search without the toolkit: the databases and matrices of
// the data directory, the query file, the program's argument vector, and a
// run that the window polls and may cancel.
#pragma once
#include <string>
#include <vector>

// What the data directory offers: databases (the part of a file name before
// its first ".pin") and mutation matrices (files without a "." whose first
// 102 lines hold a header of residue letters), in the order the system
// lists them. Both empty when the directory cannot be listed.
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
    std::string data_dir;  // blast_data_path: the child's working directory
    std::string database;  // the "Database:" choice (may be empty)
    std::string matrix;    // the "Mutation matrix:" choice (may be empty)
    int low_complexity;
    int iterations;
    double evalue;
};
// The whole argument vector, the program path first.
std::vector<std::string> blast_arguments(const blast_request& r, const std::string& input,
                                         const std::string& output);

// The directory of this process's query and report files: our own folder
// in the temporary files path (see own_temp_dir). Empty when it cannot be
// made.
std::string blast_run_directory();

// One search. Start writes the query (a FASTA record of `name` and `text`)
// into the run directory, removes the report of any earlier run and starts
// the program; the caller then polls until it ends or cancels it.
struct blast_run {
    int pid = -1;
    std::string input, output, errors;
};
enum blast_start_result { BLAST_STARTED, BLAST_NO_INPUT, BLAST_NO_PROGRAM };
blast_start_result start_blast(const blast_request& r, const char* name, const char* text, blast_run* run,
                               std::string* why);
// 0 while the program runs; 1 when it ended well and left a report; -1
// when it failed, with the reason (its error output, or its exit status) in
// *message.
int poll_blast(blast_run* run, std::string* message);
void cancel_blast(blast_run* run);
