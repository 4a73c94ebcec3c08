/*
 * Tests the configuration reader and writer against a file in a fresh temporary directory. SetUp
 * points program_dir there, so read_config and write_config use its zel.cfg, and TearDown removes
 * it. Table-driven cases reset the defaults, read one line and compare a setting before and after.
 * Round-trip tests write, reset, read and write again, and require identical bytes. Other tests
 * cover whole text values, long lines, the byte parser, monitor lines, the locale, the private
 * temporary path, a missing file, and write failures that report through a RecordingSink.
 */
#include "core/config.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_sink.h"

namespace {

// The file write_config makes from the built-in defaults.
const char DEFAULT_FILE[] =
    ";\n; ### Zelmoranthe 0.75\n"
    "; ### Configuration file\n;\n"
    "\n;\n; ### Global properties\n;\n\n"
    "Main module left: 0\n"
    "Main module top: 0\n"
    "Main module width: 0\n"
    "Main module height: 0\n"
    "Main module visible: 1\n"
    "Main module maximized: 0\n"
    "Sequence Processor module left: 0\n"
    "Sequence Processor module top: 0\n"
    "Sequence Processor module width: 0\n"
    "Sequence Processor module height: 0\n"
    "Sequence Processor module visible: 1\n"
    "Hierarchy window left: 0\n"
    "Hierarchy window top: 0\n"
    "Hierarchy window width: 0\n"
    "Hierarchy window height: 0\n"
    "Hierarchy window visible: 1\n"
    "Chain builder left: 0\n"
    "Chain builder top: 0\n"
    "Chain builder visible: 1\n"
    "Animation Control Panel left: 0\n"
    "Animation Control Panel top: 0\n"
    "Animation Control Panel visible: 1\n"
    "Manipulation mode: 1\n"
    "Pickup mode: 2\n"
    "Pickup precision: 10\n"
    "Flexible animation: 0\n"
    "Flexible ratio: 0.750000\n"
    "Animate models: 0\n"
    "Animation mode: 0\n"
    "Animation speed: 50\n"
    "Animation frame skip: 0\n"
    "Selection color: 1.000 0.800 0.000\n"
    "Monitor color: 0.000 1.000 0.000\n"
    "Restraints color: 1.000 0.000 0.000\n"
    "Display hydrogens: 1\n"
    "Superimpose C-alpha: 1\n"
    "Confirm exit: 0\n"
    "Confirm destroy: 1\n"
    "Display toolbar: 1\n"
    "Fast manipulation: 0\n"
    "Use toys: 0\n"
    "Neighborhood size: 4.50\n"
    "Hide graphs: 0\n"
    "Allow multiple instances: 0\n"
    "Disable cursor: 0\n"
    "Stereo separation: 25.0\n"
    "Stereo angle: -0.110\n"
    "Current monitor: 4\n"
    "Fog front: 60\n"
    "Fog back: 160\n"
    "FOV: 100.00\n"
    "Blur decay: 12\n"
    "Sequence Processor Font name: Courier New\n"
    "Sequence Processor Font size: 8\n"
    "Sequence Processor Width: 80\n"
    "Sequence Processor auto-update: 1\n"
    "\n;\n; ### File I/O properties\n;\n\n"
    "Molecule files path: \n"
    "PDB files path: \n"
    "Temporary files path: \n"
    "Rebuilding bonds: 1\n"
    "Auto format recognition: 1\n"
    "Auto Centering: 1\n"
    "Replacing worlds: 1\n"
    "POV-Ray executable path: \n"
    "First model only: 1\n"
    "Multiple models: 1\n"
    "Create new world: 1\n"
    "Save CONECT: 1\n"
    "CONECT HETERO only: 1\n"
    "Skip water: 1\n"
    "TRA header: 5\n"
    "TRA size: 1.4500\n"
    "PS background: 0\n"
    "PS smooth: 1\n"
    "PS quality: 0.10000\n"
    "\n;\n; ### PSI-BLAST settings\n;\n\n"
    "PSI-BLAST executable path: \n"
    "PSI-BLAST data path: \n"
    "PSI-BLAST low complexity filtering: 1\n"
    "PSI-BLAST number of iterations: 1\n"
    "PSI-BLAST expectation value: 0.001000\n"
    "\n;\n; ### TINKER settings\n;\n\n"
    "Use TINKER program: 0\n"
    "TINKER executable path: \n"
    "TINKER parameter file: d:/tinker/mm3.prm\n"
    "\n\n;\n; ### End of configuration file\n;\n";

// ModelTest's SetUp runs before the temporary directory is made, and its TearDown runs after the
// directory is removed, so the model state wraps each configuration test.
class ConfigTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        dir_ = make_temp_dir();
        // The writer must put zel.cfg in program_dir, because path() and every file comparison
        // below look for it there; the copy is bounded by the size of program_dir.
        snprintf(program_dir, sizeof program_dir, "%s", dir_.c_str());
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        // program_dir is cleared after the directory is deleted, so nothing later can read or
        // write a path that no longer exists.
        program_dir[0] = 0;
        ModelTest::TearDown();
    }
    std::string path() const { return dir_ + "/zel.cfg"; }
    // Binary mode keeps "\r\n" and a lone "\r" exactly as written for the reader. The temporary
    // stream is flushed and closed at the end of the statement, before read_config opens the file.
    void put_file(const std::string& text) const { std::ofstream(path(), std::ios::binary) << text; }
    int read_text(const std::string& text) const {
        put_file(text);
        return read_config();
    }
    // EXPECT is used rather than ASSERT because ASSERT_* can only be used in functions that return
    // void. After a failed write, this still returns whatever file is on disk.
    std::string write_and_load() const {
        EXPECT_EQ(write_config(), 0);
        return read_file(path());
    }
    std::string non_defaults_round_trip() const;
    // Lets tests check that a write leaves no extra files beside zel.cfg.
    std::vector<std::string> dir_entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
        return names;
    }
    std::string dir_;
};

