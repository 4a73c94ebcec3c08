/*
 * Tests for the unit shapes, the tables and materials they use, the tube and spring chains, and
 * the lights. Each drawing test first calls begin_draw for a fixed orthographic view, then checks
 * the result either as lit pixels in the framebuffer or as polygons counted in feedback mode.
 * build_shape_lists must run again after render_quality changes, since the subdivision counts,
 * circle tables and display lists come from it. tube_ring and chain_cylinder_alternate keep state
 * between calls, so each chain test calls break_tube_chain first.
 */
#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core/config.h"
#include "render/backbone.h"
#include "render/context.h"
#include "render/shapes.h"
#include "tests/render/render_fixture.h"

namespace {

// Adds to RenderTest a fixed drawing state and two measures of a drawing: the number of lit pixels
// and the number of polygons emitted in feedback mode.
class ShapesTest : public RenderTest {
protected:
    // Black frame, unlit white drawing in an orthographic box of +-2 units.
    void begin_draw() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Four units across kWidth pixels and three units across kHeight give kWidth / 4 and
        // kHeight / 3 pixels a unit; the pixel positions in the tests are worked out from this.
        glOrtho(-2, 2, -1.5, 1.5, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // With lighting and blending off, every covered pixel is plain white, so a red channel of
        // 255 means the shape covers that pixel.
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glColor3f(1, 1, 1);
    }
    // Counts the pixels that differ from the opaque black clear colour, that is, every pixel the
    // drawing touched.
    int lit_pixels() { return count_differing(0, 0, kWidth, kHeight, {0, 0, 0, 255}); }

