// Pairwise alignment of two 5,000-residue sequences through the "Align
// selected sequences" command, and EMBOSS needle on the same pair with the
// same matrix and gap values (time and peak memory of each).
//
// The pair: real proteins of tests/data/proteins.fa joined to 5,000
// residues, and a copy with every 9th residue substituted, 40 stretches of 6
// deleted and 40 of 5 inserted.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "core/config.h"
#include "model/memdebug.h"
#include "model/residues.h"
#include "model/worlds.h"
#include "sequence/matrices.h"
#include "sequence/pair_align.h"
#include "sequence/sequences.h"

extern char** environ;

namespace {

const size_t LENGTH = 5000;

std::string joined_proteins() {
    std::ifstream in(ZEL_BENCH_PROTEINS);
    std::string line, all;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '>') all += line;
    std::string out;
    while (out.size() < LENGTH) out += all;
    return out.substr(0, LENGTH);
}

std::string mutated(const std::string& a) {
    const char* letters = "GASCVTIPMDNLKEQRHFYW";
    std::string b;
    for (size_t k = 0; k < a.size(); k++) {
        if (k % 125 == 60) k += 6;          // 40 deletions of 6
        if (k % 125 == 100) b += "GSGSG";   // 40 insertions of 5
        if (k < a.size()) b += k % 9 == 4 ? letters[(k * 7) % 20] : a[k];
    }
    return b.substr(0, LENGTH);
}

void append(const std::string& letters) {
    sequence* s = new_sequence("s", (i32)letters.size());
    for (size_t k = 0; k < letters.size(); k++)
        seq_put_own(s, (i32)k, seq_new_residue((u8)aa_index_of(letters[k]), (i32)k + 1));
    s->selected = 1;
    seq_append(s);
}

long max_rss_kb() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// needle with gap opening -(open + extend) and extension -extend of BLOSUM62
// (our -11/-1 is its 12/1), end gaps free as ours.
void BM_Needle(benchmark::State& state) {
    std::string a = joined_proteins(), b = mutated(a);
    char dir_pattern[] = "/tmp/pair_align_bench-XXXXXX";
    std::string dir = mkdtemp(dir_pattern) ? dir_pattern : "/tmp";
    std::string fa = dir + "/a.fa", fb = dir + "/b.fa";
    std::ofstream(fa) << ">a\n" << a << "\n";
    std::ofstream(fb) << ">b\n" << b << "\n";
    std::vector<std::string> argv = {"needle", "-asequence", fa, "-bsequence", fb, "-gapopen", "12", "-gapextend",
                                     "1", "-datafile", "EBLOSUM62", "-outfile", dir + "/pair.needle",
                                     "-auto"};
    std::vector<char*> args;
    for (std::string& s : argv) args.push_back(&s[0]);
    args.push_back(nullptr);
    long child_rss = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        pid_t pid;
        if (posix_spawnp(&pid, "needle", nullptr, nullptr, args.data(), environ) != 0) {
            state.SkipWithError("needle (EMBOSS) is not installed");
            return;
        }
        int status;
        struct rusage ru;
        wait4(pid, &status, 0, &ru);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        child_rss = ru.ru_maxrss;
    }
    std::ifstream out(dir + "/pair.needle");
    std::string line;
    while (std::getline(out, line))
        if (line.rfind("# Score:", 0) == 0) state.counters["score"] = std::stod(line.substr(8));
    state.counters["peak_rss_MB"] = (double)child_rss / 1024;
    for (const char* name : {"/a.fa", "/b.fa", "/pair.needle"}) unlink((dir + name).c_str());
    rmdir(dir.c_str());
}
// First, while this process is small: a child started by posix_spawn
// inherits the parent's peak RSS in its own figure.
BENCHMARK(BM_Needle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);


void BM_AlignTwo5000ResidueSequences(benchmark::State& state) {
    reset_config_defaults();
    memdebug_init();
    init_data_model();
    load_substitution_matrix_file(ZEL_BENCH_MATRIX);
    gap_open = substitution_matrices[0].gap_open;
    gap_extend = substitution_matrices[0].gap_extend;
    std::string a = joined_proteins(), b = mutated(a);
    long rss_before = max_rss_kb();
    i32 length = 0;
    for (auto _ : state) {
        state.PauseTiming();
        seq_free_all();
        append(a);
        append(b);
        state.ResumeTiming();
        length = seq_align_selected();
    }
    state.counters["score"] = seq_align_best_score();
    state.counters["alignment_length"] = length;
    state.counters["tables_MB"] = (double)seq_align_table_bytes((i32)a.size(), (i32)b.size()) / (1 << 20);
    state.counters["peak_rss_MB"] = (double)max_rss_kb() / 1024;
    state.counters["peak_rss_growth_MB"] = (double)(max_rss_kb() - rss_before) / 1024;
    seq_free_all();
    free_substitution_matrices();
    destroy_all();
}
BENCHMARK(BM_AlignTwo5000ResidueSequences)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
