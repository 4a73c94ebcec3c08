// Real entries read by the PDB reader, checked against counts taken from the
// file text here and, where it is installed, against Biopython's parser.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "files/pdb_reader.h"
#include "tests/files/file_fixture.h"

namespace {


// Counts of the ATOM and HETATM records that are not water, per model, with
// residues counted where columns 18-27 change.
struct model_counts {
    // Number of non-water ATOM and HETATM records in this model.
    int atoms = 0;
    // Incremented each time the 10-character residue key differs from the previous counted
    // record's key, so a residue that reappears after another one is counted again.
    int residues = 0;
    // Sums of x, y and z over the counted records, so positions can be compared without keeping
    // each atom.
    double sums[3] = {0, 0, 0};
};

// Entry 0 holds records before any MODEL line as well as those of the first model. Only the second
// and later MODEL lines open a new entry. For example, a file with MODEL 1, 2 and 3 yields three
// entries.
std::vector<model_counts> count_records(const std::string& text) {
    std::vector<model_counts> models(1);
    std::istringstream in(text);
    std::string line, last_residue;
    bool in_model = false;
    while (std::getline(in, line)) {
        if (!line.compare(0, 5, "MODEL")) {
            if (in_model) models.emplace_back();
            in_model = true;
            // A new model restarts the residue key, so its first residue is counted even when it
            // repeats the last key of the model before.
            last_residue.clear();
        }
        bool record = !line.compare(0, 4, "ATOM") || !line.compare(0, 6, "HETATM");
        // Water (HOH in columns 18-20) is skipped before the residue key is updated, so a water
        // between two records of one residue does not split it.
        if (!record || line.compare(17, 3, "HOH") == 0) continue;
        model_counts& m = models.back();
        m.atoms++;
        // Columns 18-27 hold the residue name, chain, number and insertion code, so any change in
        // them starts a new residue.
        if (line.substr(17, 10) != last_residue) m.residues++;
        last_residue = line.substr(17, 10);
        // Coordinates sit in three 8-wide fields from column 31: offsets 30, 38 and 46.
        for (int i = 0; i < 3; i++) m.sums[i] += (double)strtof(line.substr(30 + 8 * i, 8).c_str(), nullptr);
    }
    return models;
}

struct biopython_counts {
    int atoms = 0, residues = 0;
    double sums[3] = {0, 0, 0};
};

// Biopython's counts for the first model of each file, in one run of its
// parser; empty when Biopython is not installed.
std::map<std::string, biopython_counts> run_biopython(const std::vector<std::string>& paths) {
    std::map<std::string, biopython_counts> result;
    // The helper script is found relative to the test data directory.
    std::string script = std::string(ZEL_TEST_DATA) + "/../files/pdb_counts.py";
    // Python on the PATH is tried first, then the system interpreter at its fixed path.
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        std::string command = std::string(python) + " '" + script + "'";
        // Every path goes on one command line, so the parser starts only once for all the files.
        for (const std::string& p : paths) command += " '" + p + "'";
        FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
        if (!pipe) continue;
        char line[4096];
        // Each line gives a path, atoms, residues, an integer that is skipped, and three sums.
        // Lines that do not parse into all six fields are ignored.
        while (fgets(line, sizeof line, pipe)) {
            char path[2048];
            biopython_counts c;
            if (sscanf(line, "%2047s %d %d %*d %lf %lf %lf", path, &c.atoms, &c.residues, &c.sums[0], &c.sums[1],
                       &c.sums[2]) == 6)
                result[path] = c;
        }
        // A run counts only if it exits with status 0 and reports every path. Otherwise its
        // partial results are dropped before the next interpreter is tried.
        if (pclose(pipe) == 0 && result.size() == paths.size()) return result;
        result.clear();
    }
    return result;
}

class PdbRealFilesTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        // Automatic centring is turned off so the loaded coordinates can be compared with sums
        // taken straight from the file text.
        opt_auto_center = 0;
    }

    struct loaded {
        int molecules = 0, atoms = 0, residua = 0;
        double sums[3] = {0, 0, 0};
    };

    // What the world holds, with coordinates of the given frame (1-based).
    loaded contents(int frame = 1) {
        loaded l;
        // The molecule, residue and atom lists are walked and counted here, then checked against
        // the world's own counters below.
        for (molecule* m = cur_world->molecules; m; m = m->next) {
            l.molecules++;
            for (residuum* r = m->residua; r; r = r->next) {
                l.residua++;
                for (atom* a = r->atoms; a; a = a->next) {
                    l.atoms++;
                    coordinate_frame* f = a->frame;
                    // The loop moves frame-1 steps along the frame list. An atom with fewer frames
                    // is still counted but adds nothing to the sums.
                    for (int i = 1; i < frame && f; i++) f = f->next;
                    if (!f) continue;
                    l.sums[0] += f->x;
                    l.sums[1] += f->y;
                    l.sums[2] += f->z;
                }
            }
        }
        EXPECT_EQ(cur_world->nmols, l.molecules);
        EXPECT_EQ(cur_world->natoms, l.atoms);
        return l;
    }

    // Every atom has exactly n frames.
    void expect_frames(size_t n) {
        for (molecule* m = cur_world->molecules; m; m = m->next)
            for (residuum* r = m->residua; r; r = r->next)
                for (atom* a = r->atoms; a; a = a->next) {
                    size_t k = 0;
                    for (coordinate_frame* f = a->frame; f; f = f->next) k++;
                    // ASSERT_EQ only leaves this helper, so the calling test goes on after a
                    // failure.
                    ASSERT_EQ(k, n);
                }
    }

    static void expect_sums(const double* got, const double* want, const char* what) {
        // A tolerance of 0.02 per axis allows for rounding differences between the reader, strtof
        // and Biopython's float parsing.
        for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], 0.02) << what << " axis " << i;
    }
};

struct real_case {
    const char* file;
    int molecules;  // chains, each hetero group, the parts of a chain split by a modified residue
};

TEST_F(PdbRealFilesTest, FirstModelWithoutWaterMatchesIndependentCounts) {
    const real_case cases[] = {{"1ubq.pdb", 1}, {"2hhb.ent", 10}, {"133d.pdb", 6},
                               {"1LCD.pdb.gz", 4}, {"1d3z.pdb", 1}, {"2EQQ.pdb", 1}};
    // All paths are collected first so Biopython runs once for every case.
    std::vector<std::string> paths;
    for (const real_case& c : cases) paths.push_back(data_path(c.file));
    std::map<std::string, biopython_counts> bio = run_biopython(paths);
    for (const real_case& c : cases) {
        clear_world();
        std::string path = data_path(c.file);
        // The first entry from count_records is used: records before any MODEL line plus those of
        // the first model.
        model_counts want = count_records(read_gz_file(path)).front();
        // The reader's return value is the number of atoms it loaded.
        EXPECT_EQ(read_pdb_file(path), want.atoms) << c.file;
        loaded got = contents();
        EXPECT_EQ(got.molecules, c.molecules) << c.file;
        EXPECT_EQ(got.atoms, want.atoms) << c.file;
        EXPECT_EQ(got.residua, want.residues) << c.file;
        expect_sums(got.sums, want.sums, c.file);
        // Comparisons against the file text above always run. The Biopython comparisons below are
        // added only when it produced results.
        if (bio.empty()) continue;
        EXPECT_EQ(got.atoms, bio[path].atoms) << c.file;
        EXPECT_EQ(got.residua, bio[path].residues) << c.file;
        expect_sums(got.sums, bio[path].sums, c.file);
    }
    // The skip comes after the loop, so the file-text checks have already run and been reported.
    if (bio.empty()) GTEST_SKIP() << "Biopython is not installed; only the counts from the file text were compared";
}

TEST_F(PdbRealFilesTest, ModelsAsFramesCarryEveryModel) {
    // Together these two options read every model as an extra coordinate frame of the first
    // model's atoms.
    opt_first_model_only = 0;
    opt_multiple_models = 1;
    for (const char* file : {"1d3z.pdb", "2EQQ.pdb"}) {
        clear_world();
        // Status messages are cleared for each file so the "Model " check sees only this file's
        // messages.
        calls().status.clear();
        std::string path = data_path(file);
        std::vector<model_counts> models = count_records(read_gz_file(path));
        EXPECT_EQ(read_pdb_file(path), models[0].atoms) << file;
        for (size_t k = 0; k < models.size(); k++) {
            EXPECT_EQ(models[k].atoms, models[0].atoms) << file;
            // Frame k+1 of the loaded atoms must sum to the coordinates of model k.
            expect_sums(contents((int)k + 1).sums, models[k].sums, file);
        }
        expect_frames(models.size());
        // When every model matches the first, no per-model report about missing or extra atoms is
        // expected.
        for (const std::string& s : calls().status) EXPECT_EQ(s.find("Model "), std::string::npos) << s;
    }
}

