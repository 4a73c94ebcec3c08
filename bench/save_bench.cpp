// Saving the million-atom world loaded from a tiled real entry, each writer
// beside its peer in one run: our PDB save (with the default settings, and
// with CONECT records for every atom) beside gemmi's C++ PDB writer on the same structure, the world
// dump beside our PDB save, reading the dump back, and the dump's text
// compressed at gzip levels 1 to 6 (time and size, to choose the level).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/tiled_entry.h"
#include "core/config.h"
#include "files/file_types.h"
#include "files/open_driver.h"
#include "files/save_driver.h"
#include "files/world_dump.h"
#include "model/colors.h"
#include "model/records.h"
#include "platform/paths.h"

extern char** environ;

namespace {

std::string temp_path(const char* name) { return std::string(private_temp_dir()) + "/" + name; }

double file_mb(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (double)st.st_size / 1e6 : 0.0;
}

// The tiled entry loaded as the Open command loads it, once per process.
void load_world() {
    static bool loaded = false;
    if (loaded && cur_world && cur_world->natoms) return;
    size_t bytes;
    const std::string& path = tiled_entry_file(&bytes);
    reset_config_defaults();
    make_color_ramp(RAMP_BLUE_GREEN_RED);
    fresh_model();
    open_structure_file(path.c_str(), "", 0);
    loaded = true;
}

// 0: the default settings (CONECT records for hetero groups only, and this
// world has none); 1: CONECT records for every bonded atom.
void BM_SavePdb(benchmark::State& state) {
    load_world();
    opt_conect_hetero_only = !state.range(0);
    std::string path = temp_path("saved_pdb.pdb");
    int result = 0;
    for (auto _ : state) result = save_structure_file(path.c_str(), FILE_TYPE_PDB);
    state.counters["atoms"] = cur_world->natoms;
    state.counters["result"] = result;
    state.counters["file_MB"] = file_mb(path);
    opt_conect_hetero_only = 1;
}

void BM_SaveDump(benchmark::State& state) {
    load_world();
    std::string path = temp_path("saved.zel");
    int result = 0;
    for (auto _ : state) result = save_structure_file(path.c_str(), FILE_TYPE_WORLD_DUMP);
    state.counters["atoms"] = cur_world->natoms;
    state.counters["result"] = result;
    state.counters["file_MB"] = file_mb(path);
}

void BM_ReadDump(benchmark::State& state) {
    load_world();
    std::string path = temp_path("saved.zel");
    save_structure_file(path.c_str(), FILE_TYPE_WORLD_DUMP);
    opt_replace_worlds = 1;
    for (auto _ : state) {
        state.PauseTiming();
        fresh_model();
        gzFile in = gzopen(path.c_str(), "rb");
        state.ResumeTiming();
        read_world_dump(in);
        gzclose(in);
    }
    state.counters["atoms"] = cur_world->natoms;
    fresh_model();
}

// gemmi reads the PDB file we saved (default settings: atom records), then its C++
// writer writes it three times; the best time is the benchmark's.
const char* kGemmiWrite = R"(
import sys, time, gemmi
st = gemmi.read_structure(sys.argv[1])
best = None
for i in range(3):
    t = time.perf_counter()
    st.write_pdb(sys.argv[2])
    t = time.perf_counter() - t
    best = t if best is None or t < best else best
print(best, st[0].count_atom_sites())
)";

std::string run_python(const std::vector<std::string>& args) {
    std::string out_path = temp_path("gemmi.out");
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status)) return "";
    FILE* f = fopen(out_path.c_str(), "r");
    char line[256] = "";
    if (f) {
        if (!fgets(line, sizeof line, f)) line[0] = 0;
        fclose(f);
    }
    return line;
}

void BM_GemmiWritePdb(benchmark::State& state) {
    load_world();
    std::string ours = temp_path("saved.pdb");
    save_structure_file(ours.c_str(), FILE_TYPE_PDB);
    for (auto _ : state) {
        std::string out;
        for (const char* python : {"/usr/bin/python3", "python3"})
            if (!(out = run_python({python, "-c", kGemmiWrite, ours, temp_path("gemmi.pdb")})).empty()) break;
        if (out.empty()) {
            state.SkipWithError("python3-gemmi is not installed");
            return;
        }
        double seconds = 0, atoms = 0;
        sscanf(out.c_str(), "%lf %lf", &seconds, &atoms);
        state.SetIterationTime(seconds);
        state.counters["atoms"] = atoms;
    }
    state.counters["file_MB"] = file_mb(temp_path("gemmi.pdb"));
}

// The dump's text compressed whole at each level: its time and size.
void BM_DumpGzipLevel(benchmark::State& state) {
    static std::string text;
    if (text.empty()) {
        load_world();
        std::string path = temp_path("saved.zel");
        save_structure_file(path.c_str(), FILE_TYPE_WORLD_DUMP);
        gzFile in = gzopen(path.c_str(), "rb");
        std::vector<char> block(1 << 20);
        for (int n; (n = gzread(in, block.data(), (unsigned)block.size())) > 0;) text.append(block.data(), (size_t)n);
        gzclose(in);
    }
    int level = (int)state.range(0);
    std::vector<Bytef> out(compressBound(text.size()));
    uLongf size = 0;
    for (auto _ : state) {
        size = out.size();
        compress2(out.data(), &size, (const Bytef*)text.data(), text.size(), level);
    }
    state.counters["text_MB"] = (double)text.size() / 1e6;
    state.counters["gzip_MB"] = (double)size / 1e6;
}

}  // namespace

BENCHMARK(BM_SavePdb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GemmiWritePdb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveDump)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadDump)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DumpGzipLevel)->DenseRange(1, 6)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
