#include "tests/support/external_tool.h"

#include <cstdio>
#include <cstdlib>

bool command_succeeds(const std::string& command) {
    return system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

std::string capture_output(const std::string& command, bool* ok) {
    std::string out;
    *ok = false;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    *ok = pclose(p) == 0;
    return out;
}
