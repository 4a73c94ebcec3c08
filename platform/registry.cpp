/*
 * Keeps integer settings as "root\key\value=number" lines in one text file. A read scans for the
 * first line with that prefix and parses its number. A write rebuilds the file without any line
 * for that name, appends the new line, and hands the whole text to replace_file.
 */
#include "platform/registry.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/replace_file.h"

// Rebuilt on each call into one static string, so the returned pointer is only valid until the
// next call.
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
        // The first line with the prefix decides; for "12\n" the trailing newline is skipped and
        // 12 is taken, while "12x" stops the search with false.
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

bool registry_write_int(const char* root, const char* key, const char* value, int data) {
    std::string path = registry_file_path();
    std::string name = std::string(root) + "\\" + key + "\\" + value + "=";
    std::string text;
    if (FILE* in = fopen(path.c_str(), "r")) {
        char line[4096];
        while (fgets(line, sizeof line, in))
            if (strncmp(line, name.c_str(), name.size()) != 0) text += line;
        fclose(in);
    }
    // Without this, a last line with no line end would run into the appended one.
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += name + std::to_string(data) + "\n";
    return replace_file(path.c_str(), text.data(), text.size());
}
