/*
 * Splits a text line in place into word pointers and turns whole words into checked int or float
 * values, refusing partial numbers and results out of range.
 */
#include "files/line_words.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

bool blank(char c) { return isspace((unsigned char)c) != 0; }

}  // namespace

int split_words(char* line, char** words, int max) {
    int n = 0;
    char* p = line;
    while (n < max) {
        while (*p && blank(*p)) p++;
        if (!*p) break;
        words[n++] = p;
        while (*p && !blank(*p)) p++;
        // A word that ends the line needs no terminator, and stopping here keeps p from stepping
        // past the string's end.
        if (!*p) break;
        *p++ = 0;
    }
    return n;
}

bool word_int(const char* word, i32* out) {
    char* end;
    errno = 0;
    long v = strtol(word, &end, 10);
    // strtol yields a long, which may be wider than int, so both bounds are tested as well as
    // ERANGE.
    if (end == word || *end || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *out = (i32)v;
    return true;
}

bool word_float(const char* word, f32* out) {
    char* end;
    double v = strtod(word, &end);
    if (end == word || *end || !std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
    *out = (f32)v;
    return true;
}

bool word_xyz(char* const* words, f32* xyz) {
    return word_float(words[0], &xyz[0]) && word_float(words[1], &xyz[1]) && word_float(words[2], &xyz[2]);
}
