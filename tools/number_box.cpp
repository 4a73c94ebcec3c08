/*
 * Checks a number box's text and range and shows the one message that applies. number_end does the
 * parsing, parse_box_number requires the whole text to be the number, and number_in_range reports
 * bounds printed by bound_text; read_box_number writes its output only when both checks pass.
 */
#include "tools/number_box.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/config.h"
#include "core/hooks.h"
#include "platform/c_numeric.h"

namespace {

const char* skip_blanks(const char* p) {
    while (isspace((unsigned char)*p)) p++;
    return p;
}

// Counts into *count, so that digits before and after a point add up.
const char* skip_digits(const char* p, int* count) {
    while (isdigit((unsigned char)*p)) {
        p++;
        (*count)++;
    }
    return p;
}

// The end of the number that starts at p, or null when none starts there.
// Only this plain form is taken: the C library would also read hexadecimal
// numbers, "inf" and "nan", which no box means.
const char* number_end(const char* p, number_kind kind) {
    if (*p == '+' || *p == '-') p++;
    int digits = 0;
    p = skip_digits(p, &digits);
    if (kind == WHOLE_NUMBER) return digits ? p : nullptr;
    // Digits on either side of the point count, so ".5" and "5." are taken, but "." alone is not.
    if (*p == '.') p = skip_digits(p + 1, &digits);
    if (!digits) return nullptr;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') q++;
        int exponent_digits = 0;
        q = skip_digits(q, &exponent_digits);
        // An "e" with no exponent digits makes the whole text fail rather than ending the number
        // before it.
        if (!exponent_digits) return nullptr;
        p = q;
    }
    return p;
}

std::string bound_text(double v) {
    c_numeric_scope numeric;
    char text[32];
    // %.15g keeps bounds such as 2147483647 in full, without an exponent.
    snprintf(text, sizeof text, "%.15g", v);
    return text;
}

}  // namespace

number_range setting_range(const char* key) {
    number_range r = {0, 0};
    // A key with no range leaves {0, 0}, which accepts only 0.
    if (!cfg_key_range(key, &r.min, &r.max)) fprintf(stderr, "No range for the setting \"%s\".\n", key);
    return r;
}

bool parse_box_number(const char* text, number_kind kind, double* value) {
    const char* start = skip_blanks(text);
    const char* end = number_end(start, kind);
    // Anything other than blanks after the number refuses the text, so "12abc" fails.
    if (!end || *skip_blanks(end)) return false;
    c_numeric_scope numeric;
    *value = strtod(start, nullptr);
    return true;
}

void report_not_a_number(const char* text, number_kind kind) {
    std::string message = std::string("'") + text + "' is not a valid " +
                          (kind == WHOLE_NUMBER ? "integer" : "floating point") + " value.";
    error_box(message.c_str());
}

bool number_in_range(const char* text, double value, number_range range) {
    if (value >= range.min && value <= range.max) return true;
    std::string message = std::string("'") + text + "' is out of range; enter a number from " +
                          bound_text(range.min) + " to " + bound_text(range.max) + ".";
    error_box(message.c_str());
    return false;
}

// *value is written only on success.
bool read_box_number(const char* text, number_kind kind, number_range range, double* value) {
    double v;
    if (!parse_box_number(text, kind, &v)) {
        report_not_a_number(text, kind);
        return false;
    }
    if (!number_in_range(text, v, range)) return false;
    *value = v;
    return true;
}
