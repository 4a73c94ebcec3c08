// Bond perception and neighbourhood selection on a million atoms: a real
// protein (ubiquitin) tiled on a lattice into one molecule, so the spatial
// grid sees both dense protein and many far-apart copies.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/config.h"
#include "model/geometry.h"
#include "model/memdebug.h"
#include "model/selection.h"
#include "model/worlds.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdb_atoms.h"

// Atom count for the bond benchmark and the fixed size of the neighbourhood benchmark's world.
static const int target_atoms = 1000000;

// Appends one shifted copy of `src` after `*rtail` and moves `*rtail` to it; `*left` drops by one
// per copied atom, so the last residuum copied may be partial.
static void copy_residuum(molecule* big, residuum** rtail, const residuum* src, const f32* offset, int* left) {
    residuum* r = new_residuum();
    r->name = memdebug_strdup(src->name);
    // Numbers run on across copies: the first residuum gets 1 and each later one gets its
    // predecessor's number plus one.
    r->number = (*rtail ? (*rtail)->number : 0) + 1;
    r->chain = src->chain;
    r->flag = src->flag;
    r->type = src->type;
    molecule_append_residuum(big, *rtail, r);
    *rtail = r;
    atom* atail = nullptr;
    // The decrement runs only after an atom is copied, so exactly `*left` atoms are added in
    // total.
    for (const atom* s = src->atoms; s && *left > 0; s = s->next, (*left)--) {
        atom* a = new_atom();
        a->name = memdebug_strdup(s->name);
        a->element = s->element;
        a->flag = s->flag;
        a->frame->x = s->frame->x + offset[0];
        a->frame->y = s->frame->y + offset[1];
        a->frame->z = s->frame->z + offset[2];
        update_display_coords(a);
        residuum_append_atom(r, atail, a);
        atail = a;
    }
}

// Copies of the template on a cubic lattice whose spacing clears its extent.
static molecule* tile(const molecule* tpl, int natoms) {
    // The bounding box is taken over the template's `pos` values, starting from sentinels every
    // real coordinate beats.
    f32 lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (residuum* r = tpl->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next)
            for (int k = 0; k < 3; k++) {
                if (a->pos[k] < lo[k]) lo[k] = a->pos[k];
                if (a->pos[k] > hi[k]) hi[k] = a->pos[k];
            }
    f32 spacing = 0;
    // Spacing is the largest extent plus 1; with extents 30, 40 and 35 it is 41, so neighbouring
    // copies never overlap.
    for (int k = 0; k < 3; k++) spacing = hi[k] - lo[k] > spacing ? hi[k] - lo[k] : spacing;
    spacing += 1.0f;
    molecule* big = add_molecule("TILED");
    residuum* rtail = nullptr;
    int left = natoms;
    for (int copy = 0; left > 0; copy++) {
        // Copy index to lattice cell: 12 copies along x, 12 rows along y, then z grows without
        // bound. Copy 150 sits at cell (6, 0, 1).
        f32 offset[3] = {spacing * (f32)(copy % 12), spacing * (f32)(copy / 12 % 12), spacing * (f32)(copy / 144)};
        // Stops inside a template pass once the budget is spent, so the molecule holds exactly
        // `natoms` atoms.
        for (residuum* r = tpl->residua; r && left > 0; r = r->next) copy_residuum(big, &rtail, r, offset, &left);
    }
    return big;
}

static void strip_bonds(molecule* m) {
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) {
            // Frees the atom's whole bond list so the rebuild starts with no bonds at all.
            while (a->bonds) {
                bond_entry* next = a->bonds->next;
                memdebug_free(a->bonds);
                a->bonds = next;
            }
            a->nbonds = 0;
        }
}

// Sums the per-atom bond counts; the benchmark halves the total when it reports bonds.
static long count_bond_entries(const molecule* m) {
    long n = 0;
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) n += a->nbonds;
    return n;
}

// A fresh world holding only the tiled protein; null (the benchmark skipped)
// when the template cannot be read.
static molecule* tiled_world(benchmark::State& state, int natoms) {
    // Memory tracking and the data model restart, so each benchmark starts from an empty world.
    memdebug_init();
    init_data_model();
    molecule* tpl = read_pdb_atoms(test_data_path("1ubq.pdb"), "1UBQ");
    if (!tpl) {
        state.SkipWithError("cannot read 1ubq.pdb");
        return nullptr;
    }
    molecule* big = tile(tpl, natoms);
    // The names were duplicated and the coordinates copied, so the tiled molecule outlives its
    // template.
    delete_molecule(tpl);
    return big;
}

static void BM_RebuildBondsTiledProtein(benchmark::State& state) {
    molecule* big = tiled_world(state, (int)state.range(0));
    if (!big) return;
    for (auto _ : state) {
        // Stripping the old bonds stays outside the measured time; only the rebuild is timed.
        state.PauseTiming();
        strip_bonds(big);
        state.ResumeTiming();
        rebuild_molecule_bonds(big);
    }
    state.counters["atoms"] = (double)count_atoms(big);
    state.counters["bonds"] = (double)count_bond_entries(big) / 2;
    state.counters["atoms_per_second"] =
        benchmark::Counter((double)state.range(0) * state.iterations(), benchmark::Counter::kIsRate);
    // Frees the tiled world before the next benchmark builds its own.
    destroy_all();
}
BENCHMARK(BM_RebuildBondsTiledProtein)->Arg(target_atoms)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every `every`-th atom of the molecule selected, nothing else.
static void select_every(molecule* m, int every) {
    // The index runs across residua, not within one, so seeds are spread evenly; with `every` of
    // 100, atoms 0, 100 and 200 are selected.
    int i = 0;
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next, i++) {
            if (i % every == 0)
                a->flag |= FLAG_SELECTED;
            else
                a->flag &= ~FLAG_SELECTED;
        }
    // Runs after every flag is set, and `cur_world->nsel` is read only after it.
    update_selection(nullptr);
}

// The neighbourhood (default radius) of one atom in every 100 (1 %) or every
// 10 (10 %), spread evenly over the tiled protein.
static void BM_SelectNeighborhoodTiledProtein(benchmark::State& state) {
    molecule* big = tiled_world(state, target_atoms);
    if (!big) return;
    const int every = (int)state.range(0);
    int seeds = 0, selected = 0;
    for (auto _ : state) {
        state.PauseTiming();
        select_every(big, every);
        // The seed count is read while timing is paused.
        seeds = cur_world->nsel;
        state.ResumeTiming();
        // Only the last iteration's count survives into the counters.
        selected = select_neighborhood();
    }
    state.counters["atoms"] = (double)count_atoms(big);
    state.counters["radius"] = neighborhood_size;
    state.counters["seeds"] = seeds;
    state.counters["selected"] = selected;
    state.counters["seeds_per_second"] =
        benchmark::Counter((double)seeds * state.iterations(), benchmark::Counter::kIsRate);
    destroy_all();
}
BENCHMARK(BM_SelectNeighborhoodTiledProtein)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
