// The sequence processor on a 100,000-residue world: four chains of 25,000
// residues (four atoms each) gathered, the rows built, and the grid actions a
// user takes on it: a band in marked mode, Shift+Right, Identities, a double
// click on a name; and deleting residues that sequences hold. Also the same
// residues as many short chains, gathered and freed; PIR and FASTA files of
// many records read, and many records of one name written each under an
// identifier of its own (both linear in the records); files of records of
// 300 letters read, plain and gzip-compressed, one sequence of 6 million
// letters read with what it takes per letter, and lines alone; small
// damaged BLAST reports refused at once; the costliest BLAST reports of
// 10 KB and 100 KB that the reader takes, and a report of a large real
// search, plain and gzip-compressed, with their peak memory; a megabyte
// report gzip-compressed into a few KB refused at once.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/hooks.h"
#include "model/memdebug.h"
#include "model/editing.h"
#include "model/records.h"
#include "model/selection.h"
#include "model/worlds.h"
#include "sequence/blast_report.h"
#include "sequence/gathering.h"
#include "sequence/grid_edit.h"
#include "sequence/seq_files.h"
#include "sequence/seq_rows.h"

enum { CHAINS = 4, RESIDUES_PER_CHAIN = 25000, ATOMS_PER_RESIDUE = 4 };

static const char* names[] = {"ALA", "GLY", "LEU", "SER", "VAL"};
static const u8 types[] = {1, 0, 11, 2, 4};

static void build_world(int chains = CHAINS, int residues_per_chain = RESIDUES_PER_CHAIN) {
    memdebug_init();
    init_data_model();
    for (int c = 0; c < chains; c++) {
        molecule* m = new_molecule();
        m->name = memdebug_strdup("CHAIN");
        world_append_molecule(cur_world, last_molecule(cur_world->molecules), m);
        residuum* r = nullptr;
        for (int i = 0; i < residues_per_chain; i++) {
            residuum* next = new_residuum();
            next->name = memdebug_strdup(names[i % 5]);
            next->type = types[i % 5];
            next->number = i + 1;
            next->flag |= RES_AMINO;
            molecule_append_residuum(m, r, next);
            r = next;
            atom* prev = nullptr;
            for (int k = 0; k < ATOMS_PER_RESIDUE; k++) {
                atom* a = new_atom();
                a->name = memdebug_strdup(k == 1 ? "CA" : "C");
                residuum_append_atom(r, prev, a);
                prev = a;
            }
        }
    }
    update_selection(nullptr);
}

static void tear_down() {
    clear_sequences_and_rows();
    destroy_all();
}

static void BM_Gather(benchmark::State& state) {
    build_world();
    for (auto _ : state) {
        clear_sequences_and_rows();
        gather_sequences();
        build_seq_rows();
        benchmark::DoNotOptimize(seq_row_count);
    }
    state.counters["slots"] = CHAINS * RESIDUES_PER_CHAIN;
    state.counters["rows"] = seq_row_count;
    tear_down();
}
BENCHMARK(BM_Gather)->Unit(benchmark::kMillisecond);

// The same 100,000 residues as 10,000 chains of ten: gathering gives as many
// sequences, and clearing the world frees every chain they were gathered from.
static void BM_GatherAndClearManyChains(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        build_world(10000, 10);
        state.ResumeTiming();
        gather_sequences();
        clear_world();
        state.PauseTiming();
        tear_down();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GatherAndClearManyChains)->Unit(benchmark::kMillisecond)->Iterations(3);

static void gathered() {
    build_world();
    gather_sequences();
    build_seq_rows();
}

// A band of 80 columns by 40 rows with every sequence marked: each cell
// toggles its column in all four sequences, then one recount and one scene.
static void BM_BandMarked(benchmark::State& state) {
    gathered();
    mark_all_sequences();
    for (auto _ : state) {
        toggle_grid_cells(0, 100, 79, 139);
        recount_selection_message();
        seq_selection_changed();
    }
    tear_down();
}
BENCHMARK(BM_BandMarked)->Unit(benchmark::kMillisecond);

static void BM_ShiftRight(benchmark::State& state) {
    gathered();
    for (auto _ : state) {
        seq_caret_col = 10;
        seq_caret_row = 1;
        seq_caret_key(SEQ_KEY_RIGHT, true);
    }
    tear_down();
}
BENCHMARK(BM_ShiftRight)->Unit(benchmark::kMillisecond);

