// The POV-Ray scene: exact text of the fixed parts, the objects of each
// style with their sizes, positions and textures, the tube blob, failures,
// and scenes that the real ray tracer parses and renders the right way round.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "model/backbone.h"
#include "model/elements.h"
#include "model/styles.h"
#include "model/transform.h"
#include "render/backbone.h"
#include "render/context.h"
#include "render/povray_export.h"
#include "tests/render/render_fixture.h"
#include "tests/support/external_tool.h"
#include "tests/support/recording_sink.h"

namespace {

typedef std::array<float, 3> vec3;

// One sphere, cylinder or blob component of the scene as written.
struct pov_object {
    std::string kind;  // "sphere", "cylinder" or "blob" (a blob component)
    std::vector<vec3> points;
    float radius = 0;
    std::string pigment;
    std::string finish;  // the finish line, empty when there is none
    bool interior = false;
};

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

vec3 parse_point(const std::string& line) {
    vec3 p{};
    EXPECT_EQ(sscanf(line.c_str(), " <%f, %f, %f>", &p[0], &p[1], &p[2]), 3) << line;
    return p;
}

// Every object of the molecule unions, in file order.
std::vector<pov_object> parse_objects(const std::string& text) {
    std::vector<std::string> lines = split_lines(text);
    std::vector<pov_object> objects;
    bool in_blob = false;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string& l = lines[i];
        if (l == "blob { threshold 0.1") in_blob = true;
        if (l != "sphere {" && l != "cylinder {") continue;
        pov_object o;
        o.kind = l == "sphere {" ? "sphere" : in_blob ? "blob" : "cylinder";
        size_t j = i + 1;
        if (o.kind == "sphere") {
            o.points.push_back(parse_point(lines[j]));
            o.radius = std::stof(lines[j].substr(lines[j].rfind(',') + 1));
            j++;
        } else {
            o.points.push_back(parse_point(lines[j++]));
            o.points.push_back(parse_point(lines[j++]));
            o.radius = std::stof(lines[j++]);
        }
        EXPECT_EQ(lines[j], "  texture {");
        o.pigment = lines[j + 1];
        size_t k = j + 2;
        if (lines[k] != "  }") o.finish = lines[k++];
        o.interior = k + 1 < lines.size() && lines[k + 1] == "  interior {";
        objects.push_back(o);
    }
    return objects;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

void expect_near3(const vec3& p, float x, float y, float z, float tolerance = 0.0015f) {
    EXPECT_NEAR(p[0], x, tolerance);
    EXPECT_NEAR(p[1], y, tolerance);
    EXPECT_NEAR(p[2], z, tolerance);
}

const element_record& element(int e) { return element_table[e]; }

// --- Running the real ray tracer. ---

bool povray_installed() {
    bool ok = false;
    run_program({"povray", "--version"}, &ok);
    return ok;
}

// Renders the scene as a binary PPM; false when povray fails.
bool render_ppm(const std::string& scene, const std::string& image, int w, int h) {
    bool ok = false;
    run_program({"povray", "+I" + scene, "+O" + image, "+FP", "+W" + std::to_string(w), "+H" + std::to_string(h), "-D",
                 "-P", "+Q4"},
                &ok);
    return ok;
}

struct ppm_image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

ppm_image read_ppm(const std::string& path) {
    std::string data = read_file(path);
    ppm_image img;
    std::istringstream in(data);
    std::string magic, token;
    in >> magic;
    std::vector<int> numbers;
    while (numbers.size() < 3 && in >> token) {
        if (token[0] == '#') {
            std::getline(in, token);
            continue;
        }
        numbers.push_back(std::stoi(token));
    }
    EXPECT_EQ(magic, "P6");
    if (numbers.size() < 3) return img;
    img.width = numbers[0];
    img.height = numbers[1];
    size_t start = (size_t)in.tellg() + 1;
    img.rgb.assign(data.begin() + (long)start, data.end());
    EXPECT_EQ(img.rgb.size(), size_t(img.width) * img.height * 3);
    return img;
}

// Mean x of the pixels that are clearly red, or -1 when there are none.
double red_centre(const ppm_image& img) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < img.height; y++)
        for (int x = 0; x < img.width; x++) {
            const unsigned char* p = img.at(x, y);
            if (p[0] > 100 && p[1] < 60 && p[2] < 60) {
                sum += x;
                n++;
            }
        }
    return n ? sum / n : -1;
}

class PovrayTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        dir = make_temp_dir();
        view* v = cur_world->view;
        v->sc = 1.0f;
        v->csc = 0.25f;
        v->ssc = 1.0f;
        v->lwd = 2.0f;
        v->pe = 0;
        for (int i = 0; i < 3; i++) v->dxdy[i] = 0;
        for (int i = 0; i < 8; i++) v->lights[i].enabled = i == 0;
        make_bspline_basis(8);
    }
    void TearDown() override {
        RenderTest::TearDown();
        std::filesystem::remove_all(dir);
    }

    std::string path(const char* name) const { return dir + "/" + name; }

    // The scene as text, exported with the given switches.
    std::string export_text(int shadows = 1, int plane = 0, float right = 1.5f) {
        std::string file = path("scene.pov");
        EXPECT_EQ(export_povray(file.c_str(), shadows, plane, right), 0);
        return read_file(file);
    }

    // Gives the atom a style and keeps its molecule's OR of styles.
    static void style(atom* a, i32 bits) {
        a->style = bits;
        a->residuum->molecule->atom_styles |= bits;
    }

    // A peptide whose trace is built, every point `width` wide.
    static molecule* traced_peptide(int nres, float width) {
        molecule* m = add_peptide(nres);
        build_backbone(m);
        for (backbone_point* p = m->backbone; p; p = p->next) {
            p->atom->bb_style = BB_NONE;
            for (int j = 0; j < 3; j++) p->atom->bb_color[j] = 1.0f;
            p->width = width;
        }
        m->bb_styles = 0;
        m->atom_styles = 0;
        return m;
    }

    static backbone_point* trace_point(molecule* m, int index) {
        backbone_point* p = m->backbone;
        while (index-- > 0) p = p->next;
        return p;
    }

    static void bb_style(molecule* m, int from, int to, i32 bits) {
        for (int i = from; i <= to; i++) trace_point(m, i)->atom->bb_style = bits;
        m->bb_styles |= bits;
    }

    std::string dir;
};

const char* const expected_minimal_scene =
    "// POV Ray Input file\n"
    "// Generated by Zelmoranthe 0.75\n"
    "\n"
    "#declare GlossyMetal = finish {\n"
    "  ambient 0.2\n"
    "  diffuse 0.7\n"
    "  specular 0.8\n"
    "  roughness 0.005\n"
    "  reflection 0.75\n"
    "  metallic\n"
    "  brilliance 6\n"
    "}\n"
    "#declare DullMetal = finish {\n"
    "  ambient 0.35\n"
    "  diffuse 0.3\n"
    "  specular 0.8\n"
    "  roughness 0.05\n"
    "  reflection 0.1\n"
    "  metallic\n"
    "  brilliance 2\n"
    "}\n"
    "#declare Glass = finish {\n"
    "  ambient 0.3\n"
    "  diffuse 0.1\n"
    "  reflection 0.1\n"
    "  specular 0.8\n"
    "  roughness 0.005\n"
    "  phong 1\n"
    "  phong_size 400\n"
    "}\n"
    "#declare Plastic = finish {\n"
    "  ambient 0.4\n"
    "  diffuse 0.8\n"
    "  phong 0.25\n"
    "  phong_size 100\n"
    "}\n"
    "#declare Molecule_1 = union {\n"
    "} // end of Molecule_1\n"
    "\n"
    "#declare World = union {\n"
    "    object {\n"
    "      Molecule_1\n"
    "      translate <   3.000,   -4.500,    0.000>\n"
    "      scale    0.250\n"
    "    }\n"
    "}\n"
    "\n"
    "object {\n"
    "  World\n"
    "}\n"
    "\n"
    "light_source {\n"
    "  <0.000,1.000,1.000>\n"
    "  color rgb <0.800,0.700,0.600>\n"
    "}\n"
    "\n"
    "camera {\n"
    "  orthographic\n"
    "  location <   0.00, 0.00, 10.00>\n"
    "  look_at  <   0.00, 0.00, 0.00>\n"
    "  right  <-1.33, 0.00, 0.00>\n"
    "}\n"
    "\n"
    "background { color rgb <   1.000,   0.502,   0.000> }\n";

// A molecule drawn only in styles without a scene form keeps an empty
// union; the single molecule sits in World directly; the view's shift is
// written in scene units (divided by the view scale) and the orthographic
// view scales by half the view scale.
TEST_F(PovrayTest, MinimalSceneIsWrittenExactly) {
    molecule* m = add_molecule();
    atom* a = add_atom(add_residuum(m, "ALA", 1), "CA ", 1, 2, 3);
    style(a, STYLE_POINTS | STYLE_POLYGON | STYLE_CYLINDER_CAP);
    view* v = cur_world->view;
    v->sc = 0.5f;
    v->dxdy[0] = 1.5f;
    v->dxdy[1] = -2.25f;
    v->bg[0] = 0x0080ff;  // red in the low byte
    light& l = v->lights[0];
    l.position[0] = 0;
    l.position[1] = 1;
    l.position[2] = 1;
    l.diffuse[0] = 0.8f;
    l.diffuse[1] = 0.7f;
    l.diffuse[2] = 0.6f;
    EXPECT_EQ(export_text(1, 0, 1.3333f), expected_minimal_scene);
}

struct camera_case {
    int perspective;
    const char* scale_line;
    const char* projection;
    bool has_angle;
};

