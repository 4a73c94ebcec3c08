/*
 * Measures and draws text through the glyph table. Both skip codes without a glyph, and drawing
 * sets the pixel-unpack state glBitmap reads, then restores it.
 */
#include "render/font.h"

#include <GL/gl.h>

bool has_glyph(unsigned char code) { return (code >= 32 && code <= 126) || code >= 160; }

int text_width(const char* text) {
    int width = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++)
        if (has_glyph(*c)) width = int(f32(width) + font_glyphs[*c].advance);
    return width;
}

namespace {

const GLenum unpack_settings[6] = {GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST,  GL_UNPACK_ROW_LENGTH,
                                   GL_UNPACK_SKIP_ROWS,  GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT};

}  // namespace

void draw_text(f64 x, f64 y, f64 z, const char* text) {
    GLint saved[6];
    for (int i = 0; i < 6; i++) glGetIntegerv(unpack_settings[i], &saved[i]);
    // The first five settings are set to zero (no byte swap, most significant bit first, no row
    // length or skips) and the alignment to 1, because glyph rows are padded only to whole bytes.
    for (int i = 0; i < 5; i++) glPixelStorei(unpack_settings[i], 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glRasterPos3d(x, y, z + 0.1);
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++) {
        if (!has_glyph(*c)) continue;
        const font_glyph& g = font_glyphs[*c];
        // glBitmap moves the raster position right by the advance, so each glyph lands after the
        // last without positions computed here.
        glBitmap(g.width, g.height, g.x_origin, g.y_origin, g.advance, 0.0f, g.bitmap);
    }
    for (int i = 0; i < 6; i++) glPixelStorei(unpack_settings[i], saved[i]);
}
