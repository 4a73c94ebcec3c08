#include "sequence/blast_run.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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

// Only plain files are looked into: a pipe in the folder would never end.
bool has_matrix_header(const std::string& file) {
    FILE* f = fopen_plain(file.c_str(), nullptr);
    if (!f) return false;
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

bool write_query(const std::string& path, const char* name, const char* text) {
    FILE* f = fopen(path.c_str(), "w");
    if (!f) return false;
    // A line break in the name would make the rest of it the query.
    fprintf(f, ">%s\n", one_line_text(name).c_str());
    fprintf(f, "%s\n", text ? text : "");
    bool ok = !ferror(f);
    return fclose(f) == 0 && ok;
}

}  // namespace

blast_data_lists scan_blast_data_directory(const char* path) {
    blast_data_lists lists;
    std::string dir = path && *path ? path : "/";
    DIR* d = opendir(dir.c_str());
    if (!d) return lists;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        size_t pin = name.find(".pin");
        if (pin != std::string::npos)
            lists.databases.push_back(name.substr(0, pin));
        else if (name.find('.') == std::string::npos && has_matrix_header(joined_path(dir, name)))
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
             "-evalue", evalue, "-num_iterations", iterations, "-db", r.database};
        if (!r.matrix.empty()) a.insert(a.end(), {"-matrix", r.matrix});
    } else {
        a = {r.exe, "-i", input, "-o", output, "-T", "T", "-F", r.low_complexity ? "T" : "F",
             "-e", evalue, "-j", iterations, "-d", r.database};
        if (!r.matrix.empty()) a.insert(a.end(), {"-M", r.matrix});
    }
    return a;
}

std::string blast_run_directory() { return own_temp_dir(temp_files_path); }

blast_start_result start_blast(const blast_request& r, const char* name, const char* text, blast_run* run,
                               std::string* why) {
    std::string dir = blast_run_directory();
    run->pid = -1;
    run->input = joined_path(dir, "psiblast_input.zel");
    run->output = joined_path(dir, "psiblast_output.zel");
    run->errors = joined_path(dir, "psiblast_errors.zel");
    if (dir.empty() || !write_query(run->input, name, text)) return BLAST_NO_INPUT;
    // A report left by an earlier run must never be read as this one's.
    unlink(run->output.c_str());
    run->pid = start_child(blast_arguments(r, run->input, run->output), r.data_dir.c_str(), nullptr,
                           run->errors.c_str(), why);
    return run->pid > 0 ? BLAST_STARTED : BLAST_NO_PROGRAM;
}

int poll_blast(blast_run* run, std::string* message) {
    int status = 0;
    int state = poll_child(run->pid, &status);
    if (state == 0) return 0;
    run->pid = -1;
    struct stat st;
    if (state == 1 && status == 0 && stat(run->output.c_str(), &st) == 0) return 1;
    std::string errors = read_child_output(run->errors, ERROR_TEXT_MAX, false);
    *message = state == 1 && status == 0 ? "PSI-BLAST wrote no report." : child_end_text("PSI-BLAST", state, status);
    if (!errors.empty()) *message += "\n\n" + errors;
    return -1;
}

void cancel_blast(blast_run* run) {
    end_child(run->pid);
    run->pid = -1;
}
