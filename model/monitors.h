// Monitors (live distance, angle, torsion and RMS measurements) and graph
// panels, made from the current selection and appended to the current world.
#pragma once
#include "model/records.h"

// Appends a monitor of `kind` (monitor_kind) to the current world when the
// selection allows it; `current_monitor` := kind in every case.
void add_monitor(i32 kind);
// Appends a graph panel of `kind` (graph_kind) to the current world.
void add_graph(i32 kind);
// Frees every monitor of w that measures atoms (the RMS kinds stay): used
// before all of w's atoms go at once, so that their deletion need not search
// the monitors atom by atom.
void free_atom_monitors(world* w);
