/*
 * Gives each file test a fresh temporary directory and a RecordingSink, and provides helpers that
 * write plain or gzip files there and read them back with read_pdb. SetUp builds on ModelTest and
 * TearDown undoes the steps in reverse.
 */
#include "tests/files/file_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "files/pdb_reader.h"

void FileTest::SetUp() {
    ModelTest::SetUp();
    dir_ = make_temp_dir();
    sink_ = std::make_unique<RecordingSink>();
}

void FileTest::TearDown() {
    // The sink goes first and the directory next, and the model is torn down last, the reverse of
    // SetUp.
    sink_.reset();
    std::filesystem::remove_all(dir_);
    ModelTest::TearDown();
}

std::string FileTest::put(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    // Binary mode keeps "\r\n" and NUL bytes exactly as given.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string FileTest::put_gzip(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    gzFile out = gzopen(path.c_str(), "wb");
    EXPECT_TRUE(out != nullptr);
    if (out) {
        if (!content.empty()) gzwrite(out, content.data(), (unsigned)content.size());
        gzclose(out);
    }
    return path;
}

int FileTest::read_pdb_file(const std::string& path) {
    gz_input* in = gz_open_for_reading(path.c_str());
    EXPECT_TRUE(in != nullptr) << path;
    // -100 is returned after the failed expectation is recorded, so the caller still gets a
    // number.
    if (!in) return -100;
    int n = read_pdb(in);
    gz_close(in);
    return n;
}

int FileTest::read_pdb_text(const std::string& content) {
    // serial_ gives each text a new name (t0.pdb, t1.pdb), so earlier files in the test stay on
    // disk.
    return read_pdb_file(put("t" + std::to_string(serial_++) + ".pdb", content));
}

bool FileTest::status_seen(const std::string& text) const {
    // Searches every status text recorded so far, not only the last one.
    for (const std::string& s : sink_->calls.status)
        if (s == text) return true;
    return false;
}

std::string data_path(const char* name) { return std::string(ZEL_TEST_DATA) + "/" + name; }

std::string pdb_record(const char* record, int serial, const char* name4, char altloc, const char* resname,
                       char chain, int resnum, char icode, float x, float y, float z, float occupancy, float temp,
                       const char* element) {
    char line[128];
    // The fields sit in PDB's fixed columns; for example, "ATOM" is padded to six characters and
    // serial 1 becomes "    1". The line is under 128 bytes, and snprintf cuts anything longer.
    snprintf(line, sizeof line, "%-6s%5d %-4s%c%3s %c%4d%c   %8.3f%8.3f%8.3f%6.2f%6.2f          %2s\n", record, serial,
             name4, altloc, resname, chain, resnum, icode, x, y, z, occupancy, temp, element);
    return line;
}
