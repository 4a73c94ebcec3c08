// A model test with an off-screen OpenGL surface and a renderer context on
// it, plus helpers that look at regions of the rendered frame.
#pragma once
#include <GL/gl.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/records.h"
#include "tests/support/fixtures.h"
#include "tests/support/osmesa_surface.h"

class RenderTest : public ModelTest {
protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 150;
    void SetUp() override;
    void TearDown() override;
    // Draws from now on into a new surface of width x height pixels (the
    // view size the engine is given too); the renderer starts afresh on it.
    void use_surface(int width, int height);

    // Opens tests/data/<file> into the current world through the open driver
    // (coloured, centred and fitted to the view).
    void open_structure(const char* file);
    // rebuild_scene(0) and one frame.
    void rebuild_and_draw();

    // Pixels of the rectangle [x0, x1) x [y0, y1) (y from the bottom) that
    // differ from `bg` in any channel by more than `tolerance`.
    int count_differing(int x0, int y0, int x1, int y1, const rgba_pixel& bg, int tolerance = 8) const;
    // Mean of one channel over a rectangle.
    double mean_channel(int x0, int y0, int x1, int y1, int channel) const;
    // Writes the frame as <build dir>/render_png/<name>.png.
    void save_png(const std::string& name) const;

    std::unique_ptr<OsmesaSurface> surface;
};

// One primitive of a feedback capture in GL_3D_COLOR: window x, y, depth
// and the colour of each vertex.
typedef std::array<float, 7> feedback_vertex;
struct feedback_item {
    GLenum token;  // GL_POINT_TOKEN, GL_LINE_TOKEN (also for a reset), GL_POLYGON_TOKEN, GL_BITMAP_TOKEN, ...
    std::vector<feedback_vertex> vertices;
    bool line_reset = false;  // the line came as a GL_LINE_RESET_TOKEN
};
// Runs `draw` in feedback mode and returns what it produced; fails the test
// when the buffer of `size` floats overflows. The mode is entered as the
// renderer enters it (its primitives then reach GL from its own memory),
// or, without `gathered`, behind its back (they reach GL vertex by vertex).
std::vector<feedback_item> capture_feedback(const std::function<void()>& draw, size_t size = 1 << 20,
                                            bool gathered = true);
// Runs `draw` in selection mode, the name stack emptied first, and returns
// the words of its hit records (name count, nearest and farthest depth,
// names); entered as capture_feedback enters feedback mode. Fails the test
// when the buffer overflows.
std::vector<GLuint> capture_selection(const std::function<void()>& draw, bool gathered = true);
// The items of one kind.
std::vector<feedback_item> items_of(const std::vector<feedback_item>& items, GLenum token);

// A look of a protein: one atom style and one backbone style.
struct style_case {
    const char* name;
    i32 atom_style, bb_style;
};
// Every atom style alone, then every backbone style alone.
extern const style_case every_style_case[18];

// Pixel helpers.
bool near_color(const rgba_pixel& p, int r, int g, int b, int tolerance = 2);
