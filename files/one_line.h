// Text from the user or from a file that a writer puts inside one line of
// its own output: a name on a title line, a field of a header record.
#pragma once
#include <string>

// `text` with every control character (the C0 codes, line breaks and tabs
// among them, and DEL) written as a blank: a line break would end the line
// early and make the rest a line of its own, which readers take for
// sequence letters or a record of their own, and a lone carriage return
// does the same for readers that end lines there. Empty for null.
std::string one_line_text(const char* text);