// A setting changed by one configuration line; KEEP: the line changes nothing.
const double KEEP = NAN;
// Each case names its setting through a getter, so int, byte and float settings can share one
// table and be compared as double; NaN never compares equal, so the test detects KEEP with isnan.
struct line_case {
    std::string text;
    double (*value)();
    double expected;
};

// These getters convert one global setting to double. Those from v_lwd on read through
// cur_world->view, so a world must exist when they run.
double v_fog_front() { return fog_front; }
double v_fog_back() { return fog_back; }
double v_fov() { return fov; }
double v_frame_skip() { return anim_frame_skip; }
double v_anim_mode() { return anim_mode; }
double v_manipulation() { return manipulation_mode; }
double v_pickup_mode() { return pickup_mode; }
double v_rebuild() { return opt_rebuild_bonds; }
double v_sel_r() { return selection_color[0]; }
double v_sel_g() { return selection_color[1]; }
double v_sel_b() { return selection_color[2]; }
double v_stereo_angle() { return stereo_angle; }
double v_blur() { return blur_decay; }
double v_separation() { return stereo_separation; }
double v_precision() { return pickup_precision; }
double v_ps_quality() { return ps_quality; }
double v_ratio() { return flexible_ratio; }
double v_evalue() { return blast_evalue; }
double v_lwd() { return cur_world->view->lwd; }
double v_aa() { return cur_world->view->aa; }
double v_bg1() { return cur_world->view->bg[0]; }
double v_bg9() { return cur_world->view->bg[8]; }
double v_yshift() { return cur_world->view->dxdy[1]; }
double v_strands() { return cur_world->view->ns; }

