// The engine drawing off screen for the rendering benchmarks: default
// settings, an empty model, and the renderer's GL state set up on an OSMesa
// surface of the given size, kept until the benchmarks have run.
#pragma once

#include "tests/support/osmesa_surface.h"

// Starts the engine on a new surface; the surface lives until
// run_offscreen_benchmarks stops the engine.
OsmesaSurface* start_offscreen_engine(int width, int height);

// The benchmarks' main: runs the benchmarks the command line names, then
// stops the engine (the renderer's lists, the model and the surface) before
// the program ends. Returns the program's exit code.
int run_offscreen_benchmarks(int argc, char** argv);
