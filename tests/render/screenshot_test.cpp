// Screenshots: the bitmap and raw files byte for byte against the frame in
// the framebuffer, the width rounded down to a multiple of 4, the frame
// grab, file names, the messages, and an independent reader of our bitmaps.
#include <GL/gl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "model/memdebug.h"
#include "render/context.h"
#include "render/export_file.h"
#include "render/overlays.h"
#include "render/screenshot.h"
#include "tests/support/external_tool.h"
#include "tests/support/fixtures.h"
#include "tests/support/other_user.h"
#include "tests/support/osmesa_surface.h"
#include "tests/support/watchdog.h"

namespace {

const char* const bitmap_written = "Bitmap file was written sucessfully.";
const char* const no_memory = "Cannot allocate enough memory.";
const char* const cannot_open = "Cannot open file for writing.";

uint32_t little_endian(const std::string& data, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--) v = v << 8 | uint8_t(data[at + i]);
    return v;
}

bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST(ExportFileName, AppendsTheExtensionOnlyWithoutADot) {
    struct {
        const char* name;
        const char* extension;
        const char* result;
    } cases[] = {
        {"shot", ".bmp", "shot.bmp"},       {"shot", ".raw", "shot.raw"},
        {"shot.BMP", ".bmp", "shot.BMP"},   {"a.dir/shot", ".bmp", "a.dir/shot"},
        {"shot.", ".ps", "shot."},          {"", ".ps", ".ps"},
    };
    for (const auto& c : cases) {
        char* name = export_file_name(c.name, c.extension);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.result) << c.name;
        memdebug_free(name);
    }
    EXPECT_EQ(export_file_name(nullptr, ".ps"), nullptr);
    std::string long_name(5000, 'x');
    char* name = export_file_name(long_name.c_str(), ".raw");
    EXPECT_EQ(std::string(name), long_name + ".raw");
    memdebug_free(name);
}

class ScreenshotTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        exporting_ps = 0;
        single_atom_mode = 0;
        dir = make_temp_dir();
    }
    void TearDown() override {
        if (surface) {
            gl_done();
            surface.reset();
        }
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        ModelTest::TearDown();
    }
    // A view of w x h pixels with a gradient background: red top left,
    // green top right, blue bottom left, white bottom right, so that every
    // pixel tells where it came from.
    void open_view(int w, int h) {
        surface = std::make_unique<OsmesaSurface>(w, h);
        ASSERT_TRUE(surface->ok());
        gl_init();
        ASSERT_EQ(gl_ready, 1);
        view* v = cur_world->view;
        v->nbg = 1;
        v->mb = 0;
        const i32 colours[9] = {0x0000ff, 0x00ffff, 0x00ff00, 0xff00ff, 0x808080,
                                0x00ff80, 0xff0000, 0xff8000, 0xffffff};
        for (int i = 0; i < 9; i++) v->bg[i] = colours[i];
    }
    recorded_calls& calls() { return surface->sink.calls; }
    // Channel c (0 red) of the framebuffer pixel (x, y), y from the bottom.
    int frame(const std::vector<uint8_t>& px, int x, int y, int c) const {
        return px[(size_t(y) * surface->width() + x) * 4 + c];
    }
    std::unique_ptr<OsmesaSurface> surface;
    std::string dir;
};

// 203 pixels wide: the image is 200 wide, the three rightmost columns are
// dropped; 72 dots per inch are 2835 pixels per metre.
TEST_F(ScreenshotTest, BitmapHeaderAndPixels) {
    open_view(203, 37);
    ASSERT_EQ(export_bmp((dir + "/shot").c_str()), 0);
    EXPECT_TRUE(calls().errors.empty());
    EXPECT_EQ(surface->sink.last_status(), bitmap_written);
    std::string bmp = read_file(dir + "/shot.bmp");
    const uint32_t data = 200 * 37 * 3;
    ASSERT_EQ(bmp.size(), data + 54);
    struct {
        size_t at;
        int bytes;
        uint32_t value;
    } fields[] = {
        {0, 1, 'B'}, {1, 1, 'M'}, {2, 4, data + 54}, {6, 4, 0}, {10, 4, 54}, {14, 4, 40}, {18, 4, 200},
        {22, 4, 37}, {26, 2, 1},  {28, 2, 24},       {30, 4, 0}, {34, 4, data}, {38, 4, 2835}, {42, 4, 2835},
        {46, 4, 0},  {50, 4, 0},
    };
    for (const auto& f : fields) EXPECT_EQ(little_endian(bmp, f.at, f.bytes), f.value) << "offset " << f.at;
    std::vector<uint8_t> px = surface->read_pixels();
    int wrong = 0;
    for (int y = 0; y < 37; y++)
        for (int x = 0; x < 200; x++)
            for (int c = 0; c < 3; c++) wrong += uint8_t(bmp[54 + (size_t(y) * 200 + x) * 3 + c]) != frame(px, x, y, 2 - c);
    EXPECT_EQ(wrong, 0);
    // The top-right pixel of the image (greenish) is the file's last.
    EXPECT_EQ(uint8_t(bmp[bmp.size() - 2]), frame(px, 199, 36, 1));
    EXPECT_GT(frame(px, 199, 36, 1), 200);
}