// Byte settings keep only the low byte: a frame skip of 300 becomes 44 (300 - 256) and -1 becomes
// 255; an animation mode of 258 becomes 2, which is in range while 4 is not. For FOV, 545 passes
// and 546 fails because 0.33 × 545 = 179.85 but 0.33 × 546 = 180.18. Each colour component is
// checked on its own, so only the green 2.0 is dropped.
const line_case line_cases[] = {
    {"Fog front: 70\n", v_fog_front, 70},
    {"Fog front: 999\n", v_fog_front, KEEP},  // out of range
    {"FOV: 90\n", v_fov, KEEP},               // 8 characters: too short
    {"FOV: 90.00\n", v_fov, 90},
    {"; Fog front: 70\n", v_fog_front, KEEP},  // comment
    {"my Fog front: 70 is set\n", v_fog_front, KEEP},  // a key counts only at the start
    {"Fog front : 70\n", v_fog_front, KEEP},
    {"Fog frontier: 70\n", v_fog_front, KEEP},
    {"Molecule files path: 30 FOV: 30.00\n", v_fov, KEEP},
    {"Fog front 70 without colon\n", v_fog_front, KEEP},
    {"Fog front: many\n", v_fog_front, KEEP},
    {"Fog front: 99999999999\n", v_fog_front, KEEP},  // beyond int
    {"Fog front: 70", v_fog_front, 70},              // last line without line end
    {"Fog front: 70\r\n", v_fog_front, 70},
    {"Fog front: 70 and Fog back: 80\n", v_fog_front, 70},
    {"Fog front: 70 and Fog back: 80\n", v_fog_back, KEEP},
    {"Animation frame skip: 300\n", v_frame_skip, 44},
    {"Animation frame skip: -1\n", v_frame_skip, 255},
    {"Animation mode: 4\n", v_anim_mode, KEEP},
    {"Animation mode: 258\n", v_anim_mode, 2},
    {"Manipulation mode: 0\n", v_manipulation, KEEP},
    {"Pickup mode: 3\n", v_pickup_mode, 3},
    {"Rebuilding bonds: 0\n", v_rebuild, 0},
    {"Rebuilding bonds: 256\n", v_rebuild, 0},  // the byte 0 passes, the int 256 not
    {"Rebuilding bonds: 2\n", v_rebuild, KEEP},
    {"Selection color: 0.5 2.0 0.25\n", v_sel_r, 0.5},
    {"Selection color: 0.5 2.0 0.25\n", v_sel_g, KEEP},
    {"Selection color: 0.5 2.0 0.25\n", v_sel_b, 0.25},
    {"Selection color: 0.5 x 0.25\n", v_sel_b, KEEP},  // reading stops at x
    {"Stereo angle: -0.250\n", v_stereo_angle, -0.25},
    {"Stereo angle: 180.000\n", v_stereo_angle, 180},
    {"Stereo angle: -180.500\n", v_stereo_angle, KEEP},
    {"Blur decay: 0\n", v_blur, KEEP},
    {"Blur decay: 200\n", v_blur, 200},
    {"Blur decay: 201\n", v_blur, KEEP},
    {"Stereo separation: 300.0\n", v_separation, 300},
    {"Stereo separation: 300.5\n", v_separation, KEEP},
    {"Pickup precision: 0\n", v_precision, 0},
    {"Pickup precision: 26\n", v_precision, KEEP},
    {"PS quality: 0.10000\n", v_ps_quality, 0.1},
    {"PS quality: -1.00000\n", v_ps_quality, KEEP},
    {"FOV: 545.00\n", v_fov, 545},
    {"FOV: 546.00\n", v_fov, KEEP},  // 0.33 x 546 is beyond 180 degrees
    {"FOV: 0.00\n", v_fov, KEEP},
    {"FOV: -10.00\n", v_fov, KEEP},
    {"FOV: 0.01\n", v_fov, 0.01},
    {"FOV: 0.004\n", v_fov, KEEP},  // would be written as 0.00
    {"FOV: 33.333\n", v_fov, KEEP},  // would be written as 33.33
    {"FOV: 33.33\n", v_fov, 33.33},
    {"Flexible ratio: 1.250000\n", v_ratio, 1.25},
    {"Flexible ratio: nan\n", v_ratio, KEEP},
    {"PSI-BLAST expectation value: 0.000000\n", v_evalue, KEEP},
    {"Line width: 2.5\n", v_lwd, 2.5},
    {"Line width: 17.0\n", v_lwd, KEEP},
    {"Antialiasing: 256\n", v_aa, 0},
    {"Background gradient color 9: 255\n", v_bg9, 255},
    {"Background gradient color 1: -1\n", v_bg1, KEEP},
    {"Position Y-shift: -5.5\n", v_yshift, -5.5},
    {"Number of strands: 0\n", v_strands, KEEP},
    {"Number of strands: 7\n", v_strands, 7},
};

// Defaults are reset before each case so one line's effect cannot leak into the next. The
// comparison is done in float because the settings are floats, while values such as 0.1 in the
// table are doubles.
TEST_F(ConfigTest, EachLineHasItsEffect) {
    for (const line_case& c : line_cases) {
        SCOPED_TRACE(c.text);
        reset_config_defaults();
        double before = c.value();
        // ASSERT ends the whole loop on a read failure, because every later case would depend on
        // reading working.
        ASSERT_EQ(read_text(c.text), 0);
        if (std::isnan(c.expected))
            EXPECT_EQ(c.value(), before);
        else
            EXPECT_FLOAT_EQ((float)c.value(), (float)c.expected);
    }
}