TEST_F(PovrayTest, CameraFollowsTheProjection) {
    add_molecule();
    fov = 100.0f;
    cur_world->view->sc = 0.25f;
    for (camera_case c : {camera_case{0, "      scale    0.125", "camera {\n  orthographic\n", false},
                          camera_case{1, "      scale    0.250", "camera {\n  perspective\n", true}}) {
        cur_world->view->pe = c.perspective;
        std::string text = export_text(1, 0, 2.0f);
        EXPECT_TRUE(contains(text, std::string(c.scale_line) + "\n")) << c.perspective;
        EXPECT_TRUE(contains(text, c.projection)) << c.perspective;
        EXPECT_TRUE(contains(text, "  right  <-2.00, 0.00, 0.00>\n"));
        // The horizontal angle of a picture twice as wide as the view's
        // 33 degrees high: 2 atan(2 tan 16.5 degrees).
        EXPECT_EQ(contains(text, "  right  <-2.00, 0.00, 0.00>\n  angle 61.287\n}\n"), c.has_angle);
        EXPECT_EQ(occurrences(text, "orthographic") + occurrences(text, "perspective"), 1);
    }
}

TEST_F(PovrayTest, OneLightSourcePerEnabledLightInOrder) {
    add_molecule();
    view* v = cur_world->view;
    for (int i = 0; i < 8; i++) {
        v->lights[i].enabled = i == 0 || i == 3;
        v->lights[i].position[0] = (float)i;
        v->lights[i].diffuse[0] = 0.125f * (float)i;
    }
    for (int shadows : {0, 1}) {
        std::string text = export_text(shadows);
        EXPECT_EQ(occurrences(text, "light_source {"), 2);
        size_t first = text.find("light_source {\n  <0.000,");
        size_t second = text.find("light_source {\n  <3.000,");
        ASSERT_NE(first, std::string::npos);
        ASSERT_NE(second, std::string::npos);
        EXPECT_LT(first, second);
        EXPECT_TRUE(contains(text, "  color rgb <0.375,"));
        EXPECT_EQ(occurrences(text, "  shadowless\n}\n\n"), shadows ? 0 : 2);
    }
}

TEST_F(PovrayTest, BackgroundPlaneAndColour) {
    add_molecule();
    view* v = cur_world->view;
    v->bg[0] = 0x0000ff;
    v->bg[1] = 0xff0000;
    std::string plane =
        "  object { // background\n"
        "    plane {\n"
        "      <0, 0, 1>, -100\n"
        "      pigment {\n"
        "        gradient y\n"
        "        color_map {\n"
        "          [0 color rgb <1.000,0.000,0.000>]\n"
        "          [1 color rgb <0.000,0.000,1.000>]\n"
        "        }\n"
        "        scale 50\n"
        "        translate <0., 20., 0>\n"
        "      }\n"
        "    }\n"
        "  }\n"
        "}\n\nobject {\n  World\n}\n";
    EXPECT_TRUE(contains(export_text(1, 1), "    }\n" + plane));
    std::string without = export_text(1, 0);
    EXPECT_FALSE(contains(without, "plane"));
    EXPECT_TRUE(contains(without, "background { color rgb <   1.000,   0.000,   0.000> }\n"));
}

TEST_F(PovrayTest, TwoMoleculesShareAnInnerUnion) {
    add_molecule("A");
    add_molecule("B");
    std::string text = export_text();
    EXPECT_TRUE(contains(text, "} // end of Molecule_1\n\n#declare Molecule_2 = union {\n} // end of Molecule_2\n\n"));
    std::string world =
        "#declare World = union {\n  union {\n"
        "    object {\n      Molecule_1\n      translate <   0.000,    0.000,    0.000>\n      scale    0.500\n    }\n"
        "    object {\n      Molecule_2\n      translate <   0.000,    0.000,    0.000>\n      scale    0.500\n    }\n"
        "  } // molecules\n}\n";
    EXPECT_TRUE(contains(text, world));
}

// Screen = R (p + shift): a quarter turn about z takes (x, y) to (-y, x).
void quarter_turn_view() {
    view* v = cur_world->view;
    double rows[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (int j = 0; j < 3; j++) {
        v->rotx[j] = rows[0][j];
        v->roty[j] = rows[1][j];
        v->rotz[j] = rows[2][j];
    }
}

TEST_F(PovrayTest, SpheresAreShiftedTurnedAndSizedHydrogensHidden) {
    molecule* m = add_molecule();
    m->shift[0] = 10;
    residuum* r = add_residuum(m, "HOH", 1);
    atom* o = add_atom(r, "O  ", 1, 2, 3, 8);
    atom* h = add_atom(r, "H  ", 0, 0, 0, 1);
    style(o, STYLE_SPHERES);
    style(h, STYLE_SPHERES);
    quarter_turn_view();
    cur_world->view->ssc = 0.5f;
    opt_display_hydrogens = 0;
    std::vector<pov_object> objects = parse_objects(export_text());
    ASSERT_EQ(objects.size(), 1u);
    expect_near3(objects[0].points[0], -2, 11, 3);
    EXPECT_NEAR(objects[0].radius, element(8).display_radius * 0.5f, 0.0006f);
    opt_display_hydrogens = 1;
    objects = parse_objects(export_text());
    ASSERT_EQ(objects.size(), 2u);
    expect_near3(objects[1].points[0], 0, 10, 0);
}

TEST_F(PovrayTest, UnbondedWireAtomIsOneSphereWithItsFinish) {
    molecule* m = add_molecule();
    m->shift[1] = 1;
    atom* a = add_atom(add_residuum(m, "ZN", 1), "ZN ", 1, 2, 3, 30);
    style(a, STYLE_WIRE);
    a->finish = MATERIAL_DULL_METAL;
    a->color[0] = 0.25f;
    quarter_turn_view();
    std::vector<pov_object> objects = parse_objects(export_text());
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].kind, "sphere");
    expect_near3(objects[0].points[0], -3, 1, 3);
    EXPECT_NEAR(objects[0].radius, 0.005f * 2.0f / 1.0f, 0.0006f);
    EXPECT_EQ(objects[0].pigment, "    pigment { color rgb <0.250,1.000,1.000> }");
    EXPECT_EQ(objects[0].finish, "    finish { DullMetal }");
}

