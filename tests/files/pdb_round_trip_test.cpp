// Real entries read and written back: atom names keep the column they start
// in, and occupancy and temperature factor are written as they were read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "files/pdb_writer.h"
#include "model/residues.h"
#include "model/worlds.h"
#include "tests/files/file_fixture.h"
#include "tests/support/external_tool.h"

namespace {

std::string write_world(const std::string& path) {
    FILE* f = fopen(path.c_str(), "w");
    EXPECT_TRUE(f) << path;
    if (!f) return path;
    EXPECT_EQ(write_pdb(f), 0);
    fclose(f);
    return path;
}

// gemmi's reading of the first model: atom name and record (A for ATOM, H
// for HETATM) by chain, residue and serial (some entries repeat serials in
// different residues).
const char* kGemmiNames = R"(
import sys, gemmi
s = gemmi.read_structure(sys.argv[1])
for ch in s[0]:
    for r in ch:
        for a in r:
            print("%s/%s/%d %s %s" % (ch.name, r.seqid, a.serial, a.name, r.het_flag))
)";

// A Python interpreter that has gemmi, or empty.
std::string python_with_gemmi() {
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        bool ok = false;
        run_program({python, "-c", "import gemmi"}, &ok);
        if (ok) return python;
    }
    return "";
}

std::map<std::string, std::string> gemmi_names(const std::string& python, const std::string& path) {
    bool ok = false;
    std::istringstream in(run_program({python, "-c", kGemmiNames, path}, &ok));
    EXPECT_TRUE(ok) << "gemmi could not read " << path;
    std::map<std::string, std::string> names;
    std::string key, name, record;
    while (in >> key >> name >> record) names[key] = name + " " + record;
    return names;
}

struct entry_case {
    const char* file;
    const char* kind;  // what starts in column 13 in this entry
    const char* name;  // one such name, as gemmi reads it
};

void PrintTo(const entry_case& c, std::ostream* os) { *os << c.file; }

class PdbRoundTripTest : public FileTest, public testing::WithParamInterface<entry_case> {};

// Every atom written back has the name and the record (ATOM or HETATM) the
// original file gave it, as an independent reader sees both; the names the
// program shows and derives its flags from are still columns 14-16.
TEST_P(PdbRoundTripTest, NamesReadTheSameByGemmi) {
    const entry_case& c = GetParam();
    opt_first_model_only = 1;
    opt_skip_water = 0;
    opt_auto_center = 0;
    std::string original = data_path(c.file);
    ASSERT_GT(read_pdb_file(original), 0);
    int from_column_13 = 0, atoms = 0;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) {
                atoms++;
                from_column_13 += a->pdb_name[0] != ' ';
                ASSERT_EQ(std::string(a->name), std::string(a->pdb_name + 1, 3)) << "atom " << a->number;
            }
    EXPECT_GT(from_column_13, 0) << "the entry should hold " << c.kind;
    std::string written = write_world(dir_ + "/written.pdb");

    std::string python = python_with_gemmi();
    if (python.empty()) GTEST_SKIP() << "gemmi (python3-gemmi) is not installed";
    std::map<std::string, std::string> want = gemmi_names(python, original);
    std::map<std::string, std::string> got = gemmi_names(python, written);
    EXPECT_EQ((int)got.size(), atoms);
    bool seen = false;
    for (const auto& [atom_key, name] : got) {
        ASSERT_TRUE(want.count(atom_key)) << atom_key;
        EXPECT_EQ(name, want[atom_key]) << atom_key;
        seen |= name.compare(0, name.find(' '), c.name) == 0;
    }
    EXPECT_TRUE(seen) << c.name << " written back";
}

const entry_case kEntries[] = {
    {"7DDO.pdb.gz", "a zinc ion", "ZN"},
    {"1LCD.pdb.gz", "a sodium ion", "NA"},
    {"1A8O.pdb.gz", "selenium of selenomethionine", "SE"},
    {"2BEG.pdb.gz", "four-character hydrogen names", "HD21"},
};

