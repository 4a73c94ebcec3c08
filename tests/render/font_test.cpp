/*
 * Tests for the bitmap font. They check a few glyphs' metrics against fixed values, and that only
 * codes 32 to 126 and 160 up have glyphs. They check that text_width adds advances and skips codes
 * without a glyph. They check that draw_text puts ink where each glyph advances and leaves GL's
 * unpack settings as it found them. DrawTextTest clears to black, maps one unit to a pixel and
 * draws white text at (10.5, 20.5), so counting pixels that differ from black locates the glyphs.
 */
#include <GL/gl.h>

#include <vector>

#include "render/font.h"
#include "tests/render/render_fixture.h"

namespace {

// The expected metrics for a few codes. The space has no bitmap and only advances 4.
TEST(Font, TellingGlyphs) {
    const struct {
        unsigned char code;
        int width, height;
        f32 x_origin, y_origin, advance;
    } cases[] = {
        {' ', 0, 0, 0, 0, 4},   {'A', 7, 9, -1, 0, 9},   {'a', 6, 7, -1, 0, 7}, {'0', 5, 9, -1, 0, 7},
        {'g', 5, 10, -1, 3, 7}, {'~', 6, 2, 0, -3, 7},   {160, 1, 1, 0, 0, 4},
    };
    for (const auto& c : cases) {
        const font_glyph& g = font_glyphs[c.code];
        EXPECT_EQ(g.width, c.width) << int(c.code);
        EXPECT_EQ(g.height, c.height) << int(c.code);
        EXPECT_EQ(g.x_origin, c.x_origin) << int(c.code);
        EXPECT_EQ(g.y_origin, c.y_origin) << int(c.code);
        EXPECT_EQ(g.advance, c.advance) << int(c.code);
    }
    EXPECT_EQ(font_glyphs[' '].bitmap, nullptr);
}

// Codes 0 to 31 and 127 to 159 must have no glyph, a zero advance and no bitmap. Every other code
// must fit the bounds checked below.
TEST(Font, GlyphsExistForPrintableCodesOnly) {
    for (int code = 0; code < 256; code++) {
        bool expected = (code >= 32 && code <= 126) || code >= 160;
        EXPECT_EQ(has_glyph((unsigned char)code), expected) << code;
        const font_glyph& g = font_glyphs[code];
        if (!expected) {
            EXPECT_EQ(g.advance, 0.0f) << code;
            EXPECT_EQ(g.bitmap, nullptr) << code;
            continue;
        }
        // A 12-pixel proportional font.
        EXPECT_GE(g.height, 0) << code;
        EXPECT_LE(g.height, 13) << code;
        EXPECT_GE(g.advance, 2.0f) << code;
        EXPECT_LE(g.advance, 12.0f) << code;
        EXPECT_TRUE(g.x_origin == 0.0f || g.x_origin == -1.0f) << code;
        EXPECT_GE(g.y_origin, -8.0f) << code;
        EXPECT_LE(g.y_origin, 3.0f) << code;
        if (code != ' ') {
            EXPECT_NE(g.bitmap, nullptr) << code;
        }
    }
}

// Codes without a glyph add nothing, so "A\x01a" gives 9 + 7 = 16, like "Aa". "0.00" is three
// digits of advance 7 plus the point's advance.
TEST(Font, TextWidthSumsTheAdvances) {
    const struct {
        const char* text;
        int width;
    } cases[] = {
        {"A", 9}, {"", 0}, {"\x01\x7f\x90", 0}, {"Aa", 16}, {"A\x01" "a", 16}, {"0.00", 7 * 3 + int(font_glyphs['.'].advance)},
        {"\xe9", int(font_glyphs[0xe9].advance)},
    };
    for (const auto& c : cases) EXPECT_EQ(text_width(c.text), c.width) << c.text;
}

class DrawTextTest : public RenderTest {
protected:
    // A black frame with white text at the window's lower left corner.
    void draw(const char* text) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kWidth, 0, kHeight, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        glColor3f(1, 1, 1);
        // The half-pixel offsets put the raster position at the centre of pixel (10, 20). "A",
        // with x_origin -1, then fills columns 11 to 17 and rows 20 to 28.
        draw_text(10.5, 20.5, 0, text);
    }
    int ink(int x0, int x1) { return count_differing(x0, 0, x1, kHeight, {0, 0, 0, 255}); }
};

TEST_F(DrawTextTest, GlyphsAreDrawnWhereTheyAdvance) {
    draw("A");
    EXPECT_GT(ink(0, kWidth), 10);
    // "A" lies one pixel right of the raster position, 7 wide, 9 high.
    EXPECT_EQ(ink(0, 11), 0);
    EXPECT_EQ(ink(18, kWidth), 0);
    EXPECT_EQ(count_differing(0, 29, kWidth, kHeight, {0, 0, 0, 255}), 0);
    EXPECT_EQ(count_differing(0, 0, kWidth, 20, {0, 0, 0, 255}), 0);
    // The pixels of a lone "A". A draw with extra glyphless codes around it must match them
    // exactly.
    std::vector<uint8_t> a = surface->read_pixels();
    // Characters without a glyph neither draw nor move.
    draw("\x01" "A\x7f");
    EXPECT_EQ(surface->read_pixels(), a);
    draw("AA");
    EXPECT_GT(ink(20, 27), 10);  // the second "A" nine pixels on
}

TEST_F(DrawTextTest, LatinOneCodesAreDrawn) {
    draw("\xe9");
    EXPECT_GT(ink(0, kWidth), 5);
    // "g" has y_origin 3, so its bitmap starts at row 17, under the baseline row 20.
    draw("g");
    // The descender reaches three rows below the baseline.
    EXPECT_GT(count_differing(0, 17, kWidth, 20, {0, 0, 0, 255}), 0);
}

// Odd unpack settings must survive draw_text. The image drawn under them must equal one drawn
// under the defaults, so glyph bitmaps do not depend on the caller's pixel-store state.
TEST_F(DrawTextTest, UnpackSettingsAreKept) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 3);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
    glPixelStorei(GL_UNPACK_LSB_FIRST, 1);
    draw("Ag");
    GLint v;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &v);
    EXPECT_EQ(v, 8);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &v);
    EXPECT_EQ(v, 3);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &v);
    EXPECT_EQ(v, 2);
    glGetIntegerv(GL_UNPACK_LSB_FIRST, &v);
    EXPECT_EQ(v, 1);
    std::vector<uint8_t> odd = surface->read_pixels();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, 0);
    draw("Ag");
    EXPECT_EQ(surface->read_pixels(), odd);  // the glyphs do not depend on them
}

}  // namespace
