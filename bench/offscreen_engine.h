// The engine drawing off screen for the rendering benchmarks: default
// settings, an empty model, and the renderer's GL state set up on an OSMesa
// surface of the given size.
#pragma once
#include <memory>

#include "tests/support/osmesa_surface.h"

std::unique_ptr<OsmesaSurface> start_offscreen_engine(int width, int height);
