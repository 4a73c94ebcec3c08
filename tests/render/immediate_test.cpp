// Primitives given vertex by vertex: while GL selects or feeds back they are
// gathered and drawn from the program's memory, joined into runs where the
// caller allows it, and must come out of GL as they would have vertex by
// vertex; lists are not called in those modes.
#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <string>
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

const GLenum every_mode[] = {GL_POINTS,         GL_LINES,        GL_LINE_STRIP, GL_LINE_LOOP,  GL_TRIANGLES,
                             GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS,      GL_QUAD_STRIP, GL_POLYGON};

// A ring of corners with a normal and a colour each, some of them given
// before the first vertex, some between vertices and some left out, so
// that a vertex takes the normal or colour given last. `shift` moves it
// and changes its colours, so that rings drawn one after another differ.
void ring(GLenum mode, int corners = 8, f32 shift = 0.0f) {
    imm_normal3f(0.0f, shift, 1.0f);
    imm_color3f(0.9f, 0.1f, 0.1f + shift);
    imm_begin(mode);
    for (int k = 0; k < corners; k++) {
        f32 angle = 0.785f * f32(k);
        if (k % 3 != 2) imm_normal3f(cosf(angle), sinf(angle), 0.5f);
        if (k % 2 == 0) imm_color4f(0.1f * f32(k), 0.9f - 0.1f * f32(k), 0.5f - shift, 1.0f);
        const f32 blue[3] = {0.2f, 0.2f + shift, 1.0f};
        if (k == 5) imm_color3fv(blue);
        f32 p[3] = {cosf(angle) + shift, 0.8f * sinf(angle) - shift, -0.1f * f32(k) + shift};
        if (k % 2)
            imm_vertex3fv(p);
        else
            imm_vertex3f(p[0], p[1], p[2]);
    }
    imm_end();
}