// setting is one of the fixed CFG_TEXT_MAX-byte text buffers, written directly by both the test
// and the reader.
struct text_case {
    std::string text;
    char* setting;
    std::string expected;
};

// This text is written into the setting before each read, so a case that expects it proves the
// line left the buffer untouched.
const std::string KEPT = "previous value";

TEST_F(ConfigTest, TextValuesAreKeptWhole) {
    const text_case cases[] = {
        {"Molecule files path: C:\\mol\\files\n", molecule_files_path, "C:\\mol\\files"},
        {"Molecule files path: /data/my mol", molecule_files_path, "/data/my mol"},
        {"Molecule files path: /data/crlf\r\n", molecule_files_path, "/data/crlf"},
        // The last line of a file written with CR LF line ends but cut after the CR.
        {"PDB files path: /tmp/x\r", pdb_files_path, "/tmp/x"},
        {"Fog back: 90\r\nTemporary files path: /tmp/t\r", temp_files_path, "/tmp/t"},
        {"Molecule files path: \n", molecule_files_path, ""},
        {"Molecule files path:\n", molecule_files_path, ""},
        {"Molecule files path /x\n", molecule_files_path, KEPT},
        {"PDB files path: /pdb\n", pdb_files_path, "/pdb"},
        {"POV-Ray executable path: /usr/bin/povray\n", povray_path, "/usr/bin/povray"},
        {"Sequence Processor Font name: Mono Sans\n", seqproc_font_name, "Mono Sans"},
        {"PSI-BLAST data path: /db\n", blast_data_path, "/db"},
        {"TINKER executable path: /opt/tinker\n", tinker_exe_path, "/opt/tinker"},
        {"TINKER parameter file: /opt/tinker/params/mm3.prm\n", tinker_param_file, "/opt/tinker/params/mm3.prm"},
        {"Molecule files path: " + std::string(CFG_TEXT_MAX - 1, 'a') + "\n", molecule_files_path,
         std::string(CFG_TEXT_MAX - 1, 'a')},
        {"Molecule files path: " + std::string(CFG_TEXT_MAX, 'a') + "\n", molecule_files_path, KEPT},
    };
    // The last two cases mark the limit: CFG_TEXT_MAX - 1 characters fit with the terminator, and
    // a value of CFG_TEXT_MAX characters is rejected whole rather than cut short.
    for (const text_case& c : cases) {
        // Only the first 60 characters are traced, so the long-value cases stay readable in
        // failure output.
        SCOPED_TRACE(c.text.substr(0, 60));
        snprintf(c.setting, CFG_TEXT_MAX, "%s", KEPT.c_str());
        ASSERT_EQ(read_text(c.text), 0);
        EXPECT_EQ(std::string(c.setting), c.expected);
    }
}

TEST_F(ConfigTest, LongLinesAreReadWhole) {
    // Split into pieces, the tail of this comment would be read as a setting.
    std::string comment = ";" + std::string(1500, ' ') + "Fog front: 70\n";
    std::string path = "/" + std::string(2000, 'p');
    // Fog back after the 2000-character path shows that reading resumes at the next line;
    // fog_front must stay at its default of 60, because its key sits inside a comment line.
    ASSERT_EQ(read_text(comment + "Molecule files path: " + path + "\nFog back: 90\n"), 0);
    EXPECT_EQ(fog_front, 60);
    EXPECT_EQ(std::string(molecule_files_path), path);
    EXPECT_EQ(fog_back, 90);
}

// Only the low byte of the int changes: 259 is 0x103, so its low byte 3 lands in range and
// 0x12345600 becomes 0x12345603; 4 is out of 0..3 and leaves it alone. 513 is 0x201, whose low
// byte 1 is within 1..3.
TEST_F(ConfigTest, ByteParserKeepsTheOtherBytesOfAnIntSetting) {
    int setting = 0x12345600;
    cfg_parse_byte("Animation mode: 259", 0, 3, &setting);
    EXPECT_EQ(setting, 0x12345603);
    cfg_parse_byte("Animation mode: 4", 0, 3, &setting);
    EXPECT_EQ(setting, 0x12345603);
    u8 byte = 7;
    cfg_parse_byte("Pickup mode: 513", 1, 3, &byte);
    EXPECT_EQ(byte, 1);
}