    // Polygons the drawing emits in feedback mode.
    int feedback_polygons(const std::function<void()>& draw) {
        std::vector<GLfloat> buffer(1 << 16);
        glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        // Leaving feedback mode returns the number of floats written, or a negative value if the
        // 65536-float buffer overflowed.
        int n = glRenderMode(GL_RENDER);
        EXPECT_GE(n, 0) << "feedback buffer overflow";
        int polygons = 0;
        // In GL_3D feedback a polygon token is followed by its vertex count and then three floats
        // per vertex; a pass-through token carries one value. Any other token, such as a point or
        // a line, fails the test because the shapes should emit only polygons.
        for (int i = 0; i < n;) {
            GLfloat token = buffer[i++];
            if (token == GL_POLYGON_TOKEN) {
                int vertices = int(buffer[i++]);
                polygons++;
                i += vertices * 3;
            } else if (token == GL_PASS_THROUGH_TOKEN) {
                i++;
            } else {
                ADD_FAILURE() << "unexpected feedback token " << token;
                break;
            }
        }
        return polygons;
    }
};

TEST_F(ShapesTest, SubdivisionsFollowTheRenderQuality) {
    const struct {
        int quality, n;
    } cases[] = {{0, 8}, {1, 8}, {2, 16}, {3, 32}, {4, 64}, {5, 8}, {-1, 8}};
    for (const auto& c : cases) {
        render_quality = c.quality;
        build_shape_lists();
        EXPECT_EQ(shape_subdivisions, c.n) << c.quality;
        EXPECT_EQ(spline_steps, c.n) << c.quality;
    }
}

TEST_F(ShapesTest, CircleTablesStartOneStepOnAndCloseTheCircle) {
    render_quality = 2;
    build_shape_lists();
    // The step is 2π / 16 as a float. Entry k holds the angle (k + 1) * step, so entry 15 lands on
    // 2π and entry 16 repeats entry 0 exactly.
    const f32 step = 6.2831855f / 16.0f;
    for (int k = 0; k < 16; k++) {
        EXPECT_NEAR(cos_table[k], std::cos((k + 1) * step), 1e-6) << k;
        EXPECT_NEAR(sin_table[k], std::sin((k + 1) * step), 1e-6) << k;
    }
    EXPECT_EQ(cos_table[16], cos_table[0]);
    EXPECT_EQ(sin_table[16], sin_table[0]);
}

TEST_F(ShapesTest, MaterialsSetTheirPresetsAndAlpha) {
    const struct {
        int code;
        f32 diffuse, emission, specular, shininess, alpha;
    } cases[] = {
        {0, 0.5f, 0.1f, 0.2f, 90, 1.0f},  {MATERIAL_PLASTIC, 0.5f, 0.1f, 0.2f, 90, 1.0f},
        {MATERIAL_GLASS, 0.3f, 0.1f, 0.8f, 100, 0.25f}, {MATERIAL_DULL_METAL, 0.5f, 0.1f, 0.9f, 15, 1.0f},
        {MATERIAL_GLOSSY_METAL, 0.4f, 0.0f, 1.0f, 45, 1.0f}, {77, 0.5f, 0.1f, 0.2f, 90, 1.0f},
    };
    glDisable(GL_COLOR_MATERIAL);  // so that the diffuse value reads back as set
    for (const auto& c : cases) {
        set_material(c.code);
        // Both faces are checked because back faces must show the same material as front faces.
        for (GLenum face : {GL_FRONT, GL_BACK}) {
            GLfloat v[4];
            glGetMaterialfv(face, GL_DIFFUSE, v);
            EXPECT_FLOAT_EQ(v[0], c.diffuse) << c.code;
            EXPECT_FLOAT_EQ(v[3], 1.0f) << c.code;
            glGetMaterialfv(face, GL_EMISSION, v);
            EXPECT_FLOAT_EQ(v[1], c.emission) << c.code;
            glGetMaterialfv(face, GL_SPECULAR, v);
            EXPECT_FLOAT_EQ(v[2], c.specular) << c.code;
            glGetMaterialfv(face, GL_SHININESS, v);
            EXPECT_FLOAT_EQ(v[0], c.shininess) << c.code;
        }
        EXPECT_FLOAT_EQ(material_alpha, c.alpha) << c.code;
    }
}

TEST_F(ShapesTest, OrientationAngleHoldsTheCosineInRange) {
    EXPECT_FLOAT_EQ(orientation_angle(1.0f), 0.0f);
    // Cosines one float step beyond ±1, such as rounding can produce, must still give 0 and 180
    // degrees rather than an invalid result.
    EXPECT_FLOAT_EQ(orientation_angle(std::nextafter(1.0f, 2.0f)), 0.0f);
    EXPECT_NEAR(orientation_angle(-1.0f), 180.0f, 1e-4);
    EXPECT_NEAR(orientation_angle(std::nextafter(-1.0f, -2.0f)), 180.0f, 1e-4);
    EXPECT_NEAR(orientation_angle(0.0f), 90.0f, 1e-4);
}

// Every placed shape along +y, -y and a slanted direction is drawn, and
// where it should be: a bond straight along y is no special case.
TEST_F(ShapesTest, PlacedShapesAreDrawnInEveryDirection) {
    const f32 origin[3] = {0, 0, 0};
    // Both directions along each axis, plus two slanted ends, so no single direction is a special
    // case.
    const f32 ends[][3] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0.6f, 0.6f, 0.3f}, {0, -0.6f, 0.8f}};
    const struct {
        const char* name;
        void (*draw)(const f32*, const f32*, f32);
    } shapes[] = {{"closed cylinder", draw_cylinder_closed},
                  {"open cylinder", draw_cylinder_open},
                  {"oriented sphere", draw_sphere_oriented}};
    for (const auto& s : shapes)
        for (const auto& q : ends) {
            begin_draw();
            s.draw(origin, q, 0.2f);
            // The pixel half-way along the shape (the centre for spheres).
            f32 h = s.draw == draw_sphere_oriented ? 0.0f : 0.5f;
            // A cylinder to (1, 0, 0) has h = 0.5, so x = kWidth / 2 + kWidth / 8, which is the
            // middle of the bond.
            int x = int(kWidth / 2 + h * q[0] * kWidth / 4.0f);
            int y = int(kHeight / 2 + h * q[1] * kHeight / 3.0f);
            EXPECT_GT(lit_pixels(), 20) << s.name << " to " << q[0] << "," << q[1] << "," << q[2];
            EXPECT_EQ(surface->pixel(x, y)[0], 255) << s.name << " to " << q[0] << "," << q[1] << "," << q[2];
        }
}

