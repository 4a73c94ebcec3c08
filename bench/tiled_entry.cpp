/*
 * Writes a benchmark PDB file of about a million atoms by repeating the ATOM records of one entry,
 * each copy with its own chain letter, new serials and coordinates shifted onto a 60-angstrom
 * grid. The path-only overload builds the file once per process and caches its path and size. Two
 * helpers report peak resident memory and reset the model between runs.
 */
#include "bench/tiled_entry.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/memdebug.h"
#include "model/records.h"
#include "platform/paths.h"

namespace {

const int kTargetAtoms = 1000000;

// Hybrid-36 in five columns for serials past 99999.
std::string serial_field(int n) {
    char buf[16];
    if (n < 100000) {
        snprintf(buf, sizeof buf, "%5d", n);
        return buf;
    }
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Serials from 100000 on are offset by 10*36^4, so the first digit is already a letter: 100000
    // becomes "A0000" and 100001 becomes "A0001".
    long v = n - 100000 + 10L * 36 * 36 * 36 * 36;
    for (int i = 4; i >= 0; i--, v /= 36) buf[i] = digits[v % 36];
    buf[5] = 0;
    return buf;
}

std::vector<std::string> entry_atoms(const char* path) {
    std::vector<std::string> lines;
    FILE* f = fopen(path, "r");
    if (!f) return lines;
    char line[256];
    while (fgets(line, sizeof line, f))
        if (!strncmp(line, "ATOM  ", 6)) lines.push_back(line);
    fclose(f);
    return lines;
}

}  // namespace

std::string tiled_entry_file(const char* entry_path, int target_atoms, const char* name, size_t* bytes) {
    std::vector<std::string> atoms = entry_atoms(entry_path);
    std::string path = std::string(private_temp_dir()) + "/" + name;
    FILE* out = atoms.empty() ? nullptr : fopen(path.c_str(), "w");
    if (!out) return "";
    static const char chains[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    int serial = 0;
    char coords[32];
    // Only whole copies are written; the loop stops before a copy that would pass target_atoms.
    // With a 4,000-atom entry and a million atoms, that is exactly 250 copies.
    for (int copy = 0; serial + (int)atoms.size() <= target_atoms; copy++) {
        // Twelve copies per row and twelve rows per layer, 60 angstroms apart: copy 145 gets dx
        // 60, dy 0 and dz 60.
        float dx = 60.0f * (float)(copy % 12), dy = 60.0f * (float)(copy / 12 % 12), dz = 60.0f * (float)(copy / 144);
        for (const std::string& a : atoms) {
            std::string line = a;
            line.replace(6, 5, serial_field(++serial));
            // Chain letters repeat every 62 copies, so copies 0 and 62 both get 'A'.
            line[21] = chains[copy % 62];
            // Coordinates are read from the unedited line, so the serial replacement above cannot
            // shift their columns.
            float x = strtof(a.substr(30, 8).c_str(), nullptr) + dx;
            float y = strtof(a.substr(38, 8).c_str(), nullptr) + dy;
            float z = strtof(a.substr(46, 8).c_str(), nullptr) + dz;
            snprintf(coords, sizeof coords, "%8.3f%8.3f%8.3f", x, y, z);
            line.replace(30, 24, coords);
            fputs(line.c_str(), out);
        }
        fputs("TER\n", out);
    }
    fputs("END\n", out);
    // Read after END is written, so the size covers the whole file.
    if (bytes) *bytes = (size_t)ftell(out);
    fclose(out);
    return path;
}

const std::string& tiled_entry_file(size_t* bytes) {
    static std::string path;
    static size_t size = 0;
    // When writing fails the path stays empty and the size 0, and the next call tries again.
    if (path.empty()) path = tiled_entry_file(ZEL_BENCH_ENTRY, kTargetAtoms, "tiled.pdb", &size);
    *bytes = size;
    return path;
}

size_t peak_rss_bytes() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    // ru_maxrss is taken as kilobytes.
    return (size_t)ru.ru_maxrss * 1024;
}

void fresh_model() {
    // The old model is freed first, so the new empty world replaces it rather than adding to it.
    destroy_all();
    memdebug_init();
    init_data_model();
}
