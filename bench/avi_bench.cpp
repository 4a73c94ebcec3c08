// The movie recorder on the OSMesa software rasteriser: 200 frames of a real
// protein turning about the vertical axis (one coordinate frame per degree
// and a half), recorded at 800 x 600 with each codec this machine offers;
// reports frames per second and bytes per frame of the finished movie.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "bench/offscreen_engine.h"
#include "core/config.h"
#include "files/open_driver.h"
#include "model/records.h"
#include "model/styles.h"
#include "model/worlds.h"
#include "platform/paths.h"
#include "render/render_sink.h"
#include "tests/support/fixtures.h"
#include "tests/support/osmesa_surface.h"
#include "tools/avi_recorder.h"

namespace {

const int kFrames = 200;
const int kWidth = 800, kHeight = 600;

// The protein with kFrames coordinate frames, each turned a little further.
OsmesaSurface* movie_surface() {
    static OsmesaSurface* surface = nullptr;
    if (surface) return surface;
    surface = start_offscreen_engine(kWidth, kHeight);
    engine_sink s = current_engine_sink();
    bind_renderer(&s);
    install_engine_sink(&s);
    if (open_structure_file(ZEL_BENCH_ENTRY, "", 1) != OPEN_DONE) fprintf(stderr, "no structure\n");
    set_atom_style(STYLE_BALLS_STICKS);
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) {
                coordinate_frame* f0 = a->frame;
                for (int k = 1; k < kFrames; k++) {
                    float t = 0.026f * float(k), c = std::cos(t), s = std::sin(t);
                    add_frame(a, c * f0->x + s * f0->z, f0->y, -s * f0->x + c * f0->z);
                }
            }
    animate_models = 1;
    anim_mode = 0;
    anim_frame_skip = 0;
    return surface;
}

std::string codec_id;
bool choose(avi_compress_options* o) {
    o->codec = codec_id;
    o->quality = 75;
    return true;
}

void BM_RecordMovie(benchmark::State& state) {
    movie_surface();
    std::vector<avi_codec> codecs = avi_available_codecs();
    if (size_t(state.range(0)) >= codecs.size()) {
        state.SkipWithError("codec not available");
        return;
    }
    codec_id = codecs[size_t(state.range(0))].id;
    state.SetLabel(codec_id);
    std::string path = std::string(private_temp_dir()) + "/bench_" + codec_id + ".avi";
    recorder_window w = {};
    w.choose_compression = choose;
    long long bytes = 0;
    for (auto _ : state) {
        if (record_avi(path.c_str(), &w) != 0) state.SkipWithError("recording failed");
        struct stat st;
        bytes = stat(path.c_str(), &st) == 0 ? st.st_size : 0;
    }
    state.counters["fps"] = benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes_per_frame"] = double(bytes) / kFrames;
    remove(path.c_str());
}

BENCHMARK(BM_RecordMovie)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return run_offscreen_benchmarks(argc, argv); }
