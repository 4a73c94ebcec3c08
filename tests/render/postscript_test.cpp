// The PostScript export: the prologue word for word, each kind of primitive
// as written, the far-to-near order, the messages, file names of any length,
// a feedback buffer that grows for real proteins, the view drawn again
// afterwards, and ghostscript reading what we write.
#include <GL/gl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "model/memdebug.h"
#include "model/styles.h"
#include "render/context.h"
#include "render/immediate.h"
#include "render/overlays.h"
#include "render/picking.h"
#include "render/postscript.h"
#include "render/scene.h"
#include "render/shapes.h"
#include "tests/render/scene_fixture.h"
#include "tests/support/external_tool.h"

namespace {

const char* const written_text = "The scene was written into a postscript file.\n";
const char* const render_error = "Cannot render postscript buffer. Decrease scene complexity.";
const char* const write_error = "Cannot write output postscript file.";
const char* const token_text = "Postscript rendering error (unexpected token).";

// The whole file for a view of 640 x 400 pixels 40 pixels above the
// window's bottom, `PS quality` 0.1 and a line width of 1.5, with no
// primitive.
const char* const empty_eps_640x400 =
    "%!PS-Adobe-3.0 EPSF-3.0\n"
    "%%Creator: Zelmoranthe 0.75\n"
    "%%BoundingBox: 0 40 640 440\n"
    "%%HiResBoundingBox: 0.00 40.00 640.00 440.00\n"
    "%%EndComments\n"
    "\n"
    "gsave\n"
    "0 40 640 400 rectclip\n"
    "\n"
    "/threshold 0.999 def\n"
    "/bd {bind def} bind def\n"
    "/sc {setrgbcolor} bd\n"
    "\n"
    "% flat-shaded triangle - x3 y3 x2 y2x1 y1 r1 g1 b1 ft\n"
    "/ft { sc newpath moveto lineto lineto closepath fill } bd\n"
    "\n"
    "% smooth-shaded triangle - x3 y3 r3 g3 b3 x2 y2 r2 g2 b2 x1 y1 r1 g1 b1 st\n"
    "/st {\n"
    "\t/b1 exch def\n"
    "\t/g1 exch def\n"
    "\t/r1 exch def\n"
    "\t/y1 exch def\n"
    "\t/x1 exch def\n"
    "\t/b2 exch def\n"
    "\t/g2 exch def\n"
    "\t/r2 exch def\n"
    "\t/y2 exch def\n"
    "\t/x2 exch def\n"
    "\t/b3 exch def\n"
    "\t/g3 exch def\n"
    "\t/r3 exch def\n"
    "\t/y3 exch def\n"
    "\t/x3 exch def\n"
    "\n"
    "\tb2 b1 sub abs 0.05 gt\n"
    "\tg2 g1 sub abs 0.017 gt\n"
    "\tr2 r1 sub abs 0.032 gt\n"
    "\tb3 b1 sub abs 0.05 gt\n"
    "\tg3 g1 sub abs 0.017 gt\n"
    "\tr3 r1 sub abs 0.032 gt\n"
    "\tb2 b3 sub abs 0.05 gt\n"
    "\tg2 g3 sub abs 0.017 gt\n"
    "\tr2 r3 sub abs 0.032 gt\n"
    "\tor or or or or or or or {\n"
    "\t\t/b12 b1 b2 add 0.5 mul def\n"
    "\t\t/g12 g1 g2 add 0.5 mul def\n"
    "\t\t/r12 r1 r2 add 0.5 mul def\n"
    "\t\t/y12 y1 y2 add 0.5 mul def\n"
    "\t\t/x12 x1 x2 add 0.5 mul def\n"
    "\n"
    "\t\t/b13 b1 b3 add 0.5 mul def\n"
    "\t\t/g13 g1 g3 add 0.5 mul def\n"
    "\t\t/r13 r1 r3 add 0.5 mul def\n"
    "\t\t/y13 y1 y3 add 0.5 mul def\n"
    "\t\t/x13 x1 x3 add 0.5 mul def\n"
    "\n"
    "\t\t/b32 b3 b2 add 0.5 mul def\n"
    "\t\t/g32 g3 g2 add 0.5 mul def\n"
    "\t\t/r32 r3 r2 add 0.5 mul def\n"
    "\t\t/y32 y3 y2 add 0.5 mul def\n"
    "\t\t/x32 x3 x2 add 0.5 mul def\n"
    "\n"
    "\t\tx1 y1 r1 g1 b1 x12 y12 r12 g12 b12 x13 y13 r13 g13 b13\n"
    "\t\tx2 y2 r2 g2 b2 x12 y12 r12 g12 b12 x32 y32 r32 g32 b32\n"
    "\t\tx3 y3 r3 g3 b3 x32 y32 r32 g32 b32 x13 y13 r13 g13 b13\n"
    "\t\tx32 y32 r32 g32 b32 x12 y12 r12 g12 b12 x13 y13 r13 g13 b13\n"
    "\t\tst st st st\n"
    "\t} {\n"
    "\t\tx1 y1 x2 y2 x3 y3 r1 g1 b1 ft\n"
    "\t} ifelse\n"
    "} bd\n"
    "\n"
    "\n"
    "1.50 setlinewidth\n"
    "1.00 1.00 1.00 sc\n"
    "0.00 40.00 640.00 400.00 rectfill\n"
    "\n"
    "grestore\n"
    "\n"
    "showpage\n";

// --- Feedback records made by hand. ---

struct vtx {
    float x, y, z, r, g, b;
};

void put_vertex(std::vector<float>& buf, const vtx& v) { buf.insert(buf.end(), {v.x, v.y, v.z, v.r, v.g, v.b, 1.0f}); }

std::vector<float> point_record(const vtx& v) {
    std::vector<float> buf = {float(GL_POINT_TOKEN)};
    put_vertex(buf, v);
    return buf;
}

std::vector<float> line_record(const vtx& a, const vtx& b, GLenum token = GL_LINE_TOKEN) {
    std::vector<float> buf = {float(token)};
    put_vertex(buf, a);
    put_vertex(buf, b);
    return buf;
}

std::vector<float> polygon_record(const std::vector<vtx>& vs) {
    std::vector<float> buf = {float(GL_POLYGON_TOKEN), float(vs.size())};
    for (const vtx& v : vs) put_vertex(buf, v);
    return buf;
}

void append(std::vector<float>& to, const std::vector<float>& from) { to.insert(to.end(), from.begin(), from.end()); }

// What a function writes to a FILE, as text.
template <typename F>
std::string written_by(F write) {
    char* data = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&data, &size);
    write(f);
    fclose(f);
    std::string text(data, size);
    free(data);
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The primitives of a file: what lies between the white rectangle and
// "grestore".
std::string body_of(const std::string& text) {
    size_t start = text.find(" rectfill\n\n"), end = text.rfind("grestore\n");
    if (start == std::string::npos || end == std::string::npos || end < start) return "";
    return text.substr(start + 11, end - start - 11);
}

int count_lines_ending(const std::string& text, const std::string& suffix) {
    int n = 0;
    for (const std::string& l : lines_of(text))
        if (l.size() >= suffix.size() && l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0) n++;
    return n;
}

bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class PostscriptRecordTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        saved_quality = ps_quality;
        saved_smooth = ps_smooth;
        ps_quality = 0.1f;
        ps_smooth = 1;
        cur_world->view->psz = 3.0f;
    }
    void TearDown() override {
        ps_quality = saved_quality;
        ps_smooth = saved_smooth;
        ModelTest::TearDown();
    }
    std::string emitted(const std::vector<float>& record, size_t* used = nullptr) {
        return written_by([&](FILE* f) {
            const float* end = emit_ps_primitive(f, record.data());
            if (used) *used = size_t(end - record.data());
        });
    }
    f32 saved_quality;
    int saved_smooth;
};