static void BM_Identities(benchmark::State& state) {
    gathered();
    for (auto _ : state) benchmark::DoNotOptimize(select_identities(false));
    tear_down();
}
BENCHMARK(BM_Identities)->Unit(benchmark::kMillisecond);

static void BM_NameDoubleClick(benchmark::State& state) {
    gathered();
    for (auto _ : state) seq_name_double_click(1);
    tear_down();
}
BENCHMARK(BM_NameDoubleClick)->Unit(benchmark::kMillisecond);

// Drawing a screen of 120 x 60 cells reads only those cells.
static void BM_PaintScreenOfCells(benchmark::State& state) {
    gathered();
    for (auto _ : state)
        for (int row = 3000; row < 3060; row++)
            for (int col = 0; col < 120; col++) benchmark::DoNotOptimize(seq_grid_cell(col, row));
    tear_down();
}
BENCHMARK(BM_PaintScreenOfCells)->Unit(benchmark::kMicrosecond);

// Every tenth residue of the world selected and deleted while the gathered
// sequences and an aligned pair of two chains hold them.
static void BM_DeleteHeldResidues(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        gathered();
        std::vector<atom*> a, b;
        for (residuum* r = cur_world->molecules->residua; r; r = r->next) a.push_back(r->atoms);
        for (residuum* r = cur_world->molecules->next->residua; r; r = r->next) b.push_back(r->atoms);
        add_alignment_pair(std::string(a.size(), '+').c_str(), (int)a.size(), a.data(), b.data());
        int i = 0;
        for (molecule* m = cur_world->molecules; m; m = m->next)
            for (residuum* r = m->residua; r; r = r->next)
                if (i++ % 10 == 0) select_residuum_quiet(r);
        update_selection(nullptr);
        state.ResumeTiming();
        delete_selected();
        state.PauseTiming();
        tear_down();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteHeldResidues)->Unit(benchmark::kMillisecond)->Iterations(3);

// One figure of /proc/self/status, in kB.
static long status_kb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return atol(line.c_str() + strlen(key));
    return 0;
}

// What one read takes for each letter it keeps: the growth of the peak
// resident set over the read (after the freed memory went back to the
// system), and of the bytes the allocator holds once it is done, which the
// sequence file readers weigh their records at as they read.
struct letter_cost {
    long rss_before = 0;
    size_t held_before = 0;
    double peak = 0, held = 0;  // bytes a letter, the most of the reads measured
};

static void begin_letter_cost(letter_cost* c) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    c->rss_before = status_kb("VmRSS:");
    c->held_before = memdebug_held_bytes();
}

static void end_letter_cost(letter_cost* c, long letters) {
    c->peak = std::max(c->peak, (double)(status_kb("VmHWM:") - c->rss_before) * 1024 / (double)letters);
    c->held = std::max(c->held, ((double)memdebug_held_bytes() - (double)c->held_before) / (double)letters);
}

