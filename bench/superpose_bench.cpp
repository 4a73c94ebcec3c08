// Superposition of two 100,000-atom molecules through rmsd_command, and the
// structural alignment of two ~300-residue chains that differ by noise,
// deletions and a rigid motion.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/config.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "model/struct_align.h"
#include "model/superpose.h"
#include "tests/model/rigid_chains.h"

static void fresh_model() {
    reset_config_defaults();
    memdebug_init();
    init_data_model();
}

// Mode 3 compares without moving; mode 2 also lays molecule 2 onto molecule 1.
static void BM_RmsdCommandBestFit(benchmark::State& state) {
    fresh_model();
    opt_superimpose_ca = 0;
    const int atoms = 100000;
    std::vector<vec3> walk = ca_walk(atoms);
    add_ca_chain(walk, "ONE");
    add_ca_chain(turn_and_move(walk), "TWO");
    i32 mode = (i32)state.range(0);
    for (auto _ : state) benchmark::DoNotOptimize(rmsd_command(mode));
    state.counters["atoms"] = atoms;
    opt_superimpose_ca = 1;
    destroy_all();
}
BENCHMARK(BM_RmsdCommandBestFit)->Arg(3)->Arg(2)->Unit(benchmark::kMillisecond);

// Chain 2: chain 1 with 1 angstrom of noise, three stretches of 4 residues
// left out, turned and moved.
static std::vector<vec3> homolog(const std::vector<vec3>& walk) {
    std::vector<vec3> out;
    for (size_t k = 0; k < walk.size(); k++) {
        if ((k >= 60 && k < 64) || (k >= 150 && k < 154) || (k >= 240 && k < 244)) continue;
        vec3 p = walk[k];
        for (int i = 0; i < 3; i++) p[i] += (f32)sin(7.0 * (double)k + 2.0 * i);
        out.push_back(p);
    }
    return turn_and_move(out);
}

static void BM_StructuralAlignment300(benchmark::State& state) {
    fresh_model();
    std::vector<vec3> walk = ca_walk(300, 11), other = homolog(walk);
    for (auto _ : state) {
        state.PauseTiming();
        clear_world();
        add_ca_chain(walk, "ONE");
        add_ca_chain(other, "TWO");
        state.ResumeTiming();
        benchmark::DoNotOptimize(structural_alignment());
    }
    state.counters["residues"] = 300;
    destroy_all();
}
BENCHMARK(BM_StructuralAlignment300)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