struct primitive_case {
    const char* name;
    float quality;
    int smooth;
    std::vector<float> record;
    const char* text;
};

const vtx red_origin = {0, 0, 0.5f, 1, 0, 0};
const vtx blue_ten = {10, 0, 0.5f, 0, 0, 1};

std::vector<primitive_case> primitive_cases() {
    const vtx q0 = {1, 2, 0.1f, 0.1f, 0.2f, 0.3f}, q1 = {11, 2, 0.2f, 0.4f, 0.5f, 0.6f},
              q2 = {11, 12, 0.3f, 0.7f, 0.8f, 0.9f}, q3 = {1, 12, 0.4f, 1, 1, 1};
    return {
        {"point", 0.1f, 1, point_record({10.5f, 20.25f, 0.5f, 0.2f, 0.4f, 0.6f}),
         "0.20 0.40 0.60 sc\n10.50 20.25 3.00 0 360 arc fill\n\n"},
        {"line_of_one_colour", 0.1f, 1, line_record({1, 2, 0.5f, 0.5f, 0.5f, 0.5f}, {30, 40, 0.2f, 0.5f, 0.5f, 0.5f}),
         "0.50 0.50 0.50 sc\n1.00 2.00 moveto\n30.00 40.00 lineto stroke\n"},
        {"line_in_two_halves_at_quality_100", 100.0f, 1, line_record(red_origin, blue_ten),
         "1.00 0.00 0.00 sc\n0.00 0.00 moveto\n5.00 0.00 lineto stroke\n0.50 0.00 0.50 sc\n5.00 0.00 moveto\n"
         "10.00 0.00 lineto stroke\n"},
        {"line_reset_is_a_line", 100.0f, 1, line_record(red_origin, blue_ten, GL_LINE_RESET_TOKEN),
         "1.00 0.00 0.00 sc\n0.00 0.00 moveto\n5.00 0.00 lineto stroke\n0.50 0.00 0.50 sc\n5.00 0.00 moveto\n"
         "10.00 0.00 lineto stroke\n"},
        {"smooth_quad_is_a_fan_of_two", 0.1f, 1, polygon_record({q0, q1, q2, q3}),
         "1.00 2.00 0.10 0.20 0.30 11.00 2.00 0.40 0.50 0.60 11.00 12.00 0.70 0.80 0.90 st\n"
         "1.00 2.00 0.10 0.20 0.30 11.00 12.00 0.70 0.80 0.90 1.00 12.00 1.00 1.00 1.00 st\n"},
        {"smooth_triangle_of_one_colour", 0.1f, 1, polygon_record({q0, {5, 5, 0, 0.1f, 0.2f, 0.3f}, {9, 1, 0, 0.1f, 0.2f, 0.3f}}),
         "1.00 2.00 0.10 0.20 0.30 5.00 5.00 0.10 0.20 0.30 9.00 1.00 0.10 0.20 0.30 st\n"},
        {"flat_quad_takes_the_first_colour", 0.1f, 0, polygon_record({q0, q1, q2, q3}),
         "newpath\n0.10 0.20 0.30 sc\n1.00 2.00 moveto\n11.00 2.00 lineto\n11.00 12.00 lineto\n1.00 12.00 lineto\n"
         "closepath fill\n\n"},
        {"empty_polygon_smooth", 0.1f, 1, polygon_record({}), ""},
        {"empty_polygon_flat", 0.1f, 0, polygon_record({}), ""},
        {"two_vertices_smooth", 0.1f, 1, polygon_record({q0, q1}), ""},
    };
}

TEST_F(PostscriptRecordTest, EachPrimitiveIsWrittenAsTheFileExpects) {
    for (const primitive_case& c : primitive_cases()) {
        SCOPED_TRACE(c.name);
        ps_quality = c.quality;
        ps_smooth = c.smooth;
        size_t used = 0;
        EXPECT_EQ(emitted(c.record, &used), c.text);
        EXPECT_EQ(used, c.record.size());  // the address just past the record
    }
}

