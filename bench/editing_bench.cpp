// Copy and paste of a large world through the clipboard: ten molecules of
// eight-atom residua, every atom bonded to the next and the trace built, so
// that the copy rewires bonds and backbone points for every atom. Run at
// 125,000 to 1,000,000 atoms: the time per atom should stay the same.
#include <benchmark/benchmark.h>

#include "model/backbone.h"
#include "model/editing.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "model/worlds.h"

// Names cycled through each residuum by index modulo ATOMS_PER_RESIDUUM, so the list must hold
// exactly that many.
static const char* atom_names[] = {"N", "CA", "C", "O", "CB", "CG", "CD", "CE"};
enum { MOLECULES = 10, ATOMS_PER_RESIDUUM = 8 };

// Appends one molecule of natoms atoms to the current world, numbered from first_number. It starts
// a new residuum every eight atoms and bonds each atom to the one before it, across residuum
// boundaries too. The backbone is built only once every atom is in place.
static void build_molecule(int natoms, int first_number) {
    molecule* m = new_molecule();
    m->name = memdebug_strdup("BENCH");
    world_append_molecule(cur_world, last_molecule(cur_world->molecules), m);
    residuum* r = nullptr;
    atom* prev = nullptr;
    for (int i = 0; i < natoms; i++) {
        // Residuum numbers restart at 1 in each molecule: i = 16 starts residuum 3.
        if (i % ATOMS_PER_RESIDUUM == 0) {
            residuum* next = new_residuum();
            next->name = memdebug_strdup("LYS");
            next->number = i / ATOMS_PER_RESIDUUM + 1;
            next->flag |= RES_AMINO;
            next->type = 11;
            molecule_append_residuum(m, r, next);
            r = next;
        }
        atom* a = new_atom();
        a->name = memdebug_strdup(atom_names[i % ATOMS_PER_RESIDUUM]);
        a->number = first_number + i;
        // The second atom of each residuum, CA, is the main-chain trace atom; the rest count as
        // side chain.
        a->flag |= i % ATOMS_PER_RESIDUUM == 1 ? ATOM_MAINCHAIN | ATOM_TRACE : ATOM_SIDECHAIN;
        // Atoms lie on a grid spaced 1.5 apart, 100 by 100 per layer: i = 12345 gives x = 67.5, y
        // = 34.5, z = 1.5.
        a->frame->x = 1.5f * (f32)(i % 100);
        a->frame->y = 1.5f * (f32)(i / 100 % 100);
        a->frame->z = 1.5f * (f32)(i / 10000);
        update_display_coords(a);
        // An atom is appended after the previous one only within the same residuum; a residuum's
        // first atom has no predecessor.
        residuum_append_atom(r, prev && prev->residuum == r ? prev : nullptr, a);
        if (prev) {
            add_bond(prev, a, 1);
            add_bond(a, prev, 1);
        }
        prev = a;
    }
    build_backbone(m);
}

static void build_world(int natoms) {
    memdebug_init();
    init_data_model();
    // Splits natoms evenly over ten molecules with consecutive numbering; for 125000, molecule 2
    // starts at atom 25001. Any remainder of natoms / 10 is dropped.
    for (int k = 0; k < MOLECULES; k++) build_molecule(natoms / MOLECULES, k * (natoms / MOLECULES) + 1);
}

// Deletes the molecules after the first `keep` of the current world.
static void drop_molecules_after(int keep) {
    // Walks to the keep-th molecule. keep must be between 1 and the number of molecules.
    molecule* m = cur_world->molecules;
    for (int i = 1; i < keep; i++) m = m->next;
    while (m->next) delete_molecule(m->next);
}

static void BM_CopyToClipboard(benchmark::State& state) {
    const int natoms = (int)state.range(0);
    build_world(natoms);
    for (auto _ : state) {
        copy_to_clipboard();
        benchmark::DoNotOptimize(clipboard);
        // Only copy_to_clipboard is timed. Freeing the copy and clearing the pointer happen with
        // timing paused, so each iteration starts from an empty clipboard.
        state.PauseTiming();
        delete_molecule_list(clipboard);
        clipboard = nullptr;
        state.ResumeTiming();
    }
    state.counters["atoms_per_second"] =
        benchmark::Counter((double)natoms * state.iterations(), benchmark::Counter::kIsRate);
    // The inverted rate gives seconds per atom, which should stay flat across the four sizes.
    state.counters["s_per_atom"] = benchmark::Counter((double)natoms * state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Frees the world before the next size builds its own.
    destroy_all();
}
BENCHMARK(BM_CopyToClipboard)->Arg(125000)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_PasteFromClipboard(benchmark::State& state) {
    const int natoms = (int)state.range(0);
    build_world(natoms);
    // The clipboard is filled once, outside the timing, and every iteration pastes that same copy.
    copy_to_clipboard();
    for (auto _ : state) {
        paste_from_clipboard();
        state.PauseTiming();
        // A full paste doubles the atom count. Trimming back to the first ten molecules restores
        // the original world for the next iteration.
        if (cur_world->natoms != 2 * natoms) state.SkipWithError("paste lost atoms");
        drop_molecules_after(MOLECULES);
        state.ResumeTiming();
    }
    state.counters["atoms_per_second"] =
        benchmark::Counter((double)natoms * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["s_per_atom"] = benchmark::Counter((double)natoms * state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    destroy_all();
}
BENCHMARK(BM_PasteFromClipboard)->Arg(125000)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
