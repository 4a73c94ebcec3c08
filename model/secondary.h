// Secondary structure from the trace atoms alone: helix, strand or coil by
// the mean of two i..i+3 distances around each residuum, then helices of one
// or two residua removed.
#pragma once
#include "model/records.h"

extern const f32 helix_limit;   // mean below: helix
extern const f64 strand_limit;  // mean above: strand

void assign_secondary_structure();