// Steps = (100 - quality) x largest colour change x length x 0.01, truncated:
// 50 x 0.5 x 40 x 0.01 = 10 steps, 11 segments, the last one ending at B.
TEST_F(PostscriptRecordTest, ColourChangeAlongALineIsStepped) {
    ps_quality = 50.0f;
    std::string text = emitted(line_record({0, 0, 0, 0.5f, 0, 0}, {40, 0, 0, 0, 0.2f, 0}));
    std::vector<std::string> lines = lines_of(text);
    EXPECT_EQ(count_lines_ending(text, "lineto stroke"), 11);
    EXPECT_EQ(count_lines_ending(text, " sc"), 11);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], "2.00 0.00 lineto stroke");   // half a step past A
    EXPECT_EQ(lines[3], "0.47 0.01 0.00 sc");         // A's colour plus half a step
    EXPECT_EQ(lines.back(), "40.00 0.00 lineto stroke");
    // Differing colours give at least one step, however short the line.
    ps_quality = 0.1f;
    EXPECT_EQ(count_lines_ending(emitted(line_record({0, 0, 0, 0, 0, 0}, {0.1f, 0, 0, 0, 0, 0.01f})), "lineto stroke"), 2);
}

TEST_F(PostscriptRecordTest, DeeperRecordsComeFirst) {
    struct {
        float a, b;
        int result;
    } cases[] = {{0.2f, 0.5f, 1}, {0.5f, 0.2f, -1}, {0.3f, 0.3f, 0}};
    for (const auto& c : cases) {
        ps_sort_entry a = {nullptr, c.a}, b = {nullptr, c.b};
        EXPECT_EQ(compare_depth_desc(&a, &b), c.result) << c.a << " " << c.b;
    }
}

TEST_F(PostscriptRecordTest, SortsFarToNearAndSkipsOtherRecords) {
    RecordingSink sink;
    std::vector<float> buf;
    append(buf, point_record({1, 1, 0.2f, 0.1f, 0.1f, 0.1f}));
    // A text glyph: token and one vertex, skipped with a status text.
    append(buf, {float(GL_BITMAP_TOKEN), 5, 5, 0.0f, 1, 1, 1, 1});
    append(buf, line_record({2, 2, 0.9f, 0.2f, 0.2f, 0.2f}, {3, 3, 0.1f, 0.2f, 0.2f, 0.2f}));
    // Its first vertex is the nearest of all; it is sorted by its farthest.
    append(buf, polygon_record({{4, 4, 0.05f, 0.3f, 0.3f, 0.3f}, {5, 4, 0.8f, 0.3f, 0.3f, 0.3f}, {5, 5, 0.5f, 0.3f, 0.3f, 0.3f}}));
    // A record cut short at the end of the buffer is not read.
    append(buf, {float(GL_POLYGON_TOKEN), 5.0f, 1, 2});
    int64_t before = memdebug_total;
    std::string text = written_by([&](FILE* f) { EXPECT_TRUE(emit_ps_sorted(f, buf.data(), int(buf.size()))); });
    EXPECT_EQ(memdebug_total, before);  // the sort entries are given back
    size_t line_at = text.find("0.20 0.20 0.20 sc"), polygon_at = text.find("4.00 4.00 0.30"),
           point_at = text.find("0.10 0.10 0.10 sc");
    ASSERT_NE(line_at, std::string::npos);
    ASSERT_NE(polygon_at, std::string::npos);
    ASSERT_NE(point_at, std::string::npos);
    EXPECT_LT(line_at, polygon_at);
    EXPECT_LT(polygon_at, point_at);
    EXPECT_EQ(text.find("5.00 5.00 1.00"), std::string::npos);
    EXPECT_EQ(sink.calls.status, std::vector<std::string>{token_text});
}

TEST_F(PostscriptRecordTest, ManyPrimitivesAreSortedWithoutOverrun) {
    // Sort entries hold a whole pointer each; 10,000 of them written in
    // reverse depth order come out sorted.
    std::vector<float> buf;
    for (int i = 0; i < 10000; i++) append(buf, point_record({float(i), 0, float(i) / 10000.0f, 0, 0, 0}));
    std::string text = written_by([&](FILE* f) { EXPECT_TRUE(emit_ps_sorted(f, buf.data(), int(buf.size()))); });
    std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 30000u);
    EXPECT_EQ(lines[1], "9999.00 0.00 3.00 0 360 arc fill");
    EXPECT_EQ(lines.back(), "");
    EXPECT_EQ(lines[lines.size() - 2], "0.00 0.00 3.00 0 360 arc fill");
}

// --- On a drawing surface. ---

class PostscriptTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        saved_quality = ps_quality, saved_smooth = ps_smooth, saved_background = ps_background;
        saved_limit = ps_feedback_limit;
        saved_quality_level = render_quality;
        saved_run_vertices = imm_run_vertices;
        ps_quality = 0.1f;
        ps_smooth = 1;
        ps_background = 0;
        dir = make_temp_dir();
    }
    void TearDown() override {
        ps_quality = saved_quality, ps_smooth = saved_smooth, ps_background = saved_background;
        ps_feedback_limit = saved_limit;
        render_quality = saved_quality_level;
        imm_run_vertices = saved_run_vertices;
        single_atom_mode = 0;
        glViewport(0, 0, kWidth, kHeight);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        SceneTest::TearDown();
    }
    recorded_calls& calls() { return surface->sink.calls; }
    atom* put(molecule* m, f32 x, f32 y, f32 z, i32 style, f32 r, f32 g, f32 b) {
        residuum* res = m->residua ? m->residua : add_residuum(m, "LIG", 1);
        atom* a = add_atom(res, "C1", x, y, z, 6);
        a->style = style;
        m->atom_styles |= style;
        a->color[0] = r, a->color[1] = g, a->color[2] = b;
        return a;
    }
    // Every atom style on atoms in turn and every backbone style on the
    // trace atoms in turn.
    void mix_all_styles() {
        int i = 0, k = 0;
        for (molecule* m = cur_world->molecules; m; m = m->next) {
            m->atom_styles = 127;
            m->bb_styles = 2047;
            for (residuum* r = m->residua; r; r = r->next, k++)
                for (atom* a = r->atoms; a; a = a->next, i++) {
                    a->style = 1 << (i % 7);
                    a->bb_style = 1 << (k % 11);
                }
        }
    }
    // Render quality 1 to 4 (8 to 64 subdivisions) for the shapes.
    void set_render_quality(int quality) {
        render_quality = quality;
        build_shape_lists();
    }
    // The view exported with its primitives joined into runs and with each
    // drawn by itself (a run bound of one vertex), shaded smoothly and flat:
    // the same file byte for byte.
    void expect_joins_change_nothing() {
        for (int smooth : {1, 0}) {
            cur_world->view->sh = smooth;
            imm_run_vertices = 1;
            ASSERT_EQ(export_postscript((dir + "/alone").c_str()), 0);
            imm_run_vertices = saved_run_vertices;
            ASSERT_EQ(export_postscript((dir + "/joined").c_str()), 0);
            std::string alone = read_file(dir + "/alone.ps"), joined = read_file(dir + "/joined.ps");
            EXPECT_FALSE(body_of(alone).empty()) << "smooth " << smooth;
            EXPECT_TRUE(joined == alone) << "smooth " << smooth << ": the files differ";
        }
    }
    std::string dir;
    f32 saved_quality;
    int saved_smooth, saved_background, saved_limit, saved_quality_level, saved_run_vertices;
};

