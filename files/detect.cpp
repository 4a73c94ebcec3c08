/*
 * Guesses a structure file's format from the start of its plain or gzip data, or from its name.
 * The prefix is cut into lines, and each line goes through line_type until one gives a non-zero
 * type, which is the answer. detect_file_type_fd reads through a duplicate descriptor and rewinds
 * the original afterwards; detect_file_type opens the path and hands the descriptor on.
 * file_type_by_name looks only at the name's extension or leading letters.
 */
#include "files/detect.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <string>

#include "files/gzline.h"
#include "model/memdebug.h"
#include "platform/c_numeric.h"
#include "platform/open_plain.h"

namespace {

bool starts(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

bool pdb_line(const char* s) {
    static const char* const records[] = {"ATOM", "HEADER", "HETATM", "REMARK", "COMPND"};
    for (const char* r : records)
        if (starts(s, r)) return true;
    return false;
}

// Returns sscanf's count, which is EOF (-1) for an empty line, so only a count equal to wanted
// matches.
int numbers_at_start(const char* s, int wanted) {
    float v[5];
    return wanted == 5 ? sscanf(s, "%f%f%f%f%f", &v[0], &v[1], &v[2], &v[3], &v[4])
                       : sscanf(s, "%f%f%f", &v[0], &v[1], &v[2]);
}

// The rules in their fixed order; every rule that matches sets the type, so
// the last matching rule decides. `three_before` carries the chain-file rule's
// memory of the previous line.
int line_type(const char* s, bool* three_before) {
    // For example, "1 2 3 4 5" after a line such as "0 0 0" first matches TRA, and then the chain
    // rule overrides it with CHAIN.
    int type = 0;
    if (pdb_line(s)) type = FILE_TYPE_PDB;
    if (strstr(s, "ATOMS") && strstr(s, "BONDS") && strstr(s, "CHARGES")) type = FILE_TYPE_ALC;
    if (numbers_at_start(s, 5) == 5) type = FILE_TYPE_TRA;
    int serial;
    char c;
    // The prefix match is case-sensitive, so "atom " here never collides with the PDB "ATOM"
    // record.
    if (starts(s, "atom ") && sscanf(s, "%*s %d %c", &serial, &c) == 2) type = FILE_TYPE_HIN;
    if (starts(s, "!BIOSYM")) type = FILE_TYPE_CAR;
    if (starts(s, "%! ZELMORANTHE") || starts(s, "! ZELMORANTHE")) type = FILE_TYPE_WORLD_DUMP;
    if (starts(s, "@<TRIPOS>")) type = FILE_TYPE_MOL2;
    // three_before is updated on every line, whatever matched, so the first line of a file can
    // never be CHAIN.
    bool three = numbers_at_start(s, 3) == 3;
    if (three && *three_before) type = FILE_TYPE_CHAIN;
    *three_before = three;
    return type;
}

// The rules over the lines of text[0, n), text[n] being room for the last
// line's terminator.
int prefix_type(char* text, size_t n) {
    c_numeric_scope numeric;
    int type = 0;
    bool three_before = false;
    char* end = text + n;
    // The loop stops at the first line given a type, so later lines are never looked at.
    for (char* p = text; !type && p < end;) {
        char* nl = (char*)memchr(p, '\n', (size_t)(end - p));
        char* stop = nl ? nl : end;
        // Dropping the CR makes CRLF lines read like LF lines.
        if (stop > p && stop[-1] == '\r') stop--;
        *stop = 0;
        type = line_type(p, &three_before);
        p = nl ? nl + 1 : end;
    }
    return type;
}

int prefix_type(gz_input* file, std::string* damage) {
    // One byte more than is read, for the terminator that prefix_type writes at text[n].
    char* text = (char*)memdebug_malloc(DETECT_PREFIX + 1);
    if (!text) return -1;
    bool failed;
    size_t n = gz_read_up_to(file, text, DETECT_PREFIX, &failed);
    int type = prefix_type(text, n);
    memdebug_free(text);
    // A type found before a read failure still counts; a failure matters only when nothing was
    // recognised.
    if (type) return type;
    if (failed && damage) *damage = gz_failure(file);
    return failed ? -1 : FILE_TYPE_UNKNOWN;
}

}  // namespace

int detect_file_type_fd(int fd, std::string* damage) {
    // The copy shares the file's position, which is set back to the start
    // once the reader has closed the copy.
    gz_input* file = gz_open_fd(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!file) return -1;
    int type = prefix_type(file, damage);
    gz_close(file);
    // Reading through the copy moved the shared position, so the type is returned only once the
    // rewind to 0 succeeds; otherwise the result is -1.
    return lseek(fd, 0, SEEK_SET) == 0 ? type : -1;
}

int detect_file_type(const char* path) {
    int fd = open_plain_file(path, nullptr);
    if (fd < 0) return -1;
    int type = detect_file_type_fd(fd);
    close(fd);
    return type;
}

namespace {

bool ends_with_nocase(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() >= n && strncasecmp(s.c_str() + s.size() - n, tail, n) == 0;
}

}  // namespace

int file_type_by_name(const char* path) {
    // Only the last path component is used, with one trailing ".gz" removed, so "dir/x.pdb.gz"
    // gives PDB.
    std::string name = path;
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (ends_with_nocase(name, ".gz")) name.resize(name.size() - 3);
    static const struct {
        const char* tail;
        int type;
    } tails[] = {{".pdb", FILE_TYPE_PDB}, {".ent", FILE_TYPE_PDB},         {".alc", FILE_TYPE_ALC},
                 {".mol", FILE_TYPE_ALC}, {".frg", FILE_TYPE_ALC},         {".hin", FILE_TYPE_HIN},
                 {".car", FILE_TYPE_CAR}, {".zel", FILE_TYPE_WORLD_DUMP}, {".mol2", FILE_TYPE_MOL2},
                 {".ml2", FILE_TYPE_MOL2}};
    // Extensions are checked before the name prefixes, so "chain.pdb" gives PDB and "TRA01" gives
    // TRA.
    for (const auto& t : tails)
        if (ends_with_nocase(name, t.tail)) return t.type;
    if (strncasecmp(name.c_str(), "TRA", 3) == 0) return FILE_TYPE_TRA;
    if (strncasecmp(name.c_str(), "CHAIN", 5) == 0) return FILE_TYPE_CHAIN;
    return 0;
}