// A file of the benchmark's own in the temporary directory.
static std::string bench_file(const char* name, const std::string& text) {
    std::string path = std::string(P_tmpdir) + "/sequence_bench_" + std::to_string(getpid()) + "_" + name;
    FILE* f = fopen(path.c_str(), "w");
    if (f) {
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    return path;
}

// The text as a gzip-compressed file.
static std::string gzip_bench_file(const char* name, const std::string& text) {
    std::string path = bench_file(name, "");
    gzFile out = gzopen(path.c_str(), "wb");
    gzwrite(out, text.data(), (unsigned)text.size());
    gzclose(out);
    return path;
}

// Files of empty records: each is appended at the tail, which takes constant
// time, so twice the records take twice as long.
static void read_empty_records(benchmark::State& state, const char* header, int (*reader)(const char*)) {
    memdebug_init();
    init_data_model();
    std::string text;
    for (int k = 0; k < state.range(0); k++) text += header;
    std::string path = bench_file("records", text);
    for (auto _ : state) {
        reader(path.c_str());
        state.PauseTiming();
        clear_sequences_and_rows();
        state.ResumeTiming();
    }
    state.counters["records"] = (double)state.range(0);
    remove(path.c_str());
    destroy_all();
}

static void BM_ReadPirRecords(benchmark::State& state) {
    read_empty_records(state, ">P1;\n\n*\n", read_pir_alignment);
}
BENCHMARK(BM_ReadPirRecords)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

static void BM_ReadFastaRecords(benchmark::State& state) { read_empty_records(state, ">\n", read_fasta_sequences); }
BENCHMARK(BM_ReadFastaRecords)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

// Records of 300 letters in lines of 60, as the writers wrap them, plain and
// gzip-compressed: the letters are read as lines, each letter a slot.
static void read_lettered_records(benchmark::State& state, bool pir, bool compressed) {
    memdebug_init();
    init_data_model();
    const int records = 4000;
    std::string text, line;
    for (int k = 0; k < 60; k++) line += "ACDEFGHIKLMNPQRSTVWY"[(k * 7) % 20];
    for (int k = 0; k < records; k++) {
        std::string id = "record_" + std::to_string(k);
        text += pir ? ">P1;" + id + "\nsequence:" + id + ":1::300:::\n" : "> " + id + " a protein\n";
        for (int l = 0; l < 5; l++) text += line + "\n";
        if (pir) text += "*\n";
    }
    const char* name = pir ? "lettered.pir" : "lettered.fa";
    std::string path = compressed ? gzip_bench_file(name, text) : bench_file(name, text);
    letter_cost cost;
    for (auto _ : state) {
        state.PauseTiming();
        begin_letter_cost(&cost);
        state.ResumeTiming();
        (pir ? read_pir_alignment : read_fasta_sequences)(path.c_str());
        state.PauseTiming();
        end_letter_cost(&cost, records * 300L);
        if (seq_count() != records) state.SkipWithError("not every record was read");
        clear_sequences_and_rows();
        state.ResumeTiming();
    }
    state.counters["records"] = records;
    state.counters["MB"] = (double)text.size() / (1 << 20);
    state.counters["peak_bytes_per_letter"] = cost.peak;
    state.counters["held_bytes_per_letter"] = cost.held;
    remove(path.c_str());
    destroy_all();
}

static void BM_ReadLetteredPir(benchmark::State& state) { read_lettered_records(state, true, false); }
BENCHMARK(BM_ReadLetteredPir)->Unit(benchmark::kMillisecond);
static void BM_ReadLetteredFasta(benchmark::State& state) { read_lettered_records(state, false, false); }
BENCHMARK(BM_ReadLetteredFasta)->Unit(benchmark::kMillisecond);
static void BM_ReadLetteredPirGzip(benchmark::State& state) { read_lettered_records(state, true, true); }
BENCHMARK(BM_ReadLetteredPirGzip)->Unit(benchmark::kMillisecond);
static void BM_ReadLetteredFastaGzip(benchmark::State& state) { read_lettered_records(state, false, true); }
BENCHMARK(BM_ReadLetteredFastaGzip)->Unit(benchmark::kMillisecond);

// One long sequence, as a chromosome's FASTA holds: 6 million letters in
// lines of 60, gzip-compressed. Besides the time, what the read takes per
// letter.
static void BM_ReadOneLongSequence(benchmark::State& state) {
    memdebug_init();
    init_data_model();
    const long lines = 100000, letters = lines * 60;
    std::string line;
    for (int k = 0; k < 60; k++) line += "ACDEFGHIKLMNPQRSTVWY"[(k * 7) % 20];
    line += "\n";
    std::string path = bench_file("long.fa.gz", "");
    gzFile out = gzopen(path.c_str(), "wb");
    gzputs(out, ">chromosome\n");
    for (long n = 0; n < lines; n++) gzwrite(out, line.data(), (unsigned)line.size());
    gzclose(out);
    letter_cost cost;
    bool whole = true;
    for (auto _ : state) {
        state.PauseTiming();
        begin_letter_cost(&cost);
        state.ResumeTiming();
        read_fasta_sequences(path.c_str());
        state.PauseTiming();
        whole = whole && seq_list && seq_list->length == letters;
        end_letter_cost(&cost, letters);
        clear_sequences_and_rows();
        state.ResumeTiming();
    }
    if (!whole) state.SkipWithError("the sequence was not read whole");
    state.counters["letters"] = (double)letters;
    state.counters["peak_bytes_per_letter"] = cost.peak;
    state.counters["held_bytes_per_letter"] = cost.held;
    remove(path.c_str());
    destroy_all();
}
BENCHMARK(BM_ReadOneLongSequence)->Unit(benchmark::kMillisecond)->Iterations(3);

// 32 MB of lines that the PIR reader passes over (no entry is open): what is
// timed is the reading of lines alone.
static void BM_ReadLinesOnly(benchmark::State& state) {
    memdebug_init();
    init_data_model();
    std::string line(79, 'x'), text;
    while (text.size() < (32u << 20)) text += line + "\n";
    std::string path = bench_file("lines_only", text);
    for (auto _ : state) read_pir_alignment(path.c_str());
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
    remove(path.c_str());
    destroy_all();
}
BENCHMARK(BM_ReadLinesOnly)->Unit(benchmark::kMillisecond);

// Records that all carry one name: each is written under an identifier of
// its own, so twice the records take twice as long.
static void BM_WriteRecordsOfOneName(benchmark::State& state) {
    memdebug_init();
    init_data_model();
    std::string text;
    for (int k = 0; k < state.range(0); k++) text += ">2JO4\nGIVEQCCTSICSLYQLENYCN\n";
    std::string in = bench_file("one_name", text), out = bench_file("written", "");
    read_fasta_sequences(in.c_str());
    for (auto _ : state) write_alignment_fasta(out.c_str());
    state.counters["records"] = (double)state.range(0);
    remove(in.c_str());
    remove(out.c_str());
    clear_sequences_and_rows();
    destroy_all();
}
BENCHMARK(BM_WriteRecordsOfOneName)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

// Small reports that claim huge queries or far positions: refused before any
// slot is made.
static void BM_RefuseDamagedBlastReport(benchmark::State& state) {
    memdebug_init();
    init_data_model();
    const char* reports[] = {"Length=5\nQuery  2147483647 A 1\n\nSbjct  1 A 1\n",
                             "Length=1000000\nQuery  1 A 1\n\nSbjct  1 A 1\n"};
    std::string path = bench_file("report", reports[state.range(0)]);
    engine_sink quiet = current_engine_sink();
    quiet.error_box = [](const char*) {};
    install_engine_sink(&quiet);
    for (auto _ : state) benchmark::DoNotOptimize(read_blast_report(path.c_str()));
    install_engine_sink(nullptr);
    remove(path.c_str());
    destroy_all();
}
BENCHMARK(BM_RefuseDamagedBlastReport)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The costliest report of at most `bytes` bytes that the reader takes: as
// many pairs as the bytes hold, each of one letter in the fewest bytes a pair
// can take (its "Query" and "Sbjct" lines and the three lines skipped after
// them), and the longest query that the bound on slots for the report's
// bytes then allows, so every pair becomes that many slots, nearly all gaps.
static std::string costliest_blast_report(long bytes, long* pairs, long* query_length) {
    const std::string pair = "Query 1 A\nSbjct 1 A\n\n\n\n";
    const long header_max = 14;  // "Length=" and up to six digits
    *pairs = (bytes - header_max) / (long)pair.size();
    std::string body;
    for (long k = 0; k < *pairs; k++) body += pair;
    // The header's digits count among the bytes.
    auto bytes_with = [&](long q) { return 8 + (long)std::to_string(q).size() + (long)body.size(); };
    *query_length = std::min<long>(BLAST_MAX_QUERY, BLAST_SLOTS_PER_BYTE * (header_max + (long)body.size()) / *pairs);
    while (*pairs * *query_length > BLAST_SLOTS_PER_BYTE * bytes_with(*query_length)) --*query_length;
    return "Length=" + std::to_string(*query_length) + "\n" + body;
}

// A report of the shape psiblast writes for a family of homologues as long
// as the query: the query's length line, then for every pair its hit's
// heading, score lines and the alignment in blocks of 60 letters, each a
// "Query" line, a match line and a "Sbjct" line.
static std::string real_shape_blast_report(long pairs, long query_length) {
    const char* letters = "ACDEFGHIKLMNPQRSTVWY";
    std::string query;
    for (long k = 0; k < query_length; k++) query += letters[(k * 7 + k / 13) % 20];
    std::string report = "<b>Query=</b> query\n\nLength=" + std::to_string(query_length) + "\n\n";
    for (long p = 0; p < pairs; p++) {
        std::string name = "hom" + std::to_string(p);
        report += "><a name=BL_ORD_ID:" + std::to_string(p) + "></a> " + name + " a homologue\nLength=" +
                  std::to_string(query_length) + "\n\n Score = 2105 bits (5453),  Expect = 0.0\n" +
                  " Identities = 1150/1520 (76%), Positives = 1290/1520 (85%), Gaps = 0/1520 (0%)\n\n";
        for (long at = 0; at < query_length; at += 60) {
            std::string q = query.substr((size_t)at, 60), s = q;
            for (size_t k = (size_t)p % 4; k < s.size(); k += 4) s[k] = letters[(k + (size_t)p) % 20];
            std::string from = std::to_string(at + 1), to = std::to_string(at + (long)q.size());
            std::string pad(6 - from.size(), ' ');
            report += "Query  " + from + pad + q + "  " + to + "\n";
            report += "             " + std::string(q.size(), '+') + "\n";
            report += "Sbjct  " + from + pad + s + "  " + to + "\n\n";
        }
        report += "\n";
    }
    return report + "\nLambda      K        H\n";
}

// The report read as the sequence window reads it, with the rows of its grid
// built. Before each read the freed memory goes back to the system and the
// process's peak resident set is reset, so the peak's growth is what the
// read took; its growth over the read alone, before the rows are built, for
// each slot, is what the reader weighs a slot at (reports of one-letter
// pairs: gaps; reports of real shape: letters).
static void read_blast_report_measured(benchmark::State& state, const std::string& report, long pairs,
                                       long query_length, bool compressed = false) {
    memdebug_init();
    init_data_model();
    std::string path = compressed ? gzip_bench_file("report_read", report) : bench_file("report_read", report);
    int result = -1;
    double peak_mb = 0, read_peak_kb = 0;
    for (auto _ : state) {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        long before = status_kb("VmRSS:");
        auto start = std::chrono::steady_clock::now();
        result = read_blast_report(path.c_str());
        auto read = std::chrono::steady_clock::now();
        read_peak_kb = std::max(read_peak_kb, (double)(status_kb("VmHWM:") - before));
        auto rows = std::chrono::steady_clock::now();
        build_seq_rows();
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(read - start + (end - rows)).count());
        peak_mb = std::max(peak_mb, (double)(status_kb("VmHWM:") - before) / 1024);
        clear_sequences_and_rows();
    }
    if (result != 0) state.SkipWithError("the reader refused the report");
    state.counters["report_bytes"] = (double)report.size();
    state.counters["pairs"] = (double)pairs;
    state.counters["query_length"] = (double)query_length;
    state.counters["slots"] = (double)(pairs * query_length);
    state.counters["peak_growth_MB"] = peak_mb;
    state.counters["read_bytes_per_slot"] = read_peak_kb * 1024 / (double)(pairs * query_length);
    remove(path.c_str());
    destroy_all();
}