TEST_F(PostscriptTest, PrologueAndEmptyPictureWordForWord) {
    glViewport(0, 40, 640, 400);
    cur_world->view->lwd = 1.5f;
    std::string text = written_by([](FILE* f) { EXPECT_TRUE(write_eps(f, nullptr, 0)); });
    EXPECT_EQ(text, empty_eps_640x400);
}

TEST_F(PostscriptTest, NumbersUseADecimalPointInAnyLocale) {
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no decimal-comma locale installed";
    cur_world->view->psz = 3.0f;
    std::vector<float> buf = point_record({10.5f, 20.25f, 0.5f, 0.2f, 0.4f, 0.6f});
    std::string text = written_by([&](FILE* f) { write_eps(f, buf.data(), int(buf.size())); });
    setlocale(LC_NUMERIC, "C");
    EXPECT_NE(text.find("0.20 0.40 0.60 sc\n10.50 20.25 3.00 0 360 arc fill\n"), std::string::npos);
    EXPECT_NE(text.find("/threshold 0.999 def"), std::string::npos);
    EXPECT_EQ(text.find("0,"), std::string::npos);
}

TEST_F(PostscriptTest, ExportsPointsLinesAndPolygonsOfTheView) {
    use_plain_view(10.0f);
    molecule* m = add_molecule("M");
    put(m, -4, 0, 0, STYLE_SPHERES, 1, 0, 0);
    put(m, 4, 3, 0, STYLE_POINTS, 0, 1, 0);
    atom* a = put(m, 2, -3, 0, STYLE_WIRE, 0, 0, 1);
    atom* b = put(m, 5, -3, 0, STYLE_WIRE, 1, 1, 0);
    bond(a, b);
    std::string name = dir + "/picture";
    ASSERT_EQ(export_postscript(name.c_str()), 0);
    EXPECT_TRUE(calls().errors.empty());
    EXPECT_EQ(surface->sink.last_status(), written_text);
    EXPECT_EQ(exporting_ps, 0);
    std::string text = read_file(name + ".ps");
    EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Zelmoranthe 0.75\n%%BoundingBox: 0 0 200 150\n", 0), 0u);
    EXPECT_NE(text.find("1.00 1.00 1.00 sc\n0.00 0.00 200.00 150.00 rectfill\n\n"), std::string::npos);
    EXPECT_TRUE(ends_with(text, "\ngrestore\n\nshowpage\n"));
    std::string body = body_of(text);
    EXPECT_GT(count_lines_ending(body, " st"), 50);                     // the sphere
    EXPECT_GE(count_lines_ending(body, " 0 360 arc fill"), 1);          // the point
    EXPECT_GE(count_lines_ending(body, " lineto stroke"), 2);           // the bond
    EXPECT_EQ(count_lines_ending(body, "closepath fill"), 0);

    ps_smooth = 0;
    ASSERT_EQ(export_postscript(name.c_str()), 0);
    body = body_of(read_file(name + ".ps"));
    EXPECT_EQ(count_lines_ending(body, " st"), 0);
    EXPECT_GT(count_lines_ending(body, "closepath fill"), 50);
}

// A red sphere far behind a green one: every red triangle is written before
// every green one, so the near sphere paints over the far one.
TEST_F(PostscriptTest, FarSphereIsWrittenBeforeTheNearOne) {
    use_plain_view(10.0f);
    molecule* m = add_molecule("M");
    put(m, -1, 0, -5, STYLE_SPHERES, 1, 0, 0);
    put(m, 1, 0, 5, STYLE_SPHERES, 0, 1, 0);
    std::string name = dir + "/pair.eps";
    ASSERT_EQ(export_postscript(name.c_str()), 0);
    int last_red = -1, first_green = -1, i = 0;
    for (const std::string& l : lines_of(read_file(name))) {
        float x, y, r, g;
        if (l.size() > 3 && l.compare(l.size() - 3, 3, " st") == 0 && sscanf(l.c_str(), "%f %f %f %f", &x, &y, &r, &g) == 4) {
            if (r > g + 0.05f) last_red = i;
            if (g > r + 0.05f && first_green < 0) first_green = i;
        }
        i++;
    }
    ASSERT_GE(last_red, 0);
    ASSERT_GE(first_green, 0);
    EXPECT_LT(last_red, first_green);
}

TEST_F(PostscriptTest, FileNameGetsPsOnlyWithoutADot) {
    struct {
        std::string given, written;
    } cases[] = {
        {"plain", "plain.ps"},
        {"with.eps", "with.eps"},
        {"dotted.dir/inside", "dotted.dir/inside"},
    };
    ASSERT_EQ(mkdir((dir + "/dotted.dir").c_str(), 0755), 0);
    use_plain_view(10.0f);
    put(add_molecule("M"), 0, 0, 0, STYLE_SPHERES, 1, 1, 1);
    for (const auto& c : cases) {
        ASSERT_EQ(export_postscript((dir + "/" + c.given).c_str()), 0) << c.given;
        EXPECT_TRUE(file_exists(dir + "/" + c.written)) << c.given;
    }
    EXPECT_FALSE(file_exists(dir + "/dotted.dir/inside.ps"));
}