TEST_F(ShapesTest, ShortCylindersDrawNothingAndSpheresStayUnturned) {
    // The cylinder is only 0.0005 units long, so nothing is drawn. A sphere oriented from p to p
    // has no direction and must give the same framebuffer, byte for byte, as draw_sphere.
    const f32 p[3] = {0.5f, 0.25f, 0}, q[3] = {0.5f, 0.2505f, 0};
    begin_draw();
    draw_cylinder_closed(p, q, 0.5f);
    draw_cylinder_open(p, q, 0.5f);
    EXPECT_EQ(lit_pixels(), 0);

    begin_draw();
    draw_sphere_oriented(p, p, 0.5f);
    std::vector<uint8_t> oriented = surface->read_pixels();
    begin_draw();
    draw_sphere(p, 0.5f);
    EXPECT_GT(lit_pixels(), 100);
    EXPECT_EQ(surface->read_pixels(), oriented);
}

// With back faces culled the unit shapes still show: their outer faces are
// front faces.
TEST_F(ShapesTest, OuterFacesAreFrontFaces) {
    const f32 p[3] = {0, -0.5f, 0}, q[3] = {0, 0.5f, 0};
    // Culling is on, so the centre pixel can only be lit if the outer faces are wound as front
    // faces.
    glEnable(GL_CULL_FACE);
    for (auto draw : {draw_cylinder_open, draw_cylinder_closed}) {
        begin_draw();
        draw(p, q, 0.5f);
        EXPECT_EQ(surface->pixel(kWidth / 2, kHeight / 2)[0], 255);
    }
    const f32 centre[3] = {0, 0, 0};
    begin_draw();
    draw_sphere_oriented(centre, q, 0.5f);
    EXPECT_EQ(surface->pixel(kWidth / 2, kHeight / 2)[0], 255);
    glDisable(GL_CULL_FACE);
}

// Mesa crashes when a list that mixes primitive types is replayed in
// selection or feedback mode; the unit shapes must replay in both.
TEST_F(ShapesTest, UnitListsReplayInSelectionAndFeedbackMode) {
    // Quality 3 means 32 subdivisions, following the case table above.
    render_quality = 3;
    build_shape_lists();
    for (unsigned list : {LIST_OPEN_CYLINDER, LIST_CLOSED_CYLINDER, LIST_SPHERE}) {
        begin_draw();
        EXPECT_GT(feedback_polygons([&] { glCallList(list); }), 0) << list;
        // A selection hit record holds the name count, the minimum depth and the maximum depth,
        // then the names. So buffer[3] is the 7 pushed below, and exactly one hit is expected.
        GLuint buffer[16];
        glSelectBuffer(16, buffer);
        glRenderMode(GL_SELECT);
        glInitNames();
        glPushName(7);
        glCallList(list);
        glPopName();
        EXPECT_EQ(glRenderMode(GL_RENDER), 1) << list;
        EXPECT_EQ(buffer[3], 7u);
    }
    // Points selection back at the program's own select_buffer, because the local array goes out
    // of scope here.
    glSelectBuffer(16, select_buffer);
}

TEST_F(ShapesTest, TubeChainDrawsFromItsThirdRing) {
    const f32 g[3] = {0, 1, 0};
    f32 c[4][3] = {{-1, 0, 0}, {-0.5f, 0, 0}, {0, 0, 0}, {0.5f, 0, 0}};
    begin_draw();
    break_tube_chain();
    // Read after the break; the value is whatever the current render quality set.
    int n = shape_subdivisions;
    EXPECT_EQ(feedback_polygons([&] { tube_ring(c[0], g, 0.2f, 1, 1); }), 0);
    EXPECT_EQ(feedback_polygons([&] { tube_ring(c[1], g, 0.2f, 1, 1); }), 0);
    // A quad strip of n quads, two triangles each in feedback.
    EXPECT_EQ(feedback_polygons([&] { tube_ring(c[2], g, 0.2f, 1, 1); }), 2 * n);
    EXPECT_EQ(feedback_polygons([&] { tube_ring(c[3], g, 0.2f, 1, 1); }), 2 * n);
    break_tube_chain();
    EXPECT_EQ(feedback_polygons([&] { tube_ring(c[0], g, 0.2f, 1, 1); }), 0);
}