struct bonded_case {
    i32 style;
    float radius;  // ball, joint and stick radius of wire and cylinder
};

// Wire and cylinder: per shown bond a sphere at the atom, a sphere at the
// split point by covalent radii and the cylinder between them.
TEST_F(PovrayTest, WireAndCylinderHalfBonds) {
    cur_world->view->sc = 0.5f;
    opt_display_hydrogens = 0;
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "MET", 1);
    atom* c1 = add_atom(r, "C  ", 0, 0, 0, 6);
    atom* o = add_atom(r, "O  ", 2, 0, 0, 8);
    atom* h = add_atom(r, "H  ", 0, 1, 0, 1);
    bond(c1, o);
    bond(c1, h);
    float w = element(6).covalent_radius / (element(6).covalent_radius + element(8).covalent_radius);
    for (bonded_case c : {bonded_case{STYLE_WIRE, 0.005f * 2.0f / 0.5f}, bonded_case{STYLE_CYLINDER, 0.25f}}) {
        c1->style = o->style = m->atom_styles = c.style;
        std::vector<pov_object> objects = parse_objects(export_text());
        ASSERT_EQ(objects.size(), 6u) << c.style;  // the bond to the hidden hydrogen is left out
        EXPECT_EQ(objects[0].kind, "sphere");
        expect_near3(objects[0].points[0], 0, 0, 0);
        EXPECT_EQ(objects[1].kind, "sphere");
        expect_near3(objects[1].points[0], 2 * (1 - w), 0, 0);
        EXPECT_EQ(objects[2].kind, "cylinder");
        expect_near3(objects[2].points[0], 0, 0, 0);
        expect_near3(objects[2].points[1], 2 * (1 - w), 0, 0);
        for (const pov_object& x : objects) EXPECT_NEAR(x.radius, c.radius, 0.0006f);
        // The oxygen's half ends where the carbon's does.
        expect_near3(objects[3].points[0], 2, 0, 0);
        expect_near3(objects[4].points[0], 2 * (1 - w), 0, 0);
    }
}

TEST_F(PovrayTest, AtomWhoseBondsLeadOnlyToHiddenHydrogensWritesNothing) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "HOH", 1);
    atom* o = add_atom(r, "O  ", 0, 0, 0, 8);
    bond(o, add_atom(r, "H1 ", 1, 0, 0, 1));
    bond(o, add_atom(r, "H2 ", 0, 1, 0, 1));
    style(o, STYLE_CYLINDER);
    opt_display_hydrogens = 0;
    EXPECT_TRUE(parse_objects(export_text()).empty());
}

// Balls keep the size they have on the screen: the sphere scale times the
// element's ball radius, with sticks half the cylinder scale.
TEST_F(PovrayTest, BallsAndSticksKeepTheScreenProportions) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "MET", 1);
    atom* c = add_atom(r, "C  ", 0, 0, 0, 6);
    atom* n = add_atom(r, "N  ", 0, 3, 0, 7);
    atom* s = add_atom(r, "S  ", 9, 9, 9, 16);
    bond(c, n);
    for (atom* a : {c, n, s}) style(a, STYLE_BALLS_STICKS);
    cur_world->view->ssc = 0.5f;
    cur_world->view->csc = 0.3f;
    std::vector<pov_object> objects = parse_objects(export_text());
    ASSERT_EQ(objects.size(), 5u);  // no sphere at the split points
    EXPECT_EQ(objects[0].kind, "sphere");
    EXPECT_NEAR(objects[0].radius, 0.5f * element(6).ball_radius, 0.0006f);
    EXPECT_EQ(objects[1].kind, "cylinder");
    EXPECT_NEAR(objects[1].radius, 0.15f, 0.0006f);
    EXPECT_NEAR(objects[2].radius, 0.5f * element(7).ball_radius, 0.0006f);
    EXPECT_EQ(objects[4].kind, "sphere");
    expect_near3(objects[4].points[0], 9, 9, 9);
    EXPECT_NEAR(objects[4].radius, 0.5f * element(16).ball_radius, 0.0006f);
}

// Elements without a covalent radius split their bond in the middle instead
// of writing "nan", which the ray tracer cannot parse.
TEST_F(PovrayTest, BondBetweenElementsWithoutRadiusSplitsInTheMiddle) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "FM", 1);
    atom* a = add_atom(r, "FM1", 0, 0, 0, 100);
    atom* b = add_atom(r, "FM2", 4, 0, 0, 100);
    ASSERT_EQ(element(100).covalent_radius, 0.0f);
    bond(a, b);
    style(a, STYLE_WIRE);
    b->style = STYLE_NONE;
    std::string text = export_text();
    EXPECT_FALSE(contains(text, "nan"));
    std::vector<pov_object> objects = parse_objects(text);
    ASSERT_EQ(objects.size(), 3u);
    expect_near3(objects[1].points[0], 2, 0, 0);
}

