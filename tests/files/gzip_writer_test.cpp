// The multi-core gzip file: many blocks, each a gzip member, that zlib and
// the gzip program read back to the very text that went in.
#include "files/gzip_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>

#include "tests/files/file_fixture.h"
#include "tests/support/external_tool.h"

namespace {

// Several megabytes of dump-like lines, so the stream spans many blocks and
// every block boundary falls inside a line.
std::string sample_text(size_t bytes) {
    std::mt19937 random(16);
    std::string text;
    char line[96];
    for (int i = 0; text.size() < bytes; i++) {
        snprintf(line, sizeof line, "atom CA\nan %d\nac %8.3f %8.3f %8.3f\na 1 %10.5f\n", i, (random() % 1000) / 1000.0,
                 0.5, 1.0, (int)(random() % 2000000) / 1000.0 - 1000.0);
        text += line;
    }
    return text;
}

class GzipWriterTest : public FileTest {
protected:
    // Writes the text in pieces of `piece` bytes; returns the file's path.
    std::string compress(const std::string& text, size_t piece, bool* ok) {
        std::string path = dir_ + "/out.gz";
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_TRUE(f);
        gzip_writer* g = gzip_writer_open(f, 4);  // the world dump's level
        EXPECT_TRUE(g);
        *ok = true;
        for (size_t at = 0; at < text.size(); at += piece)
            *ok = gzip_writer_put(g, text.data() + at, std::min(piece, text.size() - at)) && *ok;
        *ok = gzip_writer_close(g) && *ok;
        fclose(f);
        return path;
    }
};

TEST_F(GzipWriterTest, ManyBlocksReadBackWhole) {
    for (size_t size : {(size_t)0, (size_t)100, (size_t)(1 << 20), (size_t)(5 << 20) + 12345}) {
        SCOPED_TRACE(size);
        std::string text = sample_text(size);
        bool ok = false;
        std::string path = compress(text, 100000, &ok);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(read_gz_file(path) == text) << "zlib reads something else";
        bool tool_ok = false;
        std::string tool_text = run_program({"gzip", "-dc", path}, &tool_ok);
        if (!tool_ok && tool_text.empty() && !command_succeeds("gzip --version")) GTEST_SKIP() << "no gzip program";
        EXPECT_TRUE(tool_ok);
        EXPECT_TRUE(tool_text == text) << "gzip reads something else";
    }
}

// Compressed block by block, the file stays within a tenth of the size one
// zlib stream at its default level makes of the whole text.
TEST_F(GzipWriterTest, WithinATenthOfOneZlibStream) {
    std::string text = sample_text(6 << 20);
    bool ok = false;
    std::string ours = read_file(compress(text, 1 << 16, &ok));
    ASSERT_TRUE(ok);
    uLongf size = compressBound(text.size());
    std::string one(size, '\0');
    ASSERT_EQ(compress2((Bytef*)&one[0], &size, (const Bytef*)text.data(), text.size(), Z_DEFAULT_COMPRESSION), Z_OK);
    EXPECT_LT((double)ours.size(), 1.10 * (double)size);
}

TEST_F(GzipWriterTest, FailedWriteIsReported) {
    std::string path = put("readonly.gz", "");
    FILE* f = fopen(path.c_str(), "rb");  // refuses every write
    ASSERT_TRUE(f);
    gzip_writer* g = gzip_writer_open(f, 5);
    ASSERT_TRUE(g);
    std::string text = sample_text(3 << 20);
    gzip_writer_put(g, text.data(), text.size());
    EXPECT_FALSE(gzip_writer_close(g));
    fclose(f);
}

}  // namespace
