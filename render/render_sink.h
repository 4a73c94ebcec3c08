// Connects the engine's redraw pair to the renderer.
#pragma once
#include "core/hooks.h"

// Sets the sink's rebuild_scene and render_frame to the renderer's
// gl_rebuild_scene and gl_render_frame; the caller installs the sink.
void bind_renderer(engine_sink* s);