// Paths of several thousand characters, far past any fixed buffer.
TEST_F(PostscriptTest, LongPathIsWrittenWhole) {
    std::string path = dir;
    while (path.size() < 3500) {
        path += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    }
    use_plain_view(10.0f);
    put(add_molecule("M"), 0, 0, 0, STYLE_SPHERES, 1, 1, 1);
    ASSERT_EQ(export_postscript((path + "/picture").c_str()), 0);
    EXPECT_NE(read_file(path + "/picture.ps").find("showpage"), std::string::npos);
}

TEST_F(PostscriptTest, NothingDrawnGivesTheRenderMessageAndNoFile) {
    ASSERT_EQ(export_postscript((dir + "/empty").c_str()), -1);
    EXPECT_EQ(calls().errors, std::vector<std::string>{render_error});
    EXPECT_FALSE(file_exists(dir + "/empty.ps"));
    // A plain background is only cleared: no primitive either.
    ps_background = 1;
    EXPECT_EQ(export_postscript((dir + "/empty").c_str()), -1);
    EXPECT_EQ(calls().errors.size(), 2u);
    EXPECT_EQ(exporting_ps, 0);
}

TEST_F(PostscriptTest, GradientBackgroundIsWrittenOnlyWhenAsked) {
    cur_world->view->nbg = 1;
    for (int i = 0; i < 9; i++) cur_world->view->bg[i] = 0x102030 * (i + 1);
    ps_background = 1;
    ASSERT_EQ(export_postscript((dir + "/gradient").c_str()), 0);
    EXPECT_GT(count_lines_ending(body_of(read_file(dir + "/gradient.ps")), " st"), 4 * 8 * 8);
    ps_background = 0;
    EXPECT_EQ(export_postscript((dir + "/gradient").c_str()), -1);
    EXPECT_EQ(calls().errors, std::vector<std::string>{render_error});
}

// The single-atom banner is text only: bitmaps, each skipped with the
// status text, and a file with the prologue and no primitive.
TEST_F(PostscriptTest, TextsAreLeftOutWithAStatusText) {
    single_atom_mode = 1;
    ASSERT_EQ(export_postscript((dir + "/banner").c_str()), 0);
    size_t tokens = std::count(calls().status.begin(), calls().status.end(), std::string(token_text));
    EXPECT_GT(tokens, 10u);
    EXPECT_EQ(surface->sink.last_status(), written_text);
    std::string text = read_file(dir + "/banner.ps");
    EXPECT_TRUE(ends_with(text, " setlinewidth\n1.00 1.00 1.00 sc\n0.00 0.00 200.00 150.00 rectfill\n\n"
                                "grestore\n\nshowpage\n"));
}

TEST_F(PostscriptTest, UnwritableFileIsReported) {
    use_plain_view(10.0f);
    put(add_molecule("M"), 0, 0, 0, STYLE_SPHERES, 1, 1, 1);
    EXPECT_EQ(export_postscript((dir + "/missing/picture").c_str()), -1);
    EXPECT_EQ(calls().errors,
              std::vector<std::string>{std::string(write_error) + "\n" + dir + "/missing: no such folder.\n"});
    EXPECT_TRUE(calls().status.empty());
    // A disk that fills up is not reported as success.
    ASSERT_EQ(symlink("/dev/full", (dir + "/full.ps").c_str()), 0);
    EXPECT_EQ(export_postscript((dir + "/full.ps").c_str()), -1);
    ASSERT_EQ(calls().errors.size(), 2u);
    EXPECT_NE(calls().errors[1].find("incomplete"), std::string::npos);
    EXPECT_TRUE(calls().status.empty());
}

TEST_F(PostscriptTest, WithoutContextNothingHappens) {
    use_plain_view(10.0f);
    put(add_molecule("M"), 0, 0, 0, STYLE_SPHERES, 1, 1, 1);
    gl_ready = 0;
    EXPECT_EQ(export_postscript((dir + "/none").c_str()), 0);
    gl_ready = 1;
    EXPECT_FALSE(file_exists(dir + "/none.ps"));
    EXPECT_TRUE(calls().errors.empty());
    EXPECT_TRUE(calls().status.empty());
}

// The feedback pass leaves nothing in the framebuffer; the view is drawn
// again, whether the file was written or not.
TEST_F(PostscriptTest, ViewIsDrawnAgainAfterTheExport) {
    use_plain_view(10.0f);
    put(add_molecule("M"), 0, 0, 0, STYLE_SPHERES, 1, 1, 1);
    for (std::string name : {dir + "/redrawn", dir + "/missing/redrawn"}) {
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        export_postscript(name.c_str());
        EXPECT_TRUE(near_color(surface->pixel(2, 2), 0, 0, 0)) << name;
        EXPECT_TRUE(lit(kWidth / 2, kHeight / 2)) << name;
    }
}

// Ubiquitin in spheres at the default quality needs several million floats
// of feedback; the buffer grows until the frame fits.
TEST_F(PostscriptTest, RealProteinInSpheresFits) {
    set_render_quality(2);
    open_structure("1ubq.pdb");
    set_atom_style(STYLE_SPHERES);
    set_bb_style(BB_NONE);
    ASSERT_EQ(export_postscript((dir + "/1ubq").c_str()), 0);
    EXPECT_TRUE(calls().errors.empty());
    // Far more triangles than a buffer of 1,000,000 floats holds.
    EXPECT_GT(count_lines_ending(body_of(read_file(dir + "/1ubq.ps")), " st"), 1000000 / 23);
}

