#include "files/gzline.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/files/file_fixture.h"

namespace {

// Every case is read by the calling thread alone and with a second thread
// decompressing ahead.
class GzLineTest : public FileTest, public ::testing::WithParamInterface<bool> {
protected:
    bool begin(gz_lines* in, gz_input* f) { return GetParam() ? gzline_begin_ahead(in, f) : gzline_begin(in, f); }

    // Every line of the file, whether reading failed and why.
    std::vector<std::string> lines_of(const std::string& path, bool* failed = nullptr, std::string* why = nullptr) {
        std::vector<std::string> lines;
        gz_input* f = gz_open_for_reading(path.c_str());
        EXPECT_TRUE(f != nullptr) << path;
        if (!f) return lines;
        gz_lines in;
        if (begin(&in, f))
            while (gzline_next(&in)) lines.emplace_back(in.line, in.len);
        if (failed) *failed = gzline_failed(&in);
        if (why) *why = gzline_error(&in);
        gzline_end(&in);
        gz_close(f);
        return lines;
    }
};

struct line_case {
    const char* name;
    std::string content;
    std::vector<std::string> lines;
};

TEST_P(GzLineTest, LineEndsPlainAndCompressed) {
    const std::vector<line_case> cases = {
        {"unix", "a\nbb\n", {"a", "bb"}},
        {"windows", "a\r\nbb\r\n", {"a", "bb"}},
        {"last line without end", "a\nlast", {"a", "last"}},
        {"windows last line without end", "a\r\nlast\r", {"a", "last"}},
        {"empty lines kept", "\n\nx\n", {"", "", "x"}},
        {"empty file", "", {}},
        {"only a line end", "\n", {""}},
        {"carriage return inside a line", "a\rb\n", {"a\rb"}},
    };
    for (const line_case& c : cases) {
        bool failed = true;
        EXPECT_EQ(lines_of(put("plain", c.content), &failed), c.lines) << c.name;
        EXPECT_FALSE(failed) << c.name;
        EXPECT_EQ(lines_of(put_gzip("packed.gz", c.content), &failed), c.lines) << c.name;
        EXPECT_FALSE(failed) << c.name;
    }
}

TEST_P(GzLineTest, LongLinesAreNeverSplit) {
    std::string longline(5000, 'x');
    std::string huge(3 * GZLINE_MAX / 2, 'y');
    std::vector<std::string> got = lines_of(put("long", longline + "\n" + huge + "\nend\n"));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], longline);
    // Only a line beyond the limit is cut, and its tail is dropped, not
    // turned into further lines.
    EXPECT_EQ(got[1], std::string(GZLINE_MAX, 'y'));
    EXPECT_EQ(got[2], "end");
}

// A line beyond the limit is marked cut. A reader that asked to stop there
// gets it as the last line, and no failure is told.
TEST_P(GzLineTest, ACutLineEndsTheReadingWhenAskedTo) {
    std::string content = "first\n" + std::string(GZLINE_MAX + 1, 'y') + "\r\nend\n";
    for (bool stop : {false, true})
        for (const std::string& path : {put("cut", content), put_gzip("cut.gz", content)}) {
            gz_input* f = gz_open_for_reading(path.c_str());
            ASSERT_TRUE(f != nullptr);
            gz_lines in;
            ASSERT_TRUE(begin(&in, f));
            in.stop_at_cut = stop;
            std::vector<std::pair<size_t, int>> lines;  // length and cut
            while (gzline_next(&in)) lines.push_back({in.len, in.cut});
            std::vector<std::pair<size_t, int>> expected = {{5, 0}, {(size_t)GZLINE_MAX, 1}};
            if (!stop) expected.push_back({3, 0});
            EXPECT_EQ(lines, expected) << path << " " << stop;
            EXPECT_FALSE(gzline_failed(&in)) << path << " " << stop;
            gzline_end(&in);
            gz_close(f);
        }
}