// Each line gives a kind and three coordinates, and complete lines are appended in file order.
// Kind 4 gives MONITOR_BEST_RMSD and kind 1 gives MONITOR_DISTANCE. No atoms are named, so every
// atom slot is null, and the two-coordinate line adds nothing, so the list ends after two entries.
TEST_F(ConfigTest, GlobalMonitorLinesAppendMonitors) {
    ASSERT_EQ(read_text("Global monitor: 4 20 15 0\n"
                        "Global monitor: 1 1.5 -2.5 3.5\n"
                        "Global monitor: 2 1 2\n"),  // incomplete: ignored
              0);
    monitor* m = cur_world->monitors;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, MONITOR_BEST_RMSD);
    EXPECT_EQ(m->pos[0], 20.0f);
    EXPECT_EQ(m->pos[1], 15.0f);
    EXPECT_EQ(m->pos[2], 0.0f);
    for (atom* a : m->atoms) EXPECT_EQ(a, nullptr);
    m = m->next;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, MONITOR_DISTANCE);
    EXPECT_EQ(m->pos[1], -2.5f);
    EXPECT_EQ(m->next, nullptr);
}

TEST_F(ConfigTest, DefaultsAreWrittenInTheirLayout) {
    EXPECT_EQ(write_and_load(), DEFAULT_FILE);
}

// Four float settings are overwritten before the read, so only the file can restore them; the
// short written forms -0.110 and 0.10000 must read back as the same floats. The temporary path,
// written empty, must come back as the private directory.
TEST_F(ConfigTest, DefaultsSurviveARoundTripByteForByte) {
    std::string first = write_and_load();
    flexible_ratio = 0;
    ps_quality = 50;
    stereo_angle = 0;
    fov = 20;
    ASSERT_EQ(read_config(), 0);
    EXPECT_EQ(flexible_ratio, 0.75f);
    EXPECT_EQ(ps_quality, 0.1f);
    EXPECT_EQ(stereo_angle, -0.11f);
    EXPECT_EQ(fov, 100.0f);
    EXPECT_EQ(std::string(temp_files_path), private_temp_dir());
    EXPECT_EQ(write_and_load(), first);
}

// Values at the edges of what the program itself sets.
void set_non_defaults() {
    // None of these values is a default, so every one of them appears in the written file and must
    // be restored by the read.
    main_left = -100;
    main_width = 800;
    seqproc_visible = 0;
    manipulation_mode = 3;
    pickup_mode = 1;
    pickup_precision = 0;
    flexible_animation = 2;
    flexible_ratio = 1.25f;
    animate_models = 1;
    anim_mode = 3;
    anim_speed = 1024;
    anim_frame_skip = 255;
    selection_color[1] = 0.25f;
    stereo_separation = 300;
    stereo_angle = -0.25f;
    fov = 400;
    blur_decay = 200;
    snprintf(seqproc_font_name, CFG_TEXT_MAX, "DejaVu Sans Mono");
    snprintf(molecule_files_path, CFG_TEXT_MAX, "C:\\Data\\mol files");
    // A path other than private_temp_dir() is written out in full, unlike the default, which is
    // written empty.
    snprintf(temp_files_path, CFG_TEXT_MAX, "/var/tmp/zel");
    opt_rebuild_bonds = 0;
    tra_size = 2.5f;
    ps_quality = 0;
    blast_evalue = 10;
    opt_use_tinker = 1;
    snprintf(tinker_exe_path, CFG_TEXT_MAX, "/opt/tinker/bin");
}

// Checks a sample of the values set_non_defaults gives, including the extremes 255, 300, 0 and
// -100.
void expect_non_defaults() {
    EXPECT_EQ(main_left, -100);
    EXPECT_EQ(manipulation_mode, 3);
    EXPECT_EQ(pickup_precision, 0.0f);
    EXPECT_EQ(flexible_ratio, 1.25f);
    EXPECT_EQ(anim_frame_skip, 255);
    EXPECT_EQ(selection_color[1], 0.25f);
    EXPECT_EQ(stereo_separation, 300.0f);
    EXPECT_EQ(stereo_angle, -0.25f);
    EXPECT_EQ(fov, 400.0f);
    EXPECT_EQ(blur_decay, 200);
    EXPECT_STREQ(molecule_files_path, "C:\\Data\\mol files");
    EXPECT_STREQ(temp_files_path, "/var/tmp/zel");
    EXPECT_EQ(opt_rebuild_bonds, 0);
    EXPECT_EQ(tra_size, 2.5f);
    EXPECT_EQ(ps_quality, 0.0f);
    EXPECT_STREQ(tinker_exe_path, "/opt/tinker/bin");
}

