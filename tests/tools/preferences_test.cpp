// The preferences window's conversions and the file-type registration, the
// latter checked with xdg-mime on a temporary data directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include <cstdlib>
#include <fstream>

#include "core/config.h"
#include "model/records.h"
#include "platform/file_types.h"
#include "tests/support/external_tool.h"
#include "tests/support/fixtures.h"
#include "tools/preferences.h"

namespace {

// The round trip below runs once for each style scale listed in the instantiation.
class ScaleRoundTrip : public ::testing::TestWithParam<style_scale> {};

// scale_of_position gives the stored scale for a slider position, and position_of_scale maps it
// back. Every position from 1 to 100 must come back unchanged, so no two positions share a scale.
TEST_P(ScaleRoundTrip, EveryPositionShowsAgainWhatItStored) {
    for (int p = 1; p <= 100; p++)
        EXPECT_EQ(position_of_scale(GetParam(), scale_of_position(GetParam(), p)), p) << "position " << p;
}

std::string scale_name(const ::testing::TestParamInfo<style_scale>& info) {
    // The array is indexed by the parameter value itself, so its order must follow the style_scale
    // values.
    static const char* const names[SCALE_COUNT] = {"Line", "Point", "Cylinder", "Sphere", "Ribbon"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaleRoundTrip,
                         ::testing::Values(SCALE_LINE, SCALE_POINT, SCALE_CYLINDER, SCALE_SPHERE, SCALE_RIBBON),
                         scale_name);

// Each style's slider puts a scale of 1.0 at its own position, so the conversion differs from
// style to style.
TEST(Preferences, ScaleOfOneShowsTheResetPositions) {
    EXPECT_EQ(position_of_scale(SCALE_LINE, 1.0f), 6);
    EXPECT_EQ(position_of_scale(SCALE_POINT, 1.0f), 6);
    EXPECT_EQ(position_of_scale(SCALE_CYLINDER, 1.0f), 100);
    EXPECT_EQ(position_of_scale(SCALE_SPHERE, 1.0f), 50);
    EXPECT_EQ(position_of_scale(SCALE_RIBBON, 1.0f), 25);
}

TEST(Preferences, StereoAngleRoundTripsOverTheWholeSlider) {
    // Positions 0 to 200 must all round-trip. An angle of -0.11 must show at position 56.
    for (int p = 0; p <= 200; p++) EXPECT_EQ(position_of_stereo_angle(stereo_angle_of_position(p)), p);
    EXPECT_EQ(position_of_stereo_angle(-0.11f), 56);
}

// The box never stores fewer than one strand: 0 and 1 both store 1, 5 and 6 store 2, and 7 stores
// 3. A count of 2 shows as 5.
TEST(Preferences, StrandsBoxStoresAtLeastOne) {
    EXPECT_EQ(ns_of_strands_box(0), 1);
    EXPECT_EQ(ns_of_strands_box(1), 1);
    EXPECT_EQ(ns_of_strands_box(5), 2);
    EXPECT_EQ(ns_of_strands_box(6), 2);
    EXPECT_EQ(ns_of_strands_box(7), 3);
    EXPECT_EQ(strands_box_of(2), 5);
}

TEST(Preferences, PerspectiveScalesTheViewAndNeverDividesByZero) {
    // fov is a global that set_perspective reads and replaces. The expected values show the view
    // scale following the ratio of new to old: 2.0 × 80 / 40 = 4.0.
    view v = {};
    v.sc = 2.0f;
    fov = 40;
    set_perspective(&v, 80);
    EXPECT_FLOAT_EQ(fov, 80.0f);
    EXPECT_FLOAT_EQ(v.sc, 4.0f);
    // With the old fov at 0, no ratio can be formed. The scale must stay at 4.0 and finite while
    // fov still takes the new 50.
    fov = 0;
    set_perspective(&v, 50);
    EXPECT_FLOAT_EQ(fov, 50.0f);
    EXPECT_FLOAT_EQ(v.sc, 4.0f);
    EXPECT_TRUE(std::isfinite(v.sc));
}

TEST(Preferences, LightColoursPackAsThePanelsShowThem) {
    f32 c[4] = {1.0f, 0.5f, 0.0f, 0.7f};
    // Red 1.0 fills the low byte with 0xFF, green 0.5 gives 0x80 in the middle byte, and blue 0
    // leaves the top byte empty. The fourth component plays no part.
    EXPECT_EQ(packed_light_color(c), 0x0080FF);
    // Unpacking reads the bytes in the same order and divides each by 256, so 0x10 in the low byte
    // gives red 16/256. The fourth component keeps its value.
    set_light_color(c, 0x402010);
    EXPECT_FLOAT_EQ(c[0], 16.0f / 256);
    EXPECT_FLOAT_EQ(c[1], 32.0f / 256);
    EXPECT_FLOAT_EQ(c[2], 64.0f / 256);
    EXPECT_FLOAT_EQ(c[3], 0.7f);
}

TEST(Preferences, PickerCentreAndCorners) {
    // A light at x = y = 0 puts the picker's cross at the centre, 30 by 30. Moving never changes
    // the third and fourth components of the position.
    light l = {};
    l.position[2] = 3.0f;
    l.position[3] = 0.5f;
    int px, py;
    picker_cross(l, &px, &py);
    EXPECT_EQ(px, 30);
    EXPECT_EQ(py, 30);
    // Moves past the picker's edge clamp to its corners. Screen x 61 and y 0 give (1, 1), so the
    // top edge is +1, and x -20 with y 200 give (-1, -1).
    picker_move(&l, 61, 0);
    EXPECT_FLOAT_EQ(l.position[0], 1.0f);
    EXPECT_FLOAT_EQ(l.position[1], 1.0f);
    picker_move(&l, -20, 200);
    EXPECT_FLOAT_EQ(l.position[0], -1.0f);
    EXPECT_FLOAT_EQ(l.position[1], -1.0f);
    EXPECT_FLOAT_EQ(l.position[2], 3.0f);
    EXPECT_FLOAT_EQ(l.position[3], 0.5f);
}

TEST(Preferences, ShorterTemporaryPathLeavesNothingBehind) {
    // A shorter path set after a longer one must leave none of the old text's tail in
    // temp_files_path.
    set_temp_files_path("/var/tmp/zelmoranthe");
    set_temp_files_path("/var/tmp");
    EXPECT_STREQ(temp_files_path, "/var/tmp");
}

// A data and configuration directory of the test's own, with another
// program's associations already in place.
class Registration : public ::testing::Test {
protected:
    // Points XDG_DATA_HOME and XDG_CONFIG_HOME into a fresh temporary directory and keeps the old
    // values. It then seeds mimeapps.list with another viewer's default for chemical/x-pdb and an
    // editor's default and added association for text/plain, so the tests can check that these
    // survive.
    void SetUp() override {
        dir = make_temp_dir();
        // An unset variable is remembered as empty.
        old_data = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
        old_config = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
        setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        mkdir((dir + "/data").c_str(), 0755);
        mkdir((dir + "/data/applications").c_str(), 0755);
        std::ofstream(dir + "/data/applications/mimeapps.list") << "[Default Applications]\n"
                                                                   "chemical/x-pdb=other-viewer.desktop\n"
                                                                   "text/plain=editor.desktop\n"
                                                                   "\n[Added Associations]\n"
                                                                   "text/plain=editor.desktop;\n";
        // xdg-mime only names programs whose desktop entries exist.
        for (const char* other : {"other-viewer", "editor"})
            std::ofstream(dir + "/data/applications/" + other + ".desktop")
                << "[Desktop Entry]\nType=Application\nName=" << other << "\nExec=/bin/true %f\n";
    }
    // Both variables are restored. One that was unset or empty before is removed again after being
    // set, so no empty value is left behind.
    void TearDown() override {
        setenv("XDG_DATA_HOME", old_data.c_str(), 1);
        setenv("XDG_CONFIG_HOME", old_config.c_str(), 1);
        if (old_data.empty()) unsetenv("XDG_DATA_HOME");
        if (old_config.empty()) unsetenv("XDG_CONFIG_HOME");
    }
    // Runs xdg-mime query with the given arguments and returns its output with trailing newlines
    // and blanks removed.
    std::string query(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdg-mime", "query"};
        argv.insert(argv.end(), args.begin(), args.end());
        bool ok = false;
        std::string out = run_program(argv, &ok);
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }
    std::string dir, old_data, old_config;
};

// The program path holds a blank, so the Exec line must quote it. The default for our own MIME
// type must become our desktop entry.
TEST_F(Registration, RegisterWritesTheDesktopEntryAndOurDefaults) {
    if (!command_succeeds("command -v xdg-mime")) GTEST_SKIP() << "xdg-utils is not installed";
    ASSERT_TRUE(register_file_types("/opt/my tools/zelmoranthe", {"pdb", "mol2"}, true));
    std::string entry = read_file(dir + "/data/applications/zelmoranthe.desktop");
    EXPECT_NE(entry.find("Exec=\"/opt/my tools/zelmoranthe\" %f\n"), std::string::npos) << entry;
    EXPECT_EQ(query({"default", zel_mime_type}), "zelmoranthe.desktop");
    EXPECT_TRUE(extension_registered("pdb"));
    EXPECT_TRUE(extension_registered("mol2"));
    EXPECT_FALSE(extension_registered("alc"));
    // The system's tool took our package into the user's MIME database.
    if (command_succeeds("command -v update-mime-database")) {
        std::string globs = read_file(dir + "/data/mime/globs2");
        EXPECT_NE(globs.find(std::string("80:") + zel_mime_type + ":*.pdb\n"), std::string::npos) << globs;
        EXPECT_NE(globs.find(std::string("80:") + zel_mime_type + ":*.mol2\n"), std::string::npos) << globs;
    }
    // The defaults of other programs, seeded in SetUp, must be left as they were.
    EXPECT_EQ(query({"default", "text/plain"}), "editor.desktop");
    EXPECT_EQ(query({"default", "chemical/x-pdb"}), "other-viewer.desktop");
}

// Unregistering pdb leaves zel and our default in place. Unregistering the last extension removes
// our MIME package file and every mention of our type from mimeapps.list, while the other
// programs' lines in both sections stay.
TEST_F(Registration, UnregisterRemovesOnlyOurs) {
    if (!command_succeeds("command -v xdg-mime")) GTEST_SKIP() << "xdg-utils is not installed";
    ASSERT_TRUE(register_file_types("/usr/bin/zelmoranthe", {"pdb", "zel"}, true));
    ASSERT_TRUE(register_file_types("/usr/bin/zelmoranthe", {"pdb"}, false));
    EXPECT_FALSE(extension_registered("pdb"));
    EXPECT_TRUE(extension_registered("zel"));
    EXPECT_EQ(query({"default", zel_mime_type}), "zelmoranthe.desktop");
    ASSERT_TRUE(register_file_types("/usr/bin/zelmoranthe", {"zel"}, false));
    EXPECT_EQ(access((dir + "/data/mime/packages/zelmoranthe.xml").c_str(), F_OK), -1);
    std::string list = read_file(dir + "/data/applications/mimeapps.list");
    EXPECT_EQ(list.find(zel_mime_type), std::string::npos);
    EXPECT_NE(list.find("chemical/x-pdb=other-viewer.desktop"), std::string::npos);
    EXPECT_NE(list.find("[Added Associations]\ntext/plain=editor.desktop;"), std::string::npos);
    EXPECT_EQ(query({"default", "text/plain"}), "editor.desktop");
}

// Unregistering an extension that was never registered still succeeds and writes the desktop entry
// with its Exec line.
TEST_F(Registration, UnregisterWithoutRegisterStillWritesTheOpenCommand) {
    ASSERT_TRUE(register_file_types("/usr/bin/zelmoranthe", {"hin"}, false));
    EXPECT_NE(read_file(dir + "/data/applications/zelmoranthe.desktop").find("Exec="), std::string::npos);
    EXPECT_FALSE(extension_registered("hin"));
}

TEST_F(Registration, ReservedCharactersInTheProgramPathStayOneArgument) {
    // Once the C++ escapes are undone, the expected Exec text puts two backslashes before the
    // double quote, the dollar and the backtick, turns the backslash into four and doubles the
    // percent. All of it sits inside one pair of quotes, so the path stays a single argument.
    ASSERT_TRUE(register_file_types("/tmp/a\"b$c`d\\e%f", {}, true));
    std::string entry = read_file(dir + "/data/applications/zelmoranthe.desktop");
    EXPECT_NE(entry.find("Exec=\"/tmp/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f\" %f\n"), std::string::npos) << entry;
}

TEST_F(Registration, UnwritableDataDirectoryGivesTheMessage) {
    // A regular file stands where a folder is needed, so nothing can be created under the new
    // XDG_DATA_HOME. Registration must fail with exactly one message.
    std::ofstream(dir + "/file") << "x";
    setenv("XDG_DATA_HOME", (dir + "/file/data").c_str(), 1);
    RecordingSink sink;
    EXPECT_FALSE(register_file_types("/usr/bin/zelmoranthe", {"pdb"}, true));
    ASSERT_EQ(sink.calls.errors.size(), 1u);
    EXPECT_EQ(sink.calls.errors[0], "Can't access system registry.");
}

TEST_F(Registration, OnlyPlainExtensionsAreWritten) {
    // An extension holding a path separator, and an empty one, are refused and never recorded.
    EXPECT_FALSE(set_extensions_registered({"../pdb"}, true));
    EXPECT_FALSE(set_extensions_registered({""}, true));
    EXPECT_FALSE(extension_registered("../pdb"));
    // The plain ones beside them are still written.
    EXPECT_FALSE(set_extensions_registered({"../mol", "mol"}, true));
    EXPECT_EQ(registered_extensions(), std::vector<std::string>{"mol"});
}

}  // namespace