static void BM_CostliestAcceptedBlastReport(benchmark::State& state) {
    long pairs = 0, query_length = 0;
    std::string report = costliest_blast_report(state.range(0), &pairs, &query_length);
    read_blast_report_measured(state, report, pairs, query_length);
}
BENCHMARK(BM_CostliestAcceptedBlastReport)
    ->Arg(10 * 1024)
    ->Arg(100 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    // A machine shared with other work is slow now and then: the median of
    // five runs is the figure.
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

// A large real search: 2,700 pairs of a query of 1,520 letters, about 4
// million slots in a report of some 17 MB.
static void BM_RealShapeBlastReport(benchmark::State& state) {
    const long pairs = 2700, query_length = 1520;
    read_blast_report_measured(state, real_shape_blast_report(pairs, query_length), pairs, query_length);
}
BENCHMARK(BM_RealShapeBlastReport)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);

// The same report gzip-compressed.
static void BM_RealShapeBlastReportGzip(benchmark::State& state) {
    const long pairs = 2700, query_length = 1520;
    read_blast_report_measured(state, real_shape_blast_report(pairs, query_length), pairs, query_length, true);
}
BENCHMARK(BM_RealShapeBlastReportGzip)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);

// The costliest report of a megabyte that the bound on the bytes read
// lets through, gzip-compressed into a few KB: refused at the pair past
// what its bytes as stored may add.
static void BM_RefuseBombGzipReport(benchmark::State& state) {
    memdebug_init();
    init_data_model();
    long pairs = 0, query_length = 0;
    std::string path = gzip_bench_file("bomb", costliest_blast_report(1 << 20, &pairs, &query_length));
    engine_sink quiet = current_engine_sink();
    quiet.error_box = [](const char*) {};
    install_engine_sink(&quiet);
    int result = 0;
    for (auto _ : state) result = read_blast_report(path.c_str());
    install_engine_sink(nullptr);
    if (result != -2) state.SkipWithError("the reader took the report");
    std::ifstream stored(path, std::ios::binary | std::ios::ate);
    state.counters["stored_bytes"] = (double)stored.tellg();
    state.counters["slots_claimed"] = (double)(pairs * query_length);
    remove(path.c_str());
    destroy_all();
}
BENCHMARK(BM_RefuseBombGzipReport)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
