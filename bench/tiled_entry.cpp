#include "bench/tiled_entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"

std::string tiled_entry_file(const char* entry, int target_atoms, const char* name) {
    std::string path = std::string(private_temp_dir()) + "/" + name;
    FILE* in = fopen(entry, "r");
    if (!in) return "";
    char line[128];
    std::string atoms;
    while (fgets(line, sizeof line, in))
        if (!strncmp(line, "ATOM  ", 6)) atoms += line;
    fclose(in);
    FILE* out = fopen(path.c_str(), "w");
    if (!out || atoms.empty()) {
        if (out) fclose(out);
        return "";
    }
    int serial = 0;
    for (int copy = 0; serial < target_atoms; copy++) {
        float shift[3] = {60.0f * float(copy % 8), 60.0f * float(copy / 8 % 8), 60.0f * float(copy / 64)};
        for (size_t at = 0; at < atoms.size() && serial < target_atoms;) {
            size_t end = atoms.find('\n', at);
            std::string a = atoms.substr(at, end - at);
            at = end + 1;
            char head[32], tail[64];
            snprintf(head, sizeof head, "ATOM  %5d", ++serial % 100000);
            snprintf(tail, sizeof tail, "%8.3f%8.3f%8.3f", strtof(a.substr(30, 8).c_str(), nullptr) + shift[0],
                     strtof(a.substr(38, 8).c_str(), nullptr) + shift[1],
                     strtof(a.substr(46, 8).c_str(), nullptr) + shift[2]);
            a.replace(0, 11, head);
            a[21] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"[copy % 26];
            a.replace(30, 24, tail);
            fprintf(out, "%s\n", a.c_str());
        }
        fputs("TER\n", out);
    }
    fputs("END\n", out);
    fclose(out);
    return path;
}
