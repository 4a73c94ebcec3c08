// Which atom, world label or graph panel lies under a window point: the
// scene pass run in selection mode through a small box around the point.
#pragma once
#include "render/scene.h"

// (x, y) in window pixels, y counted from the top. The record of the
// nearest hit (record 0 when nothing with a name was hit), or null without a
// context or pick table. Valid until the next rebuild or pass.
pick_record* pick_object(int x, int y);
