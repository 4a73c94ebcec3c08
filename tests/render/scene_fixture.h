// Scenes for the style tests: the render fixture with a plain black
// background, hand-made molecules in a view of known scale, and the ways the
// tests look at what was drawn (pixels in regions, the feedback buffer).
#pragma once
#include <vector>

#include "tests/render/render_fixture.h"

struct window_box {
    int x0, y0, x1, y1;  // inclusive pixel bounds, y from the bottom
};

class SceneTest : public RenderTest {
protected:
    void SetUp() override;

    // A real structure of tests/data, coloured (atoms by element, the
    // backbone by secondary structure) and shown filling most of the window.
    void open_protein(const char* file);
    // No rotation, and world point (x, y) drawn at the window pixel centre
    // (plain_x(x), plain_y(y)).
    void use_plain_view(f32 pixels_per_unit);
    f32 plain_x(f32 x) const { return kWidth / 2 + 0.5f + pixels_per_unit_ * x; }
    f32 plain_y(f32 y) const { return kHeight / 2 + 0.5f + pixels_per_unit_ * y; }

    // Window position of an atom in the current (orthographic) view.
    void project(const atom* a, f32* x, f32* y) const;
    f32 pixels_per_unit() const;
    // Bounds of the projected atoms of the current world, grown by
    // `margin` pixels and clipped to the window.
    window_box atoms_box(int margin) const;

    bool lit(int x, int y) const;  // a pixel that is not background
    // Any lit pixel within 1 pixel of (x, y).
    bool lit_near(f32 x, f32 y) const;
    int lit_inside(const window_box& b) const;
    int lit_outside(const window_box& b) const;

    // A frame drawn in feedback mode.
    std::vector<feedback_item> feedback_frame(size_t size = 1 << 20);

private:
    f32 pixels_per_unit_ = 1.0f;
};

// A style bit and the name its picture gets.
struct named_style {
    i32 bit;
    const char* name;
};
// Draws ubiquitin at 640 x 480 once for each style (atom styles, or
// backbone styles) and writes <build dir>/render_png/<prefix><name>.png, so
// that a person can look at every style. Runs inside a ModelTest.
void write_style_pictures(const std::vector<named_style>& styles, bool backbone, const char* prefix);

// A selection pass over the scene lists alone, in world coordinates (the
// molecules' shifts applied): the name stack of every hit around (x, y)
// within a box of `size` units.
std::vector<std::vector<GLuint>> select_around(f32 x, f32 y, f32 size);

int count_items(const std::vector<feedback_item>& items, GLenum token);
// Feedback vertex fields.
enum { FB_X = 0, FB_Y = 1, FB_ALPHA = 6 };
