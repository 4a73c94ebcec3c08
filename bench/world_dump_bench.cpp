// Writes and reads the world dump of a million-atom world: peptide chains of
// N, CA, C, O and CB atoms, bonded, each with its backbone trace; either 200
// chains of 1000 residues or the same atoms as one chain (so that one
// molecule's links are a million). Writing goes through the save driver
// (temporary file, compression, rename); reading replaces the world.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "core/config.h"
#include "files/file_types.h"
#include "files/save_driver.h"
#include "files/world_dump.h"
#include "model/backbone.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "model/worlds.h"
#include "platform/paths.h"

namespace {

const int kAtoms = 1000000;

struct atom_spec {
    const char* name;
    f32 dx, dy, dz;
    u8 element;
    i32 role;
};

const atom_spec kResidue[5] = {
    {"N  ", -1.2f, 0.4f, 0.0f, 7, ATOM_MAINCHAIN},   {"CA ", 0.0f, 0.0f, 0.0f, 6, ATOM_MAINCHAIN | ATOM_TRACE},
    {"C  ", 1.2f, 0.4f, 0.0f, 6, ATOM_MAINCHAIN},    {"O  ", 1.2f, 1.6f, 0.0f, 8, ATOM_MAINCHAIN},
    {"CB ", 0.0f, -1.0f, 1.0f, 6, ATOM_SIDECHAIN},
};

void link_bond(atom* a, atom* b, u8 order) {
    add_bond(a, b, order);
    add_bond(b, a, order);
}

// One residuum of five bonded atoms after `after`; returns its C atom.
atom* make_residuum(molecule* m, residuum* after, i32 number, f32 x, f32 y, atom* previous_c) {
    residuum* r = new_residuum();
    r->name = memdebug_strdup("ALA");
    r->number = number;
    r->type = 1;
    r->flag = FLAG_CREATED | RES_COIL | RES_AMINO;
    molecule_append_residuum(m, after, r);
    atom* atoms[5];
    atom* tail = nullptr;
    for (int k = 0; k < 5; k++) {
        atom* a = new_atom();
        a->name = memdebug_strdup(kResidue[k].name);
        a->number = a->index = (number - 1) * 5 + k + 1;
        a->element = kResidue[k].element;
        a->flag |= kResidue[k].role;
        a->frame->x = a->pos[0] = x + kResidue[k].dx;
        a->frame->y = a->pos[1] = y + kResidue[k].dy;
        a->frame->z = a->pos[2] = kResidue[k].dz;
        residuum_append_atom(r, tail, a);
        tail = atoms[k] = a;
    }
    link_bond(atoms[0], atoms[1], 1);
    link_bond(atoms[1], atoms[2], 1);
    link_bond(atoms[2], atoms[3], 2);
    link_bond(atoms[1], atoms[4], 1);
    if (previous_c) link_bond(previous_c, atoms[0], 1);
    return atoms[2];
}

molecule* make_chain(world* w, molecule* after, i32 number, i32 residues, f32 z0) {
    molecule* m = new_molecule();
    m->number = number;
    m->atom_styles = STYLE_WIRE;
    world_append_molecule(w, after, m);
    atom* c = nullptr;
    residuum* tail = nullptr;
    for (i32 i = 0; i < residues; i++) {
        // Rows of 100 residues keep the coordinates small.
        c = make_residuum(m, tail, i + 1, 3.8f * (f32)(i % 100), 6.0f * (f32)(i / 100), c);
        tail = c->residuum;
    }
    build_backbone(m);
    m->bb_styles = BB_FLAT_RIBBON;
    for (backbone_point* p = m->backbone; p; p = p->next) p->atom->bb_style = BB_FLAT_RIBBON;
    for (residuum* r = m->residua; r; r = r->next) r->center[2] = z0;
    return m;
}

void fresh_model() {
    destroy_all();
    memdebug_init();
    init_data_model();
}

void build_world(int chains) {
    fresh_model();
    molecule* tail = nullptr;
    for (int c = 0; c < chains; c++) tail = make_chain(cur_world, tail, c + 1, kAtoms / 5 / chains, 10.0f * (f32)c);
}

std::string dump_path(int chains) { return std::string(private_temp_dir()) + "/world" + std::to_string(chains) + ".zel"; }

long peak_rss_mb() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024;
}

double file_mb(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (double)st.st_size / 1048576.0 : 0.0;
}

void BM_WriteDump(benchmark::State& state) {
    int chains = (int)state.range(0);
    build_world(chains);
    std::string path = dump_path(chains);
    int result = 0;
    for (auto _ : state) result = save_structure_file(path.c_str(), FILE_TYPE_WORLD_DUMP);
    state.counters["atoms"] = cur_world->natoms;
    state.counters["result"] = result;
    state.counters["file_MB"] = file_mb(path);
    state.counters["peak_rss_MB"] = (double)peak_rss_mb();
}

// Saves the worlds in memory and times reading them back, each read into a
// fresh model, replacing it.
void time_reading(benchmark::State& state, const std::string& path) {
    save_structure_file(path.c_str(), FILE_TYPE_WORLD_DUMP);
    opt_replace_worlds = 1;
    for (auto _ : state) {
        state.PauseTiming();
        fresh_model();
        gz_input* in = gz_open_for_reading(path.c_str());
        state.ResumeTiming();
        read_world_dump(in);
        gz_close(in);
    }
}

void BM_ReadDump(benchmark::State& state) {
    int chains = (int)state.range(0);
    std::string path = dump_path(chains);
    build_world(chains);
    time_reading(state, path);
    i32 bonds = 0;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) bonds += a->nbonds;
    state.counters["atoms"] = cur_world->natoms;
    state.counters["bond_entries"] = bonds;
    state.counters["molecules"] = cur_world->nmols;
    state.counters["peak_rss_MB"] = (double)peak_rss_mb();
    fresh_model();
}

// Worlds of one small chain each, appended to the world list.
void build_many_worlds(int worlds) {
    fresh_model();
    world* tail = cur_world;
    make_chain(tail, nullptr, 1, 4, 0.0f);
    for (int i = 1; i < worlds; i++) {
        world* w = new_world();
        append_world(tail, w);
        make_chain(w, nullptr, 1, 4, 0.0f);
        tail = w;
    }
}

// Reading grows with the worlds read and no faster: the time per world
// stays flat from 2,000 to 32,000 worlds.
void BM_ReadManyWorlds(benchmark::State& state) {
    int worlds = (int)state.range(0);
    std::string path = std::string(private_temp_dir()) + "/worlds" + std::to_string(worlds) + ".zel";
    build_many_worlds(worlds);
    time_reading(state, path);
    state.counters["worlds"] = world_count;
    state.counters["time_per_world"] =
        benchmark::Counter((double)worlds * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    fresh_model();
}

}  // namespace

BENCHMARK(BM_ReadManyWorlds)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WriteDump)->Arg(200)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadDump)->Arg(200)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
