// The sequence file readers and the BLAST report reader run alone, for the
// tests that read under an address-space limit (AddressSanitizer cannot run
// under one, so this program is built without the sanitizers):
//     read_sequence_file fasta|pir|seq|blast PATH [BUDGET_BYTES]
// reads the file with that reader, in a budget of its own when one is
// given (sequence files only), and writes what it holds afterwards to
// standard output:
//     sequences N letters L first F peak_growth G
//     last NAME
// (the sequences and their letters, the letters of the first, the growth
// of the peak resident set over the read, in bytes, and the name of the
// last sequence).
// The readers' boxes go to standard error; a report that is refused ends
// the program with status 3.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/memdebug.h"
#include "model/records.h"
#include "sequence/blast_report.h"
#include "sequence/seq_files.h"
#include "sequence/sequences.h"

namespace {

// One figure of /proc/self/status, in bytes.
size_t status_bytes(const char* key) {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    unsigned long long kb = 0;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, key, strlen(key)) == 0) kb = strtoull(line + strlen(key), nullptr, 10);
    fclose(f);
    return (size_t)kb * 1024;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s fasta|pir|seq|blast PATH [BUDGET_BYTES]\n", argv[0]);
        return 2;
    }
    std::string kind = argv[1];
    int (*reader)(const char*) = kind == "fasta"   ? read_fasta_sequences
                                 : kind == "pir"   ? read_pir_alignment
                                 : kind == "seq"   ? read_monsster_seq
                                 : kind == "blast" ? read_blast_report
                                                   : nullptr;
    if (!reader) return 2;
    memdebug_init();
    init_data_model();
    if (argc > 3) set_sequence_read_budget(strtoull(argv[3], nullptr, 10));
    size_t before = status_bytes("VmRSS:");
    if (reader(argv[2]) != 0) return 3;
    size_t growth = status_bytes("VmHWM:") - before;
    long long letters = 0;
    for (const sequence* s = seq_list; s; s = s->next) letters += s->length;
    const sequence* last = seq_last();
    printf("sequences %d letters %lld first %d peak_growth %zu\nlast %s\n", seq_count(), letters,
           seq_list ? seq_list->length : 0, growth, last && last->name ? last->name : "");
    return 0;
}