TEST_F(ScreenshotTest, RawFileHoldsTheSamePixelsAsRgb) {
    open_view(203, 37);
    ASSERT_EQ(export_raw((dir + "/shot").c_str()), 0);
    ASSERT_EQ(export_bmp((dir + "/shot").c_str()), 0);
    std::string raw = read_file(dir + "/shot.raw"), bmp = read_file(dir + "/shot.bmp");
    ASSERT_EQ(raw.size(), 8u + 200 * 37 * 3);
    EXPECT_EQ(little_endian(raw, 0, 4), 200u);
    EXPECT_EQ(little_endian(raw, 4, 4), 37u);
    std::vector<uint8_t> px = surface->read_pixels();
    int wrong = 0;
    for (int y = 0; y < 37; y++)
        for (int x = 0; x < 200; x++)
            for (int c = 0; c < 3; c++) {
                size_t at = (size_t(y) * 200 + x) * 3;
                wrong += uint8_t(raw[8 + at + c]) != frame(px, x, y, c);
                wrong += raw[8 + at + c] != bmp[54 + at + 2 - c];
            }
    EXPECT_EQ(wrong, 0);
    // Only the bitmap reports its success.
    EXPECT_EQ(calls().status, std::vector<std::string>{bitmap_written});
}

TEST_F(ScreenshotTest, GrabHandsOverTheBitmapPixels) {
    open_view(203, 37);
    ASSERT_EQ(export_bmp((dir + "/shot.bmp").c_str()), 0);
    std::string bmp = read_file(dir + "/shot.bmp");
    int width = -1, height = -1;
    unsigned char* pixels = grab_frame(&width, &height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 37);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pixels), size_t(200) * 37 * 3), bmp.substr(54));
    memdebug_free(pixels);
    EXPECT_TRUE(calls().errors.empty());
}

// The export draws its frame first: what was in the framebuffer before
// does not reach the file.
TEST_F(ScreenshotTest, ExportDrawsTheViewBeforeReading) {
    open_view(64, 48);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(export_bmp((dir + "/shot").c_str()), 0);
    std::string bmp = read_file(dir + "/shot.bmp");
    // Bottom left is blue: blue, green, red in the file.
    EXPECT_GT(uint8_t(bmp[54]), 200);
    EXPECT_LT(uint8_t(bmp[55]), 60);
    EXPECT_LT(uint8_t(bmp[56]), 60);
}

TEST_F(ScreenshotTest, ViewNarrowerThanFourPixelsGivesNoImage) {
    open_view(3, 10);
    EXPECT_EQ(export_bmp((dir + "/narrow").c_str()), -1);
    EXPECT_EQ(export_raw((dir + "/narrow").c_str()), -1);
    EXPECT_EQ(calls().errors, (std::vector<std::string>{no_memory, no_memory}));
    EXPECT_TRUE(calls().status.empty());
    EXPECT_FALSE(file_exists(dir + "/narrow.bmp"));
    EXPECT_FALSE(file_exists(dir + "/narrow.raw"));
    int width = -1, height = -1;
    EXPECT_EQ(grab_frame(&width, &height), nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 10);
}

TEST_F(ScreenshotTest, UnwritableFilesAreReported) {
    open_view(16, 16);
    for (auto exporter : {export_bmp, export_raw}) {
        calls().errors.clear();
        EXPECT_EQ(exporter((dir + "/missing/shot").c_str()), -1);
        EXPECT_EQ(calls().errors, std::vector<std::string>{std::string(cannot_open) + "\n" + dir +
                                                           "/missing: no such folder.\n"});
    }
    // A disk that fills up is not reported as success.
    ASSERT_EQ(symlink("/dev/full", (dir + "/full.bmp").c_str()), 0);
    calls().errors.clear();
    EXPECT_EQ(export_bmp((dir + "/full.bmp").c_str()), -1);
    ASSERT_EQ(calls().errors.size(), 1u);
    EXPECT_NE(calls().errors[0].find("incomplete"), std::string::npos);
    EXPECT_TRUE(calls().status.empty());
}

// A named pipe that nobody reads is refused at once, where waiting for a
// reader would hold the program for good; one that is read gets the picture.
TEST_F(ScreenshotTest, APipeIsWrittenOnlyWhileSomethingReadsIt) {
    open_view(16, 16);
    std::string pipe = dir + "/pipe.bmp";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    {
        watchdog guard("a picture saved into a pipe nobody reads");
        EXPECT_EQ(export_bmp(pipe.c_str()), -1);
    }
    EXPECT_EQ(calls().errors, std::vector<std::string>{cannot_open});
    int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    calls().errors.clear();
    {
        watchdog guard("a picture of 16 x 16 pixels saved into a pipe that is read");
        EXPECT_EQ(export_bmp(pipe.c_str()), 0);
    }
    char header[2] = {};
    EXPECT_EQ(read(reader, header, 2), 2);
    EXPECT_EQ(std::string(header, 2), "BM");
    close(reader);
    EXPECT_TRUE(calls().errors.empty());
}