TEST_P(GzLineTest, LinesAcrossReadChunksAndNulBytes) {
    std::string content;
    std::vector<std::string> expected;
    for (int i = 0; i < 40000; i++) {
        expected.push_back("line " + std::to_string(i) + std::string(i % 17, 'z'));
        content += expected.back() + (i % 2 ? "\r\n" : "\n");
    }
    EXPECT_EQ(lines_of(put_gzip("many.gz", content)), expected);
    std::vector<std::string> nul = lines_of(put("nul", std::string("a\0b\nc", 5)));
    ASSERT_EQ(nul.size(), 2u);
    EXPECT_EQ(nul[0], std::string("a\0b", 3));
}

TEST_P(GzLineTest, TruncatedCompressedFileFails) {
    std::string content;
    for (int i = 0; i < 20000; i++) content += "ATOM line " + std::to_string(i * 7919 % 100003) + "\n";
    std::string whole = read_file(put_gzip("whole.gz", content));
    bool failed = false;
    std::vector<std::string> lines = lines_of(put("cut.gz", whole.substr(0, whole.size() / 2)), &failed);
    EXPECT_TRUE(failed);
    EXPECT_LT(lines.size(), 20000u);
    // The broken-off line is not handed out as if it were whole.
    for (size_t i = 0; i < lines.size(); i++) EXPECT_EQ(lines[i], "ATOM line " + std::to_string(i * 7919 % 100003));
}

// A compressed file cut at any of its bytes fails with the cut named, and
// hands out the lines before the cut whole (all of them when the cut is in
// the member's trailer). zlib's own reader took some
// cuts for the end of the file: those where what was decompressed filled
// the piece asked for, and the cut after the first byte (a plain file).
TEST_P(GzLineTest, EveryCutOfACompressedFileFails) {
    const int records = 20000;
    std::string text;
    for (int k = 0; k < records; k++) text += ">a\nACD\n";
    std::string packed = dir_ + "/whole.gz";
    ASSERT_GT(write_gzip_file(packed, text, 9), 0u);
    bool failed = true;
    EXPECT_EQ(lines_of(packed, &failed).size(), 2u * records);
    EXPECT_FALSE(failed);
    std::string whole = read_file(packed);
    for (size_t cut = 1; cut < whole.size(); cut++) {
        std::string why;
        std::vector<std::string> lines = lines_of(put("cut.gz", whole.substr(0, cut)), &failed, &why);
        EXPECT_TRUE(failed) << "cut at " << cut << " of " << whole.size() << ": " << lines.size() << " lines";
        EXPECT_EQ(why, "unexpected end of file") << cut;
        EXPECT_LE(lines.size(), 2u * records) << cut;
        size_t wrong = 0;
        for (size_t i = 0; i < lines.size(); i++) wrong += lines[i] != (i % 2 ? "ACD" : ">a");
        EXPECT_EQ(wrong, 0u) << cut;
    }
}

// Members that follow each other are one file; bytes after the last member
// that begin no member are ignored, as gzip ignores them; data that end
// inside a member fail, also after its first byte alone.
TEST_P(GzLineTest, MembersAndWhatFollowsThem) {
    const std::string one = gzip_member("a\nb\n"), two = gzip_member("c\n");
    const struct {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
        const char* why;  // null: no failure
    } cases[] = {
        {"two members", one + two, {"a", "b", "c"}, nullptr},
        {"bytes after the last member", one + "no member\n", {"a", "b"}, nullptr},
        {"a second member cut after its first byte", one + "\x1f", {"a", "b"}, "unexpected end of file"},
        {"a second member cut in its header", one + two.substr(0, 5), {"a", "b"}, "unexpected end of file"},
        {"a member cut in its trailer", one.substr(0, one.size() - 1), {"a", "b"}, "unexpected end of file"},
        {"the first byte of a member alone", "\x1f", {}, "unexpected end of file"},
        {"a plain file beginning with that byte", "\x1fx\n", {"\x1fx"}, nullptr},
        {"a damaged second member", one + "\x1f\x8b\x09" + two.substr(3), {"a", "b"}, "unknown compression method"},
    };
    for (const auto& c : cases) {
        bool failed = false;
        std::string why;
        EXPECT_EQ(lines_of(put("members", c.content), &failed, &why), c.lines) << c.name;
        EXPECT_EQ(failed, c.why != nullptr) << c.name;
        EXPECT_EQ(why, c.why ? c.why : "") << c.name;
    }
}

