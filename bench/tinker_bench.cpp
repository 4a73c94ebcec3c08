// Writes the TINKER coordinate file of a million-atom molecule: 200,000
// residua of five bonded atoms in one chain, so every atom line numbers its
// bond partners.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "core/config.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "model/worlds.h"
#include "platform/paths.h"
#include "tools/tinker.h"

namespace {

const int kResidua = 200000;

// A bond is kept on both atoms, so each direction is added on its own.
void link(atom* a, atom* b) {
    add_bond(a, b, 1);
    add_bond(b, a, 1);
}

void build_chain() {
    molecule* m = new_molecule();
    m->name = memdebug_strdup("CHAIN");
    world_append_molecule(cur_world, nullptr, m);
    residuum* rtail = nullptr;
    atom* previous_c = nullptr;
    // 200,000 residua of five atoms give the million atoms that are counted below.
    for (int i = 0; i < kResidua; i++) {
        residuum* r = new_residuum();
        r->name = memdebug_strdup("ALA");
        r->number = i + 1;
        molecule_append_residuum(m, rtail, r);
        rtail = r;
        atom* atoms[5];
        atom* atail = nullptr;
        const char* names[5] = {"N", "CA", "C", "O", "CB"};
        for (int k = 0; k < 5; k++) {
            atom* a = new_atom();
            a->name = memdebug_strdup(names[k]);
            // x moves 3.8 per residuum and 0.3 per atom, and y is the atom's index: the CA of the
            // second residuum sits at (4.1, 1).
            a->frame->x = a->pos[0] = 3.8f * (f32)i + (f32)k * 0.3f;
            a->frame->y = a->pos[1] = (f32)k;
            residuum_append_atom(r, atail, a);
            atail = atoms[k] = a;
        }
        // N-CA, CA-C, C-O and CA-CB inside the residuum.
        link(atoms[0], atoms[1]);
        link(atoms[1], atoms[2]);
        link(atoms[2], atoms[3]);
        link(atoms[1], atoms[4]);
        // The peptide bond from the previous C to this N; the first residuum has none.
        if (previous_c) link(previous_c, atoms[0]);
        previous_c = atoms[2];
    }
}

void BM_WriteTinkerXyz(benchmark::State& state) {
    memdebug_init();
    reset_config_defaults();
    init_data_model();
    build_chain();
    std::string path = std::string(private_temp_dir()) + "/tinker.xyz";
    // The writer makes a new file each time, never overwriting one.
    for (auto _ : state) {
        // On the first pass no file exists yet, and the unlink simply fails.
        unlink(path.c_str());
        benchmark::DoNotOptimize(tinker_write_xyz(path.c_str()));
    }
    state.counters["atoms"] = kResidua * 5;
    destroy_all();
}
// Fixed at three iterations.
BENCHMARK(BM_WriteTinkerXyz)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
