// Numbers in files are always written and read with a decimal point. While
// an object of this class lives, the calling thread formats and parses
// numbers in the "C" locale whatever the process locale is.
#pragma once
#include <locale.h>

class c_numeric_scope {
public:
    c_numeric_scope();
    ~c_numeric_scope();
    c_numeric_scope(const c_numeric_scope&) = delete;
    c_numeric_scope& operator=(const c_numeric_scope&) = delete;

private:
    locale_t previous_;
};
