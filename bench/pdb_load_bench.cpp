// Loads a PDB file of about a million atoms, made by tiling a real entry
// (each copy its own chain, shifted clear of the others, with hybrid-36
// serials past 99999), and reports the reader's rate, the whole load through
// the open driver (parse, bonds, backbone, secondary structure, colours,
// centring and fitting) and the peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "files/open_driver.h"
#include "files/pdb_reader.h"
#include "model/colors.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "platform/paths.h"

namespace {

const int kTargetAtoms = 1000000;

// Hybrid-36 in five columns for serials past 99999.
std::string serial_field(int n) {
    char buf[16];
    if (n < 100000) {
        snprintf(buf, sizeof buf, "%5d", n);
        return buf;
    }
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    long v = n - 100000 + 10L * 36 * 36 * 36 * 36;
    for (int i = 4; i >= 0; i--, v /= 36) buf[i] = digits[v % 36];
    buf[5] = 0;
    return buf;
}

std::vector<std::string> entry_atoms(const char* path) {
    std::vector<std::string> lines;
    FILE* f = fopen(path, "r");
    if (!f) return lines;
    char line[256];
    while (fgets(line, sizeof line, f))
        if (!strncmp(line, "ATOM  ", 6)) lines.push_back(line);
    fclose(f);
    return lines;
}

// Writes the tiled file once; returns its path and size.
const std::string& big_file(size_t* bytes) {
    static std::string path;
    static size_t size = 0;
    if (path.empty()) {
        std::vector<std::string> atoms = entry_atoms(ZEL_BENCH_ENTRY);
        static const char chains[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        path = std::string(private_temp_dir()) + "/tiled.pdb";
        FILE* out = fopen(path.c_str(), "w");
        int serial = 0;
        char coords[32];
        for (int copy = 0; !atoms.empty() && serial + (int)atoms.size() <= kTargetAtoms; copy++) {
            float dx = 60.0f * (float)(copy % 12), dy = 60.0f * (float)(copy / 12 % 12), dz = 60.0f * (float)(copy / 144);
            for (const std::string& a : atoms) {
                std::string line = a;
                line.replace(6, 5, serial_field(++serial));
                line[21] = chains[copy % 62];
                float x = strtof(a.substr(30, 8).c_str(), nullptr) + dx;
                float y = strtof(a.substr(38, 8).c_str(), nullptr) + dy;
                float z = strtof(a.substr(46, 8).c_str(), nullptr) + dz;
                snprintf(coords, sizeof coords, "%8.3f%8.3f%8.3f", x, y, z);
                line.replace(30, 24, coords);
                fputs(line.c_str(), out);
            }
            fputs("TER\n", out);
        }
        fputs("END\n", out);
        size = (size_t)ftell(out);
        fclose(out);
    }
    *bytes = size;
    return path;
}

long peak_rss_mb() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024;
}

void fresh_model() {
    destroy_all();
    memdebug_init();
    init_data_model();
}

// The reader alone: records to atoms, backbone, colours, secondary
// structure; no bond perception and no centring.
void BM_ReadPdb(benchmark::State& state) {
    size_t bytes;
    const std::string& path = big_file(&bytes);
    reset_config_defaults();
    make_color_ramp(RAMP_BLUE_GREEN_RED);
    opt_rebuild_bonds = 0;
    opt_auto_center = 0;
    int atoms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fresh_model();
        gzFile in = gzopen(path.c_str(), "rb");
        state.ResumeTiming();
        atoms = read_pdb(in);
        gzclose(in);
    }
    state.SetBytesProcessed((int64_t)bytes * state.iterations());
    state.counters["atoms"] = atoms;
    fresh_model();
}

// The whole load as the Open command does it, with the default settings.
void BM_OpenDriver(benchmark::State& state) {
    size_t bytes;
    const std::string& path = big_file(&bytes);
    reset_config_defaults();
    make_color_ramp(RAMP_BLUE_GREEN_RED);
    int result = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fresh_model();
        state.ResumeTiming();
        result = open_structure_file(path.c_str(), "", 0);
    }
    state.counters["atoms"] = cur_world ? cur_world->natoms : 0;
    state.counters["result"] = result;
    state.counters["peak_rss_MB"] = (double)peak_rss_mb();
    state.SetBytesProcessed((int64_t)bytes * state.iterations());
    fresh_model();
}

// A file of atoms without known positions, all at the origin, loaded as the
// Open command does it: the time per atom stays flat as the heap grows.
void BM_OpenHeapedAtoms(benchmark::State& state) {
    int n = (int)state.range(0);
    std::string path = std::string(private_temp_dir()) + "/heap" + std::to_string(n) + ".pdb";
    FILE* out = fopen(path.c_str(), "w");
    for (int i = 1; i <= n; i++)
        fprintf(out, "HETATM%5d  C   UNL A   1       0.000   0.000   0.000  1.00  0.00           C\n", i % 100000);
    fclose(out);
    reset_config_defaults();
    make_color_ramp(RAMP_BLUE_GREEN_RED);
    for (auto _ : state) {
        state.PauseTiming();
        fresh_model();
        state.ResumeTiming();
        open_structure_file(path.c_str(), "", 0);
    }
    state.counters["atoms"] = cur_world ? cur_world->natoms : 0;
    state.counters["time_per_atom"] =
        benchmark::Counter((double)n * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    fresh_model();
}

}  // namespace

BENCHMARK(BM_OpenHeapedAtoms)->Arg(1200)->Arg(12000)->Arg(120000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadPdb)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenDriver)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
