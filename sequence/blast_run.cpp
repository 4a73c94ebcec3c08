#include "sequence/blast_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config.h"
#include "files/one_line.h"
#include "platform/open_plain.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace {

const int MATRIX_HEADER_LINES = 102;
// Most of the program's error output shown when it fails.
const size_t ERROR_TEXT_MAX = 2000;
// The files of a run, in our folder.
const char* const INPUT_NAME = "psiblast_input.zel";
const char* const OUTPUT_NAME = "psiblast_output.zel";
const char* const ERRORS_NAME = "psiblast_errors.zel";

// The characters that no shell gives a meaning to anywhere in a word. A
// database or matrix is named without its folder (the older program finds
// it through BLASTDB and BLASTMAT), so a name never needs a '/'.
const char* const SHELL_PLAIN = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._+-";
// The characters that a program reads in a database name or data folder as
// more than part of it: psiblast ends the quoted value of "-db" at a '"' and
// takes a '\' for a '/'; the older program hands the data folder on to
// psiblast in BLASTDB, a list of folders that is split at ':'.
const char* const PSIBLAST_MISREAD = "\"\\";
const char* const BLASTPGP_FOLDER_MISREAD = ":\\";

// Only plain files are looked into: a pipe in the folder would never end.
bool has_matrix_header(int folder, const char* name) {
    int fd = open_plain_file_at(folder, name, nullptr);
    FILE* f = fd < 0 ? nullptr : fdopen(fd, "r");
    if (!f) {
        if (fd >= 0) close(fd);
        return false;
    }
    static const char* headers[] = {"ARNDC", "A R N D C", "A  R  N  D  C", "A   R   N   D   C",
                                    "A    R    N    D    C"};
    char line[1000];
    bool found = false;
    for (int n = 0; !found && n < MATRIX_HEADER_LINES && fgets(line, sizeof line, f); n++)
        for (const char* h : headers) found = found || strstr(line, h);
    fclose(f);
    return found;
}

std::string program_name(const char* exe) {
    const char* slash = strrchr(exe, '/');
    return slash ? slash + 1 : exe;
}

// False, with *why telling the user that `program` is not run with the
// `what` `name` and the reason.
bool refuse(const char* program, const char* what, const std::string& name, const std::string& reason,
            std::string* why) {
    *why = std::string("Cannot run ") + program + " with the " + what + " \"" + one_line_text(name.c_str()) +
           "\": " + reason + ".";
    return false;
}

// False, with the reason in *why, when the older program would hand `name`
// (the `what` the dialog chose) to a shell that reads more into it than
// the name.
bool shell_plain(const std::string& name, const char* what, std::string* why) {
    return name.find_first_not_of(SHELL_PLAIN) == std::string::npos ||
           refuse("blastpgp", what, name,
                  "the name holds characters other than letters, digits, \".\", \"_\", \"+\" and \"-\", and "
                  "blastpgp hands it to a shell",
                  why);
}

// What `program` makes of the character `c` of `misread` in a name or path.
std::string misreading(const char* program, char c) {
    std::string who = program;
    if (c == '"') return who + " ends the database it is given at the '\"' in it, and would search another database";
    if (c == ':')
        return who + " finds databases through a list of folders split at ':', and would search the folder before "
                     "the ':' in it";
    return who + " takes the '\\' in it for a '/', and would search another folder";
}

// False, with the reason in *why, when `program` would read a character of
// `text`, the `what` it gets, as more than part of it.
bool taken_whole(const char* program, const char* what, const std::string& text, const char* misread,
                 std::string* why) {
    size_t at = text.find_first_of(misread);
    return at == std::string::npos || refuse(program, what, text, misreading(program, text[at]), why);
}

// False, with the reason in *why, when the program would take the database
// or matrix name or the data folder it gets for more than it is.
bool names_taken_whole(const blast_request& r, std::string* why) {
    std::string folder = from_starting_folder(r.data_dir);
    if (blast_is_psiblast(r.exe.c_str()))
        return r.database.empty() || (taken_whole("psiblast", "database", r.database, PSIBLAST_MISREAD, why) &&
                                      taken_whole("psiblast", "data folder", folder, PSIBLAST_MISREAD, why));
    return shell_plain(r.database, "database", why) && shell_plain(r.matrix, "mutation matrix", why) &&
           taken_whole("blastpgp", "data folder", folder, BLASTPGP_FOLDER_MISREAD, why);
}

