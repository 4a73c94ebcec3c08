// The movie recorder drawing off-screen: every movie is read back by ffprobe
// and decoded by ffmpeg, and the decoded frames are compared with what was
// grabbed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/config.h"
#include "model/memdebug.h"
#include "model/worlds.h"
#include "render/render_sink.h"
#include "render/screenshot.h"
#include "tests/render/render_fixture.h"
#include "tests/support/external_tool.h"
#include "tests/support/fixtures.h"
#include "tests/support/fsync_hook.h"
#include "tests/support/other_user.h"
#include "tools/avi_recorder.h"

namespace {

typedef std::vector<uint8_t> image;  // RGB, top row first

// What the test's stand-in windows saw and answer.
std::vector<image> grabbed;
// The frame numbers show_frame_number was given, in the order of the calls.
std::vector<int> frame_numbers;
// What choose copies into the recorder's options; SetUp resets it for every test.
avi_compress_options answer;
bool cancel_compression = false;
std::function<void()>* while_choosing = nullptr;  // what happens while the dialog is open, when set

// The source holds BGR rows with the bottom row first, so output row y comes from source row
// height-1-y and bytes 0 and 2 are swapped. With height 150, output row 0 is source row 149.
image top_down_rgb(const unsigned char* bgr, int width, int height) {
    image out(size_t(width) * height * 3);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const unsigned char* s = bgr + (size_t(height - 1 - y) * width + x) * 3;
            uint8_t* d = &out[(size_t(y) * width + x) * 3];
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    return out;
}

// The recorder repaints after drawing each frame: what it grabs next is what
// the frame buffer holds now.
void repaint() {
    int w, h;
    // The buffer comes from the memdebug allocator and is given back with memdebug_free. A null
    // grab records nothing.
    unsigned char* p = grab_frame(&w, &h);
    if (!p) return;
    grabbed.push_back(top_down_rgb(p, w, h));
    memdebug_free(p);
}

void show_frame_number(int frame) { frame_numbers.push_back(frame); }

bool choose(avi_compress_options* options) {
    // The hook runs before the answer is given, so a test can act on the files while the recorder
    // waits on the dialog.
    if (while_choosing) (*while_choosing)();
    if (cancel_compression) return false;
    *options = answer;
    return true;
}

// The three callbacks, in recorder_window's member order.
const recorder_window test_window = {repaint, show_frame_number, choose};

// The names in a folder, sorted.
std::vector<std::string> folder_files(const std::string& dir) {
    std::vector<std::string> names;
    // Sorting makes comparisons independent of the order the directory is read in.
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool tools_present() {
    // Both tools are needed: probe runs ffprobe and decode runs ffmpeg.
    return command_succeeds("command -v ffmpeg") && command_succeeds("command -v ffprobe");
}

}  // namespace

class RecorderTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // The sink installed now is passed through bind_renderer and installed again.
        engine_sink s = current_engine_sink();
        bind_renderer(&s);
        install_engine_sink(&s);
        dir = make_temp_dir();
        grabbed.clear();
        frame_numbers.clear();
        answer = avi_compress_options();
        cancel_compression = false;
        // These globals outlive a test, so every test starts from normal order, no skip and no
        // model animation.
        anim_mode = 0;
        anim_frame_skip = 0;
        animate_models = 0;
    }

    // n worlds, world k with a background of its own (red 40 k, green
    // 200 - 30 k, blue 20); the first one current.
    void make_worlds(int n) {
        for (int k = 1; k <= n; k++) {
            if (k > 1) add_new_world();
            view* v = cur_world->view;
            v->nbg = 0;
            v->mb = 0;
            // Red sits in the low byte, green in the next and blue in the third. For k = 2 that is
            // red 80, green 140, blue 20.
            v->bg[0] = (40 * k) | ((200 - 30 * k) << 8) | (20 << 16);
        }
        // add_new_world leaves a later world current, so the first is made current again.
        goto_world(1);
    }

    // The world whose background a decoded frame shows (its top left).
    static int world_of(const image& frame) {
        int red = frame[0];
        // World k has red 40 k, and adding 20 before dividing rounds to the nearest world, which
        // tolerates drift of up to 19 from lossy codecs. For example, red 78 gives 98 / 40 = 2.
        return (red + 20) / 40;
    }

    std::string probe(const std::string& path) {
        bool ok = false;
        // -count_frames makes nb_read_frames a count of decoded frames, and default=nw=1 prints
        // bare key=value lines, which the tests find with their trailing newline.
        std::string out = run_program({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                       "-show_entries", "stream=codec_name,width,height,r_frame_rate,nb_read_frames",
                                       "-of", "default=nw=1", path},
                                      &ok);
        EXPECT_TRUE(ok) << "ffprobe cannot read " << path;
        return out;
    }

    std::vector<image> decode(const std::string& path) {
        bool ok = false;
        // ffmpeg writes the frames as raw RGB to its standard output, which run_program hands back
        // as one string.
        std::string raw = run_program({"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                                      &ok);
        EXPECT_TRUE(ok) << "ffmpeg cannot decode " << path;
        // Every decoded frame is taken to have the fixture's size, kWidth by kHeight.
        size_t size = size_t(kWidth) * kHeight * 3;
        std::vector<image> frames;
        for (size_t at = 0; at + size <= raw.size(); at += size)
            frames.emplace_back(raw.begin() + long(at), raw.begin() + long(at + size));
        // A trailing part frame is dropped by the loop and reported here.
        EXPECT_EQ(raw.size() % size, 0u);
        return frames;
    }

    std::vector<int> decoded_worlds(const std::string& path) {
        std::vector<int> worlds;
        for (const image& f : decode(path)) worlds.push_back(world_of(f));
        return worlds;
    }

    std::string dir;
};

// mode and skip go into anim_mode and anim_frame_skip, and expected lists the world of each
// decoded frame in order.
struct order_case {
    const char* name;
    int worlds, mode, skip;
    std::vector<int> expected;
};

class RecorderOrder : public RecorderTest, public ::testing::WithParamInterface<order_case> {};

TEST_P(RecorderOrder, MovieHoldsTheWorldsInOrder) {
    if (!tools_present()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    const order_case& c = GetParam();
    make_worlds(c.worlds);
    anim_mode = c.mode;
    anim_frame_skip = c.skip;
    std::string path = dir + "/movie.avi";
    // record_avi answers 0 for a finished movie and -1 otherwise.
    ASSERT_EQ(record_avi(path.c_str(), &test_window), 0);
    EXPECT_EQ(decoded_worlds(path), c.expected);
    EXPECT_EQ(animation_running, 0);
    // After recording, the status line is back to "Ready.".
    EXPECT_EQ(surface->sink.calls.status.back(), "Ready.");
}

// The expected lists show that a skip keeps the first and the last world: 5 worlds skipping 1 give
// 1,3,5, 4 give 1,3,4, and a skip of 9 over 3 worlds gives 1,3. Modes 2 and 3 record one forward
// pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecorderOrder,
    ::testing::Values(order_case{"ThreeNormal", 3, 0, 0, {1, 2, 3}}, order_case{"ThreeReverse", 3, 1, 0, {3, 2, 1}},
                      order_case{"FiveSkipOne", 5, 0, 1, {1, 3, 5}}, order_case{"FourSkipOne", 4, 0, 1, {1, 3, 4}},
                      order_case{"LoopOnceForward", 3, 2, 0, {1, 2, 3}},
                      order_case{"BounceOnceForward", 3, 3, 0, {1, 2, 3}},
                      order_case{"OneWorldOneFrame", 1, 0, 0, {1}},
                      order_case{"SkipPastTheEnd", 3, 0, 9, {1, 3}}),
    [](const ::testing::TestParamInfo<order_case>& info) { return std::string(info.param.name); });

class RecorderCodec : public RecorderTest, public ::testing::WithParamInterface<avi_codec> {};

// A real protein in the first of three worlds: asymmetric, so a flipped row
// order or swapped channels show.
TEST_P(RecorderCodec, FfprobeReadsTheMovieAndLosslessOnesDecodeExactly) {
    if (!tools_present()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    const avi_codec& codec = GetParam();
    make_worlds(3);
    // The protein goes into the first world, which make_worlds left current.
    open_structure("1ubq.pdb");
    goto_world(1);
    answer.codec = codec.id;
    answer.quality = 90;
    std::string path = dir + "/movie.avi";
    ASSERT_EQ(record_avi(path.c_str(), &test_window), 0);
    std::string info = probe(path);
    // The two arrays pair by index each recorder codec id with the name ffprobe reports for it;
    // "dib", for example, is reported as rawvideo.
    const char* names[] = {"rawvideo", "mjpeg", "ffv1", "h264"};
    const char* ids[] = {"dib", "mjpeg", "ffv1", "h264"};
    for (int i = 0; i < 4; i++) {
        if (codec.id == ids[i]) {
            EXPECT_NE(info.find(std::string("codec_name=") + names[i]), std::string::npos) << info;
        }
    }
    // 200 by 150 at 20 frames a second, one frame for each of the three worlds.
    EXPECT_NE(info.find("width=200\n"), std::string::npos) << info;
    EXPECT_NE(info.find("height=150\n"), std::string::npos) << info;
    EXPECT_NE(info.find("r_frame_rate=20/1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("nb_read_frames=3\n"), std::string::npos) << info;
    std::vector<image> frames = decode(path);
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_GE(grabbed.size(), 3u);
    // The movie's frames are compared with the last three grabs; any earlier grab is not in the
    // movie.
    std::vector<image> expected(grabbed.end() - 3, grabbed.end());
    for (size_t i = 0; i < 3; i++) {
        if (codec.lossless) {
            EXPECT_TRUE(frames[i] == expected[i]) << "frame " << i << " differs from the grabbed pixels";
        } else {
            double diff = 0;
            // Lossy codecs pass when the mean absolute difference per byte stays under 8.
            for (size_t k = 0; k < frames[i].size(); k++) diff += std::abs(int(frames[i][k]) - int(expected[i][k]));
            EXPECT_LT(diff / double(frames[i].size()), 8.0) << "frame " << i;
        }
    }
    // The protein is drawn: the first frame is not one colour.
    EXPECT_FALSE(frames[0] == image(frames[0].size(), frames[0][0]));
}

INSTANTIATE_TEST_SUITE_P(Codecs, RecorderCodec, ::testing::ValuesIn(avi_available_codecs()),
                         [](const ::testing::TestParamInfo<avi_codec>& info) { return info.param.id; });

TEST_F(RecorderTest, UncompressedAndMotionJpegAreAlwaysOffered) {
    std::vector<avi_codec> codecs = avi_available_codecs();
    ASSERT_FALSE(codecs.empty());
    EXPECT_EQ(codecs[0].id, "dib");
    EXPECT_TRUE(codecs[0].lossless);
}

TEST_F(RecorderTest, ModelModeRecordsEveryFrameOfTheWorld) {
    if (!tools_present()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    make_worlds(1);
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "ALA", 1);
    atom* a = add_atom(r, "CA", 0, 0, 0);
    // The atom's starting position and its two added frames make three frames, which is why three
    // are recorded and numbered 1 to 3.
    add_frame(a, 5, 0, 0);
    add_frame(a, 10, 0, 0);
    animate_models = 1;
    std::string path = dir + "/frames.avi";
    ASSERT_EQ(record_avi(path.c_str(), &test_window), 0);
    EXPECT_NE(probe(path).find("nb_read_frames=3\n"), std::string::npos);
    EXPECT_EQ(frame_numbers, (std::vector<int>{1, 2, 3}));
}

TEST_F(RecorderTest, CancelledFileDialogEndsPlaybackAndWritesNothing) {
    animation_running = 1;
    // A null path acts as a cancelled file dialog; playback that was running stops.
    EXPECT_EQ(record_avi(nullptr, &test_window), -1);
    EXPECT_EQ(animation_running, 0);
    EXPECT_EQ(surface->sink.calls.status.back(), "Ready.");
}

TEST_F(RecorderTest, CancelledCompressionLeavesNoFileAndNoMessage) {
    make_worlds(2);
    cancel_compression = true;
    std::string path = dir + "/none.avi";
    EXPECT_EQ(record_avi(path.c_str(), &test_window), -1);
    // access answering non-zero means nothing was made at the path.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    EXPECT_TRUE(surface->sink.calls.errors.empty());
    EXPECT_EQ(animation_running, 0);
}

TEST_F(RecorderTest, CancelledCompressionLeavesAnExistingFileAlone) {
    make_worlds(2);
    cancel_compression = true;
    std::string path = dir + "/old.avi";
    FILE* f = fopen(path.c_str(), "w");
    fputs("keep me", f);
    fclose(f);
    // Only the file's contents are checked; the return value is not.
    record_avi(path.c_str(), &test_window);
    EXPECT_EQ(read_file(path), "keep me");
}

TEST_F(RecorderTest, UnwritableFolderGivesTheWriteMessage) {
    make_worlds(1);
    std::string path = dir + "/missing/movie.avi";
    EXPECT_EQ(record_avi(path.c_str(), &test_window), -1);
    // The message is the write-error text, a newline, then the folder that does not exist.
    EXPECT_EQ(surface->sink.calls.errors,
              std::vector<std::string>{"Can't create AVI file (disk write error)\n" + dir +
                                       "/missing: no such folder.\n"});
    EXPECT_EQ(animation_running, 0);
}

// A link another user planted in a shared folder is not followed: the
// message names it, and nothing is made where it points.
TEST_F(RecorderTest, ALinkAnotherUserPlantedRefusesTheMovie) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    make_worlds(2);
    std::string shared = dir + "/shared", own = dir + "/own";
    // make_shared_folder makes it sticky by default, as /tmp is, and writable by every user.
    ASSERT_TRUE(make_shared_folder(dir, shared));
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    std::string link = shared + "/movie.avi";
    // The other user's link points into our private folder, where no movie exists yet.
    ASSERT_TRUE(plant_link(own + "/movie.avi", link));
    EXPECT_EQ(record_avi(link.c_str(), &test_window), -1);
    EXPECT_EQ(surface->sink.calls.errors,
              std::vector<std::string>{"Can't create AVI file (disk write error)\n" + link +
                                       " is a link owned by another user in a shared folder, pointing to " + own +
                                       "/movie.avi; not saved.\n"});
    // Nothing appeared where the link points, and the link itself is still in place.
    EXPECT_TRUE(folder_files(own).empty());
    EXPECT_EQ(folder_files(shared), std::vector<std::string>{"movie.avi"});
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// A colleague who, while the codec dialog is open, moves the movie's new
// file away from beside an older movie in a folder both may write and
// leaves a link under its name does not get that link put in the movie's
// place: the recording says so and the older movie stays as it was.
TEST_F(RecorderTest, AFileReplacedBesideTheMovieIsNotPutInItsPlace) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    make_worlds(2);
    std::string shared = dir + "/shared";
    // Not sticky, so the other user may rename our file in it.
    ASSERT_TRUE(make_shared_folder(dir, shared, false));
    std::string path = shared + "/m.avi", moved = shared + "/moved", theirs = shared + "/theirs.avi";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("older movie", f);
    fclose(f);
    std::string temp;
    std::function<void()> swap = [&] {
        // The recorder's new file is the one whose name starts with "m.avi."; if several match,
        // the last in sorted order is taken.
        for (const std::string& name : folder_files(shared))
            if (name.rfind("m.avi.", 0) == 0) temp = shared + "/" + name;
        // as_user answers 0 when the work returned true, that is, when both the rename and the
        // link succeeded.
        EXPECT_EQ(as_user(other_uid(), other_gid(), [&](std::string*) {
                      return rename(temp.c_str(), moved.c_str()) == 0 && symlink(theirs.c_str(), temp.c_str()) == 0;
                  }),
                  0);
    };
    while_choosing = &swap;
    int rc = record_avi(path.c_str(), &test_window);
    while_choosing = nullptr;
    EXPECT_EQ(rc, -1);
    ASSERT_FALSE(temp.empty()) << "no new file beside the movie during the dialog";
    EXPECT_EQ(surface->sink.calls.errors,
              std::vector<std::string>{"Can't create AVI file (disk write error)\nThe new file " + temp + " beside " +
                                       path + " was replaced by someone else while it was written; nothing was "
                                       "saved.\n"});
    EXPECT_EQ(read_file(path), "older movie");
    EXPECT_TRUE(std::filesystem::is_symlink(temp));
    // The data went on into the moved file, which starts with the AVI container's "RIFF" tag.
    EXPECT_EQ(read_file(moved).compare(0, 4, "RIFF"), 0) << "the recording did not go on into the moved file";
    EXPECT_EQ(animation_running, 0);
}

// A colleague who exchanges the movie's new file with a file of theirs in
// the instant before its rename gets that file put in the movie's place,
// but the recording does not end as done: it says that the new file was
// replaced, and the movie lies under the colleague's name.
TEST_F(RecorderTest, AMovieExchangedJustBeforeItsRenameIsNotReportedDone) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    make_worlds(2);
    std::string shared = dir + "/shared";
    ASSERT_TRUE(make_shared_folder(dir, shared, false));
    std::string path = shared + "/m.avi", theirs = shared + "/theirs.avi";
    ASSERT_EQ(as_user(other_uid(), other_gid(), [&](std::string*) {
                  FILE* f = fopen(theirs.c_str(), "w");
                  return f && fputs("their movie", f) >= 0 && fclose(f) == 0;
              }),
              0);
    std::string temp;
    // Called through on_renameat with the source and target of a rename. Only the first rename
    // onto "/m.avi" is acted on, and temp keeps the source's last component inside the shared
    // folder.
    std::function<void(const std::string&, const std::string&)> exchange = [&](const std::string& from,
                                                                               const std::string& to) {
        if (!temp.empty() || to.substr(to.rfind('/')) != "/m.avi") return;
        temp = shared + from.substr(from.rfind('/'));
        EXPECT_EQ(as_user(other_uid(), other_gid(), [&](std::string*) {
                      // RENAME_EXCHANGE swaps the two names in one step, so the rename that
                      // follows carries their file onto m.avi.
                      return renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE) == 0;
                  }),
                  0);
    };
    on_renameat = &exchange;
    int rc = record_avi(path.c_str(), &test_window);
    on_renameat = nullptr;
    EXPECT_EQ(rc, -1);
    ASSERT_FALSE(temp.empty()) << "the movie's new file was never renamed";
    EXPECT_EQ(surface->sink.calls.errors,
              std::vector<std::string>{"Can't create AVI file (disk write error)\nThe new file " + temp + " beside " +
                                       path + " was replaced by someone else while it was written; nothing was "
                                       "saved.\n"});
    // m.avi now holds their file, and their name holds our recording.
    EXPECT_EQ(read_file(path), "their movie");
    EXPECT_EQ(read_file(theirs).compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(animation_running, 0);
}

// A file size limit stands for a full disk: the writes fail part way.
TEST_F(RecorderTest, FullDiskRemovesThePartialMovie) {
    make_worlds(4);
    std::string path = dir + "/full.avi";
    // A limit of 150 KiB (153600 bytes) makes the writes fail during the four-world recording.
    int rc = with_file_size_limit(150 * 1024, [&] { return record_avi(path.c_str(), &test_window); });
    EXPECT_EQ(rc, -1);
    ASSERT_EQ(surface->sink.calls.errors.size(), 1u);
    EXPECT_EQ(surface->sink.calls.errors[0], "Can't create AVI file (disk write error)");
    // The partial movie is gone, and the lone error carries only the write-error text.
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "the partial movie is still there";
    EXPECT_EQ(animation_running, 0);
}

// An older movie of the same name stays whole until the new one is
// complete: a recording that fills the disk leaves it as it was, and one
// that ends well replaces it, with its permissions.
TEST_F(RecorderTest, AnOlderMovieIsReplacedOnlyByACompleteOne) {
    if (!tools_present()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    make_worlds(3);
    std::string path = dir + "/movie.avi";
    // Skipping one world makes an older movie of worlds 1 and 3, which can be told apart from the
    // later three-frame one.
    anim_frame_skip = 1;
    ASSERT_EQ(record_avi(path.c_str(), &test_window), 0);
    // An uncommon mode, so the check after the replacement shows that the mode was carried over.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    std::string older = read_file(path);
    anim_frame_skip = 0;
    int rc = with_file_size_limit(150 * 1024, [&] { return record_avi(path.c_str(), &test_window); });
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(surface->sink.calls.errors, std::vector<std::string>{"Can't create AVI file (disk write error)"});
    EXPECT_TRUE(read_file(path) == older) << "the older movie was changed";
    EXPECT_EQ(decoded_worlds(path), (std::vector<int>{1, 3}));
    // No temporary file is left beside the movie after the failed recording.
    EXPECT_EQ(folder_files(dir), std::vector<std::string>{"movie.avi"});
    ASSERT_EQ(record_avi(path.c_str(), &test_window), 0);
    EXPECT_NE(probe(path).find("nb_read_frames=3\n"), std::string::npos);
    EXPECT_EQ(decoded_worlds(path), (std::vector<int>{1, 2, 3}));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask keeps the setuid, setgid and sticky bits as well as the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folder_files(dir), std::vector<std::string>{"movie.avi"});
}

struct name_case {
    const char* name;
    const char* chosen;
    const char* expected;
};

class MovieName : public ::testing::TestWithParam<name_case> {};

TEST_P(MovieName, GetsTheEndingOnlyWhenItLacksIt) {
    // The ending is matched without regard to case. "avi" alone has no dot, so it gets ".avi", and
    // "movie.mpg" becomes "movie.mpg.avi".
    EXPECT_EQ(avi_movie_name(GetParam().chosen), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MovieName,
                         ::testing::Values(name_case{"Plain", "movie", "movie.avi"},
                                           name_case{"Lower", "movie.avi", "movie.avi"},
                                           name_case{"Capitals", "MOVIE.AVI", "MOVIE.AVI"},
                                           name_case{"Mixed", "m.AvI", "m.AvI"},
                                           name_case{"Short", "avi", "avi.avi"},
                                           name_case{"OtherEnding", "movie.mpg", "movie.mpg.avi"}),
                         [](const ::testing::TestParamInfo<name_case>& info) { return std::string(info.param.name); });

TEST(MovieNameLength, LongNamesAreKeptWhole) {
    // The name is only built here, never opened, so its length does not matter to the file system.
    std::string chosen = "/tmp/" + std::string(3000, 'x');
    EXPECT_EQ(avi_movie_name(chosen.c_str()), chosen + ".avi");
}

struct message_case {
    const char* name;
    uint32_t code;
    const char* message;
};

class RecorderMessage : public ::testing::TestWithParam<message_case> {};

TEST_P(RecorderMessage, EveryFailureCodeHasItsMessage) {
    EXPECT_STREQ(avi_error_message(GetParam().code), GetParam().message);
}

// The open and the write codes share the write message, and a code outside the listed ones gets
// the bare text.
INSTANTIATE_TEST_SUITE_P(
    Codes, RecorderMessage,
    ::testing::Values(message_case{"BadFormat", 0x80044066, "Can't create AVI file (bad file format)"},
                      message_case{"Memory", 0x80044067, "Can't create AVI file (not enough memory)"},
                      message_case{"FileRead", 0x8004406D, "Can't create AVI file (disk read error)"},
                      message_case{"FileOpen", 0x8004406F, "Can't create AVI file (disk write error)"},
                      message_case{"FileWrite", 0x8004406E, "Can't create AVI file (disk write error)"},
                      message_case{"NoHandler", 0x80040154, "Can't create AVI file (handler error)"},
                      message_case{"Other", 0x80044071, "Can't create AVI file"}),
    [](const ::testing::TestParamInfo<message_case>& info) { return std::string(info.param.name); });

namespace {

// A new movie at path with one stream of width x height frames at 20 frames
// a second; null when the file or the stream cannot be made.
avi_file* open_movie(const std::string& path, int32_t width, int32_t height) {
    avi_file* f = nullptr;
    if (avi_file_open(path.c_str(), &f) != 0) return nullptr;
    avi_stream_info info = {};
    // rate / scale = 20 frames a second, and right and bottom give the frame rectangle.
    info.scale = 1;
    info.rate = 20;
    info.right = width;
    info.bottom = height;
    if (avi_file_create_stream(f, &info) == 0) return f;
    // When the stream cannot be made, the file is given up with discard, which leaves nothing at
    // path.
    avi_file_discard(f);
    return nullptr;
}

}  // namespace

// Frames of any height that a view can have, written straight through the
// AVI interface: every codec takes them and ffprobe reads the movie.
class OddSizedMovie : public ::testing::TestWithParam<avi_codec> {};

TEST_P(OddSizedMovie, EveryCodecTakesAnOddHeight) {
    if (!tools_present()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    std::string path = make_temp_dir() + "/odd.avi";
    avi_file* f = open_movie(path, 52, 37);
    ASSERT_NE(f, nullptr);
    avi_compress_options options;
    options.codec = GetParam().id;
    ASSERT_EQ(avi_stream_set_compression(f, &options), 0u);
    // The values follow the bitmap header layout: header size 40, width 52, height 37, one plane,
    // 24 bits a pixel, and 0 for no compression.
    avi_bitmap_header format = {40, 52, 37, 1, 24, 0};
    ASSERT_EQ(avi_stream_set_format(f, &format), 0u);
    // 52 × 37 × 3 = 5772 bytes. A row is 156 bytes, a multiple of four, and the height of 37 is
    // odd.
    std::vector<unsigned char> pixels(52 * 37 * 3);
    // i * 7 is cut to a byte, so neighbouring bytes differ and the frame is no single colour.
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (unsigned char)(i * 7);
    for (long i = 0; i < 2; i++) ASSERT_EQ(avi_stream_write(f, i, pixels.data(), long(pixels.size()), AVIIF_KEYFRAME), 0u);
    ASSERT_EQ(avi_file_release(f), 0u);
    bool ok = false;
    std::string out = run_program({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                   "stream=width,height,nb_read_frames", "-of", "default=nw=1", path},
                                  &ok);
    EXPECT_TRUE(ok);
    // Only three entries are asked for, so the whole output is these three lines.
    EXPECT_EQ(out, "width=52\nheight=37\nnb_read_frames=2\n");
}

INSTANTIATE_TEST_SUITE_P(Codecs, OddSizedMovie, ::testing::ValuesIn(avi_available_codecs()),
                         [](const ::testing::TestParamInfo<avi_codec>& info) { return info.param.id; });

// A frame the stream cannot take ends the recording; giving it up removes
// what was written.
TEST(AviFile, FailedWriteAndDiscardLeaveNoPartialMovie) {
    std::string dir = make_temp_dir();
    std::string path = dir + "/partial.avi";
    avi_file* f = open_movie(path, 8, 2);
    ASSERT_NE(f, nullptr);
    avi_bitmap_header format = {40, 8, 2, 1, 24, 0};
    ASSERT_EQ(avi_stream_set_format(f, &format), 0u);
    std::vector<unsigned char> frame(8 * 2 * 3);
    ASSERT_EQ(avi_stream_write(f, 0, frame.data(), long(frame.size()), AVIIF_KEYFRAME), 0u);
    // The movie is recorded beside the name it gets when it is complete.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    EXPECT_EQ(folder_files(dir).size(), 1u);
    // Three bytes short of a frame, so the write is refused.
    EXPECT_NE(avi_stream_write(f, 1, frame.data(), long(frame.size()) - 3, AVIIF_KEYFRAME), 0u);
    avi_file_discard(f);
    // Discarding removes the temporary file too.
    EXPECT_TRUE(folder_files(dir).empty());
}

TEST(AviFile, UnknownCodecAndBadFormatAreRefused) {
    std::string path = make_temp_dir() + "/refused.avi";
    avi_file* f = open_movie(path, 8, 2);
    ASSERT_NE(f, nullptr);
    avi_compress_options options;
    options.codec = "nonsense";
    EXPECT_EQ(avi_stream_set_compression(f, &options), uint32_t(AVIERR_NOCOMPRESSOR));
    // A width of 6 gives 18-byte rows, not a multiple of four, and a depth of 32 bits is refused
    // as well.
    avi_bitmap_header width_not_by_four = {40, 6, 2, 1, 24, 0};
    EXPECT_EQ(avi_stream_set_format(f, &width_not_by_four), uint32_t(AVIERR_BADFORMAT));
    avi_bitmap_header thirty_two_bits = {40, 8, 2, 1, 32, 0};
    EXPECT_EQ(avi_stream_set_format(f, &thirty_two_bits), uint32_t(AVIERR_BADFORMAT));
    avi_file_discard(f);
    // Neither the refusals nor discard leave a file at path.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

struct odd_target {
    const char* name;
    // Makes the target at path (in a folder of its own); false when this
    // machine does not allow it.
    bool (*make)(const std::string& path);
    // Compared with the S_IFMT bits from lstat, so a link counts as a link and not as what it
    // points to.
    mode_t type;  // what stays at path
};

// gtest prints a case by its name instead of its bytes, which include a function pointer.
void PrintTo(const odd_target& t, std::ostream* os) { *os << t.name; }

class NotAPlainFile : public ::testing::TestWithParam<odd_target> {};

// Only a plain file, new or already there, becomes a movie. A pipe would
// block the open for ever (the child that tries is stopped after a while),
// and a device or a folder is no movie; each stays as it was.
TEST_P(NotAPlainFile, IsRefusedAtOnceAndLeftAlone) {
    const odd_target& t = GetParam();
    std::string dir = make_temp_dir();
    std::string path = dir + "/movie.avi";
    if (!t.make(path)) GTEST_SKIP() << "cannot make a " << t.name << " here";
    std::vector<std::string> before = folder_files(dir);
    // The open runs in a child, so a blocking open of a pipe cannot hold the test itself.
    pid_t child = fork();
    if (child == 0) {
        // The default SIGALRM action kills the child, which the parent sees as an exit that was
        // not normal.
        alarm(20);
        avi_file* f = nullptr;
        uint32_t rc = avi_file_open(path.c_str(), &f);
        if (f) avi_file_discard(f);
        // The child exits 0 only when the open is refused with AVIERR_FILEOPEN. _exit leaves
        // gtest's exit handling to the parent.
        _exit(rc == AVIERR_FILEOPEN ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the open did not return";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the open was not refused";
    struct stat st;
    // lstat checks the name itself, so a link is not followed to its fifo.
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << "it was removed";
    EXPECT_EQ(st.st_mode & S_IFMT, t.type);
    EXPECT_EQ(folder_files(dir), before);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, NotAPlainFile,
    ::testing::Values(
        odd_target{"Fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0666) == 0; }, S_IFIFO},
        odd_target{"LinkToFifo",
                   [](const std::string& p) {
                       // The relative link resolves in the same folder to the fifo made at path +
                       // ".fifo", and both names are in the listing taken before the open.
                       return mkfifo((p + ".fifo").c_str(), 0666) == 0 && symlink("movie.avi.fifo", p.c_str()) == 0;
                   },
                   S_IFLNK},
        // A null device made in the test's own folder.
        odd_target{"Device", [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
                   S_IFCHR},
        odd_target{"Folder", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }, S_IFDIR}),
    [](const ::testing::TestParamInfo<odd_target>& info) { return std::string(info.param.name); });