// Writes the changed settings, reads them back over the defaults and
// writes them again; returns the first file, which the second must equal.
std::string ConfigTest::non_defaults_round_trip() const {
    set_non_defaults();
    std::string first = write_and_load();
    // The reset between write and read makes the read restore each value, so a value left over
    // from set_non_defaults cannot pass.
    reset_config_defaults();
    EXPECT_EQ(read_config(), 0);
    expect_non_defaults();
    EXPECT_EQ(write_and_load(), first);
    return first;
}

TEST_F(ConfigTest, WrittenValuesAreAcceptedWhenReadBack) {
    std::string first = non_defaults_round_trip();
    // The stereo angle is written with three decimals, so -0.25 appears as -0.250.
    EXPECT_NE(first.find("Stereo angle: -0.250\n"), std::string::npos);
    EXPECT_NE(first.find("Temporary files path: /var/tmp/zel\n"), std::string::npos);
}

// Every expectation value the setting accepts comes back from the file as
// itself; one that six decimals render exactly keeps that form.
struct evalue_case {
    // name becomes the test's suffix through the lambda of INSTANTIATE_TEST_SUITE_P.
    const char* name;
    f32 value;
    const char* line;  // the line written, or null where only the value counts
};

class EvalueRoundTrip : public ConfigTest, public ::testing::WithParamInterface<evalue_case> {};

// Where six decimals cannot render the float, more digits are written: 0.00012345f appears as
// 0.000123449994, while 0.001 keeps the form 0.001000.
TEST_P(EvalueRoundTrip, ComesBackAsItself) {
    blast_evalue = GetParam().value;
    std::string written = write_and_load();
    if (GetParam().line) {
        EXPECT_NE(written.find(GetParam().line), std::string::npos) << written;
    }
    reset_config_defaults();
    ASSERT_EQ(read_config(), 0);
    EXPECT_EQ(blast_evalue, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, EvalueRoundTrip,
    ::testing::Values(evalue_case{"Smallest", 1e-14f, nullptr}, evalue_case{"Tiny", 1e-10f, nullptr},
                      evalue_case{"BelowSixDecimals", 4e-7f, nullptr},
                      evalue_case{"ManyDigits", 0.00012345f, "PSI-BLAST expectation value: 0.000123449994\n"},
                      evalue_case{"Default", 0.001f, "PSI-BLAST expectation value: 0.001000\n"},
                      evalue_case{"Largest", 1000.0f, "PSI-BLAST expectation value: 1000.000000\n"}),
    [](const ::testing::TestParamInfo<evalue_case>& info) { return std::string(info.param.name); });

// Every key the writer writes, in order.
std::vector<std::string> written_keys() {
    // Lines that are empty or start with ';' are skipped; every other line with a colon gives the
    // text before its first colon, so "Fog front: 60" yields "Fog front".
    std::vector<std::string> keys;
    std::istringstream in(DEFAULT_FILE);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != ';' && line.find(':') != std::string::npos)
            keys.push_back(line.substr(0, line.find(':')));
    return keys;
}

// Text values that name every key after a number and a colon: read back, they
// must set their own setting and nothing else, so a second write gives the
// same file.
TEST_F(ConfigTest, HostileTextValuesSurviveWriteReadWrite) {
    std::vector<std::string> keys = written_keys();
    // Sanity: the default file was split into its keys (one per setting).
    ASSERT_GE(keys.size(), 80u);
    // The leading "30" followed by keys mirrors the table case where "FOV: 30.00" follows a path;
    // every key that the writer writes appears inside the value with ": 1".
    std::string hostile = "30";
    for (const std::string& k : keys) hostile += " " + k + ": 1";
    // The 8 bytes leave room for the " %d" suffix and the terminator, so snprintf never truncates
    // a value.
    ASSERT_LT(hostile.size() + 8, (size_t)CFG_TEXT_MAX);
    set_non_defaults();
    char* texts[] = {seqproc_font_name, molecule_files_path, pdb_files_path, temp_files_path,
                     povray_path,       blast_exe_path,      blast_data_path, tinker_exe_path,
                     tinker_param_file};
    int i = 0;
    // Each text gets its own index suffix, so a value that landed in the wrong setting would show
    // up as a mismatch.
    for (char* t : texts) snprintf(t, CFG_TEXT_MAX, "%s %d", hostile.c_str(), i++);
    fov = 33.33f;
    std::string first = write_and_load();
    reset_config_defaults();
    ASSERT_EQ(read_config(), 0);
    i = 0;
    for (char* t : texts) EXPECT_EQ(std::string(t), hostile + " " + std::to_string(i++));
    // fov must keep 33.33, and fog_front its default of 60, although the text values contain "FOV:
    // 1" and "Fog front: 1".
    EXPECT_EQ(fov, 33.33f);
    EXPECT_EQ(fog_front, 60);
    EXPECT_EQ(write_and_load(), first);
}

