#include "platform/registry.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const char* registry_file_path() {
    static std::string path;
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && *config) {
        path = std::string(config) + "/zelmoranthe/registry";
    } else {
        const char* home = getenv("HOME");
        path = std::string(home ? home : ".") + "/.config/zelmoranthe/registry";
    }
    return path.c_str();
}

bool registry_read_int(const char* root, const char* key, const char* value, int* out) {
    FILE* f = fopen(registry_file_path(), "r");
    if (!f) return false;
    std::string name = std::string(root) + "\\" + key + "\\" + value + "=";
    bool found = false;
    char line[4096];
    while (!found && fgets(line, sizeof line, f)) {
        if (strncmp(line, name.c_str(), name.size()) != 0) continue;
        const char* data = line + name.size();
        char* end = nullptr;
        errno = 0;
        long v = strtol(data, &end, 10);
        while (end && (*end == '\r' || *end == '\n' || *end == ' ')) end++;
        if (end != data && end && !*end && errno == 0 && v >= INT_MIN && v <= INT_MAX) {
            *out = (int)v;
            found = true;
        } else {
            break;  // the value is there but not an integer
        }
    }
    fclose(f);
    return found;
}