TEST_F(PovrayTest, TextureBySelectionAndMaterial) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "ALA", 1);
    atom* plain = add_atom(r, "C1 ", 0, 0, 0, 6);
    atom* chosen = add_atom(r, "C2 ", 5, 0, 0, 6);
    atom* glass = add_atom(r, "C3 ", 9, 0, 0, 6);
    for (atom* a : {plain, chosen, glass}) style(a, STYLE_SPHERES);
    plain->finish = 0;
    chosen->flag |= FLAG_SELECTED;
    chosen->finish = MATERIAL_GLOSSY_METAL;
    glass->finish = MATERIAL_GLASS;
    glass->color[1] = 0.5f;
    selection_color[0] = 1;
    selection_color[1] = 0;
    selection_color[2] = 0.5f;
    std::vector<pov_object> objects = parse_objects(export_text());
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].finish, "");
    EXPECT_EQ(objects[1].pigment, "    pigment { color rgb <1.000,0.000,0.500> }");
    EXPECT_EQ(objects[1].finish, "    finish { GlossyMetal }");
    EXPECT_EQ(objects[2].pigment, "    pigment { color rgbt <1.000,0.500,1.000,0.5> transmit 0.5 }");
    EXPECT_EQ(objects[2].finish, "    finish { Glass }");
    EXPECT_TRUE(objects[2].interior);
    EXPECT_FALSE(objects[1].interior);
}

struct texture_case {
    int code;
    const char* text;
};

TEST(PovrayTexture, BlockForEachMaterialCode) {
    const texture_case cases[] = {
        {0, "  texture {\n    pigment { color rgb <0.100,0.200,0.300> }\n  }\n"},
        {1, "  texture {\n    pigment { color rgb <0.100,0.200,0.300> }\n    finish { Plastic }\n  }\n"},
        {2,
         "  texture {\n    pigment { color rgbt <0.100,0.200,0.300,0.5> transmit 0.5 }\n    finish { Glass }\n  }\n"
         "  interior {\n    ior 1.5 \n    caustics 0.2\n  }\n"},
        {3, "  texture {\n    pigment { color rgb <0.100,0.200,0.300> }\n    finish { DullMetal }\n  }\n"},
        {4, "  texture {\n    pigment { color rgb <0.100,0.200,0.300> }\n    finish { GlossyMetal }\n  }\n"},
        {9, "  texture {\n    pigment { color rgb <0.100,0.200,0.300> }\n  }\n"},
    };
    for (const texture_case& c : cases) {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&buffer, &size);
        ASSERT_NE(f, nullptr);
        write_pov_texture(f, 0.1f, 0.2f, 0.3f, (unsigned char)c.code);
        fclose(f);
        EXPECT_EQ(std::string(buffer, size), c.text) << c.code;
        free(buffer);
    }
}

// Backbone wire and cylinder: halves that meet at the mid-points between
// trace atoms, a sphere at each trace atom; a point without either style
// writes nothing but still counts as a neighbour.
TEST_F(PovrayTest, BackboneStraightPieces) {
    molecule* m = traced_peptide(4, 1.0f);
    cur_world->view->sc = 0.5f;
    bb_style(m, 0, 0, BB_CYLINDER);
    bb_style(m, 1, 1, BB_WIRE | BB_CYLINDER);
    trace_point(m, 0)->atom->bb_color[0] = 0.5f;
    trace_point(m, 0)->atom->bb_finish = MATERIAL_GLASS;
    std::vector<pov_object> objects = parse_objects(export_text());
    ASSERT_EQ(objects.size(), 5u);
    // First point: no half before it.
    EXPECT_EQ(objects[0].kind, "sphere");
    expect_near3(objects[0].points[0], 0, 0, 0);
    EXPECT_NEAR(objects[0].radius, 0.25f, 0.0006f);
    EXPECT_EQ(objects[0].finish, "    finish { Glass }");
    EXPECT_EQ(objects[0].pigment, "    pigment { color rgbt <0.500,1.000,1.000,0.5> transmit 0.5 }");
    EXPECT_EQ(objects[1].kind, "cylinder");
    expect_near3(objects[1].points[1], 1.9f, 0, 0);
    // Second point, wire wins over cylinder: 0.005 x 2 / 0.5.
    expect_near3(objects[2].points[0], 1.9f, 0, 0);
    expect_near3(objects[2].points[1], 3.8f, 0, 0);
    EXPECT_EQ(objects[3].kind, "sphere");
    expect_near3(objects[4].points[1], 5.7f, 0, 0);
    for (int i = 2; i < 5; i++) EXPECT_NEAR(objects[i].radius, 0.02f, 0.0006f);
}

