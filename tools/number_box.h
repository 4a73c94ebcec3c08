// One rule for every box in which the user types a number. Text that is no
// number of the box's kind gets the message of a failed conversion; a number
// outside the range that the program can use is refused with a message that
// names the range. Either way the value behind the box stays as it was.
#pragma once

enum number_kind { WHOLE_NUMBER, DECIMAL_NUMBER };

// Both ends belong to the range.
struct number_range {
    double min, max;
};

// The range the configuration file accepts for a setting's key: a box that
// edits the setting takes no value that a saved configuration would drop.
number_range setting_range(const char* key);

// The number the whole text is: blanks around it allowed, digits with an
// optional sign, for decimals also a point and an exponent. False when the
// text is no such number. A number too large for a double comes back as
// +-HUGE_VAL, so it lies outside every range.
bool parse_box_number(const char* text, number_kind kind, double* value);

// "'<text>' is not a valid integer value." (or "floating point value").
void report_not_a_number(const char* text, number_kind kind);

// True when the value lies in the range; otherwise false after the message
// "'<text>' is out of range; enter a number from <min> to <max>."
bool number_in_range(const char* text, double value, number_range range);

// Both rules: true with the value, or false after the one message that
// applies.
bool read_box_number(const char* text, number_kind kind, number_range range, double* value);
