/*
 * Copies text, turning control bytes and DEL into blanks while keeping bytes above 0x7f.
 */
#include "files/one_line.h"

std::string one_line_text(const char* text) {
    std::string line = text ? text : "";
    for (char& c : line)
        if ((unsigned char)c < 0x20 || c == 0x7f) c = ' ';
    return line;
}