// Tube on residues 50 to 60 of 70: one blob from the mid-point between 49
// and 50 to that between 60 and 61. The trace lies on the x axis, so every
// piece differs from the previous end in x alone and must still be written.
TEST_F(PovrayTest, TubeRunStartsAndEndsAtTheMidPoints) {
    molecule* m = traced_peptide(70, 0.7f);
    bb_style(m, 49, 59, BB_TUBE);
    trace_point(m, 49)->atom->bb_color[1] = 0;  // residue 50: magenta
    trace_point(m, 50)->atom->bb_color[2] = 0;  // residue 51: yellow
    trace_point(m, 60)->atom->bb_finish = MATERIAL_GLASS;
    cur_world->view->csc = 0.25f;
    std::string text = export_text();
    EXPECT_EQ(occurrences(text, "blob { threshold 0.1\n"), 1);
    std::vector<pov_object> pieces = parse_objects(text);
    ASSERT_FALSE(pieces.empty());
    for (const pov_object& p : pieces) {
        EXPECT_EQ(p.kind, "blob");
        EXPECT_NEAR(p.radius, 0.7f, 0.0006f);  // the width alone, no cylinder scale
        EXPECT_GE(p.points[0][0], 184.3f - 0.002f);
        EXPECT_LE(p.points[1][0], 226.1f + 0.002f);
    }
    expect_near3(pieces.front().points[0], 184.3f, 0, 0);
    expect_near3(pieces.back().points[1], 226.1f, 0, 0, 0.01f);
    // Pieces are contiguous: each starts where the previous one ended.
    for (size_t i = 1; i < pieces.size(); i++) expect_near3(pieces[i].points[0], pieces[i - 1].points[1][0], 0, 0);
    // Pieces carry the colour of the tube point before theirs; the closing
    // ones the finish of the point after the run.
    EXPECT_EQ(pieces.front().pigment, "    pigment { color rgb <1.000,0.000,1.000> }");
    int yellow = 0, glass = 0;
    for (const pov_object& p : pieces) {
        yellow += p.pigment == "    pigment { color rgb <1.000,1.000,0.000> }";
        glass += p.finish == "    finish { Glass }";
        EXPECT_FALSE(p.interior);  // a blob component takes no interior
    }
    EXPECT_EQ(yellow, spline_steps);
    EXPECT_EQ(glass, 3 * spline_steps);
    // The blob is closed before the molecule's union is.
    EXPECT_TRUE(contains(text, "}\n}\n} // end of Molecule_1\n"));
}

TEST_F(PovrayTest, TubeOverTheWholeTraceRunsFromFirstToLastAtom) {
    molecule* m = traced_peptide(5, 0.5f);
    bb_style(m, 0, 4, BB_TUBE);
    std::vector<pov_object> pieces = parse_objects(export_text());
    ASSERT_FALSE(pieces.empty());
    expect_near3(pieces.front().points[0], 0, 0, 0);
    expect_near3(pieces.back().points[1], 15.2f, 0, 0, 0.01f);
}

// A blob without components stops the ray tracer, so a tube that yields no
// piece writes no blob.
TEST_F(PovrayTest, TubeWithoutPiecesWritesNoBlob) {
    molecule* m = traced_peptide(1, 0.5f);
    ASSERT_EQ(m->nbb, 1);
    bb_style(m, 0, 0, BB_TUBE);
    std::string text = export_text();
    EXPECT_FALSE(contains(text, "blob"));
    EXPECT_TRUE(contains(text, "#declare Molecule_1 = union {\n} // end of Molecule_1\n"));
}

// The ray tracer stops at a cylinder or blob component whose ends read the
// same, so pieces shorter than the written precision are left out: two
// bonded atoms 0.0004 apart, and a tube that closes over 0.002.
TEST_F(PovrayTest, CylindersWithoutLengthAreLeftOut) {
    molecule* pair = add_molecule("PAIR");
    residuum* r = add_residuum(pair, "ALA", 1);
    atom* a = add_atom(r, "C1 ", 1, 1, 1);
    atom* b = add_atom(r, "C2 ", 1, 1, 1.0004f);
    bond(a, b);
    style(a, STYLE_CYLINDER);
    style(b, STYLE_CYLINDER);
    molecule* chain = traced_peptide(3, 0.5f);
    atom* second = trace_point(chain, 1)->atom;
    second->pos[0] = trace_point(chain, 0)->atom->pos[0] + 0.004f;
    bb_style(chain, 0, 0, BB_TUBE | BB_CYLINDER);
    std::string text = export_text();
    std::vector<pov_object> objects = parse_objects(text);
    int spheres = 0;
    for (const pov_object& o : objects) {
        if (o.kind == "sphere") spheres++;
        else
            EXPECT_NE(o.points[0], o.points[1]) << o.kind;
    }
    EXPECT_EQ(spheres, 5);  // two per atom of the pair, one at the trace atom
    if (povray_installed()) {
        std::string scene = path("short.pov");
        ASSERT_EQ(export_povray(scene.c_str(), 1, 0, 1.0f), 0);
        EXPECT_TRUE(render_ppm(scene, path("short.ppm"), 16, 12));
    }
}

