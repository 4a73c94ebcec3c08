#include "bench/offscreen_engine.h"

#include "core/config.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "render/context.h"

std::unique_ptr<OsmesaSurface> start_offscreen_engine(int width, int height) {
    reset_config_defaults();
    memdebug_init();
    init_data_model();
    auto surface = std::make_unique<OsmesaSurface>(width, height);
    gl_init();
    return surface;
}
