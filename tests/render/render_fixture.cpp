/*
 * Supplies the render tests' fixture and helpers: each test gets an off-screen surface with a live
 * renderer context, builds or opens a scene, draws it, and then inspects the frame. It inspects
 * either pixels read back from the surface or primitives captured in GL feedback or selection
 * mode. SetUp resets renderer globals and creates the context before any drawing. TearDown
 * releases the context before the surface that carries it, and only then the model.
 * capture_feedback and capture_selection wrap a draw callback, switching the render mode around it
 * and decoding the buffer GL filled.
 */
#include "tests/render/render_fixture.h"

#include <sys/stat.h>

#include <cstdlib>

#include "core/config.h"
#include "files/open_driver.h"
#include "model/records.h"
#include "render/context.h"
#include "render/immediate.h"
#include "render/overlays.h"
#include "render/scene.h"
#include "tests/support/pdb_atoms.h"

// Puts the renderer globals back to fixed values so a test never sees what the test before it left
// behind; the surface comes last, after the model is set up.
void RenderTest::SetUp() {
    ModelTest::SetUp();
    exporting_ps = 0;
    single_atom_mode = 0;
    temp_line_pending = 0;
    manipulating = 0;
    coaster_index = coaster_step = 0;
    coaster_reset = 1;
    use_surface(kWidth, kHeight);
}

void RenderTest::use_surface(int width, int height) {
    // The old context is released while its surface still exists, and the old surface is destroyed
    // before the new one is made.
    if (surface) gl_done();
    surface.reset();
    surface = std::make_unique<OsmesaSurface>(width, height);
    ASSERT_TRUE(surface->ok());
    gl_init();
    ASSERT_EQ(gl_ready, 1);
}

// Reverse of SetUp: the context first, then the surface it draws on, then the model.
void RenderTest::TearDown() {
    gl_done();
    surface.reset();
    ModelTest::TearDown();
}

void RenderTest::open_structure(const char* file) {
    ASSERT_EQ(open_structure_file(test_data_path(file).c_str(), nullptr, 1), OPEN_DONE) << file;
}

void RenderTest::rebuild_and_draw() {
    gl_rebuild_scene(nullptr);
    gl_render_frame();
}

// Reads the whole frame on each call, 4 bytes per pixel, and compares only red, green and blue.
// The break counts a pixel once however many channels differ: with bg (0, 0, 0) and tolerance 8, a
// pixel (10, 9, 0) counts 1 and (8, 8, 8) counts 0.
int RenderTest::count_differing(int x0, int y0, int x1, int y1, const rgba_pixel& bg, int tolerance) const {
    std::vector<uint8_t> px = surface->read_pixels();
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const uint8_t* p = &px[(size_t(y) * surface->width() + x) * 4];
            for (int c = 0; c < 3; c++)
                if (std::abs(int(p[c]) - int(bg[c])) > tolerance) {
                    n++;
                    break;
                }
        }
    return n;
}

// Averages raw byte values, 0 to 255, over the half-open rectangle; a 2 x 2 block with values 0,
// 0, 255 and 255 gives 127.5.
double RenderTest::mean_channel(int x0, int y0, int x1, int y1, int channel) const {
    std::vector<uint8_t> px = surface->read_pixels();
    double sum = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) sum += px[(size_t(y) * surface->width() + x) * 4 + channel];
    return sum / double((x1 - x0) * (y1 - y0));
}

void RenderTest::save_png(const std::string& name) const {
    // The result of mkdir is not checked, so a directory that already exists does not matter.
    std::string dir = ZEL_RENDER_PNG_DIR;
    mkdir(dir.c_str(), 0755);
    EXPECT_TRUE(surface->write_png(dir + "/" + name + ".png"));
}