// Without a GL context the scene's curves are not built: nothing is
// written, and the caller learns that it failed.
TEST(PovrayNoContext, WritesNothingAndSaysSo) {
    ASSERT_EQ(gl_ready, 0);
    RecordingSink sink;
    std::string dir = make_temp_dir();
    std::string file = dir + "/scene.pov";
    EXPECT_EQ(export_povray(file.c_str(), 1, 1, 1.0f), -1);
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    EXPECT_EQ(sink.calls.errors,
              std::vector<std::string>{"The 3-D view has no OpenGL context yet: no POV-Ray scene was written."});
    rmdir(dir.c_str());
}

TEST_F(PovrayTest, FileThatCannotBeOpenedIsReported) {
    add_molecule();
    std::string file = path("missing/scene.pov");
    EXPECT_EQ(export_povray(file.c_str(), 1, 0, 1.0f), -1);
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    ASSERT_EQ(surface->sink.calls.errors.size(), 1u);
}

TEST_F(PovrayTest, WriteErrorIsReportedNotSuccess) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    add_molecule();
    EXPECT_EQ(export_povray("/dev/full", 1, 0, 1.0f), -1);
    ASSERT_EQ(surface->sink.calls.errors.size(), 1u);
    EXPECT_TRUE(contains(surface->sink.calls.errors[0], "/dev/full"));
}

// File names are not cut to any fixed length.
TEST_F(PovrayTest, LongPathIsWrittenWhole) {
    add_molecule();
    std::string file = dir;
    while (file.size() < 3000) {
        file += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
    }
    file += "/" + std::string(200, 's') + ".pov";
    ASSERT_EQ(export_povray(file.c_str(), 1, 0, 1.0f), 0);
    EXPECT_TRUE(contains(read_file(file), "background {"));
}

TEST_F(PovrayTest, NumbersUseADecimalPointInAnyLocale) {
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no decimal-comma locale installed";
    molecule* m = add_molecule();
    style(add_atom(add_residuum(m, "ALA", 1), "CA ", 1.5f, 0, 0), STYLE_SPHERES);
    std::string text = export_text();
    setlocale(LC_NUMERIC, "C");
    EXPECT_TRUE(contains(text, "<   1.500,    0.000,    0.000>"));
    EXPECT_FALSE(contains(text, "1,500"));
}

// --- Scenes the real ray tracer renders. ---

// An atom right of the centre on the screen is right of it in the ray
// traced picture too (no mirror image), and the corner shows the view's
// background colour.
TEST_F(PovrayTest, RayTracedPictureIsTheRightWayRound) {
    if (!povray_installed()) GTEST_SKIP() << "povray is not installed";
    molecule* m = add_molecule();
    atom* a = add_atom(add_residuum(m, "ZN", 1), "ZN ", 0.12f, 0.02f, 0, 30);
    style(a, STYLE_SPHERES);
    a->color[1] = a->color[2] = 0;
    view* v = cur_world->view;
    v->ssc = 0.05f;
    v->nbg = 0;
    v->mb = 0;
    v->bg[0] = 0x00ff00;  // green
    rebuild_and_draw();
    int right_half = count_differing(kWidth / 2, 0, kWidth, kHeight, surface->pixel(0, 0));
    int left_half = count_differing(0, 0, kWidth / 2, kHeight, surface->pixel(0, 0));
    ASSERT_GT(right_half, 0);
    ASSERT_EQ(left_half, 0);

    std::string scene = path("side.pov"), image = path("side.ppm");
    ASSERT_EQ(export_povray(scene.c_str(), 1, 0, 80.0f / 60.0f), 0);
    ASSERT_TRUE(render_ppm(scene, image, 80, 60)) << read_file(scene);
    ppm_image img = read_ppm(image);
    ASSERT_EQ(img.width, 80);
    EXPECT_GT(red_centre(img), 40.0);
    const unsigned char* corner = img.at(0, 0);
    EXPECT_EQ(int(corner[0]), 0);
    EXPECT_EQ(int(corner[1]), 255);
    EXPECT_EQ(int(corner[2]), 0);
}

// The box of the pixels that differ from the corner's colour, as fractions of
// the picture's width (x) and height (y), y from the top.
struct picture_box {
    double x0 = 1, y0 = 1, x1 = 0, y1 = 0;
};

template <typename Pixel>
picture_box box_of(int width, int height, Pixel pixel) {
    const unsigned char* corner = pixel(0, 0);
    unsigned char bg[3] = {corner[0], corner[1], corner[2]};
    picture_box b;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const unsigned char* p = pixel(x, y);
            bool differs = false;
            for (int c = 0; c < 3; c++) differs = differs || std::abs(int(p[c]) - int(bg[c])) > 24;
            if (!differs) continue;
            b.x0 = std::min(b.x0, double(x) / width);
            b.x1 = std::max(b.x1, double(x + 1) / width);
            b.y0 = std::min(b.y0, double(y) / height);
            b.y1 = std::max(b.y1, double(y + 1) / height);
        }
    return b;
}

