/*
 * Points the engine sink's redraw hooks at the renderer's scene rebuild and frame drawing.
 */
#include "render/render_sink.h"

#include "render/context.h"
#include "render/scene.h"

namespace {

// Drops gl_rebuild_scene's result, which is 0 on every path.
void rebuild(molecule* m) { gl_rebuild_scene(m); }

}  // namespace

void bind_renderer(engine_sink* s) {
    s->rebuild_scene = rebuild;
    s->render_frame = gl_render_frame;
}
