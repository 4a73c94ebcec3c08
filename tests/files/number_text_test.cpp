// The writers' own number formatting against the C library's printf: the
// same characters for every value, rounding ties and signs included.
#include "files/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "files/text_buffer.h"

namespace {

// Formats with the C library into a 1024-byte buffer; the format attribute lets the compiler check
// each call's arguments against its format string.
std::string printf_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printf_text(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// fixed_text's return value is used as the text's length, so no terminator is needed.
std::string fixed(double v, int decimals) {
    char text[NUMBER_TEXT_MAX];
    return std::string(text, fixed_text(text, v, decimals));
}

// The width overload, compared against printf's padded "%*.*f".
std::string fixed(double v, int width, int decimals) {
    char text[NUMBER_TEXT_MAX];
    return std::string(text, fixed_text(text, v, width, decimals));
}

// Checks each decimal count 0 to 9, and for each the widths 6, 8, 9 and 10; ASSERT_EQ stops at the
// first mismatch and shows the value in %a form so its exact bits are visible.
void expect_like_printf(double v) {
    for (int d = 0; d <= 9; d++) {
        ASSERT_EQ(fixed(v, d), printf_text("%.*f", d, v)) << "%." << d << "f of " << printf_text("%a", v);
        for (int w : {6, 8, 9, 10})
            ASSERT_EQ(fixed(v, w, d), printf_text("%*.*f", w, d, v)) << "%" << w << "." << d << "f";
    }
}

TEST(NumberTextTest, SpecialValuesAndTies) {
    const double inf = std::numeric_limits<double>::infinity();
    // Signed zeros, halfway ties such as 2.5 and 0.125, values that round up to a new digit such
    // as 9.9995, the float and double limits, denormals, infinities, NaNs of both signs, and
    // floats widened to double.
    const std::vector<double> values = {
        0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 0.0625, -0.0625, 1e-4, -1e-4, 0.0005, 0.0015, 0.00049999,
        9.9995, 99999.9995, 1e9, -1e9, 123456789.123, 1e15, 9.2e18, 1.8e19, 1e20, 1e38, 3.4028234663852886e38,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<float>::denorm_min(), inf, -inf, std::nan(""), -std::nan(""),
        (double)1.0005f, (double)-17.625f, (double)0.1f, (double)26.266f, (double)-999.9995f};
    for (double v : values) {
        // Adds the value's %a form to any failure inside expect_like_printf.
        SCOPED_TRACE(printf_text("%a", v));
        expect_like_printf(v);
    }
}

// Random bit patterns over the whole float range and over the range of
// coordinates, and random doubles.
TEST(NumberTextTest, RandomFloatsAndDoubles) {
    // A fixed seed makes every run test the same values.
    std::mt19937_64 random(20261214);
    for (int i = 0; i < 3000; i++) {
        // Any 32-bit pattern is reinterpreted as a float, so NaNs, infinities and denormals also
        // occur.
        uint32_t bits = (uint32_t)random();
        float f;
        memcpy(&f, &bits, sizeof f);
        expect_like_printf(f);
        // Thousandths from -10000 to 9999.999: a draw of 12345678 gives 2345.678, then rounded to
        // float.
        float coordinate = (float)((double)(int64_t)(random() % 20000000) / 1000.0 - 10000.0);
        expect_like_printf(coordinate);
        // The neighbouring float toward zero, just beside a value that may sit on a decimal
        // boundary.
        expect_like_printf(std::nextafter(coordinate, 0.0f));
        uint64_t wide = random();
        double d;
        memcpy(&d, &wide, sizeof d);
        expect_like_printf(d);
    }
}

TEST(NumberTextTest, Integers) {
    for (long long v : {0LL, 7LL, -7LL, 99999LL, -2147483648LL, 2147483647LL, 9223372036854775807LL}) {
        char text[NUMBER_TEXT_MAX];
        EXPECT_EQ(std::string(text, int_text(text, v)), printf_text("%lld", v));
    }
}

// Sink for text_buffer: stream is the std::string given to text_begin, and returning true reports
// the write as done.
bool append(void* stream, const char* data, size_t n) {
    ((std::string*)stream)->append(data, n);
    return true;
}

// The dump's formats through the buffer's printf subset, in blocks that
// fill up and flush many times.
TEST(NumberTextTest, BufferPrintfMatchesPrintf) {
    std::string got, want;
    auto* b = new text_buffer;
    text_begin(b, append, &got);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(-2000.0f, 2000.0f);
    std::uniform_int_distribution<int> number(INT32_MIN, INT32_MAX);
    // Two lines per round over 40000 rounds, so the output spans many blocks.
    for (int i = 0; i < 40000; i++) {
        int n = number(random);
        float x = any(random), y = any(random), z = any(random);
        double r = (double)any(random) / 3.0;
        text_printf(b, "a %d %10.5f %10.5f %10.5f\n", n, x, y, z);
        want += printf_text("a %d %10.5f %10.5f %10.5f\n", n, x, y, z);
        // %lf, %c, %s and %% exercise the buffer's own format parsing beyond %d and %f.
        text_printf(b, "wl %d %d %.2f %.3f  %f %lf rc %c %s %%!\n", i % 8, n, x, y, z, r, 'A' + i % 26, "(text)");
        want += printf_text("wl %d %d %.2f %.3f  %f %lf rc %c %s %%!\n", i % 8, n, x, y, z, r, 'A' + i % 26, "(text)");
    }
    // Writes out what is left in the last, partly filled block.
    ASSERT_TRUE(text_flush(b));
    delete b;
    EXPECT_EQ(got.size(), want.size());
    // Compared with == so a mismatch does not print both multi-megabyte strings.
    EXPECT_TRUE(got == want);
}

// Sink that fails every write.
bool refuse(void*, const char*, size_t) { return false; }

TEST(NumberTextTest, FailedWriteIsRemembered) {
    auto* b = new text_buffer;
    text_begin(b, refuse, nullptr);
    for (int i = 0; i < TEXT_BLOCK / 8; i++) text_printf(b, "an %d\n", i);
    // Checked before text_flush, so these lines must already have forced a block out; the flush
    // then still reports the remembered failure.
    EXPECT_TRUE(b->failed);
    EXPECT_FALSE(text_flush(b));
    delete b;
}

}  // namespace