// The query goes into a new file in our folder, in place of an earlier
// run's.
bool write_query(int folder, const char* name, const char* text) {
    unlinkat(folder, INPUT_NAME, 0);
    FILE* f = create_new_file_at(folder, INPUT_NAME);
    if (!f) return false;
    // A line break in the name would make the rest of it the query.
    fprintf(f, ">%s\n", one_line_text(name).c_str());
    fprintf(f, "%s\n", text ? text : "");
    bool ok = !ferror(f);
    return fclose(f) == 0 && ok;
}

// A file of the run's folder, open for reading (-1 when it cannot be).
int open_run_file(const blast_run& run, const char* name) {
    return openat(run.held_folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

// A new, empty file `name` in the run's folder, in place of an earlier
// run's, for the program to write: open for writing, as the program gets
// it, and as *read for reading it back. Null when it cannot be made.
FILE* new_output_file(const blast_run& run, const char* name, int* read) {
    unlinkat(run.held_folder, name, 0);
    FILE* f = create_new_file_at(run.held_folder, name);
    *read = f ? open_run_file(run, name) : -1;
    if (f && *read < 0) {
        fclose(f);
        f = nullptr;
    }
    return f;
}

void let_go(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// The run gives our folder back.
void let_go_folder(blast_run* run) {
    let_go_own_temp_dir(run->held_folder);
    run->held_folder = -1;
}

void release_run(blast_run* run) {
    let_go_folder(run);
    let_go(&run->held_report);
    let_go(&run->held_errors);
}

// The file open as `fd`, as a descriptor of the caller's own for reading
// from its start (-1 when none can be had).
int from_start(int fd) {
    int copy = fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0 && lseek(copy, 0, SEEK_SET) != 0) {
        close(copy);
        return -1;
    }
    return copy;
}

// The same as a stream (null when none can be had).
FILE* read_from_start(int fd) {
    int copy = from_start(fd);
    FILE* f = copy < 0 ? nullptr : fdopen(copy, "r");
    if (!f && copy >= 0) close(copy);
    return f;
}

// Our folder, held by the run from here on; false when there is none.
bool hold_run_folder(blast_run* run, std::string* why) {
    std::string dir;
    run->held_folder = hold_own_temp_dir(temp_files_path, &dir, why);
    run->input = joined_path(dir, INPUT_NAME);
    run->output = joined_path(dir, OUTPUT_NAME);
    run->errors = joined_path(dir, ERRORS_NAME);
    return run->held_folder >= 0;
}

// Starts the program in the run's folder on the query open as `input`,
// writing its report and error output into the files open as `report` and
// `errors`.
int start_program(const blast_request& r, const blast_run& run, int input, FILE* report, FILE* errors,
                  std::string* why) {
    return start_child_in(blast_arguments(r, CHILD_INPUT_NAME, CHILD_OUTPUT_NAME), run.held_folder, fileno(errors),
                          input, why, fileno(report), blast_environment(r));
}

// The database as psiblast finds it from any folder: by its whole path in
// the data folder, quoted, as psiblast splits the value of "-db" at blanks
// into several databases. Without a data path the name alone, quoted as
// well, which psiblast then looks up where the user's own BLAST settings
// say.
std::string psiblast_database(const blast_request& r) {
    if (r.database.empty()) return r.database;
    return "\"" + joined_path(from_starting_folder(r.data_dir), r.database) + "\"";
}

}  // namespace

blast_data_lists scan_blast_data_directory(const char* path) {
    blast_data_lists lists;
    // The folder the search gets, opened once: each file is looked into
    // from there.
    int folder = open(path && *path ? from_starting_folder(path).c_str() : "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = folder < 0 ? nullptr : fdopendir(folder);
    if (!d) {
        if (folder >= 0) close(folder);
        return lists;
    }
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        size_t pin = name.find(".pin");
        if (pin != std::string::npos)
            lists.databases.push_back(name.substr(0, pin));
        else if (name.find('.') == std::string::npos && has_matrix_header(folder, e->d_name))
            lists.matrices.push_back(name);
    }
    closedir(d);
    return lists;
}

bool blast_is_psiblast(const char* exe) { return program_name(exe).compare(0, 8, "psiblast") == 0; }

std::string blast_evalue_text(double evalue) {
    char text[64];
    snprintf(text, sizeof text, "%g", evalue);
    return text;
}

std::vector<std::string> blast_arguments(const blast_request& r, const std::string& input,
                                         const std::string& output) {
    std::string evalue = blast_evalue_text(r.evalue), iterations = std::to_string(r.iterations);
    std::vector<std::string> a;
    if (blast_is_psiblast(r.exe.c_str())) {
        a = {r.exe, "-query", input, "-out", output, "-html", "-seg", r.low_complexity ? "yes" : "no",
             "-evalue", evalue, "-num_iterations", iterations, "-db", psiblast_database(r)};
        if (!r.matrix.empty()) a.insert(a.end(), {"-matrix", r.matrix});
    } else {
        a = {r.exe, "-i", input, "-o", output, "-T", "T", "-F", r.low_complexity ? "T" : "F",
             "-e", evalue, "-j", iterations, "-d", r.database};
        if (!r.matrix.empty()) a.insert(a.end(), {"-M", r.matrix});
    }
    return a;
}

std::vector<std::string> blast_environment(const blast_request& r) {
    if (blast_is_psiblast(r.exe.c_str()) || r.data_dir.empty()) return {};
    // Ahead of the user's own search path, where the data folder stood when
    // it was the working folder.
    const char* own = getenv("BLASTDB");
    std::string folder = from_starting_folder(r.data_dir);
    return {"BLASTDB=" + folder + (own && *own ? std::string(":") + own : ""), "BLASTMAT=" + folder};
}

blast_start_result start_blast(const blast_request& r, const char* name, const char* text, blast_run* run,
                               std::string* why) {
    release_run(run);
    run->pid = -1;
    if (!names_taken_whole(r, why)) return BLAST_UNSAFE_NAME;
    if (!hold_run_folder(run, why) || !write_query(run->held_folder, name, text)) {
        release_run(run);
        return BLAST_NO_INPUT;
    }
    int input = open_run_file(*run, INPUT_NAME);
    // A report left by an earlier run must never be read as this one's.
    FILE* report = input < 0 ? nullptr : new_output_file(*run, OUTPUT_NAME, &run->held_report);
    FILE* errors = report ? new_output_file(*run, ERRORS_NAME, &run->held_errors) : nullptr;
    if (errors) run->pid = start_program(r, *run, input, report, errors, why);
    if (input >= 0) close(input);
    if (report) fclose(report);
    if (errors) fclose(errors);
    if (run->pid > 0) return BLAST_STARTED;
    if (report) unlinkat(run->held_folder, OUTPUT_NAME, 0);
    release_run(run);
    return errors ? BLAST_NO_PROGRAM : BLAST_NO_INPUT;
}

int poll_blast(blast_run* run, std::string* message) {
    int status = 0;
    int state = poll_child(run->pid, &status);
    if (state == 0) return 0;
    run->pid = -1;
    struct stat st;
    // The report is made empty before the run.
    if (state == 1 && status == 0 && fstat(run->held_report, &st) == 0 && st.st_size > 0) {
        let_go_folder(run);
        let_go(&run->held_errors);
        return 1;
    }
    FILE* f = read_from_start(run->held_errors);
    std::string errors = f ? read_child_output(f, ERROR_TEXT_MAX, false) : "";
    *message = state == 1 && status == 0 ? "PSI-BLAST wrote no report." : child_end_text("PSI-BLAST", state, status);
    if (!errors.empty()) *message += "\n\n" + errors;
    unlinkat(run->held_folder, OUTPUT_NAME, 0);
    release_run(run);
    return -1;
}

int open_blast_report(const blast_run& run) { return run.pid > 0 ? -1 : from_start(run.held_report); }

void cancel_blast(blast_run* run) {
    end_child(run->pid);
    run->pid = -1;
    release_run(run);
}