void set_enabled(GLenum cap, bool on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

// What `draw` feeds back as the renderer draws it (gathered, joined where
// it may) and what `reference` feeds back vertex by vertex: the same
// records, a line's reset token included, with the same window positions,
// depths and colours.
void expect_same_feedback(const std::function<void()>& draw, const std::function<void()>& reference,
                          const std::string& what) {
    auto by_vertex = capture_feedback(reference, 1 << 16, false);
    auto gathered = capture_feedback(draw, 1 << 16, true);
    ASSERT_FALSE(by_vertex.empty()) << what;
    ASSERT_EQ(gathered.size(), by_vertex.size()) << what;
    for (size_t i = 0; i < gathered.size(); i++) {
        ASSERT_EQ(gathered[i].token, by_vertex[i].token) << what << " record " << i;
        ASSERT_EQ(gathered[i].line_reset, by_vertex[i].line_reset) << what << " record " << i;
        ASSERT_EQ(gathered[i].vertices.size(), by_vertex[i].vertices.size()) << what << " record " << i;
        for (size_t v = 0; v < gathered[i].vertices.size(); v++)
            for (int c = 0; c < 7; c++)
                ASSERT_NEAR(gathered[i].vertices[v][c], by_vertex[i].vertices[v][c], 1e-4)
                    << what << " record " << i << " vertex " << v;
    }
}

// `draw` as the renderer draws it and vertex by vertex.
void expect_same_feedback(const std::function<void()>& draw, const std::string& what) {
    expect_same_feedback(draw, draw, what);
}

// Every primitive type, lit with colour material and unlit, smooth and
// flat, alone or in a join of its own, gathered or vertex by vertex: the
// same records.
TEST_F(ImmediateTest, GatheredPrimitivesFeedBackAsVertexByVertex) {
    for (bool lit : {true, false})
        for (GLenum shading : {GL_SMOOTH, GL_FLAT})
            for (bool joined : {false, true})
                for (GLenum mode : every_mode) {
                    set_enabled(GL_LIGHTING, lit);
                    glShadeModel(shading);
                    expect_same_feedback(
                        [mode, joined] {
                            if (joined) imm_join_begin();
                            ring(mode);
                            if (joined) imm_join_end();
                        },
                        "mode " + std::to_string(mode) + " lit " + std::to_string(lit) + " flat " +
                            std::to_string(shading == GL_FLAT) + " joined " + std::to_string(joined));
                }
}

// Primitives of every kind one after another in a join, those of a kind
// in a row with a normal and a colour given between them, some independent
// ones ending in an incomplete primitive, strips of odd and even length:
// however the runs are cut (a bound of 1 vertex draws each primitive by
// itself), the same records as one by one, with culling too (a strip's
// triangle turned the wrong way would be culled).
TEST_F(ImmediateTest, JoinedRunsFeedBackAsPrimitivesOneByOne) {
    const struct {
        GLenum mode;
        int corners;
    } sequence[] = {{GL_LINES, 8},          {GL_LINES, 7},          {GL_LINES, 6},          {GL_TRIANGLES, 8},
                    {GL_TRIANGLE_STRIP, 7}, {GL_TRIANGLES, 7},      {GL_TRIANGLE_STRIP, 8}, {GL_TRIANGLE_STRIP, 2},
                    {GL_TRIANGLE_STRIP, 5}, {GL_TRIANGLES, 6},      {GL_QUADS, 6},          {GL_QUADS, 8},
                    {GL_POINTS, 3},         {GL_POINTS, 5},         {GL_LINE_STRIP, 5},     {GL_LINE_STRIP, 4},
                    {GL_LINES, 4},          {GL_LINE_LOOP, 6},      {GL_TRIANGLE_FAN, 7},   {GL_TRIANGLES, 3},
                    {GL_POLYGON, 6},        {GL_QUAD_STRIP, 8},     {GL_TRIANGLE_STRIP, 6}, {GL_POINTS, 0},
                    {GL_POINTS, 4}};
    auto draw = [&sequence] {
        imm_join_begin();
        f32 shift = 0.0f;
        for (const auto& p : sequence) {
            ring(p.mode, p.corners, shift);
            shift += 0.02f;
        }
        imm_join_end();
    };
    int saved_bound = imm_run_vertices;
    for (int bound : {saved_bound, 1, 10})
        for (bool lit : {true, false})
            for (GLenum shading : {GL_SMOOTH, GL_FLAT})
                for (bool cull : {false, true}) {
                    imm_run_vertices = bound;
                    set_enabled(GL_LIGHTING, lit);
                    glShadeModel(shading);
                    set_enabled(GL_CULL_FACE, cull);
                    expect_same_feedback(draw, "bound " + std::to_string(bound) + " lit " + std::to_string(lit) +
                                                   " flat " + std::to_string(shading == GL_FLAT) + " cull " +
                                                   std::to_string(cull));
                }
    imm_run_vertices = saved_bound;
}

// Outside a join every primitive is drawn at its end: GL state changed
// between primitives (the matrix, lighting, culling, line width, point
// size) holds for the next one only. A list drawn from its own arrays is
// joined on its own, with the matrix set before its call.
TEST_F(ImmediateTest, StateChangedBetweenPrimitivesHoldsForTheNextOnly) {
    GLuint list = glGenLists(1);
    imm_new_list(list, [] {
        ring(GL_TRIANGLE_STRIP, 8, 0.0f);
        ring(GL_TRIANGLE_STRIP, 7, 0.1f);
    });
    expect_same_feedback(
        [list] {
            glPushMatrix();
            glEnable(GL_LIGHTING);
            ring(GL_LINES);
            glTranslatef(0.3f, 0.0f, 0.0f);
            ring(GL_TRIANGLES);
            glDisable(GL_LIGHTING);
            ring(GL_TRIANGLES, 6);
            glEnable(GL_CULL_FACE);
            ring(GL_TRIANGLE_STRIP);
            glLineWidth(3.0f);
            ring(GL_LINES);
            glPointSize(4.0f);
            ring(GL_POINTS);
            glEnable(GL_LIGHTING);
            glDisable(GL_CULL_FACE);
            for (f32 x : {-0.5f, 0.5f}) {
                glPushMatrix();
                glTranslatef(x, 0.2f, 0.0f);
                glScalef(0.5f, 0.5f, 0.5f);
                imm_call_list(list);
                glPopMatrix();
            }
            glLineWidth(1.0f);
            glPointSize(1.0f);
            glPopMatrix();
        },
        "state changes");
    imm_delete_list(list, true);
}

// A join of primitives at different depths under names pushed and popped
// between them (nested, and some drawn under no name) is selected as when
// drawn vertex by vertex: no run is drawn under a name it was not given in.
TEST_F(ImmediateTest, NamesChangedInAJoinSplitItsRuns) {
    auto draw = [] {
        imm_join_begin();
        ring(GL_LINES, 4, 0.0f);
        for (GLuint name = 1; name <= 6; name++) {
            imm_push_name(name);
            GLenum mode = name % 3 == 0 ? GL_TRIANGLE_STRIP : name % 3 == 1 ? GL_LINES : GL_POINTS;
            ring(mode, 6, 0.3f * f32(name));
            ring(mode, 5, -0.2f * f32(name));
            if (name == 4) {
                imm_push_name(40);
                ring(mode, 6, 0.7f);
                imm_pop_name();
                ring(mode, 4, 0.05f);
            }
            imm_pop_name();
            ring(mode, 4, 0.1f * f32(name));
        }
        imm_join_end();
    };
    std::vector<GLuint> by_vertex = capture_selection(draw, false);
    std::vector<GLuint> gathered = capture_selection(draw, true);
    // A record for each stretch between name changes: seven without a name
    // (3 words each), seven with one (4 words) and one with two (5 words).
    ASSERT_EQ(by_vertex.size(), 7u * 3u + 7u * 4u + 5u);
    EXPECT_EQ(gathered, by_vertex);
}

// After a primitive the normal and colour given last are GL's current
// ones, in every render mode, as after glEnd; in a join, those given after
// it stay current when its run is drawn at a name or at the join's end.
TEST_F(ImmediateTest, TheLastNormalAndColourStayCurrent) {
    static GLuint names[64];
    glSelectBuffer(64, names);
    static GLfloat feedback[4096];
    glFeedbackBuffer(4096, GL_3D_COLOR, feedback);
    auto expect_current = [](const std::vector<GLfloat>& rgba, const std::vector<GLfloat>& xyz,
                             const std::string& what) {
        GLfloat colour[4], normal[3];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        glGetFloatv(GL_CURRENT_NORMAL, normal);
        EXPECT_EQ(std::vector<GLfloat>(colour, colour + 4), rgba) << what;
        EXPECT_EQ(std::vector<GLfloat>(normal, normal + 3), xyz) << what;
    };
    for (GLenum mode : {GL_RENDER, GL_SELECT, GL_FEEDBACK}) {
        for (bool joined : {false, true}) {
            std::string what = "mode " + std::to_string(mode) + " joined " + std::to_string(joined);
            enter_render_mode(mode);
            if (joined) imm_join_begin();
            imm_color3f(1.0f, 1.0f, 1.0f);
            imm_begin(GL_LINES);
            imm_normal3f(0.0f, 1.0f, 0.0f);
            imm_vertex3f(0.0f, 0.0f, 0.0f);
            imm_color4f(0.25f, 0.5f, 0.75f, 0.5f);
            imm_normal3f(1.0f, 0.0f, 0.0f);
            imm_vertex3f(1.0f, 0.0f, 0.0f);
            imm_end();
            expect_current({0.25f, 0.5f, 0.75f, 0.5f}, {1.0f, 0.0f, 0.0f}, what);
            if (joined) {
                imm_color4f(0.5f, 0.25f, 0.125f, 1.0f);
                imm_normal3f(0.0f, 0.0f, -1.0f);
                imm_push_name(3);
                imm_pop_name();
                imm_join_end();
                expect_current({0.5f, 0.25f, 0.125f, 1.0f}, {0.0f, 0.0f, -1.0f}, what);
            }
            enter_render_mode(GL_RENDER);
        }
    }
}

// Where the list drawn below puts its point: it is recorded into the list
// at one place, and drawn from at another.
f32 point_x;

void point_at_x() {
    imm_begin(GL_POINTS);
    imm_vertex3f(point_x, 0.0f, 0.0f);
    imm_end();
}

// A list is called while GL renders (also into a list being recorded);
// while it selects or feeds back, what the list was recorded from is drawn
// instead.
TEST_F(ImmediateTest, ListsAreNotCalledWhileFeedingBack) {
    GLuint list = glGenLists(1);
    point_x = 1.0f;  // right of the middle
    imm_new_list(list, point_at_x);
    point_x = -1.0f;
    auto drawn = capture_feedback([list] { imm_call_list(list); });
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_LT(drawn[0].vertices[0][0], kWidth / 2.0f) << "the list was called";
    auto called = capture_feedback([list] { imm_call_list(list); }, 1 << 16, false);
    ASSERT_EQ(called.size(), 1u);
    EXPECT_GT(called[0].vertices[0][0], kWidth / 2.0f) << "the list was not called";
    imm_delete_list(list, true);
}

// A list's drawing as the unit shapes make theirs, and more: its first
// vertices take the normal and colour current at the call, later ones
// those it gives; its strips share vertices, which are merged; its kinds
// change, so that it is kept as several runs; it gives a colour of its own
// or none, as `colors_inside` says; and it ends with a normal and a colour
// of its own given after its last vertex, or without, as `ends_with_state`
// says.
bool colors_inside, ends_with_state;

void kept_drawing() {
    // Two bands of a strip each, the second on top of the first.
    for (int band = 0; band < 2; band++) {
        imm_begin(GL_TRIANGLE_STRIP);
        for (int k = 0; k < 6; k++) {
            // The normal of the first call: vertices alike then are not
            // at the later calls.
            if (band == 0 && k == 3) imm_normal3f(0.0f, 0.0f, 1.0f);
            if (band == 1 && k == 4 && colors_inside) imm_color3f(0.2f, 0.8f, 0.4f);
            imm_vertex3f(0.2f * f32(k / 2), 0.5f * f32(band + k % 2), 0.0f);
        }
        imm_end();
    }
    imm_begin(GL_LINES);
    imm_vertex3f(0.0f, -0.5f, 0.0f);
    imm_vertex3f(1.0f, -0.5f, 0.3f);
    imm_end();
    if (!ends_with_state) return;
    imm_normal3f(0.0f, 0.0f, -1.0f);
    imm_color4f(0.9f, 0.9f, 0.1f, 0.5f);
}

// A point that takes GL's current normal and colour: what a call left.
void point_after() {
    imm_begin(GL_POINTS);
    imm_vertex3f(-0.5f, -1.0f, 0.0f);
    imm_end();
}

// The list drawn three times, each time under another matrix, normal and
// colour, by `call`.
void three_calls(const std::function<void()>& call) {
    for (int i = 0; i < 3; i++) {
        glPushMatrix();
        glTranslatef(-1.5f + f32(i), 0.1f * f32(i), 0.0f);
        glRotatef(30.0f * f32(i), 0.0f, 1.0f, 1.0f);
        imm_normal3f(0.0f, f32(i) * 0.5f, 1.0f);
        imm_color4f(0.3f * f32(i), 0.5f, 1.0f - 0.3f * f32(i), 1.0f);
        call();
        point_after();
        glPopMatrix();
    }
}

// Called again and again, lit and unlit, however its runs are cut and with
// or without a state of its own at its end, the list feeds back as its
// drawing given vertex by vertex in its place (not as the list: Mesa
// compiles a list wrongly where the normal first comes after vertices), and
// leaves GL's current normal and colour as the drawing does.
TEST_F(ImmediateTest, ListsKeptInArraysFeedBackAsTheirDrawing) {
    GLuint list = glGenLists(1);
    auto calls = [list] { three_calls([list] { imm_call_list(list); }); };
    auto drawings = [] { three_calls(kept_drawing); };
    int saved_bound = imm_run_vertices;
    for (bool colors : {true, false})
        for (bool end_state : {false, true}) {
            colors_inside = colors;
            ends_with_state = end_state;
            imm_new_list(list, kept_drawing);
            for (int bound : {saved_bound, 1, 4})
                for (bool lit : {true, false}) {
                    imm_run_vertices = bound;
                    set_enabled(GL_LIGHTING, lit);
                    expect_same_feedback(calls, drawings,
                                         "colours " + std::to_string(colors) + " end state " +
                                             std::to_string(end_state) + " bound " + std::to_string(bound) +
                                             " lit " + std::to_string(lit));
                }
        }
    imm_run_vertices = saved_bound;
    imm_delete_list(list, true);
}

// What a list keeps goes when it is recorded again: the next call while
// feeding back draws the new drawing.
TEST_F(ImmediateTest, AListRecordedAgainIsDrawnAnew) {
    GLuint list = glGenLists(1);
    point_x = 1.0f;
    imm_new_list(list, point_at_x);
    auto right = capture_feedback([list] { imm_call_list(list); });
    point_x = -1.0f;
    imm_new_list(list, point_at_x);
    auto left = capture_feedback([list] { imm_call_list(list); });
    ASSERT_EQ(right.size(), 1u);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_GT(right[0].vertices[0][0], kWidth / 2.0f);
    EXPECT_LT(left[0].vertices[0][0], kWidth / 2.0f) << "the list's old point was drawn";
    imm_delete_list(list, true);
}

}  // namespace
