// The built-in bitmap font in which every text of the 3-D view is drawn: a
// proportional 12-pixel sans-serif with glyphs for the codes 32 to 126 and
// 160 to 255.
#pragma once
#include <cstdint>

#include "model/records.h"

struct font_glyph {
    i32 width, height;    // bitmap size in pixels
    f32 x_origin;         // offset of the bitmap's lower left corner from the
    f32 y_origin;         // raster position, negated (as glBitmap takes it)
    f32 advance;          // pixels the raster position moves right
    const uint8_t* bitmap;  // bottom row first, rows padded to whole bytes
};

// Indexed by the unsigned character code; codes without a glyph have a null
// bitmap and no advance.
extern const font_glyph font_glyphs[256];

// 1 when the code has a glyph.
bool has_glyph(unsigned char code);
// Sum of the advances of the text's glyphs, truncated to an integer after
// each addition.
int text_width(const char* text);
// Draws the text with its first glyph at the raster position (x, y, z + 0.1)
// of the current coordinates; the pixel-unpack settings are kept.
void draw_text(f64 x, f64 y, f64 z, const char* text);
