// Loads a PDB file of about a million atoms, made by tiling a real entry
// (each copy its own chain, shifted clear of the others, with hybrid-36
// serials past 99999), and reports the reader's rate on it plain and
// gzip-compressed, the whole load through the open driver (parse, bonds,
// backbone, secondary structure, colours, centring and fitting) and the
// peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>

#include "bench/tiled_entry.h"
#include "core/config.h"
#include "files/open_driver.h"
#include "files/pdb_reader.h"
#include "model/colors.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "platform/paths.h"

namespace {

// The reader alone on the file at `path`, of `bytes` bytes of text:
// records to atoms, backbone, colours, secondary structure; no bond
// perception and no centring.
void time_read_pdb(benchmark::State& state, const std::string& path, size_t bytes) {
    reset_config_defaults();
    make_color_ramp(RAMP_BLUE_GREEN_RED);
    opt_rebuild_bonds = 0;
    opt_auto_center = 0;
    int atoms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fresh_model();
        gz_input* in = gz_open_for_reading(path.c_str());
        state.ResumeTiming();
        atoms = read_pdb(in);
        gz_close(in);
    }
    state.SetBytesProcessed((int64_t)bytes * state.iterations());
    state.counters["atoms"] = atoms;
    fresh_model();
}

void BM_ReadPdb(benchmark::State& state) {
    size_t bytes;
    const std::string& path = tiled_entry_file(&bytes);
    time_read_pdb(state, path, bytes);
}

// The same file gzip-compressed (gzip's default level): decompressing on
// the way.
void BM_ReadPdbGzip(benchmark::State& state) {
    size_t bytes;
    const std::string& plain = tiled_entry_file(&bytes);
    std::string path = plain + ".gz";
    std::ifstream in(plain, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gzFile out = gzopen(path.c_str(), "wb");
    bool written = out && gzwrite(out, text.data(), (unsigned)text.size()) == (int)text.size();
    if (!out || gzclose(out) != Z_OK || !written) state.SkipWithError("cannot write the gzip file");
    time_read_pdb(state, path, bytes);
}

double seconds(const timeval& t) { return (double)t.tv_sec + 1e-6 * (double)t.tv_usec; }

// The whole load as the Open command does it, with the default settings:
// wall time, and the processor time the process spent in itself and in the
// kernel (page faults, zeroing of fresh pages) per load.
void BM_OpenDriver(benchmark::State& state) {
    size_t bytes;
    const std::string& path = tiled_entry_file(&bytes);
    reset_config_defaults();
    make_color_ramp(RAMP_BLUE_GREEN_RED);
    int result = 0;
    double user = 0, system = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fresh_model();
        struct rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        state.ResumeTiming();
        result = open_structure_file(path.c_str(), "", 0);
        state.PauseTiming();
        getrusage(RUSAGE_SELF, &after);
        user += seconds(after.ru_utime) - seconds(before.ru_utime);
        system += seconds(after.ru_stime) - seconds(before.ru_stime);
        state.ResumeTiming();
    }
    double atoms = cur_world ? cur_world->natoms : 0;
    state.counters["atoms"] = atoms;
    state.counters["result"] = result;
    state.counters["user_s"] = user / (double)state.iterations();
    state.counters["system_s"] = system / (double)state.iterations();
    state.counters["peak_B_per_atom"] = atoms > 0 ? (double)peak_rss_bytes() / atoms : 0;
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
BENCHMARK(BM_ReadPdbGzip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenDriver)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
