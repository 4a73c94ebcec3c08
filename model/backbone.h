// The backbone trace: one point per trace atom in chain order, with residuum
// centres and the guide normals the ribbons follow.
#pragma once
#include "model/records.h"

int build_backbone(molecule* m);
void compute_backbone_normals(molecule* m);
