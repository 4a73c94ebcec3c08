// The custom colour map's strip: the colour of each column spread between
// the ten stops, and the stop that a point of the strip stands for.
#pragma once
#include <cstdint>

#include "model/colors.h"

// Colour (0x00BBGGRR) of column x of a strip `width` columns wide. The
// stops sit at x = 0, seg, 2 seg, .. 9 seg with seg = width div 9; a strip
// narrower than nine columns still spreads them one column apart.
uint32_t gradient_column_color(const uint32_t stops[CUSTOM_STOP_COUNT], int x, int width);
// The stop (0..9) that column x stands for: the strip read as ten equal
// zones.
int gradient_stop_at(int x, int width);
