#include "tools/verify_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "model/backbone.h"
#include "tests/files/file_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/tools/peer_scripts.h"

namespace {

typedef std::vector<std::string> lines;

class VerifyTest : public ModelTest {};

// Puts the C-alpha (second atom) of every residuum of m at y = 0, z = 0 and
// the x given, and rebuilds the trace.
void place_trace(molecule* m, const std::vector<f32>& xs) {
    size_t i = 0;
    for (residuum* r = m->residua; r && i < xs.size(); r = r->next, i++) {
        atom* ca = r->atoms->next;
        ca->pos[0] = ca->frame->x = xs[i];
        ca->pos[1] = ca->frame->y = 0;
        ca->pos[2] = ca->frame->z = 0;
    }
    build_backbone(m);
}

TEST_F(VerifyTest, AnEmptyWorldGivesDoneOnly) { EXPECT_EQ(verify_chain_report(cur_world), lines{"Done."}); }

TEST_F(VerifyTest, ReportsUnknownResiduesCountsAndSuspiciousDistances) {
    molecule* m = add_peptide(5, "PEP");
    // 1.5 apart, then exactly 2.0 and 5.0 (no warning), then 6.5.
    place_trace(m, {0.0f, 1.5f, 3.5f, 8.5f, 15.0f});
    residuum* odd = m->residua->next->next;
    odd->flag |= RES_AMINO;
    odd->type = 20;
    molecule* ligand = add_molecule("");
    residuum* het = add_residuum(ligand, "HEM", 200);
    add_atom(het, "FE", 0, 0, 0, 26);
    add_atom(het, "NA", 1, 0, 0, 7);
    het->flag |= RES_HETERO;
    EXPECT_EQ(verify_chain_report(cur_world),
              (lines{"Molecule 1:PEP", "Warning: Unknown residuum 3 : ALA[3]", " 5 residues", " 25 atoms",
                     "Warning: Suspicious CA-CA distance: ALA[1] - ALA[2] : 1.5",
                     "Warning: Suspicious CA-CA distance: ALA[4] - ALA[5] : 6.5", "", "Molecule 2:", " 1 residues",
                     " 2 atoms", "", "Done."}));
}

// A float distance is written with the digits its double value has.
TEST_F(VerifyTest, DistancesAreWrittenWithFifteenSignificantDigits) {
    molecule* m = add_peptide(2, "P");
    place_trace(m, {0.0f, 7.3f});
    lines report = verify_chain_report(cur_world);
    ASSERT_EQ(report.size(), 6u);
    char want[64];
    snprintf(want, sizeof want, "%.15g", (double)7.3f);
    EXPECT_EQ(report[3], std::string("Warning: Suspicious CA-CA distance: ALA[1] - ALA[2] : ") + want);
    EXPECT_EQ(std::string(want), "7.30000019073486");
}

// Every warning of a long chain is in the report, the last pair too, and
// nothing beyond the last residuum is read.
TEST_F(VerifyTest, ALongChainHasEveryWarning) {
    const int n = 5000;
    molecule* m = add_peptide(n, "LONG");
    std::vector<f32> xs;
    for (int i = 0; i < n; i++) xs.push_back(7.0f * (f32)i);
    place_trace(m, xs);
    lines report = verify_chain_report(cur_world);
    ASSERT_EQ(report.size(), (size_t)(3 + (n - 1) + 2));
    EXPECT_EQ(report[3], "Warning: Suspicious CA-CA distance: ALA[1] - ALA[2] : 7");
    EXPECT_EQ(report[report.size() - 3], "Warning: Suspicious CA-CA distance: ALA[4999] - ALA[5000] : 7");
    EXPECT_EQ(report.back(), "Done.");
}

class VerifyRealEntryTest : public FileTest {};

// Residues cut out of a real entry leave gaps; the warnings name the residues
// on either side with the distance Biopython measures between their C-alpha
// atoms, and nothing else in the entry is suspicious.
TEST_F(VerifyRealEntryTest, GapWarningsAgreeWithBiopython) {
    if (python_with_biopython().empty()) GTEST_SKIP() << "Biopython is not installed";
    std::ifstream in(data_path("1ubq.pdb"));
    std::ostringstream cut;
    for (std::string line; std::getline(in, line);) {
        bool record = line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0;
        int number = record && line.size() > 26 ? std::stoi(line.substr(22, 4)) : 0;
        if (record && ((number >= 30 && number <= 31) || number == 50 || number == 63)) continue;
        cut << line << "\n";
    }
    std::string path = put("1ubq_gaps.pdb", cut.str());
    ASSERT_GT(read_pdb_file(path), 0);

    bool ok = false;
    std::vector<std::string> want;
    std::vector<double> want_d;
    for (const auto& w : split_lines(run_peer_script("ca_distances.py", {path}, &ok))) {
        double d = std::stod(w[4]);
        if (d >= 2.0 && d <= 5.0) continue;
        want.push_back("Warning: Suspicious CA-CA distance: " + w[0] + "[" + w[1] + "] - " + w[2] + "[" + w[3] + "]");
        want_d.push_back(d);
    }
    ASSERT_TRUE(ok);
    // Cutting two residues out of the helix brings 29 and 32 within 5.0 of
    // each other; the single residues cut from the loops leave two gaps.
    ASSERT_EQ(want.size(), 2u);

    std::vector<std::string> got;
    std::vector<double> got_d;
    for (const std::string& line : verify_chain_report(cur_world)) {
        EXPECT_EQ(line.find("Unknown"), std::string::npos) << line;
        size_t sep = line.rfind(" : ");
        if (line.rfind("Warning: Suspicious", 0) != 0) continue;
        got.push_back(line.substr(0, sep));
        got_d.push_back(std::stod(line.substr(sep + 3)));
    }
    EXPECT_EQ(got, want);
    ASSERT_EQ(got_d.size(), want_d.size());
    for (size_t i = 0; i < got_d.size(); i++) {
        EXPECT_NEAR(got_d[i], want_d[i], 1e-3);
        EXPECT_GT(got_d[i], 5.0);
    }
}

}  // namespace
