// Primitives given vertex by vertex: while GL selects or feeds back they are
// gathered and drawn from the program's memory, and must come out of GL as
// they would have vertex by vertex; lists are not called in those modes.
#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "render/immediate.h"
#include "tests/render/render_fixture.h"

namespace {

class ImmediateTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 2, -1.5, 1.5, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_CULL_FACE);
        glShadeModel(GL_SMOOTH);
    }
};

// A ring of corners with a normal and a colour each, some of them given
// before the first vertex, some between vertices and some left out, so
// that a vertex takes the normal or colour given last.
void ring(GLenum mode) {
    imm_normal3f(0.0f, 0.0f, 1.0f);
    imm_color3f(0.9f, 0.1f, 0.1f);
    imm_begin(mode);
    for (int k = 0; k < 8; k++) {
        f32 angle = 0.785f * f32(k);
        if (k % 3 != 2) imm_normal3f(cosf(angle), sinf(angle), 0.5f);
        if (k % 2 == 0) imm_color4f(0.1f * f32(k), 0.9f - 0.1f * f32(k), 0.5f, 1.0f);
        const f32 blue[3] = {0.2f, 0.2f, 1.0f};
        if (k == 5) imm_color3fv(blue);
        f32 p[3] = {cosf(angle), 0.8f * sinf(angle), -0.1f * f32(k)};
        if (k % 2)
            imm_vertex3fv(p);
        else
            imm_vertex3f(p[0], p[1], p[2]);
    }
    imm_end();
}

// Every primitive type, lit with colour material and unlit, gathered or
// vertex by vertex: the same records with the same window positions,
// depths and colours.
TEST_F(ImmediateTest, GatheredPrimitivesFeedBackAsVertexByVertex) {
    const GLenum modes[] = {GL_POINTS,         GL_LINES,          GL_LINE_STRIP, GL_LINE_LOOP, GL_TRIANGLES,
                            GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS,      GL_QUAD_STRIP, GL_POLYGON};
    for (bool lit : {true, false}) {
        if (lit)
            glEnable(GL_LIGHTING);
        else
            glDisable(GL_LIGHTING);
        for (GLenum mode : modes) {
            auto by_vertex = capture_feedback([mode] { ring(mode); }, 1 << 16, false);
            auto gathered = capture_feedback([mode] { ring(mode); }, 1 << 16, true);
            ASSERT_FALSE(by_vertex.empty()) << mode;
            ASSERT_EQ(gathered.size(), by_vertex.size()) << "mode " << mode << " lit " << lit;
            for (size_t i = 0; i < gathered.size(); i++) {
                ASSERT_EQ(gathered[i].token, by_vertex[i].token);
                ASSERT_EQ(gathered[i].vertices.size(), by_vertex[i].vertices.size());
                for (size_t v = 0; v < gathered[i].vertices.size(); v++)
                    for (int c = 0; c < 7; c++)
                        EXPECT_NEAR(gathered[i].vertices[v][c], by_vertex[i].vertices[v][c], 1e-4)
                            << "mode " << mode << " lit " << lit << " record " << i << " vertex " << v;
            }
        }
    }
}

// After a primitive the normal and colour given last are GL's current
// ones, in every render mode, as after glEnd.
TEST_F(ImmediateTest, TheLastNormalAndColourStayCurrent) {
    static GLuint names[64];
    glSelectBuffer(64, names);
    static GLfloat feedback[4096];
    glFeedbackBuffer(4096, GL_3D_COLOR, feedback);
    for (GLenum mode : {GL_RENDER, GL_SELECT, GL_FEEDBACK}) {
        enter_render_mode(mode);
        imm_color3f(1.0f, 1.0f, 1.0f);
        imm_begin(GL_LINES);
        imm_normal3f(0.0f, 1.0f, 0.0f);
        imm_vertex3f(0.0f, 0.0f, 0.0f);
        imm_color4f(0.25f, 0.5f, 0.75f, 0.5f);
        imm_normal3f(1.0f, 0.0f, 0.0f);
        imm_vertex3f(1.0f, 0.0f, 0.0f);
        imm_end();
        enter_render_mode(GL_RENDER);
        GLfloat colour[4], normal[3];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        glGetFloatv(GL_CURRENT_NORMAL, normal);
        EXPECT_EQ(std::vector<GLfloat>(colour, colour + 4), (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 0.5f}))
            << mode;
        EXPECT_EQ(std::vector<GLfloat>(normal, normal + 3), (std::vector<GLfloat>{1.0f, 0.0f, 0.0f})) << mode;
    }
}

void point_at_left() {
    imm_begin(GL_POINTS);
    imm_vertex3f(-1.0f, 0.0f, 0.0f);
    imm_end();
}

// A list is called while GL renders (also into a list being recorded);
// while it selects or feeds back, what the list was recorded from is drawn
// instead.
TEST_F(ImmediateTest, ListsAreDrawnAfreshWhileFeedingBack) {
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    imm_begin(GL_POINTS);
    imm_vertex3f(1.0f, 0.0f, 0.0f);  // right of the middle
    imm_end();
    glEndList();
    auto drawn = capture_feedback([list] { imm_call_list(list, point_at_left); });
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_LT(drawn[0].vertices[0][0], kWidth / 2.0f) << "the list was called";
    auto called = capture_feedback([list] { imm_call_list(list, point_at_left); }, 1 << 16, false);
    ASSERT_EQ(called.size(), 1u);
    EXPECT_GT(called[0].vertices[0][0], kWidth / 2.0f) << "the list was not called";
    glDeleteLists(list, 1);
}

}  // namespace
