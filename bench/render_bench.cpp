// The renderer on the OSMesa software rasteriser with a structure of about
// 100,000 atoms (a real entry tiled into copies side by side): rebuilding the
// scene lists, one frame of a turning view in wire, balls and sticks, spheres
// and cartoon at each render quality, one pick in wire and in balls and
// sticks, and a PostScript export in wire.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/offscreen_engine.h"
#include "bench/tiled_entry.h"
#include "core/config.h"
#include "files/open_driver.h"
#include "model/records.h"
#include "model/styles.h"
#include "model/transform.h"
#include "platform/paths.h"
#include "render/context.h"
#include "render/picking.h"
#include "render/postscript.h"
#include "render/scene.h"
#include "render/shapes.h"
#include "tests/support/osmesa_surface.h"

namespace {

const int kTargetAtoms = 100000;
const int kWidth = 800, kHeight = 600;

// One surface and one loaded structure for the whole run.
OsmesaSurface* scene_surface() {
    static OsmesaSurface* surface = nullptr;
    if (surface) return surface;
    surface = start_offscreen_engine(kWidth, kHeight);
    std::string path = tiled_entry_file(ZEL_BENCH_ENTRY, kTargetAtoms, "tiled_render.pdb");
    if (path.empty() || open_structure_file(path.c_str(), "", 1) != OPEN_DONE) fprintf(stderr, "no structure\n");
    return surface;
}

struct style_case {
    i32 atom_style;
    i32 bb_style;
};
const style_case kStyles[] = {
    {STYLE_WIRE, BB_NONE}, {STYLE_BALLS_STICKS, BB_NONE}, {STYLE_SPHERES, BB_NONE}, {STYLE_NONE, BB_CARTOON}};
const char* const kStyleNames[] = {"wire", "balls_sticks", "spheres", "cartoon"};

// Styles and quality of the case, unit shapes and scene recorded.
void prepare(benchmark::State& state) {
    scene_surface();
    const style_case& c = kStyles[state.range(0)];
    set_atom_style(c.atom_style);
    set_bb_style(c.bb_style);
    render_quality = int(state.range(1));
    build_shape_lists();
    state.SetLabel(std::string(kStyleNames[state.range(0)]) + " quality " + std::to_string(state.range(1)));
    state.counters["atoms"] = cur_world->natoms;
}

void BM_RebuildScene(benchmark::State& state) {
    prepare(state);
    for (auto _ : state) {
        gl_rebuild_scene(nullptr);
        glFinish();
    }
}

// One frame of a view turning by a degree per frame.
void BM_Frame(benchmark::State& state) {
    prepare(state);
    gl_rebuild_scene(nullptr);
    gl_render_frame();
    for (auto _ : state) {
        rotate_view_y(0.0175f);
        gl_render_frame();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// A click at the centre of the window, in wire.
void BM_Pick(benchmark::State& state) {
    prepare(state);
    gl_rebuild_scene(nullptr);
    gl_render_frame();
    int kind = -1;
    for (auto _ : state) {
        pick_record* hit = pick_object(kWidth / 2, kHeight / 2);
        kind = hit ? hit->kind : -1;
    }
    state.counters["kind"] = kind;
}

// The view written as PostScript: the scene recorded, the frame fed back
// and sorted, the file written.
void BM_PostscriptExport(benchmark::State& state) {
    prepare(state);
    gl_rebuild_scene(nullptr);
    std::string path = std::string(private_temp_dir()) + "/render_bench.eps";
    for (auto _ : state) export_postscript(path.c_str());
    remove(path.c_str());
}

void style_quality_args(benchmark::internal::Benchmark* b) {
    for (int style = 0; style < 4; style++)
        for (int quality = 1; quality <= 4; quality++) b->Args({style, quality});
}

BENCHMARK(BM_RebuildScene)->Apply(style_quality_args)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Frame)->Apply(style_quality_args)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Pick)->Args({0, 2})->Args({1, 2})->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PostscriptExport)->Args({0, 2})->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return run_offscreen_benchmarks(argc, argv); }