// Some 600 spheres at the default quality need about 3,000,000 floats:
// with a limit of 2,000,000 the buffer grows once and the export fails,
// with 4,000,000 it grows once and the export succeeds.
TEST_F(PostscriptTest, BufferGrowsUpToTheLimit) {
    set_render_quality(2);
    use_plain_view(4.0f);  // all of them inside the view
    molecule* m = add_molecule("M");
    for (int i = 0; i < 600; i++) put(m, f32(i % 30 - 15), f32(i / 30 - 10), 0, STYLE_SPHERES, 1, 1, 1);
    rebuild_and_draw();  // the pick table is the scene's, not the export's
    // The sphere's list keeps its arrays from the first time it is drawn
    // while GL selects on: they are the list's, not the export's.
    pick_object(kWidth / 2, kHeight / 2);
    int64_t before = memdebug_total;
    ps_feedback_limit = 2000000;
    EXPECT_EQ(export_postscript((dir + "/big").c_str()), -1);
    EXPECT_EQ(calls().errors, std::vector<std::string>{render_error});
    EXPECT_FALSE(file_exists(dir + "/big.ps"));
    EXPECT_EQ(memdebug_total, before);
    EXPECT_EQ(exporting_ps, 0);
    ps_feedback_limit = 4000000;
    EXPECT_EQ(export_postscript((dir + "/big").c_str()), 0);
    EXPECT_GT(count_lines_ending(body_of(read_file(dir + "/big.ps")), " st"), 2000000 / 23);
    EXPECT_EQ(memdebug_total, before);
}

// Mesa cannot replay lists that mix primitive types in feedback mode; the
// export of a protein in every atom and backbone style at once must not
// fall into that.
TEST_F(PostscriptTest, EveryAtomAndBackboneStyleExports) {
    open_structure("1ubq.pdb");
    mix_all_styles();
    ASSERT_EQ(export_postscript((dir + "/styles").c_str()), 0);
    std::string text = body_of(read_file(dir + "/styles.ps"));
    EXPECT_GT(count_lines_ending(text, " st"), 1000);
    EXPECT_GT(count_lines_ending(text, " lineto stroke"), 100);
    EXPECT_GT(count_lines_ending(text, " arc fill"), 10);
}

class PostscriptStyleTest : public PostscriptTest, public ::testing::WithParamInterface<style_case> {};

// A protein in each style, alone.
TEST_P(PostscriptStyleTest, JoinedRunsWriteWhatSinglePrimitivesWrite) {
    const style_case& c = GetParam();
    set_render_quality(1);
    open_structure("1ubq.pdb");
    set_atom_style(c.atom_style);
    set_bb_style(c.bb_style);
    expect_joins_change_nothing();
}

INSTANTIATE_TEST_SUITE_P(EveryStyle, PostscriptStyleTest, ::testing::ValuesIn(every_style_case),
                         [](const ::testing::TestParamInfo<style_case>& i) { return std::string(i.param.name); });

// Every style at once, with atoms selected, so that runs of one style end
// where the next style's passes start.
TEST_F(PostscriptTest, JoinedRunsOfMixedStylesWriteWhatSinglePrimitivesWrite) {
    set_render_quality(1);
    open_structure("1ubq.pdb");
    mix_all_styles();
    int i = 0;
    for (residuum* r = cur_world->molecules->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next)
            if (i++ % 5 == 0) a->flag |= FLAG_SELECTED;
    expect_joins_change_nothing();
}

// The unit shapes are drawn for the export from arrays gathered once per
// render quality: an export at one quality, then at another, is byte for
// byte the export at the other quality made first, when nothing was yet
// gathered at it; the two qualities differ.
TEST_F(PostscriptTest, ExportsFollowTheRenderQuality) {
    open_structure("1ubq.pdb");
    set_atom_style(STYLE_BALLS_STICKS);
    std::string text[3];
    const int quality[3] = {2, 1, 2};
    for (int i = 0; i < 3; i++) {
        set_render_quality(quality[i]);
        std::string name = dir + "/quality" + std::to_string(i);
        ASSERT_EQ(export_postscript(name.c_str()), 0);
        text[i] = read_file(name + ".ps");
    }
    EXPECT_FALSE(body_of(text[0]).empty());
    EXPECT_FALSE(text[1] == text[0]) << "the render quality changed nothing";
    EXPECT_TRUE(text[2] == text[0]) << "the shapes of the quality before were drawn";
}

// --- Ghostscript reads what we write. ---

struct rgb_image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

uint32_t big_endian(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

int paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// An 8-bit RGB PNG (what ghostscript's png16m writes), top row first.
rgb_image read_rgb_png(const std::string& path) {
    std::string file = read_file(path);
    const auto* data = reinterpret_cast<const uint8_t*>(file.data());
    rgb_image img;
    if (file.size() < 8 || memcmp(data, "\x89PNG\r\n\x1a\n", 8) != 0) return img;
    std::string packed;
    int depth = 0, colour = 0;
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t length = big_endian(data + at);
        std::string type = file.substr(at + 4, 4);
        const uint8_t* body = data + at + 8;
        if (type == "IHDR") {
            img.width = int(big_endian(body));
            img.height = int(big_endian(body + 4));
            depth = body[8], colour = body[9];
        } else if (type == "IDAT") {
            packed.append(reinterpret_cast<const char*>(body), length);
        }
        at += 12 + length;
    }
    if (depth != 8 || colour != 2) return {};
    size_t stride = size_t(img.width) * 3;
    std::vector<uint8_t> raw((stride + 1) * img.height);
    uLongf size = uLongf(raw.size());
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())) != Z_OK)
        return {};
    img.rgb.assign(stride * img.height, 0);
    for (int y = 0; y < img.height; y++) {
        int filter = raw[y * (stride + 1)];
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        uint8_t* out = &img.rgb[y * stride];
        const uint8_t* up = y ? out - stride : nullptr;
        for (size_t x = 0; x < stride; x++) {
            int a = x >= 3 ? out[x - 3] : 0, b = up ? up[x] : 0, c = up && x >= 3 ? up[x - 3] : 0;
            int predictor[5] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
            out[x] = uint8_t(in[x] + (filter < 5 ? predictor[filter] : 0));
        }
    }
    return img;
}