// A real entry in spheres, turned, shifted and zoomed: the ray tracer frames
// it as the view does, orthographic and perspective, within 2 % of the width.
TEST_F(PovrayTest, RayTracedPictureFramesTheMoleculeAsTheViewDoes) {
    if (!povray_installed()) GTEST_SKIP() << "povray is not installed";
    open_structure("1ubq.pdb");
    set_atom_style(STYLE_SPHERES);
    set_bb_style(BB_NONE);
    set_atom_rgb(1.0f, 0.2f, 0.2f);
    view* v = cur_world->view;
    v->nbg = 0;
    v->dc = 0;
    v->mb = 0;
    v->axes = 0;
    v->bg[0] = 0x00ff00;
    v->ssc = 0.6f;
    rotate_view_y(0.7f);
    rotate_view_x(0.3f);
    v->dxdy[0] = 0.15f;
    v->dxdy[1] = -0.1f;
    fov = 100.0f;
    f32 fitted = v->sc;
    mkdir(ZEL_RENDER_PNG_DIR, 0755);
    for (int perspective : {0, 1}) {
        SCOPED_TRACE(perspective ? "perspective" : "orthographic");
        v->pe = perspective;
        // Zoomed in so that the molecule fills about half the picture.
        v->sc = fitted * (perspective ? 8.0f : 3.0f);
        rebuild_and_draw();
        save_png(perspective ? "view_1ubq_perspective" : "view_1ubq");
        std::vector<uint8_t> px = surface->read_pixels();
        picture_box seen = box_of(kWidth, kHeight, [&](int x, int y) {
            return &px[(size_t(kHeight - 1 - y) * kWidth + x) * 4];  // the frame's rows run bottom-up
        });
        ASSERT_LT(seen.x0, seen.x1) << "the view shows nothing";
        std::string base = std::string(ZEL_RENDER_PNG_DIR) + "/framing_1ubq" + (perspective ? "_perspective" : "");
        ASSERT_EQ(export_povray((base + ".pov").c_str(), 0, 0, float(kWidth) / float(kHeight)), 0);
        ASSERT_TRUE(render_ppm(base + ".pov", base + ".ppm", kWidth, kHeight));
        ppm_image img = read_ppm(base + ".ppm");
        ASSERT_EQ(img.width, kWidth);
        picture_box traced = box_of(img.width, img.height, [&](int x, int y) { return img.at(x, y); });
        // The molecule stays inside the picture, so no edge is cut off.
        EXPECT_GT(seen.x0, 0.0);
        EXPECT_LT(seen.x1, 1.0);
        double aspect = double(kHeight) / kWidth;
        EXPECT_NEAR(traced.x0, seen.x0, 0.02);
        EXPECT_NEAR(traced.x1, seen.x1, 0.02);
        EXPECT_NEAR(traced.y0 * aspect, seen.y0 * aspect, 0.02);
        EXPECT_NEAR(traced.y1 * aspect, seen.y1 * aspect, 0.02);
    }
}

// Ubiquitin in every style with a scene form, all materials, a selection,
// shadows and the background plane: POV-Ray parses and renders it.
TEST_F(PovrayTest, RealProteinRendersInPovray) {
    if (!povray_installed()) GTEST_SKIP() << "povray is not installed";
    open_structure("1ubq.pdb");
    set_atom_style(STYLE_BALLS_STICKS);
    set_bb_style(BB_TUBE | BB_CYLINDER);
    set_bb_rgb(0.3f, 0.6f, 1.0f);
    int i = 0;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next, i++)
            for (atom* a = r->atoms; a; a = a->next) {
                a->finish = (char)(1 + i % 4);
                a->bb_finish = (char)(1 + (i / 5) % 4);
                if (i % 7 == 0) a->style = STYLE_SPHERES;
                if (i % 7 == 1) a->style = STYLE_CYLINDER;
                if (i % 7 == 2) a->style = STYLE_WIRE;
                if (i % 11 == 0) a->flag |= FLAG_SELECTED;
                if (i > 40 && i < 50) a->bb_style = BB_WIRE;
                m->atom_styles |= a->style;
                m->bb_styles |= a->bb_style;
            }
    cur_world->view->lights[2].enabled = 1;
    // Scenes and pictures stay in the build directory for a look: the
    // orthographic one with shadows, the perspective one without.
    mkdir(ZEL_RENDER_PNG_DIR, 0755);
    for (int perspective : {0, 1}) {
        cur_world->view->pe = perspective;
        std::string base = std::string(ZEL_RENDER_PNG_DIR) + "/povray_1ubq" + (perspective ? "_perspective" : "");
        std::string scene = base + ".pov", png = base + ".png";
        remove(png.c_str());
        ASSERT_EQ(export_povray(scene.c_str(), !perspective, 1, 80.0f / 60.0f), 0);
        std::string text = read_file(scene);
        for (const char* part : {"sphere {", "cylinder {", "blob {", "finish { Glass }", "finish { GlossyMetal }"})
            EXPECT_TRUE(contains(text, part)) << part;
        bool ok = false;
        run_program({"povray", "+I" + scene, "+O" + png, "+W80", "+H60", "-D", "-P"}, &ok);
        EXPECT_TRUE(ok) << "povray failed on " << scene;
        EXPECT_EQ(access(png.c_str(), R_OK), 0);
    }
}

}  // namespace
