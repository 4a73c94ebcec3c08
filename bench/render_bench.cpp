// The renderer on the OSMesa software rasteriser with a structure of about
// 100,000 atoms (a real entry tiled into copies side by side): rebuilding the
// scene lists, one frame of a turning view in wire, balls and sticks, spheres
// and cartoon at each render quality, one pick in wire and in balls and
// sticks, and a PostScript export in wire (and, of 10,000 atoms, in balls
// and sticks and in spheres), with its feedback frame drawn as the export
// draws it and as it drew it before.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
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
#include "render/immediate.h"
#include "render/picking.h"
#include "render/postscript.h"
#include "render/scene.h"
#include "render/shapes.h"
#include "tests/support/osmesa_surface.h"

namespace {

const int kTargetAtoms = 100000;
const int kWidth = 800, kHeight = 600;

// One surface for the whole run, and a structure of about `atoms` atoms,
// loaded anew only when the case before wanted another size.
void load_scene(int atoms) {
    static int loaded_atoms = 0;
    if (atoms == loaded_atoms) return;
    if (loaded_atoms)
        fresh_model();
    else
        start_offscreen_engine(kWidth, kHeight);
    loaded_atoms = atoms;
    std::string name = "tiled_render_" + std::to_string(atoms) + ".pdb";
    std::string path = tiled_entry_file(ZEL_BENCH_ENTRY, atoms, name.c_str());
    if (path.empty() || open_structure_file(path.c_str(), "", 1) != OPEN_DONE) fprintf(stderr, "no structure\n");
}

struct style_case {
    i32 atom_style;
    i32 bb_style;
};
const style_case kStyles[] = {
    {STYLE_WIRE, BB_NONE}, {STYLE_BALLS_STICKS, BB_NONE}, {STYLE_SPHERES, BB_NONE}, {STYLE_NONE, BB_CARTOON}};
const char* const kStyleNames[] = {"wire", "balls_sticks", "spheres", "cartoon"};

// Styles and quality of the case on `atoms` atoms, unit shapes and scene
// recorded; the label tells them, and then `more`.
void prepare(benchmark::State& state, const std::string& more = "", int atoms = kTargetAtoms) {
    load_scene(atoms);
    const style_case& c = kStyles[state.range(0)];
    set_atom_style(c.atom_style);
    set_bb_style(c.bb_style);
    render_quality = int(state.range(1));
    build_shape_lists();
    state.SetLabel(std::string(kStyleNames[state.range(0)]) + " quality " + std::to_string(state.range(1)) + more);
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

// How the export draws its feedback frame: its primitives joined into
// runs, as it does; each primitive by itself (a run bound of one vertex),
// as it did before it joined them (the unit shapes' strips each by itself
// from their kept arrays); or vertex by vertex in the view's own context
// with the unit shapes' lists called, as it did before it drew from its own
// memory (which leaves buffers of the driver behind).
enum export_drawing { DRAW_JOINED, DRAW_EACH_PRIMITIVE, DRAW_VERTEX_BY_VERTEX };
const char* const kDrawingNames[] = {"joined runs", "each primitive", "vertex by vertex"};

// The export as it ran before it drew from its own memory: the frame fed
// back in the view's context, the buffer grown fourfold from a million
// floats while the frame overflows it, the view drawn again, the file
// written.
void export_vertex_by_vertex(const char* path) {
    std::unique_ptr<float[]> buffer;
    int count = -1;
    exporting_ps = 1;
    gl_rebuild_scene(nullptr);
    for (int size = 1000000;; size = std::min(4 * size, ps_feedback_limit)) {
        buffer.reset(new float[size_t(size)]);
        glFeedbackBuffer(size, GL_3D_COLOR, buffer.get());
        glRenderMode(GL_FEEDBACK);
        gl_render_frame();
        count = glRenderMode(GL_RENDER);
        if (count >= 0 || size >= ps_feedback_limit) break;
    }
    exporting_ps = 0;
    gl_render_frame();
    FILE* f = fopen(path, "w");
    if (!f) return;
    write_eps(f, buffer.get(), count);
    fclose(f);
}

// The view written as PostScript: the scene recorded, the frame fed back
// and sorted, the file written.
void BM_PostscriptExport(benchmark::State& state) {
    auto drawing = export_drawing(state.range(2));
    prepare(state, std::string(", ") + kDrawingNames[drawing], int(state.range(3)));
    gl_rebuild_scene(nullptr);
    std::string path = std::string(private_temp_dir()) + "/render_bench.eps";
    int saved_bound = imm_run_vertices;
    if (drawing == DRAW_EACH_PRIMITIVE) imm_run_vertices = 1;
    for (auto _ : state) {
        if (drawing == DRAW_VERTEX_BY_VERTEX)
            export_vertex_by_vertex(path.c_str());
        else
            export_postscript(path.c_str());
    }
    imm_run_vertices = saved_bound;
    remove(path.c_str());
}

// The export's feedback frame alone, in the view's context, into a buffer
// that holds it: writing a file of the lit styles takes far longer than
// drawing them.
void BM_FeedbackFrame(benchmark::State& state) {
    auto drawing = export_drawing(state.range(2));
    prepare(state, std::string(", ") + kDrawingNames[drawing], int(state.range(3)));
    exporting_ps = 1;
    gl_rebuild_scene(nullptr);
    std::unique_ptr<float[]> buffer(new float[size_t(ps_feedback_limit)]);
    auto set_mode = drawing == DRAW_VERTEX_BY_VERTEX ? glRenderMode : enter_render_mode;
    int saved_bound = imm_run_vertices;
    if (drawing == DRAW_EACH_PRIMITIVE) imm_run_vertices = 1;
    auto feedback_frame = [&] {
        glFeedbackBuffer(ps_feedback_limit, GL_3D_COLOR, buffer.get());
        set_mode(GL_FEEDBACK);
        draw_unshown_frame();
        return set_mode(GL_RENDER);
    };
    // The driver compiles its vertex programs at a context's first frame,
    // once, whichever case came first: not counted.
    int count = feedback_frame();
    for (auto _ : state) count = feedback_frame();
    imm_run_vertices = saved_bound;
    exporting_ps = 0;
    state.counters["floats"] = count;
}

// Wire on the whole structure; the lit styles on a tenth of it, whose
// feedback frame fits the export's largest buffer.
void export_args(benchmark::internal::Benchmark* b, std::initializer_list<int> lit_qualities) {
    for (int drawing : {DRAW_JOINED, DRAW_EACH_PRIMITIVE, DRAW_VERTEX_BY_VERTEX}) {
        b->Args({0, 2, drawing, kTargetAtoms});
        for (int style : {1, 2})
            for (int quality : lit_qualities) b->Args({style, quality, drawing, kTargetAtoms / 10});
    }
}

void style_quality_args(benchmark::internal::Benchmark* b) {
    for (int style = 0; style < 4; style++)
        for (int quality = 1; quality <= 4; quality++) b->Args({style, quality});
}

BENCHMARK(BM_RebuildScene)->Apply(style_quality_args)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Frame)->Apply(style_quality_args)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Pick)->Args({0, 2})->Args({1, 2})->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PostscriptExport)
    ->Apply([](benchmark::internal::Benchmark* b) { export_args(b, {1}); })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_FeedbackFrame)
    ->Apply([](benchmark::internal::Benchmark* b) { export_args(b, {1, 2}); })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return run_offscreen_benchmarks(argc, argv); }