INSTANTIATE_TEST_SUITE_P(RealEntries, PdbRoundTripTest, testing::ValuesIn(kEntries),
                         [](const testing::TestParamInfo<entry_case>& info) {
                             std::string name;
                             for (const char* p = info.param.file; *p && *p != '.'; p++) name += *p;
                             return name;
                         });

class PdbChainRoundTripTest : public FileTest {};

// The molecules of the current world as the program sees them: for each its
// residues with their kind (A amino acid, N nucleotide, O other; H when read
// from HETATM records), its trace and its sequence.
std::vector<std::string> molecules_seen() {
    std::vector<std::string> out;
    for (molecule* m = cur_world->molecules; m; m = m->next) {
        std::ostringstream residues, trace, sequence;
        for (residuum* r = m->residua; r; r = r->next) {
            residues << ' ' << r->number << r->name << (r->flag & RES_AMINO ? "A" : r->flag & RES_NUCLEIC ? "N" : "O")
                     << (r->flag & RES_HETERO ? "H" : "");
            if (r->flag & RES_AMINO) sequence << aa_one_letter[r->type];
        }
        for (backbone_point* p = m->backbone; p; p = p->next) trace << ' ' << p->atom->residuum->number;
        out.push_back("residues" + residues.str() + "\ntrace" + trace.str() + "\nsequence " + sequence.str());
    }
    return out;
}

// Selenomethionines read from HETATM records inside the chain are written
// back as HETATM, so the file read again gives the chain as it was first
// read: the same molecules, trace and sequence.
TEST_F(PdbChainRoundTripTest, ModifiedResiduesStayInTheirChain) {
    opt_auto_center = 0;
    ASSERT_GT(read_pdb_file(data_path("1A8O.pdb.gz")), 0);
    std::vector<std::string> first = molecules_seen();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(first[0].find(" 185MSEAH"), std::string::npos) << first[0];
    EXPECT_EQ(cur_world->molecules->nbb, 70);
    std::string written = write_world(dir_ + "/1a8o.pdb");
    add_new_world();
    ASSERT_GT(read_pdb_file(written), 0);
    EXPECT_EQ(molecules_seen(), first);
}

class PdbNumbersRoundTripTest : public FileTest {};

// Columns 55-66 of the record written for each atom.
std::map<int, std::string> written_numbers(const std::string& path) {
    std::map<int, std::string> out;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);)
        if (!line.compare(0, 4, "ATOM") && line.size() >= 66) out[std::stoi(line.substr(6, 5))] = line.substr(54, 12);
    return out;
}

// A missing occupancy is written as 1.00, as other readers take it; a
// missing temperature factor as 0.00; values that were read as they were.
TEST_F(PdbNumbersRoundTripTest, OccupancyAndTemperatureAsReadOrTheDefaults) {
    opt_auto_center = 0;
    std::string both = pdb_record("ATOM", 1, " N", ' ', "ALA", 'A', 1, ' ', 1, 2, 3, 0.5f, 12.25f, "N");
    std::string occupancy_only = pdb_record("ATOM", 2, " CA", ' ', "ALA", 'A', 1, ' ', 2, 2, 3, 0.75f, 0, "C");
    std::string neither = pdb_record("ATOM", 3, " C", ' ', "ALA", 'A', 1, ' ', 3, 2, 3);
    std::string zero = pdb_record("ATOM", 4, " O", ' ', "ALA", 'A', 1, ' ', 4, 2, 3, 0.0f, 0.0f, "O");
    ASSERT_EQ(read_pdb_text(both + occupancy_only.substr(0, 60) + "\n" + neither.substr(0, 54) + "\n" + zero), 4);
    std::map<int, std::string> numbers = written_numbers(write_world(dir_ + "/out.pdb"));
    EXPECT_EQ(numbers[1], "  0.50 12.25");
    EXPECT_EQ(numbers[2], "  0.75  0.00");
    EXPECT_EQ(numbers[3], "  1.00  0.00");
    EXPECT_EQ(numbers[4], "  0.00  0.00");
}

}  // namespace
