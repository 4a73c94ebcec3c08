#include "files/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

typedef unsigned __int128 u128;

const uint64_t powers_of_ten[] = {1,      10,      100,      1000,      10000,
                                  100000, 1000000, 10000000, 100000000, 1000000000};

// |v| * 10^decimals rounded to an integer exactly as printf rounds: the
// double is m * 2^e with an integer m, so the product is an exact 128-bit
// integer shifted by e, and the bits shifted out decide the rounding (a
// tie goes to the even neighbour). False when the result would not fit in
// 64 bits, or v is not finite.
bool scaled_integer(double v, int decimals, uint64_t* out) {
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    int biased = (int)((bits >> 52) & 0x7ff);
    uint64_t mantissa = bits & ((1ULL << 52) - 1);
    if (biased == 0x7ff) return false;
    if (biased == 0) {
        biased = 1;  // subnormal (or zero): no hidden bit
    } else {
        mantissa |= 1ULL << 52;
    }
    int exponent = biased - 1075;  // |v| = mantissa * 2^exponent
    u128 n = (u128)mantissa * powers_of_ten[decimals];
    if (exponent >= 0) {
        if (exponent > 40) return false;
        n <<= exponent;  // below 2^123
        if (n >> 64) return false;
        *out = (uint64_t)n;
        return true;
    }
    int shift = -exponent;
    if (shift >= 127) {  // far below half a unit of the last decimal
        *out = 0;
        return true;
    }
    u128 q = n >> shift;
    u128 rest = n - (q << shift);
    u128 half = (u128)1 << (shift - 1);
    if (rest > half || (rest == half && (q & 1))) q++;
    if (q >> 64) return false;
    *out = (uint64_t)q;
    return true;
}

// The text of q / 10^decimals with its sign; at most 32 characters.
char* scaled_text(char* out, bool negative, uint64_t q, int decimals) {
    if (negative) *out++ = '-';
    char digits[24];
    int n = (int)(std::to_chars(digits, digits + sizeof digits, q).ptr - digits);
    int whole = n - decimals;
    if (whole > 0) {
        memcpy(out, digits, (size_t)whole);
        out += whole;
    } else {
        *out++ = '0';
    }
    if (!decimals) return out;
    *out++ = '.';
    for (int i = whole; i < 0; i++) *out++ = '0';
    int from = whole > 0 ? whole : 0;
    memcpy(out, digits + from, (size_t)(n - from));
    return out + (n - from);
}

}  // namespace

char* int_text(char* out, long long v) { return std::to_chars(out, out + 24, v).ptr; }

char* fixed_text(char* out, double v, int decimals) {
    uint64_t q;
    if (decimals < 0 || decimals > 9 || !scaled_integer(v, decimals, &q))
        return out + snprintf(out, NUMBER_TEXT_MAX, "%.*f", decimals, v);
    return scaled_text(out, std::signbit(v), q, decimals);
}

char* fixed_text(char* out, double v, int width, int decimals) {
    uint64_t q;
    if (decimals < 0 || decimals > 9 || width > 32 || !scaled_integer(v, decimals, &q))
        return out + snprintf(out, NUMBER_TEXT_MAX, "%*.*f", width, decimals, v);
    char text[40];
    int n = (int)(scaled_text(text, std::signbit(v), q, decimals) - text);
    for (; n < width; width--) *out++ = ' ';
    memcpy(out, text, (size_t)n);
    return out + n;
}
