#include "files/pdb_columns.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Trims blanks from both ends of the field; false when nothing is left.
bool trim(const char* field, int width, int* first, int* end) {
    int a = 0, b = width;
    while (a < b && field[a] == ' ') a++;
    while (b > a && field[b - 1] == ' ') b--;
    *first = a;
    *end = b;
    return a < b;
}

int base36_digit(char c, bool upper) {
    if (digit(c)) return c - '0';
    if (upper && c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (!upper && c >= 'a' && c <= 'z') return c - 'a' + 10;
    return -1;
}

// Hybrid-36: the upper-case block follows the largest decimal number of the
// width, the lower-case block follows the upper-case one.
bool hybrid36(const char* field, int width, i32* out) {
    bool upper = field[0] >= 'A' && field[0] <= 'Z';
    if (!upper && !(field[0] >= 'a' && field[0] <= 'z')) return false;
    int64_t value = 0, power = 1, decimal = 1;
    for (int i = 0; i < width; i++) {
        int d = base36_digit(field[i], upper);
        if (d < 0) return false;
        value = value * 36 + d;
        if (i) power *= 36;
        decimal *= 10;
    }
    value += upper ? decimal - 10 * power : decimal + 16 * power;
    if (value > INT32_MAX) return false;
    *out = (i32)value;
    return true;
}

// Sign, digits, an optional point and digits, nothing else; the value is
// built exactly as an integer and divided once by an exact power of ten, which
// for the few digits of a coordinate field rounds exactly like strtof. Five
// fields of every atom record come through here, so the loop only gathers
// digits; the counts follow from where the point stood.
bool plain_decimal(const char* s, int n, f32* out) {
    int i = 0;
    bool negative = s[0] == '-';
    if (s[0] == '-' || s[0] == '+') i++;
    const int first = i;
    int64_t mantissa = 0;
    int point = -1;
    for (; i < n; i++) {
        unsigned d = (unsigned)(unsigned char)s[i] - '0';
        if (d <= 9)
            mantissa = mantissa * 10 + d;
        else if (s[i] == '.' && point < 0)
            point = i;
        else
            return false;
    }
    int digits = n - first - (point >= 0);
    int decimals = point >= 0 ? n - 1 - point : 0;
    if (!digits) return false;
    static const double scale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    double v = (double)mantissa / scale[decimals];
    *out = (f32)(negative ? -v : v);
    return true;
}

}  // namespace

bool pdb_int_field(const char* field, int width, i32* out) {
    int a, b;
    if (!trim(field, width, &a, &b)) return false;
    if (a == 0 && b == width && hybrid36(field, width, out)) return true;
    int i = a;
    bool negative = field[i] == '-';
    if (field[i] == '-' || field[i] == '+') i++;
    if (i == b) return false;
    i32 value = 0;
    for (; i < b; i++) {
        if (!digit(field[i])) return false;
        value = value * 10 + (field[i] - '0');
    }
    *out = negative ? -value : value;
    return true;
}

bool pdb_float_field(const char* field, int width, f32* out) {
    int a, b;
    if (!trim(field, width, &a, &b)) return false;
    if (plain_decimal(field + a, b - a, out)) return true;
    // Other spellings that formatted input accepts ("1.5e2").
    char text[16];
    int n = b - a;
    memcpy(text, field + a, (size_t)n);
    text[n] = 0;
    char* end;
    double v = strtod(text, &end);
    if (end != text + n || !std::isfinite(v) || std::fabs(v) > 3.0e38) return false;
    *out = (f32)v;
    return true;
}

bool leading_int(const char* text, i32* out) {
    char* end;
    long v = strtol(text, &end, 10);
    if (end == text) return false;
    *out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (i32)v;
    return true;
}
