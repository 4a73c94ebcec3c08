// The chain builder making a 1,000-residue chain, and the hierarchy tree
// filled and opened on a world of a million atoms (one molecule of 100,000
// residua): the root level, the world, the molecule's 100,000 residua, one
// residuum, and closing the molecule again.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>

#include "model/chain_builder.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "model/worlds.h"
#include "tools/HierarchyForm.h"

static void BM_BuildChain(benchmark::State& state) {
    const int n = (int)state.range(0);
    // Every iteration starts from a fresh model, so the chain always grows from empty.
    for (auto _ : state) {
        memdebug_init();
        init_data_model();
        // The argument cycles through 0..19.
        for (int i = 0; i < n; i++) chain_append_residuum(i % 20);
        // Only freeing is paused; the model set-up at the top of the loop is timed along with the
        // building.
        state.PauseTiming();
        destroy_all();
        state.ResumeTiming();
    }
    // Total residua over elapsed time, giving residua per second.
    state.counters["residues_per_second"] = benchmark::Counter((double)n * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildChain)->Arg(1000)->Unit(benchmark::kMillisecond);

static const char* atom_names[] = {"N", "CA", "C", "O", "CB", "CG", "CD", "CE", "NZ", "OXT"};

// One molecule of nres residua of ten atoms each.
static void build_world(int nres) {
    molecule* m = new_molecule();
    world_append_molecule(cur_world, nullptr, m);
    residuum* rtail = nullptr;
    // Atom numbers run on across residua: residuum i holds atoms 10i+1 to 10i+10.
    int number = 1;
    for (int i = 0; i < nres; i++) {
        residuum* r = new_residuum();
        r->name = memdebug_strdup("LYS");
        r->number = i + 1;
        atom* atail = nullptr;
        for (const char* name : atom_names) {
            atom* a = new_atom();
            a->name = memdebug_strdup(name);
            a->number = number++;
            residuum_append_atom(r, atail, a);
            atail = a;
        }
        // The residuum is appended only after its ten atoms are filled.
        molecule_append_residuum(m, rtail, r);
        rtail = r;
    }
}

static double ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

static void BM_HierarchyTree(benchmark::State& state) {
    // Kept static with the application, which is created once per process and outlives each
    // benchmark run.
    static int argc = 1;
    static char name[] = "tool_windows_bench";
    static char* argv[] = {name, nullptr};
    // An existing QT_QPA_PLATFORM is left unchanged.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    memdebug_init();
    init_data_model();
    build_world((int)state.range(0));
    THierarchy form(nullptr);
    double fill = 0, world = 0, molecule_ms = 0, residuum_ms = 0, collapse = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        form.show();  // fills the root level
        // Pending events are processed inside the timed span, so their work counts toward the
        // fill.
        QApplication::processEvents();
        fill += ms_since(t);
        QTreeWidgetItem* w = form.TreeView1->topLevelItem(0);
        t = std::chrono::steady_clock::now();
        // Timed without processing events; only the expansion call itself is measured.
        w->setExpanded(true);
        world += ms_since(t);
        QTreeWidgetItem* m = w->child(0);
        t = std::chrono::steady_clock::now();
        m->setExpanded(true);
        QApplication::processEvents();
        molecule_ms += ms_since(t);
        t = std::chrono::steady_clock::now();
        // The last of the 100,000 residua is opened.
        m->child(m->childCount() - 1)->setExpanded(true);
        residuum_ms += ms_since(t);
        t = std::chrono::steady_clock::now();
        m->setExpanded(false);
        QApplication::processEvents();
        collapse += ms_since(t);
        // Hidden so that the next iteration's show starts again from a hidden form.
        form.hide();
    }
    // Each counter is the mean over the five iterations, in milliseconds.
    double n = (double)state.iterations();
    state.counters["fill_ms"] = fill / n;
    state.counters["expand_world_ms"] = world / n;
    state.counters["expand_molecule_ms"] = molecule_ms / n;
    state.counters["expand_residuum_ms"] = residuum_ms / n;
    state.counters["collapse_molecule_ms"] = collapse / n;
    // The tree is emptied before the model it shows is freed.
    form.ClearTree();
    destroy_all();
}
BENCHMARK(BM_HierarchyTree)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