bool is_white(const uint8_t* p) { return p[0] > 245 && p[1] > 245 && p[2] > 245; }

bool ghostscript_installed() {
    bool ok = false;
    run_program({"gs", "--version"}, &ok);
    return ok;
}

std::string ghostscript_png(const std::string& eps, const std::string& png, const std::vector<std::string>& options,
                            bool* ok) {
    std::vector<std::string> argv = {"gs", "-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("-sOutputFile=" + png);
    argv.push_back(eps);
    return run_program(argv, ok);
}

class GhostscriptTest : public PostscriptTest {
protected:
    void SetUp() override {
        PostscriptTest::SetUp();
        if (!ghostscript_installed()) GTEST_SKIP() << "ghostscript (gs) is not installed";
        set_render_quality(1);  // fewer triangles for ghostscript to split
        open_structure("1ubq.pdb");
        set_atom_rgb(1.0f, 0.6f, 0.2f);
        set_bb_rgb(0.2f, 0.6f, 1.0f);
        mkdir(ZEL_RENDER_PNG_DIR, 0755);
    }
    std::string export_scene(const std::string& name) {
        std::string eps = dir + "/" + name + ".eps";
        EXPECT_EQ(export_postscript(eps.c_str()), 0);
        return eps;
    }
};

// Smooth triangles go through the file's colour-splitting procedure.
TEST_F(GhostscriptTest, RendersThePictureOnAPage) {
    for (molecule* m = cur_world->molecules; m; m = m->next) m->shift[0] = 1000.0f;  // out of sight
    use_plain_view(10.0f);
    molecule* m = add_molecule("M");
    for (int i = 0; i < 6; i++) put(m, f32(3 * i - 8), f32(i % 2), 0, STYLE_SPHERES, 0.2f * i, 1.0f - 0.1f * i, 0.5f);
    std::string eps = export_scene("spheres");
    EXPECT_GT(count_lines_ending(body_of(read_file(eps)), " st"), 100);
    std::string png = std::string(ZEL_RENDER_PNG_DIR) + "/postscript_page.png";
    bool ok = false;
    ghostscript_png(eps, png, {"-r36"}, &ok);
    ASSERT_TRUE(ok) << "gs failed on " << eps;
    rgb_image img = read_rgb_png(png);
    ASSERT_GT(img.width, 0);
    int white = 0, coloured = 0;
    for (int y = 0; y < img.height; y++)
        for (int x = 0; x < img.width; x++) (is_white(img.at(x, y)) ? white : coloured)++;
    EXPECT_GT(white, 0);
    EXPECT_GT(coloured, img.width * img.height / 100);
}

TEST_F(GhostscriptTest, ReadsAProteinInEveryStyleAtOnce) {
    ps_smooth = 0;  // smooth triangles of a whole protein take ghostscript long
    mix_all_styles();
    std::string eps = export_scene("mixed");
    bool ok = false;
    ghostscript_png(eps, dir + "/mixed.png", {"-dSAFER", "-r36"}, &ok);
    EXPECT_TRUE(ok) << "gs failed on " << eps;
}

struct gs_style_case {
    const char* name;
    i32 atom_style, bb_style;
};

class GhostscriptStyleTest : public GhostscriptTest, public ::testing::WithParamInterface<gs_style_case> {};

// Cropped to its bounding box at 72 dpi the picture lies pixel for pixel
// over the view: coloured where the protein is and white where the view
// shows background (a point or line written first does not black out or
// frame the page), and nothing is marked outside the declared box.
TEST_P(GhostscriptStyleTest, ColoursWhereTheProteinIsAndWhiteElsewhere) {
    ps_smooth = 0;  // smooth triangles of a whole protein take ghostscript long
    set_atom_style(GetParam().atom_style);
    set_bb_style(GetParam().bb_style);
    std::string eps = export_scene(GetParam().name);
    std::string png = std::string(ZEL_RENDER_PNG_DIR) + "/postscript_" + GetParam().name + ".png";
    bool ok = false;
    ghostscript_png(eps, png, {"-dSAFER", "-dEPSCrop", "-r72"}, &ok);
    ASSERT_TRUE(ok);
    rgb_image img = read_rgb_png(png);
    ASSERT_EQ(img.width, kWidth);
    ASSERT_EQ(img.height, kHeight);
    rebuild_and_draw();
    std::vector<uint8_t> px = surface->read_pixels();
    auto lit_at = [&](int x, int y) {
        const uint8_t* p = &px[(size_t(y) * kWidth + x) * 4];
        return p[0] || p[1] || p[2];
    };
    int agree = 0, total = 0, coloured = 0;
    for (int y = 2; y < kHeight - 2; y++)
        for (int x = 2; x < kWidth - 2; x++) {
            // Only pixels whose neighbourhood is all background or all lit.
            int lit_around = 0;
            for (int dy = -2; dy <= 2; dy++)
                for (int dx = -2; dx <= 2; dx++) lit_around += lit_at(x + dx, y + dy);
            if (lit_around != 0 && lit_around != 25) continue;
            total++;
            agree += is_white(img.at(x, kHeight - 1 - y)) == (lit_around == 0);
        }
    EXPECT_GT(agree, total * 99 / 100);
    EXPECT_TRUE(is_white(img.at(0, 0)) && is_white(img.at(kWidth - 1, kHeight - 1)));
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) coloured += !is_white(img.at(x, y));
    EXPECT_GT(coloured, 100);

    std::string box = capture_output("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=bbox '" + eps + "' 2>&1", &ok);
    ASSERT_TRUE(ok) << box;
    float llx, lly, urx, ury;
    size_t at = box.find("%%HiResBoundingBox:");
    ASSERT_NE(at, std::string::npos) << box;
    ASSERT_EQ(sscanf(box.c_str() + at, "%%%%HiResBoundingBox: %f %f %f %f", &llx, &lly, &urx, &ury), 4);
    EXPECT_GE(llx, 0.0f);
    EXPECT_GE(lly, 0.0f);
    EXPECT_LE(urx, float(kWidth));
    EXPECT_LE(ury, float(kHeight));
}