// Ring points lie on the ellipse w * (a cos, b sin) across and along the
// guide normal.
TEST_F(ShapesTest, TubeRingHalfAxesFollowTheGuideNormal) {
    const f32 g[3] = {0, 1, 0};
    f32 c[3][3] = {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    std::vector<GLfloat> buffer(1 << 14);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -1.5, 1.5, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    break_tube_chain();
    // These two rings only prime the chain; only the third ring, drawn in feedback mode, emits
    // polygons.
    tube_ring(c[0], g, 0.5f, 1, 1);
    tube_ring(c[1], g, 0.5f, 1.0f, 0.2f);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    tube_ring(c[2], g, 0.5f, 1.0f, 0.2f);
    int n = glRenderMode(GL_RENDER);
    ASSERT_GT(n, 0);
    // Window y spans 0.2 * 0.5 units either side of the axis (50 pixels a
    // unit); window depth spans 0.5 units across.
    f32 ymin = 1e9f, ymax = -1e9f, zmin = 1e9f, zmax = -1e9f;
    for (int i = 0; i < n;) {
        if (buffer[i++] != GL_POLYGON_TOKEN) break;
        int v = int(buffer[i++]);
        for (int k = 0; k < v; k++, i += 3) {
            ymin = std::min(ymin, buffer[i + 1]);
            ymax = std::max(ymax, buffer[i + 1]);
            zmin = std::min(zmin, buffer[i + 2]);
            zmax = std::max(zmax, buffer[i + 2]);
        }
    }
    // The half axis along the guide normal is 0.5 * 0.2 = 0.1 units on each side, which is 2 * 0.1
    // * 50 = 10 pixels in window y.
    EXPECT_NEAR(ymax - ymin, 2 * 0.1f * 50.0f, 0.2f);
    // The depth range of -10 to 10 maps 20 units onto window depth 0 to 1. A span of 0.05 is
    // therefore 1 unit, which is 2 * w * a = 2 * 0.5 * 1.
    EXPECT_NEAR((zmax - zmin) * 20.0f / 2.0f, 2 * 0.5f / 2.0f, 0.01f);
}

TEST_F(ShapesTest, SpringJoinsEveryOtherPair) {
    const f32 p[4][3] = {{-1, 0, 0}, {-0.5f, 0, 0}, {0, 0, 0}, {0.5f, 0, 0}};
    begin_draw();
    break_tube_chain();
    int counts[4];
    for (int i = 0; i < 4; i++) counts[i] = feedback_polygons([&] { chain_cylinder_alternate(p[i], 0.1f); });
    // Points 0–1 and 2–3 are joined but 1–2 is not. Both drawn pieces have the same length and
    // radius, so their polygon counts match.
    EXPECT_EQ(counts[0], 0);
    EXPECT_GT(counts[1], 0);
    EXPECT_EQ(counts[2], 0);
    EXPECT_EQ(counts[3], counts[1]);
}

TEST_F(ShapesTest, LightsFollowTheView) {
    view* v = cur_world->view;
    // Lights 0, 3 and 6 are enabled. set_lights must mirror each enabled flag onto GL_LIGHT0 + i
    // and copy the diffuse colour of light 3.
    for (int i = 0; i < 8; i++) v->lights[i].enabled = i % 3 == 0;
    v->lights[3].diffuse[1] = 0.375f;
    set_lights();
    for (int i = 0; i < 8; i++) EXPECT_EQ(glIsEnabled(GL_LIGHT0 + i), i % 3 == 0) << i;
    GLfloat d[4];
    glGetLightfv(GL_LIGHT3, GL_DIFFUSE, d);
    EXPECT_FLOAT_EQ(d[1], 0.375f);
}

}  // namespace