// Every line before the damage is handed out, whatever the damage and
// wherever it lies; zlib's own reader dropped all it had decompressed in the
// read that met it.
TEST_P(GzLineTest, EveryLineBeforeTheDamageIsHandedOut) {
    std::string text;
    std::vector<std::string> expected;
    for (int k = 0; k < 30000; k++) {
        expected.push_back("line " + std::to_string(k * 7919 % 100003));
        text += expected.back() + "\n";
    }
    for (const gzip_damage& c : gzip_damages_after(text, "not read\n")) {
        bool failed = false;
        std::string why;
        EXPECT_EQ(lines_of(put("damaged.gz", c.content), &failed, &why), expected) << c.name;
        EXPECT_TRUE(failed) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
}

// A reader that stops early ends the thread reading ahead, which may be
// waiting for room or inside a read, and the file can be read on to its end.
TEST_P(GzLineTest, StoppingEarlyLeavesTheFileUsable) {
    std::string content;
    for (int i = 0; i < 200000; i++) content += "line " + std::to_string(i) + "\n";
    std::string path = put_gzip("big.gz", content);
    for (int taken : {0, 1, 30000, 150000}) {
        gz_input* f = gz_open_for_reading(path.c_str());
        ASSERT_TRUE(f != nullptr);
        gz_lines in;
        ASSERT_TRUE(begin(&in, f));
        for (int i = 0; i < taken; i++) {
            ASSERT_TRUE(gzline_next(&in));
            ASSERT_EQ(std::string(in.line, in.len), "line " + std::to_string(i));
        }
        gzline_end(&in);
        std::string rest(content.size(), '\0');
        bool failed = true;
        size_t n = gz_read_up_to(f, &rest[0], rest.size(), &failed);
        EXPECT_FALSE(failed) << taken;
        ASSERT_LE(n, content.size()) << taken;
        EXPECT_EQ(rest.substr(0, n), content.substr(content.size() - n)) << taken;
        gz_close(f);
    }
}

INSTANTIATE_TEST_SUITE_P(Reading, GzLineTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ReadAhead" : "OneThread";
                         });

class GzLinePathTest : public FileTest {};

// Only a plain file (or a link to one) is opened. Anything else is refused
// at once, the refusal naming the path as given and what it is; a missing
// file is simply not opened.
TEST_F(GzLinePathTest, OnlyPlainFilesAreOpened) {
    std::string pipe = dir_ + "/pipe", to_zero = dir_ + "/zero.pdb", to_file = dir_ + "/link.pdb";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", to_zero.c_str()), 0);
    ASSERT_EQ(symlink(put("x", "1\n").c_str(), to_file.c_str()), 0);
    const struct {
        std::string path, refusal;
        bool opened;
    } cases[] = {
        {put("plain", "ATOM\n"), "", true},
        {to_file, "", true},
        {dir_ + "/missing", "", false},
        {dir_, dir_ + " is a folder, not a plain file.", false},
        {pipe, pipe + " is a named pipe (FIFO), not a plain file.", false},
        {"/dev/zero", "/dev/zero is a character device, not a plain file.", false},
        {to_zero, to_zero + " is a character device, not a plain file.", false},
    };
    for (const auto& c : cases) {
        std::string refusal = "not cleared";
        gz_input* f = gz_open_for_reading(c.path.c_str(), &refusal);
        EXPECT_EQ(f != nullptr, c.opened) << c.path;
        EXPECT_EQ(refusal, c.refusal) << c.path;
        gz_close(f);
    }
}

}  // namespace
