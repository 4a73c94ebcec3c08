// A model test with a private directory for the files it writes and a
// recording engine sink, for the structure-file tests.
#pragma once
#include <zlib.h>

#include <memory>
#include <string>

#include "tests/support/fixtures.h"
#include "tests/support/recording_sink.h"

class FileTest : public ModelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes content to name in the test's directory; returns the path.
    std::string put(const std::string& name, const std::string& content);
    std::string put_gzip(const std::string& name, const std::string& content);
    // Runs read_pdb on a file, as the open driver does.
    int read_pdb_file(const std::string& path);
    // Writes content to a file and reads it with read_pdb.
    int read_pdb_text(const std::string& content);

    recorded_calls& calls() { return sink_->calls; }
    bool status_seen(const std::string& text) const;

    std::string dir_;

private:
    std::unique_ptr<RecordingSink> sink_;
    int serial_ = 0;
};

// The path of a file in tests/data.
std::string data_path(const char* name);

// A PDB ATOM or HETATM record in its fixed columns.
std::string pdb_record(const char* record, int serial, const char* name4, char altloc, const char* resname,
                       char chain, int resnum, char icode, float x, float y, float z, float occupancy = 1.0f,
                       float temp = 10.0f, const char* element = "");