// Restores the process locale when the test ends.
struct locale_guard {
    // The name is copied at once because a later setlocale call may overwrite the returned string.
    // The destructor also runs after GTEST_SKIP or a failed assertion.
    std::string saved = setlocale(LC_ALL, nullptr);
    ~locale_guard() { setlocale(LC_ALL, saved.c_str()); }
};

TEST_F(ConfigTest, NumbersUseADecimalPointInAnyLocale) {
    locale_guard guard;
    if (!setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 not installed";
    char probe[16];
    // This probe shows that the locale really prints a decimal comma, so the test's later lines
    // show that the writer and reader use a point even then.
    snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5");
    std::string first = non_defaults_round_trip();
    EXPECT_NE(first.find("Flexible ratio: 1.250000\n"), std::string::npos);
    EXPECT_NE(first.find("Selection color: 1.000 0.250 0.000\n"), std::string::npos);
}

// At start temp_files_path equals the private directory, which is written as an empty value;
// reading that empty value brings the private directory back over "/elsewhere".
TEST_F(ConfigTest, TemporaryPathOfThisProcessIsWrittenEmpty) {
    ASSERT_STRNE(private_temp_dir(), "");
    EXPECT_STREQ(temp_files_path, private_temp_dir());
    EXPECT_NE(write_and_load().find("Temporary files path: \n"), std::string::npos);
    snprintf(temp_files_path, CFG_TEXT_MAX, "/elsewhere");
    ASSERT_EQ(read_config(), 0);
    EXPECT_STREQ(temp_files_path, private_temp_dir());
}

TEST_F(ConfigTest, MissingFileKeepsTheSettings) {
    if (FILE* root = fopen("/zel.cfg", "r")) {
        fclose(root);
        GTEST_SKIP() << "/zel.cfg exists on this machine";
    }
    fog_front = 70;
    // -1 reports the missing file; the setting and the monitor list must be left as they were.
    EXPECT_EQ(read_config(), -1);
    EXPECT_EQ(fog_front, 70);
    EXPECT_EQ(cur_world->monitors, nullptr);
}

TEST_F(ConfigTest, WriteReplacesAnExistingFile) {
    put_file("Fog front: 70\n");
    EXPECT_EQ(write_and_load(), DEFAULT_FILE);
    // The old file's content is replaced by the defaults, and only zel.cfg remains in the
    // directory.
    EXPECT_EQ(dir_entries(), std::vector<std::string>{"zel.cfg"});
}

TEST_F(ConfigTest, UncreatableFileGivesTheErrorBox) {
    RecordingSink sink;
    // Neither directory exists, so the file cannot be created; the write must return -1 and show
    // exactly one error message.
    snprintf(program_dir, sizeof program_dir, "%s/missing/sub", dir_.c_str());
    EXPECT_EQ(write_config(), -1);
    EXPECT_EQ(sink.calls.errors, std::vector<std::string>{"Can't write configuration file!\n"});
}

TEST_F(ConfigTest, FailedWriteLeavesTheOldFile) {
    put_file("Fog front: 70\n");
    RecordingSink sink;
    // A file size limit makes the write itself fail part way.
    int result = with_file_size_limit(64, write_config);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(sink.calls.errors, std::vector<std::string>{"Can't write configuration file!\n"});
    // The old 14-byte file must be intact and alone in the directory after the failed write.
    EXPECT_EQ(read_file(path()), "Fog front: 70\n");
    EXPECT_EQ(dir_entries(), std::vector<std::string>{"zel.cfg"});
}

}  // namespace