// Seven atom styles each with no backbone, then eleven backbone styles each with no atom style; 7
// + 11 is the 18 the header declares.
const style_case every_style_case[18] = {
    {"points", STYLE_POINTS, BB_NONE},          {"spheres", STYLE_SPHERES, BB_NONE},
    {"wire", STYLE_WIRE, BB_NONE},              {"cylinder", STYLE_CYLINDER, BB_NONE},
    {"balls_sticks", STYLE_BALLS_STICKS, BB_NONE}, {"polygon", STYLE_POLYGON, BB_NONE},
    {"cylinder_cap", STYLE_CYLINDER_CAP, BB_NONE}, {"bb_wire", STYLE_NONE, BB_WIRE},
    {"bb_cylinder", STYLE_NONE, BB_CYLINDER},    {"bb_spline", STYLE_NONE, BB_SPLINE},
    {"bb_flat_ribbon", STYLE_NONE, BB_FLAT_RIBBON}, {"bb_strands", STYLE_NONE, BB_STRANDS},
    {"bb_cartoon", STYLE_NONE, BB_CARTOON},      {"bb_ladder", STYLE_NONE, BB_LADDER},
    {"bb_spring", STYLE_NONE, BB_SPRING},        {"bb_zigzag_ribbon", STYLE_NONE, BB_ZIGZAG_RIBBON},
    {"bb_tube", STYLE_NONE, BB_TUBE},            {"bb_solid_ribbon", STYLE_NONE, BB_SOLID_RIBBON},
};

// Alpha is not compared.
bool near_color(const rgba_pixel& p, int r, int g, int b, int tolerance) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

// The buffer is handed to GL before the mode switch. Leaving the mode returns the number of floats
// written, which is negative on overflow, and that number bounds the decoding below.
std::vector<feedback_item> capture_feedback(const std::function<void()>& draw, size_t size, bool gathered) {
    std::vector<GLfloat> buffer(size);
    glFeedbackBuffer(GLsizei(size), GL_3D_COLOR, buffer.data());
    // Entering and leaving go through the same function, so the switch back matches the way the
    // mode was entered.
    auto set_mode = gathered ? enter_render_mode : glRenderMode;
    set_mode(GL_FEEDBACK);
    draw();
    int n = set_mode(GL_RENDER);
    EXPECT_GE(n, 0) << "feedback buffer overflow";
    std::vector<feedback_item> items;
    // Reads the seven GL_3D_COLOR floats of one vertex (x, y, z, then RGBA) and moves i past them.
    auto vertex = [&](int& i) {
        feedback_vertex v;
        for (float& f : v) f = buffer[size_t(i++)];
        return v;
    };
    // After an overflow the count is negative, the loop never runs, and no items come back.
    for (int i = 0; i < n;) {
        GLenum token = GLenum(buffer[size_t(i++)]);
        feedback_item item{token, {}};
        int count = 0;
        switch (token) {
            // A pass-through token carries one value, which is skipped; it yields no item.
            case GL_PASS_THROUGH_TOKEN: i++; continue;
            case GL_POINT_TOKEN: case GL_BITMAP_TOKEN: case GL_DRAW_PIXEL_TOKEN: case GL_COPY_PIXEL_TOKEN: count = 1; break;
            // Reset lines are stored as GL_LINE_TOKEN so that items_of(items, GL_LINE_TOKEN) finds
            // both kinds; line_reset keeps the difference.
            case GL_LINE_TOKEN: case GL_LINE_RESET_TOKEN:
                item.token = GL_LINE_TOKEN;
                item.line_reset = token == GL_LINE_RESET_TOKEN;
                count = 2;
                break;
            // A polygon token is followed by its vertex count, which is read before the vertices.
            case GL_POLYGON_TOKEN: count = int(buffer[size_t(i++)]); break;
            // The length of an unknown token is unknown, so decoding stops and returns what was
            // read so far.
            default: ADD_FAILURE() << "unknown feedback token " << token; return items;
        }
        for (int k = 0; k < count; k++) item.vertices.push_back(vertex(i));
        items.push_back(item);
    }
    return items;
}

std::vector<GLuint> capture_selection(const std::function<void()>& draw, bool gathered) {
    std::vector<GLuint> buffer(1 << 16);
    glSelectBuffer(GLsizei(buffer.size()), buffer.data());
    auto set_mode = gathered ? enter_render_mode : glRenderMode;
    set_mode(GL_SELECT);
    glInitNames();
    draw();
    int hits = set_mode(GL_RENDER);
    EXPECT_GE(hits, 0) << "selection buffer overflow";
    size_t end = 0;
    // Walks the hit records, each a name count, two depths and that many names, to find where the
    // last one ends. Two hits with one name each end at word 8. On overflow hits is negative and
    // the buffer is emptied.
    for (int h = 0; h < hits; h++) end += 3 + buffer[end];
    buffer.resize(end);
    return buffer;
}

std::vector<feedback_item> items_of(const std::vector<feedback_item>& items, GLenum token) {
    std::vector<feedback_item> out;
    for (const feedback_item& item : items)
        if (item.token == token) out.push_back(item);
    return out;
}