// The box ghostscript's bbox device finds for a PostScript file on a plain
// page (no cropping to the file's box); false when gs fails.
bool marked_box(const std::string& path, float box[4]) {
    bool ok = false;
    std::string out = capture_output("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + path + "' 2>&1", &ok);
    size_t at = out.find("%%HiResBoundingBox:");
    return ok && at != std::string::npos &&
           sscanf(out.c_str() + at, "%%%%HiResBoundingBox: %f %f %f %f", &box[0], &box[1], &box[2], &box[3]) == 4;
}

// The declared box of an EPS file.
bool declared_box(const std::string& text, float box[4]) {
    size_t at = text.find("%%BoundingBox:");
    return at != std::string::npos &&
           sscanf(text.c_str() + at, "%%%%BoundingBox: %f %f %f %f", &box[0], &box[1], &box[2], &box[3]) == 4;
}

// The feedback frame is drawn in a context made for the export, with the
// view's state and viewport: the view's own context never feeds back (the
// driver frees only one of its selection and feedback stages with a
// context), and the file is the one the view's own context writes where the
// surface has no other context to give; ghostscript draws it inside its box.
TEST_F(GhostscriptTest, TheFeedbackFrameIsDrawnInAContextOfItsOwn) {
    ps_smooth = 0;  // smooth triangles of a whole protein take ghostscript long
    mix_all_styles();
    glViewport(0, 20, kWidth, kHeight - 20);
    std::string own = export_scene("own");
    GLvoid* feedback = nullptr;
    glGetPointerv(GL_FEEDBACK_BUFFER_POINTER, &feedback);
    EXPECT_EQ(feedback, nullptr) << "the view's context fed back";
    render_surface without = surface->surface;
    without.begin_export_context = nullptr;
    without.end_export_context = nullptr;
    view_surface = &without;
    std::string shared = export_scene("shared");
    view_surface = &surface->surface;
    glGetPointerv(GL_FEEDBACK_BUFFER_POINTER, &feedback);
    EXPECT_NE(feedback, nullptr);
    std::string text = read_file(own);
    EXPECT_NE(text.find("\n%%BoundingBox: 0 20 200 150\n"), std::string::npos);
    EXPECT_GT(count_lines_ending(text, "closepath fill"), 1000);
    EXPECT_TRUE(text == read_file(shared)) << "the two contexts drew different pictures";
    float marked[4];
    ASSERT_TRUE(marked_box(own, marked)) << "gs failed on " << own;
    EXPECT_GE(marked[1], 20.0f);
    EXPECT_LE(marked[2], float(kWidth));
    EXPECT_LE(marked[3], float(kHeight));
    EXPECT_GT((marked[2] - marked[0]) * (marked[3] - marked[1]), 300.0f) << "nothing drawn";
}

// A view wider than tall and above the window's bottom edge, as in the main
// window: on a whole page, and placed on a page at an offset as a document
// places it, the picture is drawn at 1:1 inside its declared box, unturned.
TEST_F(GhostscriptTest, DrawsInsideItsBoundingBoxWhereverItIsPlaced) {
    ps_smooth = 0;
    set_atom_style(STYLE_SPHERES);
    glViewport(0, 20, kWidth, kHeight - 20);
    std::string eps = export_scene("placed");
    std::string text = read_file(eps);
    float declared[4];
    ASSERT_TRUE(declared_box(text, declared));
    EXPECT_EQ(std::vector<float>(declared, declared + 4), (std::vector<float>{0, 20, kWidth, kHeight}));
    EXPECT_NE(text.find("\n%%BoundingBox: 0 20 200 150\n"), std::string::npos);  // whole numbers
    // What the bbox device counts as marked is the protein (white is not):
    // inside the declared box, where the view shows it.
    float marked[4];
    ASSERT_TRUE(marked_box(eps, marked));
    rebuild_and_draw();
    std::vector<uint8_t> px = surface->read_pixels();
    float seen[4] = {1e9f, 1e9f, -1e9f, -1e9f};
    for (int y = 20; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            const uint8_t* p = &px[(size_t(y) * kWidth + x) * 4];
            if (!(p[0] || p[1] || p[2])) continue;
            seen[0] = std::min(seen[0], float(x));
            seen[1] = std::min(seen[1], float(y));
            seen[2] = std::max(seen[2], float(x + 1));
            seen[3] = std::max(seen[3], float(y + 1));
        }
    ASSERT_LT(seen[0], seen[2]) << "the view shows nothing";
    for (int k = 0; k < 4; k++) EXPECT_NEAR(marked[k], seen[k], 2.0f) << k;
    EXPECT_GE(marked[0], declared[0]);
    EXPECT_GE(marked[1], declared[1]);
    EXPECT_LE(marked[2], declared[2]);
    EXPECT_LE(marked[3], declared[3]);

    // Placed as a document places it: moved, its showpage made harmless.
    const int dx = 150, dy = 300;
    std::string page = dir + "/page.ps";
    FILE* f = fopen(page.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "%%!PS\nsave\n/showpage {} def\n%d %d translate\n%s\nrestore\nshowpage\n", dx, dy, text.c_str());
    fclose(f);
    float placed[4];
    ASSERT_TRUE(marked_box(page, placed));
    for (int k = 0; k < 4; k++) EXPECT_NEAR(placed[k], marked[k] + float(k % 2 ? dy : dx), 0.5f) << k;
}

const gs_style_case gs_style_cases[] = {
    {"points", STYLE_POINTS, BB_NONE},
    {"wire", STYLE_WIRE, BB_NONE},
    {"spheres", STYLE_SPHERES, BB_NONE},
    {"cartoon", STYLE_NONE, BB_CARTOON},
};

INSTANTIATE_TEST_SUITE_P(Styles, GhostscriptStyleTest, ::testing::ValuesIn(gs_style_cases),
                         [](const ::testing::TestParamInfo<gs_style_case>& i) { return std::string(i.param.name); });

}  // namespace