// Links another user planted in a shared folder are not followed, to a
// file that is there or to one that is not: the message names the link,
// and nothing changes where it points.
TEST_F(ScreenshotTest, ALinkAnotherUserPlantedIsNotFollowed) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    open_view(16, 16);
    std::string shared = dir + "/shared", own = dir + "/own";
    ASSERT_TRUE(make_shared_folder(dir, shared));
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    FILE* kept = fopen((own + "/kept.bmp").c_str(), "w");
    ASSERT_NE(kept, nullptr);
    fputs("keep me", kept);
    fclose(kept);
    for (const char* to : {"kept.bmp", "new.bmp"}) {
        SCOPED_TRACE(to);
        calls().errors.clear();
        std::string link = shared + "/" + to;
        ASSERT_TRUE(plant_link(own + "/" + to, link));
        EXPECT_EQ(export_bmp(link.c_str()), -1);
        EXPECT_EQ(calls().errors, std::vector<std::string>{std::string(cannot_open) + "\n" + link +
                                                           " is a link owned by another user in a shared "
                                                           "folder, pointing to " + own + "/" + to + "; not saved.\n"});
    }
    EXPECT_EQ(read_file(own + "/kept.bmp"), "keep me");
    EXPECT_FALSE(file_exists(own + "/new.bmp"));
    EXPECT_TRUE(calls().status.empty());
}

TEST_F(ScreenshotTest, WithoutContextNothingHappens) {
    open_view(16, 16);
    gl_ready = 0;
    EXPECT_EQ(export_bmp((dir + "/none").c_str()), 0);
    EXPECT_EQ(export_raw((dir + "/none").c_str()), 0);
    gl_ready = 1;
    EXPECT_FALSE(file_exists(dir + "/none.bmp"));
    EXPECT_FALSE(file_exists(dir + "/none.raw"));
    EXPECT_TRUE(calls().errors.empty());
    EXPECT_TRUE(calls().status.empty());
}

TEST_F(ScreenshotTest, FileNamesOfAnyLength) {
    open_view(16, 16);
    ASSERT_EQ(mkdir((dir + "/a.dir").c_str(), 0755), 0);
    struct {
        int (*exporter)(const char*);
        std::string given, written;
    } cases[] = {
        {export_bmp, "plain", "plain.bmp"},
        {export_raw, "plain", "plain.raw"},
        {export_bmp, "shot.image", "shot.image"},
        {export_raw, "a.dir/inside", "a.dir/inside"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.exporter((dir + "/" + c.given).c_str()), 0) << c.given;
        EXPECT_TRUE(file_exists(dir + "/" + c.written)) << c.given;
    }
    std::string path = dir;
    while (path.size() < 3500) {
        path += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    }
    ASSERT_EQ(export_bmp((path + "/shot").c_str()), 0);
    ASSERT_EQ(export_raw((path + "/shot").c_str()), 0);
    EXPECT_EQ(read_file(path + "/shot.bmp").size(), 54u + 16 * 16 * 3);
    EXPECT_EQ(read_file(path + "/shot.raw").size(), 8u + 16 * 16 * 3);
}

// Python's imaging library reads our bitmap at its size, 72 dots per inch,
// with the top-right pixel where the view has it.
TEST_F(ScreenshotTest, ImagingLibraryReadsTheBitmap) {
    bool ok = false;
    run_program({"/usr/bin/python3", "-c", "import PIL"}, &ok);
    if (!ok) GTEST_SKIP() << "python3 with PIL is not installed";
    open_view(203, 37);
    ASSERT_EQ(export_bmp((dir + "/shot").c_str()), 0);
    const char* script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "print(im.format, im.mode, im.size[0], im.size[1], round(im.info['dpi'][0]), round(im.info['dpi'][1]),\n"
        "      *im.getpixel((im.size[0] - 1, 0)), *im.getpixel((0, im.size[1] - 1)))\n";
    std::string out = run_program({"/usr/bin/python3", "-c", script, dir + "/shot.bmp"}, &ok);
    ASSERT_TRUE(ok) << out;
    std::vector<uint8_t> px = surface->read_pixels();
    char expected[128];
    snprintf(expected, sizeof expected, "BMP RGB 200 37 72 72 %d %d %d %d %d %d\n", frame(px, 199, 36, 0),
             frame(px, 199, 36, 1), frame(px, 199, 36, 2), frame(px, 0, 0, 0), frame(px, 0, 0, 1), frame(px, 0, 0, 2));
    EXPECT_EQ(out, expected);
}

}  // namespace
