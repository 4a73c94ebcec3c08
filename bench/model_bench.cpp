// Builds and frees a large world through the model's constructors and
// reports the time and the memory per atom (records, strings and the
// allocator's bookkeeping), so the model is known to hold a million atoms;
// and fits that world to a view, seen along its axes and turned.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>

#include "model/memdebug.h"
#include "model/records.h"
#include "model/transform.h"
#include "model/worlds.h"

static const char* atom_names[] = {"N", "CA", "C", "O", "CB", "CG", "CD", "CE"};

// One molecule of natoms atoms, eight atoms per residuum, one frame each.
static void build_world(int natoms) {
    molecule* m = new_molecule();
    m->name = memdebug_strdup("BENCH");
    world_append_molecule(cur_world, nullptr, m);
    residuum* rtail = nullptr;
    residuum* r = nullptr;
    atom* atail = nullptr;
    for (int i = 0; i < natoms; i++) {
        if (i % 8 == 0) {
            r = new_residuum();
            r->name = memdebug_strdup("LYS");
            r->number = i / 8 + 1;
            molecule_append_residuum(m, rtail, r);
            rtail = r;
            atail = nullptr;
        }
        atom* a = new_atom();
        a->name = memdebug_strdup(atom_names[i % 8]);
        a->number = i + 1;
        a->frame->x = (f32)(i % 100);
        a->frame->y = (f32)(i / 100 % 100);
        a->frame->z = (f32)(i / 10000);
        update_display_coords(a);
        residuum_append_atom(r, atail, a);
        atail = a;
    }
}

// Resident memory of the process now, in bytes.
static long resident_bytes() {
    long pages = 0, resident = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

static long max_rss_bytes() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss * 1024L;
}

static void BM_BuildAndFreeWorld(benchmark::State& state) {
    const int natoms = (int)state.range(0);
    double bytes_per_atom = 0;
    long rss_before = max_rss_bytes();
    for (auto _ : state) {
        memdebug_init();
        init_data_model();
        long before = resident_bytes();
        build_world(natoms);
        bytes_per_atom = (double)(resident_bytes() - before) / natoms;
        destroy_all();
    }
    // Resident growth while the world is built: records, strings and the
    // allocator's bookkeeping.
    state.counters["bytes_per_atom"] = bytes_per_atom;
    // Growth of the process's peak resident set over the whole run, per atom:
    // includes the moment the allocator's table doubles.
    state.counters["peak_rss_per_atom"] = (double)(max_rss_bytes() - rss_before) / natoms;
    state.counters["atoms_per_second"] =
        benchmark::Counter((double)natoms * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildAndFreeWorld)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Fit to a 500 x 1000 view of the million-atom world: argument 0 seen along
// the model's axes, 1 turned as a drag turns it.
static void BM_FitToWindow(benchmark::State& state) {
    const int natoms = 1000000;
    memdebug_init();
    init_data_model();
    build_world(natoms);
    if (state.range(0)) {
        rotate_view_y(0.7f);
        rotate_view_x(-1.1f);
        rotate_view_z(0.4f);
    }
    for (auto _ : state) {
        fit_to_window(500.0f, 1000.0f);
        benchmark::DoNotOptimize(cur_world->view->sc);
    }
    state.counters["scale"] = cur_world->view->sc;
    state.counters["atoms_per_second"] =
        benchmark::Counter((double)natoms * state.iterations(), benchmark::Counter::kIsRate);
    destroy_all();
}
BENCHMARK(BM_FitToWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
