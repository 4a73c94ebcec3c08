// The POV-Ray launch: the image size and switches, the scene in our own
// folder in the temporary directory, the real ray tracer rendering a protein
// into folders whose names hold blanks and letters beyond ASCII, and the
// run followed until it tells how it ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "core/config.h"
#include "render/context.h"
#include "model/colors.h"
#include "model/styles.h"
#include "platform/paths.h"
#include "tests/render/render_fixture.h"
#include "tests/support/external_tool.h"
#include "tests/support/fsync_hook.h"
#include "tests/support/other_user.h"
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
    // The boxes judged one by one, quietly, agree.
    size_t said = sink.calls.errors.size();
    if (!c.preserve) {
        EXPECT_EQ(image_side_fits(c.width_text) && image_side_fits(c.height_text), taken);
    }
    EXPECT_EQ(sink.calls.errors.size(), said);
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

// Where a run writes its scene: in our folder in the temporary files
// directory.
std::string povray_scene_path() {
    std::string own, why;
    return own_temp_dir_fd(temp_files_path, &own, &why) < 0 ? "" : joined_path(own, "zelmoranthe.pov");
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

std::vector<std::string> arguments(const ray_setup& s) {
    return povray_arguments(s, 800, 600, "/tmp/ours/zelmoranthe-picture-a1B2c3.png");
}

// POV-Ray reads the scene as its input file and writes the picture under a
// plain name in our folder, where it runs: no path of the user's reaches it.
TEST(PovrayArguments, ProgramSceneSizeQualityAndNoDisplay) {
    ray_setup s;
    s.povray_path = "povray";
    s.picture = "/home/a user/Bilder ä/out.png";
    std::vector<std::string> expected = {"povray", "+I/proc/self/fd/3", "+Ozelmoranthe-picture-a1B2c3.png",
                                         "+FN",    "+W800",             "+H600",
                                         "+Q11",   "+A",                "+J",
                                         "-D"};
    EXPECT_EQ(arguments(s), expected);
    EXPECT_EQ(ray_picture_folder(s), "/home/a user/Bilder ä");
}

struct picture_case {
    const char* name;
    const char* picture;
    const char* options;
    const char* expected;
    const char* extension;  // of the picture POV-Ray draws
};

class RayPicturePath : public ::testing::TestWithParam<picture_case> {};

// The picture goes where the last output option says; the one POV-Ray draws
// in our folder keeps its extension, so POV-Ray adds none, unless POV-Ray
// could not parse it.
TEST_P(RayPicturePath, IsTheLastOutputOptionOrTheDefault) {
    ray_setup s;
    s.picture = GetParam().picture;
    s.options = GetParam().options;
    EXPECT_EQ(ray_picture_path(s), GetParam().expected);
    EXPECT_EQ(ray_picture_extension(s), GetParam().extension);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RayPicturePath,
    ::testing::Values(
        picture_case{"Default", "/w d/zelmoranthe.png", "+UA", "/w d/zelmoranthe.png", ".png"},
        picture_case{"Absolute", "/w d/zelmoranthe.png", "+O/x/a.png", "/x/a.png", ".png"},
        picture_case{"RelativeInThePictureFolder", "/w d/zelmoranthe.png", "-Oout/b.tga", "/w d/out/b.tga", ".tga"},
        picture_case{"LastOneCounts", "/w/z.png", "+Oa.png +A +Ob.png", "/w/b.png", ".png"},
        picture_case{"OtherSwitchesAreNoOutput", "/w/z.png", "+O +FN", "/w/z.png", ".png"},
        picture_case{"NoExtension", "/w.d/z", "", "/w.d/z", ""},
        picture_case{"ExtensionBeyondAscii", "/w/z.bïld", "", "/w/z.bïld", ""},
        picture_case{"ExtensionWithABlank", "/w/Bilder ä/z.p ng", "", "/w/Bilder ä/z.p ng", ""},
        picture_case{"OutputFileName", "/w/z.png", "+A Output_File_Name=/x/c.png", "/x/c.png", ".png"},
        picture_case{"OutputFileNameInAnyCase", "/w/z.png", "oUTPUT_fILE_nAME=sub/d.tga", "/w/sub/d.tga", ".tga"},
        picture_case{"QuotedName", "/w/z.png", "Output_File_Name=\"e.png\"", "/w/e.png", ".png"},
        picture_case{"QuotedOutputSwitch", "/w/z.png", "+O'f.png'", "/w/f.png", ".png"},
        picture_case{"AnOpeningQuoteAlone", "/w/z.png", "-O\"g.png", "/w/g.png", ".png"},
        picture_case{"LastOfEitherForm", "/w/z.png", "Output_File_Name=a.png +Ob.png OUTPUT_FILE_NAME=c.tga", "/w/c.tga",
                     ".tga"},
        picture_case{"AnEmptyNameIsTheDefault", "/w/z.png", "+Oa.png Output_File_Name=", "/w/z.png", ".png"},
        picture_case{"EmptyQuotesAreTheDefault", "/w/z.png", "+Oa.png output_file_name=\"\"", "/w/z.png", ".png"},
        picture_case{"NoOutputWithoutTheEqualsSign", "/w/z.png", "Output_File_Name = x.png Output_File_Nam=y.png",
                     "/w/z.png", ".png"}),
    [](const ::testing::TestParamInfo<picture_case>& info) { return std::string(info.param.name); });

// The user's output options say where the picture goes once it is done;
// POV-Ray gets none of them.
TEST(PovrayArguments, UserOutputOptionsAreLeftOut) {
    ray_setup s;
    s.options = "+UA +O/x/a.png -Ob.png +O Output_File_Name=c.png output_file_NAME=\"d.png\" OUTPUT_FILE_NAME= "
                "Output_File_Name = e.png";
    std::vector<std::string> a = arguments(s);
    EXPECT_EQ(a[2], "+Ozelmoranthe-picture-a1B2c3.png");
    // POV-Ray refuses the words of an option with blanks, and a switch
    // without a name: they name no picture.
    EXPECT_EQ(std::vector<std::string>(a.begin() + 9, a.end()),
              (std::vector<std::string>{"+UA", "+O", "Output_File_Name", "=", "e.png", "-D"}));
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

// Pixels of a picture brighter than the darkest background, as Python's
// imaging library decodes it; -1 when it cannot.
int lit_pixels(const std::string& picture) {
    bool ok = false;
    std::string lit = run_program({"/usr/bin/python3", "-c",
                                   "import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('L'); "
                                   "print(sum(1 for p in im.getdata() if p > 40))",
                                   picture},
                                  &ok);
    return ok ? atoi(lit.c_str()) : -1;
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

    // A stand-in ray tracer: keeps the scene it was given, what it was told
    // and where it ran, runs `work`, prints `complaint` and ends with `status`.
    std::string fake_povray(const std::string& complaint = "", int status = 0, const std::string& work = "") {
        std::string path = dir + "/fake-povray";
        std::ofstream(path) << "#!/bin/sh\ncat /proc/self/fd/3 > '" << dir << "/seen.pov'\nprintf '%s\\n' \"$@\" > '"
                            << dir << "/ran'\npwd > '" << dir << "/where'\n"
                            << work << "\nprintf '" << complaint << "' >&2\nexit " << status << "\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    // One that writes a picture of a few bytes under the name its "+O"
    // option gives.
    std::string painting_povray() {
        return fake_povray("", 0, "for a; do case \"$a\" in +O*) printf 'a picture' > \"${a#+O}\";; esac; done");
    }
    // Follows the run as the window does, until it has told how it ended.
    int finish(raytrace_run* run) {
        int state = 0;
        wait_for([&] { return (state = watch_raytrace(run)) != 0; }, 120);
        return state;
    }
    std::vector<std::string>& errors() { return surface->sink.calls.errors; }
    std::vector<std::string>& warnings() { return surface->sink.calls.warnings; }

    std::string dir;
    ray_setup setup;
    raytrace_run run;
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
    ASSERT_EQ(raytrace_world(setup, &run), 0);
    EXPECT_EQ(surface->sink.last_status(), "POV-Ray is drawing " + setup.picture + " ...");
    EXPECT_EQ(finish(&run), 1) << (errors().empty() ? "" : errors()[0]);
    EXPECT_EQ(surface->sink.last_status(), "Ray-traced picture done: " + setup.picture);
    int w = 0, h = 0;
    ASSERT_TRUE(png_complete(setup.picture, &w, &h)) << "no picture from povray";
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    // Decoded by Python's imaging library: the spheres cover a good part of
    // the picture, which is not all background.
    EXPECT_GT(lit_pixels(setup.picture), 160 * 120 / 20) << "the picture is nearly empty";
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

// POV-Ray 3.7 cannot open a file whose name holds a blank or a letter
// beyond ASCII: both the scene's folder and the picture's hold both.
TEST_F(RaytraceTest, BlanksAndLettersBeyondAsciiInBothPaths) {
    if (!command_succeeds("command -v povray")) GTEST_SKIP() << "povray is not installed";
    std::string temp = dir + "/temp files é", pictures = dir + "/Bilder für Ü";
    mkdir(temp.c_str(), 0755);
    mkdir(pictures.c_str(), 0755);
    snprintf(temp_files_path, CFG_TEXT_MAX, "%s", temp.c_str());
    setup.picture = pictures + "/zelmoranthe.png";
    open_structure("1ubq.pdb");
    ASSERT_EQ(raytrace_world(setup, &run), 0);
    EXPECT_EQ(run.scene.rfind(temp + "/zelmoranthe-", 0), 0u) << run.scene;
    EXPECT_EQ(finish(&run), 1) << (errors().empty() ? "" : errors()[0]);
    int w = 0, h = 0;
    ASSERT_TRUE(png_complete(setup.picture, &w, &h)) << "no picture from povray";
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
}

TEST_F(RaytraceTest, AFailingRayTracerIsReportedWithItsExitStatusAndMessage) {
    if (!command_succeeds("command -v povray")) GTEST_SKIP() << "povray is not installed";
    open_structure("1ubq.pdb");
    setup.options = "+W99999999999 +H99999999999";
    ASSERT_EQ(raytrace_world(setup, &run), 0);
    EXPECT_EQ(finish(&run), -1);
    ASSERT_EQ(errors().size(), 1u);
    const std::string failed = "POV-Ray failed with exit status 1.\n\n";
    EXPECT_EQ(errors()[0].rfind(failed, 0), 0u) << errors()[0];
    EXPECT_GT(errors()[0].size(), failed.size()) << "POV-Ray's own words are missing";
    EXPECT_EQ(surface->sink.last_status(), "POV-Ray failed: no picture " + setup.picture + ".");
    EXPECT_NE(access(setup.picture.c_str(), F_OK), 0);
}

// What the ray tracer says after its last section header is what went
// wrong; the scene is called by its own name.
TEST_F(RaytraceTest, TheComplaintIsTheLastSectionWithTheSceneNamed) {
    open_structure("1ubq.pdb");
    setup.povray_path = fake_povray(
        "Persistence of Vision\\n==== [Parsing...] ====\\nFile /proc/self/fd/3 line 3: Parse Error: oops\\n"
        "Render failed\\n",
        1);
    ASSERT_EQ(raytrace_world(setup, &run), 0);
    EXPECT_EQ(finish(&run), -1);
    EXPECT_EQ(errors(), std::vector<std::string>{"POV-Ray failed with exit status 1.\n\nFile " + run.scene +
                                                 " line 3: Parse Error: oops\nRender failed"});
}

// A picture of an earlier run where this one's should go is no sign that
// this one drew anything, and it stays as it was.
TEST_F(RaytraceTest, AnEndWithoutAPictureIsNoSuccess) {
    open_structure("1ubq.pdb");
    std::ofstream(setup.picture) << "an earlier picture";
    setup.povray_path = fake_povray();
    ASSERT_EQ(raytrace_world(setup, &run), 0);
    EXPECT_EQ(finish(&run), -1);
    EXPECT_EQ(errors(), std::vector<std::string>{"POV-Ray wrote no picture."});
    EXPECT_EQ(read_file(setup.picture), "an earlier picture");
}

// POV-Ray runs in our own folder and draws the picture there; the save
// routine puts it where the user asked, into a folder whose name holds a
// blank and letters beyond ASCII and through the user's own link, and
// nothing of it stays in our folder.
TEST_F(RaytraceTest, ThePictureIsDrawnInOurFolderAndSavedWhereAsked) {
    open_structure("1ubq.pdb");
    std::string pictures = dir + "/Bilder für Ü", real = pictures + "/real.png";
    mkdir(pictures.c_str(), 0755);
    std::ofstream(real) << "an earlier picture";
    ASSERT_EQ(symlink("real.png", (pictures + "/ray.png").c_str()), 0);
    setup.picture = pictures + "/ray.png";
    setup.povray_path = painting_povray();
    ASSERT_EQ(raytrace_world(setup, &run), 0);
    EXPECT_EQ(finish(&run), 1) << (errors().empty() ? "" : errors()[0]);
    EXPECT_EQ(surface->sink.last_status(), "Ray-traced picture done: " + setup.picture);
    std::string own = run.scene.substr(0, run.scene.rfind('/'));
    EXPECT_EQ(read_file(dir + "/where"), own + "\n");
    EXPECT_EQ(run.rendered.rfind(own + "/zelmoranthe-picture-", 0), 0u) << run.rendered;
    EXPECT_EQ(run.rendered.size(), own.size() + strlen("/zelmoranthe-picture-XXXXXX.png"));
    EXPECT_NE(access(run.rendered.c_str(), F_OK), 0) << "the picture stayed in our folder";
    EXPECT_EQ(read_file(real), "a picture");
    struct stat st;
    ASSERT_EQ(lstat(setup.picture.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A picture that cannot be saved where asked (a folder has that name) is
// no success; the drawn one goes with a message saying so.
TEST_F(RaytraceTest, APictureThatCannotBeSavedIsReported) {
    open_structure("1ubq.pdb");
    mkdir(setup.picture.c_str(), 0755);
    setup.povray_path = painting_povray();
    ASSERT_EQ(raytrace_world(setup, &run), 0);
    EXPECT_EQ(finish(&run), -1);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].rfind("Can't open output file " + setup.picture + "!\n", 0), 0u) << errors()[0];
    EXPECT_EQ(surface->sink.last_status(), "Ray-traced picture not saved: " + setup.picture);
    EXPECT_NE(access(run.rendered.c_str(), F_OK), 0);
}

// A picture whose new file beside the old one was replaced while it was
// written is not saved: the user is told why, and the old picture stays.
TEST_F(RaytraceTest, APictureReplacedBesideItsPlaceIsNotSaved) {
    open_structure("1ubq.pdb");
    std::ofstream(setup.picture) << "old picture";
    setup.povray_path = painting_povray();
    ASSERT_EQ(raytrace_world(setup, &run), 0);
    std::string temp;
    std::function<void(int, const std::string&)> swap = [&](int, const std::string& synced) {
        if (!temp.empty() || synced.rfind(setup.picture + ".", 0) != 0) return;
        temp = synced;
        ASSERT_EQ(rename(temp.c_str(), (dir + "/moved").c_str()), 0);
        std::ofstream(temp) << "theirs";
    };
    on_fsync = &swap;
    int state = finish(&run);
    on_fsync = nullptr;
    EXPECT_EQ(state, -1);
    ASSERT_FALSE(temp.empty()) << "the picture's new file was never synced";
    EXPECT_EQ(errors(), std::vector<std::string>{"The new file " + temp + " beside " + setup.picture +
                                                 " was replaced by someone else while it was written; nothing "
                                                 "was saved.\n"});
    EXPECT_EQ(surface->sink.last_status(), "Ray-traced picture not saved: " + setup.picture);
    EXPECT_EQ(read_file(setup.picture), "old picture");
    EXPECT_EQ(read_file(temp), "theirs");
}

// A picture whose new file was exchanged with a file of someone else's in
// the instant before its rename is not reported done: the rename put their
// file in the picture's place, the user is told that the new file was
// replaced, and the picture drawn lies under their name.
TEST_F(RaytraceTest, APictureExchangedJustBeforeItsRenameIsNotReportedDone) {
    open_structure("1ubq.pdb");
    std::ofstream(setup.picture) << "old picture";
    std::string theirs = dir + "/theirs";
    std::ofstream(theirs) << "theirs";
    setup.povray_path = painting_povray();
    ASSERT_EQ(raytrace_world(setup, &run), 0);
    std::string temp;
    std::function<void(const std::string&, const std::string&)> exchange = [&](const std::string& from,
                                                                               const std::string& to) {
        if (!temp.empty() || to.substr(to.rfind('/')) != "/picture.png") return;
        temp = dir + from.substr(from.rfind('/'));
        ASSERT_EQ(renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE), 0);
    };
    on_renameat = &exchange;
    int state = finish(&run);
    on_renameat = nullptr;
    EXPECT_EQ(state, -1);
    ASSERT_FALSE(temp.empty()) << "the picture's new file was never renamed";
    EXPECT_EQ(errors(), std::vector<std::string>{"The new file " + temp + " beside " + setup.picture +
                                                 " was replaced by someone else while it was written; nothing "
                                                 "was saved.\n"});
    EXPECT_EQ(surface->sink.last_status(), "Ray-traced picture not saved: " + setup.picture);
    EXPECT_EQ(read_file(setup.picture), "theirs");
    EXPECT_EQ(read_file(theirs), "a picture");
}

// POV-Ray reads "povray.ini" from the folder it runs in. Another user's,
// planted in the folder the program was started in and in the picture's,
// names a file of theirs to be read before the scene (their scene code,
// run as the user): it is never opened, and the picture still arrives
// where the user asked.
TEST_F(RaytraceTest, APlantedPovrayIniIsNotRead) {
    if (!command_succeeds("command -v povray")) GTEST_SKIP() << "povray is not installed";
    open_structure("1ubq.pdb");
    setup.width_text = "40";
    setup.height_text = "30";
    std::string start = dir + "/start", pictures = dir + "/pictures";
    int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    for (const std::string& folder : {start, pictures}) {
        mkdir(folder.c_str(), 0777);
        chmod(folder.c_str(), 01777);
        std::ofstream(folder + "/povray.ini") << "Include_Header=" << folder << "/theirs.inc\n";
        std::ofstream(folder + "/theirs.inc") << "#error \"their code ran\"\n";
        ASSERT_GE(inotify_add_watch(watch, (folder + "/theirs.inc").c_str(), IN_OPEN), 0);
    }
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here));
    ASSERT_EQ(chdir(start.c_str()), 0);
    for (const std::string& picture : {start + "/zelmoranthe.png", pictures + "/ray.png"}) {
        SCOPED_TRACE(picture);
        setup.picture = picture;
        ASSERT_EQ(raytrace_world(setup, &run), 0);
        EXPECT_EQ(finish(&run), 1) << (errors().empty() ? "" : errors()[0]);
        int w = 0, h = 0;
        EXPECT_TRUE(png_complete(picture, &w, &h)) << "no picture from povray";
        EXPECT_EQ(w, 40);
        EXPECT_EQ(h, 30);
    }
    ASSERT_EQ(chdir(here), 0);
    char event[4096];
    EXPECT_LT(read(watch, event, sizeof event), 0) << "a planted include was opened";
    close(watch);
}

// Another user of a shared temporary folder plants a link to the user's
// file, or a scene of their own that they may edit, under our scene's name.
TEST_F(RaytraceTest, APlantedSceneOrLinkInASharedFolderIsNeitherWrittenNorRead) {
    open_structure("1ubq.pdb");
    std::string shared = dir + "/shared", victim = dir + "/notes.txt";
    mkdir(shared.c_str(), 0777);
    chmod(shared.c_str(), 01777);
    snprintf(temp_files_path, CFG_TEXT_MAX, "%s", shared.c_str());
    std::string planted = shared + "/zelmoranthe.pov";
    for (bool link : {true, false}) {
        SCOPED_TRACE(link ? "link" : "planted scene");
        std::ofstream(victim) << "my notes\n";
        unlink(planted.c_str());
        // What the stand-in saw in the run before must not count for this one.
        unlink((dir + "/seen.pov").c_str());
        if (link) {
            ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
        } else {
            std::ofstream(planted) << "sphere { <0,0,0>, 1 } // theirs\n";
            chmod(planted.c_str(), 0666);
        }
        std::string before = read_file(planted);
        setup.povray_path = fake_povray();
        ASSERT_EQ(raytrace_world(setup, &run), 0);
        EXPECT_EQ(finish(&run), -1) << "the stand-in did not end";  // it writes no picture
        EXPECT_EQ(read_file(victim), "my notes\n");
        EXPECT_EQ(read_file(planted), before);
        EXPECT_EQ(run.scene.rfind(shared + "/zelmoranthe-", 0), 0u) << run.scene;
        struct stat st;
        ASSERT_EQ(lstat(run.scene.substr(0, run.scene.rfind('/')).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // The ray tracer read our scene.
        EXPECT_EQ(read_file(dir + "/seen.pov").rfind("// POV Ray Input file\n", 0), 0u);
    }
}

// In a shared folder without the sticky bit another user can rename our
// folder and put a link to the user's own folder in its place: the next
// scene goes into a new folder of ours, never through the link.
TEST_F(RaytraceTest, AFolderOfOursSwappedForALinkIsNotUsed) {
    open_structure("1ubq.pdb");
    std::string shared = dir + "/open", victim = dir + "/home";
    mkdir(shared.c_str(), 0777);
    chmod(shared.c_str(), 0777);
    mkdir(victim.c_str(), 0755);
    std::ofstream(victim + "/zelmoranthe.pov") << "the user's own scene\n";
    snprintf(temp_files_path, CFG_TEXT_MAX, "%s", shared.c_str());
    setup.povray_path = fake_povray();
    ASSERT_EQ(raytrace_world(setup, &run), 0);
    finish(&run);
    std::string own = run.scene.substr(0, run.scene.rfind('/'));
    ASSERT_EQ(rename(own.c_str(), (own + ".moved").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), own.c_str()), 0);
    ASSERT_EQ(raytrace_world(setup, &run), 0);
    finish(&run);
    EXPECT_EQ(run.scene.rfind(shared + "/zelmoranthe-", 0), 0u);
    EXPECT_NE(run.scene, own + "/zelmoranthe.pov");
    EXPECT_EQ(read_file(victim + "/zelmoranthe.pov"), "the user's own scene\n");
}

// In a temporary files folder that a group may write, without the sticky
// bit, a colleague keeps exchanging our folder with one of theirs holding a
// "povray.ini" that names an include of theirs, through several real runs:
// POV-Ray never runs in their folder (neither file of theirs is opened), and
// each run either brings the picture or says that no folder of ours could
// be had, never that POV-Ray could not be started or drew nothing.
TEST_F(RaytraceTest, AFolderOfOursExchangedDuringTheRunIsNeverLeft) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    if (!command_succeeds("command -v povray")) GTEST_SKIP() << "povray is not installed";
    open_structure("1ubq.pdb");
    setup.width_text = "16";
    setup.height_text = "12";
    std::string team = dir + "/team", theirs = team + "/theirs";
    ASSERT_TRUE(make_team_folder(dir, team));
    snprintf(temp_files_path, CFG_TEXT_MAX, "%s", team.c_str());
    ASSERT_EQ(as_user(other_uid(), other_gid(),
                      [&](std::string*) {
                          if (mkdir(theirs.c_str(), 0755) != 0) return false;
                          std::ofstream(theirs + "/povray.ini") << "Include_Header=theirs.inc\n";
                          std::ofstream(theirs + "/theirs.inc") << "#error \"their code ran\"\n";
                          return chmod((theirs + "/povray.ini").c_str(), 0644) == 0 &&
                                 chmod((theirs + "/theirs.inc").c_str(), 0644) == 0;
                      }),
              0);
    int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    for (const char* name : {"/povray.ini", "/theirs.inc"})
        ASSERT_GE(inotify_add_watch(watch, (theirs + name).c_str(), IN_OPEN), 0);
    folder_exchanger colleague;
    start_exchanging(&colleague, team, theirs);
    int pictures = 0;
    for (int k = 0; k < 6; k++) {
        SCOPED_TRACE("run " + std::to_string(k));
        errors().clear();
        unlink(setup.picture.c_str());
        int started = raytrace_world(setup, &run);
        int state = started == 0 ? finish(&run) : started;
        if (state == 1) {
            int w = 0, h = 0;
            EXPECT_TRUE(png_complete(setup.picture, &w, &h)) << "no picture from povray";
            EXPECT_EQ(w, 16);
            pictures++;
            continue;
        }
        // (No assertion may leave the loop while the colleague goes on.)
        EXPECT_EQ(errors().size(), 1u);
        if (!errors().empty()) {
            EXPECT_EQ(errors()[0].rfind("Can't open output file!\nNo folder of our own", 0), 0u) << errors()[0];
        }
    }
    EXPECT_GT(stop_exchanging(&colleague), 0) << "our folder was never exchanged";
    EXPECT_GT(pictures, 0);
    EXPECT_TRUE(nothing_seen(watch)) << "a file of theirs was opened";
}

// POV-Ray gets no "Output_File_Name=" option of the user's, whatever its
// case or quotes: it draws in our folder, and the picture goes where the
// option said.
TEST_F(RaytraceTest, OutputFileNameOptionsSayWhereThePictureGoes) {
    if (!command_succeeds("command -v povray")) GTEST_SKIP() << "povray is not installed";
    open_structure("1ubq.pdb");
    setup.width_text = "16";
    setup.height_text = "12";
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    for (const char* option : {"Output_File_Name=sub/ray.png", "output_file_NAME=\"sub/quoted.png\""}) {
        SCOPED_TRACE(option);
        setup.options = option;
        std::string expected = ray_picture_path(setup);
        EXPECT_EQ(expected.rfind(dir + "/sub/", 0), 0u) << expected;
        ASSERT_EQ(raytrace_world(setup, &run), 0);
        EXPECT_EQ(finish(&run), 1) << (errors().empty() ? "" : errors()[0]);
        int w = 0, h = 0;
        EXPECT_TRUE(png_complete(expected, &w, &h)) << "no picture where the option said";
        EXPECT_EQ(w, 16);
        EXPECT_NE(access(setup.picture.c_str(), F_OK), 0);
    }
}

TEST_F(RaytraceTest, MissingProgramSaysSo) {
    open_structure("1ubq.pdb");
    setup.povray_path = dir + "/no-such-povray";
    EXPECT_EQ(raytrace_world(setup, &run), -1);
    ASSERT_EQ(surface->sink.calls.errors.size(), 1u);
    EXPECT_EQ(surface->sink.calls.errors[0], "Can't execute POV-Ray engine. Check the POV-Ray executable path.");
}

TEST_F(RaytraceTest, NoSceneWrittenMeansNoRayTracerStarted) {
    open_structure("1ubq.pdb");
    setup.povray_path = fake_povray();
    struct no_scene_case {
        const char* what;
        bool temp_folder;
        bool gl;
    };
    for (const no_scene_case& c : {no_scene_case{"missing temporary folder", false, true},
                                   no_scene_case{"no OpenGL context", true, false}}) {
        SCOPED_TRACE(c.what);
        errors().clear();
        snprintf(temp_files_path, CFG_TEXT_MAX, c.temp_folder ? "%s" : "%s/missing-folder", dir.c_str());
        int ready = gl_ready;
        gl_ready = c.gl;
        EXPECT_EQ(raytrace_world(setup, &run), -1);
        gl_ready = ready;
        EXPECT_EQ(errors().size(), 1u);
        if (!c.temp_folder && !errors().empty()) {
            EXPECT_EQ(errors()[0], "Can't open output file!\nNo folder of our own could be made in the temporary files "
                                   "folder " + dir + "/missing-folder: No such file or directory.");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_NE(access((dir + "/ran").c_str(), F_OK), 0) << "the ray tracer ran without a scene";
    }
    // The same stand-in does run once the scene can be written.
    snprintf(temp_files_path, CFG_TEXT_MAX, "%s", dir.c_str());
    EXPECT_EQ(raytrace_world(setup, &run), 0);
    EXPECT_TRUE(wait_for([&] { return access((dir + "/ran").c_str(), F_OK) == 0; }, 10));
    EXPECT_EQ(read_file(dir + "/seen.pov"), read_file(run.scene));
    finish(&run);
}

TEST_F(RaytraceTest, EmptyWorldDoesNothing) {
    setup.povray_path = fake_povray();
    EXPECT_EQ(raytrace_world(setup, &run), 1);
    EXPECT_NE(access(povray_scene_path().c_str(), F_OK), 0);
    EXPECT_TRUE(surface->sink.calls.errors.empty());
}

// A size no picture can have is refused before anything is written or run,
// so the dialog can stay open for another try.
TEST_F(RaytraceTest, RefusedSizeWritesAndStartsNothing) {
    open_structure("1ubq.pdb");
    setup.povray_path = fake_povray();
    setup.height_text = "0";
    raytrace_run run;
    EXPECT_EQ(raytrace_world(setup, &run), 1);
    EXPECT_EQ(surface->sink.calls.errors,
              std::vector<std::string>{"'0' is out of range; enter a number from 1 to 2147483647."});
    EXPECT_NE(access(povray_scene_path().c_str(), F_OK), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(access((dir + "/ran").c_str(), F_OK), 0) << "the ray tracer ran";
}

struct left_out_case {
    const char* name;
    i32 atom_style, bb_style;
    const char* warning;  // empty: none
};

class RayLeftOutStyles : public RaytraceTest, public ::testing::WithParamInterface<left_out_case> {};

// An empty picture is no surprise: the styles it cannot show are named in a
// warning, nothing having failed.
TEST_P(RayLeftOutStyles, AreNamedWhenTheSceneIsWritten) {
    const left_out_case& c = GetParam();
    open_structure("1ubq.pdb");
    set_atom_style(c.atom_style);
    set_bb_style(c.bb_style);
    std::string scene = dir + "/styles.pov";
    ASSERT_TRUE(write_ray_scene(setup, scene.c_str(), 32, 24));
    std::vector<std::string> expected;
    if (*c.warning)
        expected.push_back(std::string("These styles have no ray-traced form and are left out of the picture: ") +
                           c.warning + ".");
    EXPECT_EQ(warnings(), expected);
    EXPECT_TRUE(errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Styles, RayLeftOutStyles,
    ::testing::Values(left_out_case{"AllDrawn", STYLE_SPHERES, BB_TUBE, ""},
                      left_out_case{"Cartoon", STYLE_NONE, BB_CARTOON, "backbone Cartoon"},
                      left_out_case{"Ribbons", STYLE_WIRE, BB_FLAT_RIBBON | BB_SOLID_RIBBON | BB_WIRE,
                                    "backbone Flat Ribbon, Solid Ribbon"},
                      left_out_case{"AtomsAndBackbone", STYLE_POINTS | STYLE_CYLINDER_CAP, BB_SPLINE | BB_LADDER,
                                    "backbone Spline, Ladder; atoms Capped cylinders, Points"}),
    [](const ::testing::TestParamInfo<left_out_case>& info) { return std::string(info.param.name); });

// Cartoon has no ray-traced form: the warning names it, and the picture
// holds the spheres, which have one.
TEST_F(RaytraceTest, AStyleLeftOutIsAWarningAndTheRestIsDrawn) {
    if (!command_succeeds("command -v povray")) GTEST_SKIP() << "povray is not installed";
    open_structure("1ubq.pdb");
    set_atom_style(STYLE_SPHERES);
    set_atom_colors(SCHEME_CPK);
    set_bb_style(BB_CARTOON);
    cur_world->view->sc *= 3.0f;
    rebuild_and_draw();
    ASSERT_EQ(raytrace_world(setup, &run), 0);
    EXPECT_EQ(warnings(), std::vector<std::string>{"These styles have no ray-traced form and are left out of the "
                                                   "picture: backbone Cartoon."});
    EXPECT_EQ(finish(&run), 1) << (errors().empty() ? "" : errors()[0]);
    EXPECT_TRUE(errors().empty());
    EXPECT_GT(lit_pixels(setup.picture), 160 * 120 / 20) << "the picture is nearly empty";
}
