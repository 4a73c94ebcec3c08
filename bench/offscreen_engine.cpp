#include "bench/offscreen_engine.h"

#include <benchmark/benchmark.h>

#include <memory>

#include "core/config.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "render/context.h"

namespace {
std::unique_ptr<OsmesaSurface> engine_surface;
}  // namespace

OsmesaSurface* start_offscreen_engine(int width, int height) {
    reset_config_defaults();
    memdebug_init();
    init_data_model();
    engine_surface = std::make_unique<OsmesaSurface>(width, height);
    gl_init();
    return engine_surface.get();
}

int run_offscreen_benchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The surface goes here, not from an exit handler: by then Mesa's own
    // exit handlers have stopped its threads, and destroying the context
    // after them crashes.
    if (engine_surface) {
        gl_done();
        destroy_all();
        engine_surface.reset();
    }
    return 0;
}
