// The POV-Ray launch: the image size and switches, the scene in the
// temporary directory, and the real ray tracer rendering a protein.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "core/config.h"
#include "model/colors.h"
#include "model/styles.h"
#include "tests/render/render_fixture.h"
#include "tests/support/external_tool.h"
#include "tests/support/recording_sink.h"
#include "tools/raytrace.h"

namespace {

struct size_case {
    const char* name;
    const char* width_text;
    const char* height_text;
    bool preserve;
    int expected_width, expected_height;
    const char* message;  // the refusal, or null when the size is taken
};

class RayImageSize : public ::testing::TestWithParam<size_case> {};

// Text that starts with no integer takes the default size; an integer that
// no picture can have is refused with the range, and the sizes stay unset.
TEST_P(RayImageSize, ComesFromTheBoxesOrTheView) {
    const size_case& c = GetParam();
    RecordingSink sink;
    ray_setup s;
    s.width_text = c.width_text;
    s.height_text = c.height_text;
    s.preserve_window = c.preserve;
    s.view_width = 700;
    s.view_height = 500;
    int w = -1, h = -1;
    bool taken = ray_image_size(s, &w, &h);
    if (c.message) {
        EXPECT_FALSE(taken);
        EXPECT_EQ(sink.calls.errors, std::vector<std::string>{c.message});
        return;
    }
    EXPECT_TRUE(taken);
    EXPECT_TRUE(sink.calls.errors.empty());
    EXPECT_EQ(w, c.expected_width);
    EXPECT_EQ(h, c.expected_height);
}

const char* const NO_ZERO = "'0' is out of range; enter a number from 1 to 2147483647.";
const char* const NO_NEGATIVE = "'-5' is out of range; enter a number from 1 to 2147483647.";
const char* const NO_HUGE = "'99999999999999999999999' is out of range; enter a number from 1 to 2147483647.";
const char* const NO_INT = "'2147483648' is out of range; enter a number from 1 to 2147483647.";

INSTANTIATE_TEST_SUITE_P(
    Cases, RayImageSize,
    ::testing::Values(size_case{"NoNumber", "abc", "", false, 640, 480, nullptr},
                      size_case{"Typed", "800", "600", false, 800, 600, nullptr},
                      size_case{"LeadingNumber", " 320px", "+1", false, 320, 1, nullptr},
                      size_case{"LargestInt", "2147483647", "1", false, 2147483647, 1, nullptr},
                      size_case{"Zero", "abc", "0", false, 0, 0, NO_ZERO},
                      size_case{"Negative", " 320px", "-5", false, 0, 0, NO_NEGATIVE},
                      size_case{"BeyondEveryInteger", "99999999999999999999999", "600", false, 0, 0, NO_HUGE},
                      size_case{"BeyondInt", "800", "2147483648", false, 0, 0, NO_INT},
                      size_case{"PreservedViewReadsNoBox", "0", "-5", true, 700, 500, nullptr}),
    [](const ::testing::TestParamInfo<size_case>& info) { return std::string(info.param.name); });

std::vector<std::string> arguments(const ray_setup& s) { return povray_arguments(s, "/tmp/d/zelmoranthe.pov", 800, 600); }

TEST(PovrayArguments, ProgramSceneSizeQualityAndNoDisplay) {
    ray_setup s;
    s.povray_path = "povray";
    s.picture = "out.png";
    std::vector<std::string> expected = {"povray", "+I/tmp/d/zelmoranthe.pov", "+Oout.png", "+FN", "+W800", "+H600",
                                         "+Q11", "+A", "+J", "-D"};
    EXPECT_EQ(arguments(s), expected);
}

TEST(PovrayArguments, AntialiasingOffTurnsJitterOff) {
    ray_setup s;
    s.antialiasing = false;
    std::vector<std::string> a = arguments(s);
    EXPECT_EQ(a[7], "-A");
    EXPECT_EQ(a[8], "-J");
}

struct quality_case {
    const char* name;
    int item;
    const char* expected;
};

class PovrayQuality : public ::testing::TestWithParam<quality_case> {};

TEST_P(PovrayQuality, FollowsTheList) {
    ray_setup s;
    s.quality_item = GetParam().item;
    EXPECT_EQ(arguments(s)[6], GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Items, PovrayQuality,
                         ::testing::Values(quality_case{"Worst", 0, "+Q0"}, quality_case{"Medium", 1, "+Q3"},
                                           quality_case{"Best", 2, "+Q11"}, quality_case{"NoneChosen", -1, "+Q9"}),
                         [](const ::testing::TestParamInfo<quality_case>& info) { return std::string(info.param.name); });

// Each word is one argument: a file name in the options cannot become a
// command.
TEST(PovrayArguments, UserOptionsAreSplitIntoWordsBeforeTheDisplaySwitch) {
    ray_setup s;
    s.options = "  +UA\t+KFF10 ;rm -rf x ";
    std::vector<std::string> a = arguments(s);
    std::vector<std::string> tail(a.begin() + 9, a.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"+UA", "+KFF10", ";rm", "-rf", "x", "-D"}));
}

bool png_complete(const std::string& path, int* width, int* height) {
    std::string png = read_file(path);
    if (png.size() < 45 || png.compare(png.size() - 8, 4, "IEND") != 0) return false;
    auto be32 = [&](size_t at) {
        return (int(uint8_t(png[at])) << 24) | (int(uint8_t(png[at + 1])) << 16) | (int(uint8_t(png[at + 2])) << 8) |
               int(uint8_t(png[at + 3]));
    };
    *width = be32(16);
    *height = be32(20);
    return true;
}

