// Saving the million-atom world loaded from a tiled real entry, each writer
// beside its peer in one run: our PDB save (with the default settings, and
// with CONECT records for every atom) beside gemmi's C++ PDB writer on the
// same structure; the world dump beside our PDB save; and the dump's text
// compressed at levels 1 to 6 and at the dump writer's mix of levels (-1
// in the table) as the dump writer does it, beside zlib's default level in
// one stream (level 0), which is how dumps were compressed before. Reading
// the dump back is measured by world_dump_bench.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/tiled_entry.h"
#include "core/config.h"
#include "files/file_types.h"
#include "files/gzip_writer.h"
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

// Our save through the save driver (temporary file, rename): the PDB file
// with the default settings (CONECT records for hetero groups only, and
// this world has none), the PDB file with CONECT records for every bonded
// atom, and the world dump.
void BM_Save(benchmark::State& state) {
    load_world();
    int type = (int)state.range(0);
    opt_conect_hetero_only = !state.range(1);
    std::string path = temp_path(type == FILE_TYPE_PDB ? "saved_pdb.pdb" : "saved.zel");
    int result = 0;
    for (auto _ : state) result = save_structure_file(path.c_str(), type);
    state.counters["atoms"] = cur_world->natoms;
    state.counters["result"] = result;
    state.counters["file_MB"] = file_mb(path);
    opt_conect_hetero_only = 1;
}

// gemmi reads the PDB file we saved (default settings), then its C++
// writer writes it three times; the best time and the atoms it read go to
// the result file.
const char* kGemmiWrite = R"(
import sys, time, gemmi
st = gemmi.read_structure(sys.argv[1])
times = []
for i in range(3):
    t = time.perf_counter()
    st.write_pdb(sys.argv[2])
    times.append(time.perf_counter() - t)
open(sys.argv[3], "w").write("%f %d\n" % (min(times), st[0].count_atom_sites()))
)";

// Runs the script with the first Python that has gemmi; false when none.
bool run_gemmi(const std::string& pdb, double* seconds, double* atoms) {
    std::string result = temp_path("gemmi.txt");
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        remove(result.c_str());
        std::vector<std::string> args = {python, "-c", kGemmiWrite, pdb, temp_path("gemmi.pdb"), result};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        pid_t pid;
        int status = 0;
        if (posix_spawnp(&pid, python, nullptr, nullptr, argv.data(), environ) != 0) continue;
        waitpid(pid, &status, 0);
        FILE* f = fopen(result.c_str(), "r");
        if (!f) continue;
        bool read = fscanf(f, "%lf %lf", seconds, atoms) == 2;
        fclose(f);
        if (read) return true;
    }
    return false;
}

void BM_GemmiWritePdb(benchmark::State& state) {
    load_world();
    std::string ours = temp_path("saved.pdb");
    save_structure_file(ours.c_str(), FILE_TYPE_PDB);
    for (auto _ : state) {
        double seconds = 0, atoms = 0;
        if (!run_gemmi(ours, &seconds, &atoms)) {
            state.SkipWithError("python3-gemmi is not installed");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["atoms"] = atoms;
    }
    state.counters["file_MB"] = file_mb(temp_path("gemmi.pdb"));
}

// The dump's text compressed at each level as the dump writer does it
// (time and size), with the dump writer's mix of levels (-1), and by zlib's
// default level in one stream (0), which is how dumps were compressed
// before (the size the dump must stay within a tenth of).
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
    std::string path = temp_path("level.gz");
    double bytes = 0;
    for (auto _ : state) {
        if (level == 0) {
            uLongf size = compressBound(text.size());
            std::vector<Bytef> out(size);
            compress2(out.data(), &size, (const Bytef*)text.data(), text.size(), Z_DEFAULT_COMPRESSION);
            bytes = (double)size;
            continue;
        }
        FILE* f = fopen(path.c_str(), "wb");
        gzip_writer* g = level < 0 ? gzip_writer_open(f, world_dump_gzip_levels, world_dump_gzip_level_count)
                                   : gzip_writer_open(f, level);
        gzip_writer_put(g, text.data(), text.size());
        gzip_writer_close(g);
        fclose(f);
        bytes = file_mb(path) * 1e6;
    }
    state.counters["text_MB"] = (double)text.size() / 1e6;
    state.counters["gzip_MB"] = bytes / 1e6;
}

}  // namespace

BENCHMARK(BM_Save)
    ->Args({FILE_TYPE_PDB, 0})
    ->Args({FILE_TYPE_PDB, 1})
    ->Args({FILE_TYPE_WORLD_DUMP, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_GemmiWritePdb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DumpGzipLevel)->DenseRange(-1, 6)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