// In 1LCD's third model the sodium ion is residue 52, not 12: it is not
// taken for the ion of the first model, which keeps its coordinates.
TEST_F(PdbRealFilesTest, ModelsAsFramesMatchAtomsByName) {
    opt_first_model_only = 0;
    opt_multiple_models = 1;
    std::string path = data_path("1LCD.pdb.gz");
    std::vector<model_counts> models = count_records(read_gz_file(path));
    // 990 is the atom count of the first model.
    EXPECT_EQ(read_pdb_file(path), 990);
    expect_frames(3);
    expect_sums(contents(2).sums, models[1].sums, "model 2");
    EXPECT_TRUE(status_seen("Model 3: 1 atom(s) missing; they keep their previous coordinates."));
    EXPECT_TRUE(status_seen("Model 3: 1 extra atom(s) ignored."));
    // The sodium ion is the fourth molecule in the list.
    molecule* ion = cur_world->molecules->next->next->next;
    ASSERT_TRUE(ion && ion->residua && ion->residua->atoms);
    atom* na = ion->residua->atoms;
    EXPECT_EQ(na->element, 11);
    // The third frame repeats the second frame's x, because model 3 has no ion with the same name
    // and residue.
    EXPECT_EQ(na->frame->next->next->x, na->frame->next->x);
}

TEST_F(PdbRealFilesTest, ModelsWithDifferentWatersKeepOneFrameEach) {
    opt_first_model_only = 0;
    opt_multiple_models = 1;
    opt_skip_water = 0;
    // 1LCD's three models hold 147, 135 and 132 water atoms besides a sodium ion.
    EXPECT_EQ(read_pdb_file(data_path("1LCD.pdb.gz")), 989 + 148);
    expect_frames(3);
    bool missing = false;
    for (const std::string& s : calls().status) missing |= s.find("atom(s) missing") != std::string::npos;
    // Later models hold fewer waters, so at least one model must report atoms as missing.
    EXPECT_TRUE(missing);
}

TEST_F(PdbRealFilesTest, ModelsAsMolecules) {
    opt_first_model_only = 0;
    opt_multiple_models = 0;
    // With models read as molecules, 1d3z's single chain becomes 10 molecules of 1231 atoms each,
    // which is 12310 in total.
    EXPECT_EQ(read_pdb_file(data_path("1d3z.pdb")), 12310);
    EXPECT_EQ(contents().molecules, 10);
}

TEST_F(PdbRealFilesTest, CompressedAndPlainReadAlike) {
    // The decompressed text is written to a plain file, so the same content is read once plain and
    // once compressed.
    std::string plain = put("1lcd.pdb", read_gz_file(data_path("1LCD.pdb.gz")));
    EXPECT_EQ(read_pdb_file(plain), 990);
    loaded a = contents();
    clear_world();
    EXPECT_EQ(read_pdb_file(data_path("1LCD.pdb.gz")), 990);
    loaded b = contents();
    EXPECT_EQ(a.molecules, b.molecules);
    EXPECT_EQ(a.residua, b.residua);
    // The same numbers are read in the same order, so the sums must match exactly, not just within
    // a tolerance.
    for (int i = 0; i < 3; i++) EXPECT_EQ(a.sums[i], b.sums[i]);
}

TEST_F(PdbRealFilesTest, ElementsKindsAndSecondaryStructure) {
    opt_skip_water = 0;
    EXPECT_EQ(read_pdb_file(data_path("2hhb.ent")), 4558 + 221);
    // The second molecule is the first heme group.
    molecule* heme = cur_world->molecules->next;
    ASSERT_TRUE(heme && heme->residua);
    EXPECT_STREQ(heme->residua->name, "HEM");
    EXPECT_EQ(heme->residua->atoms->element, 26);         // "FE  " from column 13, no element columns
    EXPECT_EQ(heme->residua->atoms->next->element, 6);    // " CHA"
    int helix = 0, amino = 0;
    // Only the first molecule's residues are counted here.
    for (residuum* r = cur_world->molecules->residua; r; r = r->next) {
        helix += (r->flag & RES_HELIX) != 0;
        amino += (r->flag & RES_AMINO) != 0;
    }
    EXPECT_EQ(amino, 141);
    EXPECT_GT(helix, 80);  // haemoglobin chains are mostly helical
    // The world-wide maximum is compared with 146, while the first molecule has 141 amino
    // residues.
    EXPECT_EQ(cur_world->max_nbb_atoms, 146);
    clear_world();
    read_pdb_file(data_path("133d.pdb"));
    residuum* first = cur_world->molecules->residua;
    EXPECT_TRUE(first->flag & RES_NUCLEIC);  // " DC" in the current naming
    EXPECT_EQ(first->type, 4);
}

}  // namespace