// Waits for a detached program to leave a file behind.
bool wait_for(const std::function<bool()>& done, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

}  // namespace

class RaytraceTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        dir = make_temp_dir();
        snprintf(temp_files_path, CFG_TEXT_MAX, "%s", dir.c_str());
        setup.povray_path = "povray";
        setup.preserve_window = false;
        setup.width_text = "160";
        setup.height_text = "120";
        setup.picture = dir + "/picture.png";
    }

    // A stand-in ray tracer that only notes that it ran.
    std::string fake_povray() {
        std::string path = dir + "/fake-povray";
        std::ofstream(path) << "#!/bin/sh\ntouch '" << dir << "/ran'\n";
        chmod(path.c_str(), 0755);
        return path;
    }

    std::string dir;
    ray_setup setup;
};

TEST_F(RaytraceTest, RendersAProteinToAPictureOfTheRequestedSize) {
    if (!command_succeeds("command -v povray")) GTEST_SKIP() << "povray is not installed";
    open_structure("1ubq.pdb");
    set_atom_style(STYLE_SPHERES);
    set_atom_colors(SCHEME_CPK);
    // Zoomed in as a user would, so the spheres fill much of the picture (the
    // scene is framed as the view is).
    cur_world->view->sc *= 3.0f;
    rebuild_and_draw();
    ASSERT_EQ(raytrace_world(setup), 0);
    EXPECT_EQ(povray_scene_path(), dir + "/zelmoranthe.pov");
    int w = 0, h = 0;
    ASSERT_TRUE(wait_for([&] { return png_complete(setup.picture, &w, &h); }, 120)) << "no picture from povray";
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    // Decoded by Python's imaging library: the spheres cover a good part of
    // the picture, which is not all background.
    bool ok = false;
    std::string lit = run_program({"/usr/bin/python3", "-c",
                                   "import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('L'); "
                                   "print(sum(1 for p in im.getdata() if p > 40))",
                                   setup.picture},
                                  &ok);
    ASSERT_TRUE(ok);
    EXPECT_GT(atoi(lit.c_str()), 160 * 120 / 20) << "the picture is nearly empty";
    std::string look = ZEL_RENDER_PNG_DIR;
    mkdir(look.c_str(), 0755);
    std::ofstream(look + "/povray_1ubq.png", std::ios::binary) << read_file(setup.picture);
}

TEST_F(RaytraceTest, RadiosityGoesIntoTheSceneAndPovrayAcceptsIt) {
    if (!command_succeeds("command -v povray")) GTEST_SKIP() << "povray is not installed";
    open_structure("1ubq.pdb");
    setup.radiosity = true;
    std::string scene = dir + "/radiosity.pov";
    ASSERT_TRUE(write_ray_scene(setup, scene.c_str(), 32, 24));
    EXPECT_NE(read_file(scene).find("radiosity"), std::string::npos);
    bool ok = false;
    run_program({"povray", "+I" + scene, "+O" + dir + "/r.png", "+W32", "+H24", "-D", "-A"}, &ok);
    EXPECT_TRUE(ok) << "povray rejects the scene with radiosity";
    setup.radiosity = false;
    ASSERT_TRUE(write_ray_scene(setup, scene.c_str(), 32, 24));
    EXPECT_EQ(read_file(scene).find("radiosity"), std::string::npos);
}

TEST_F(RaytraceTest, MissingProgramSaysSo) {
    open_structure("1ubq.pdb");
    setup.povray_path = dir + "/no-such-povray";
    EXPECT_EQ(raytrace_world(setup), -1);
    ASSERT_EQ(surface->sink.calls.errors.size(), 1u);
    EXPECT_EQ(surface->sink.calls.errors[0], "Can't execute POV-Ray engine. Check the POV-Ray executable path.");
}

TEST_F(RaytraceTest, NoSceneWrittenMeansNoRayTracerStarted) {
    open_structure("1ubq.pdb");
    setup.povray_path = fake_povray();
    snprintf(temp_files_path, CFG_TEXT_MAX, "%s/missing-folder", dir.c_str());
    EXPECT_EQ(raytrace_world(setup), -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(access((dir + "/ran").c_str(), F_OK), 0) << "the ray tracer ran without a scene";
    // The same stand-in does run once the scene can be written.
    snprintf(temp_files_path, CFG_TEXT_MAX, "%s", dir.c_str());
    EXPECT_EQ(raytrace_world(setup), 0);
    EXPECT_TRUE(wait_for([&] { return access((dir + "/ran").c_str(), F_OK) == 0; }, 10));
}

TEST_F(RaytraceTest, EmptyWorldDoesNothing) {
    setup.povray_path = fake_povray();
    EXPECT_EQ(raytrace_world(setup), 1);
    EXPECT_NE(access(povray_scene_path().c_str(), F_OK), 0);
    EXPECT_TRUE(surface->sink.calls.errors.empty());
}

// A size no picture can have is refused before anything is written or run,
// so the dialog can stay open for another try.
TEST_F(RaytraceTest, RefusedSizeWritesAndStartsNothing) {
    open_structure("1ubq.pdb");
    setup.povray_path = fake_povray();
    setup.height_text = "0";
    EXPECT_EQ(raytrace_world(setup), 1);
    EXPECT_EQ(surface->sink.calls.errors,
              std::vector<std::string>{"'0' is out of range; enter a number from 1 to 2147483647."});
    EXPECT_NE(access(povray_scene_path().c_str(), F_OK), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(access((dir + "/ran").c_str(), F_OK), 0) << "the ray tracer ran";
}
