/*
 * Checks assign_secondary_structure, which flags amino residua as helix, strand or coil from the
 * C-alpha trace alone. Helpers build one-CA-per-residuum traces and read the flags back as one
 * letter per residuum. From the window cases: a residuum is helix when the mean of its two i..i+3
 * distances is below 5.75 and strand when it is above 9.1f. Helix runs shorter than three keep no
 * flag. The last test compares the result with mkdssp when it is installed.
 */
#include "model/secondary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/backbone.h"
#include "tests/support/external_tool.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdb_atoms.h"

class SecondaryTest : public ModelTest {};

// One alanine residuum with a C-alpha per point, and its backbone trace.
static molecule* trace_molecule(const std::vector<std::vector<f32>>& points) {
    molecule* m = add_molecule("TRACE");
    int number = 1;
    for (const std::vector<f32>& p : points) add_atom(add_residuum(m, "ALA", number++), "CA ", p[0], p[1], p[2]);
    // build_backbone must run before assignment, since assign_secondary_structure works from the
    // trace it builds.
    build_backbone(m);
    return m;
}

// A trace on the x axis whose i..i+3 distances are the given values exactly:
// the residuum k is judged by the mean of window[k - 2] and window[k - 1].
static molecule* trace_with_windows(const std::vector<f32>& window) {
    std::vector<f32> x = {0, 0, 0};
    // Three leading zeros make point j + 3 lie window[j] past point j. For window {a, b} the x
    // values are 0, 0, 0, a, b, so residuum 2 is judged by (a + b) / 2 and a trace of w windows
    // has w + 3 residua.
    for (size_t j = 0; j < window.size(); j++) x.push_back(x[j] + window[j]);
    std::vector<std::vector<f32>> points;
    for (f32 v : x) points.push_back({v, 0, 0});
    return trace_molecule(points);
}

static char ss_letter(i32 flag) {
    // More than one of the three bits prints '?', and none prints '-'.
    switch (flag & (RES_HELIX | RES_STRAND | RES_COIL)) {
        case RES_HELIX: return 'H';
        case RES_STRAND: return 'E';
        case RES_COIL: return 'C';
        case 0: return '-';
        default: return '?';
    }
}

static std::string ss_string(const molecule* m) {
    std::string s;
    for (residuum* r = m->residua; r; r = r->next) s += ss_letter(r->flag);
    return s;
}

static std::vector<std::vector<f32>> ideal_helix(int n) {
    std::vector<std::vector<f32>> points;
    for (int i = 0; i < n; i++) {
        // Each residuum turns 100 degrees at radius 2.3 and rises 1.5. The i..i+3 distance is
        // sqrt(2.3^2 + 4.5^2), about 5.05, below the helix limit.
        f32 turn = (f32)(i * 100.0 * 3.14159265358979 / 180.0);
        points.push_back({2.3f * cosf(turn), 2.3f * sinf(turn), 1.5f * (f32)i});
    }
    return points;
}

TEST_F(SecondaryTest, IdealHelixIsHelixButItsEnds) {
    molecule* m = trace_molecule(ideal_helix(14));
    // The strand bit set before assignment survives: the first residuum gets coil added and reads
    // '?' with both bits, as the next expectation checks.
    m->residua->flag |= RES_STRAND;
    assign_secondary_structure();
    // 14 points give 11 windows, so only residua 2 to 11 have both windows. The two residua at
    // each end become coil.
    EXPECT_EQ(ss_string(m), "?CHHHHHHHHHHCC");
    EXPECT_EQ(m->residua->flag & (RES_STRAND | RES_COIL), RES_STRAND | RES_COIL);
}

TEST_F(SecondaryTest, ExtendedStrandIsStrand) {
    std::vector<std::vector<f32>> points;
    // Opposite-parity points three apart differ by 9.9 in x and 1.8 in y. That is sqrt(101.25),
    // about 10.06, above the strand limit, so residua 2 to 7 are strand.
    for (int i = 0; i < 10; i++) points.push_back({3.3f * (f32)i, i % 2 ? 0.9f : -0.9f, 0});
    molecule* m = trace_molecule(points);
    assign_secondary_structure();
    EXPECT_EQ(ss_string(m), "CCEEEEEECC");
}

struct window_case {
    std::vector<f32> window;
    const char* expected;
};

TEST_F(SecondaryTest, MeansAtTheLimitsAndShortHelices) {
    // The largest float below 5.75, to show the helix limit is strict.
    const f32 below_helix = std::nextafter(5.75f, 0.0f);
    // Each string has one letter per residuum, three more than the windows. In the last case the
    // means are 12, 8.5, 5, 5, 8.5 and 12: single strand residua stay E, while a helix run of two
    // is left unflagged.
    const window_case cases[] = {
        {{5.75f, 5.75f, 5.75f, 5.75f}, "CCCCCCC"},  // exactly the helix limit: coil
        {{below_helix, below_helix, below_helix, below_helix}, "CCHHHCC"},
        {{9.1f, 9.1f}, "CCECC"},                  // 9.1 in 32 bits lies above 9.1
        {{9.0f, 9.0f}, "CCCCC"},
        {{5.5f, 6.0f}, "CCCCC"},                  // mean 5.75
        {{7.5f, 7.5f, 5, 5, 7.5f, 7.5f, 7.5f}, "CCCC-CCCCC"},             // helix of one
        {{7.5f, 7.5f, 5, 5, 5, 7.5f, 7.5f, 7.5f}, "CCCC--CCCCC"},         // helix of two
        {{7.5f, 7.5f, 5, 5, 5, 5, 7.5f, 7.5f, 7.5f}, "CCCCHHHCCCCC"},     // helix of three
        {{12, 12, 5, 5, 5, 12, 12}, "CCEC--CECC"},
    };
    // Molecules from earlier cases stay in the world and are assigned again. Only the newest one
    // is checked.
    for (const window_case& c : cases) {
        molecule* m = trace_with_windows(c.window);
        assign_secondary_structure();
        EXPECT_EQ(ss_string(m), c.expected);
    }
}

// Four points make one window, so no residuum has both windows. The flags set here must come
// through unchanged.
TEST_F(SecondaryTest, ShortTraceIsLeftAsItWas) {
    molecule* m = trace_molecule(ideal_helix(4));
    const i32 before[] = {RES_COIL, RES_HELIX, RES_HELIX, RES_COIL};
    int i = 0;
    for (residuum* r = m->residua; r; r = r->next) r->flag = (r->flag & ~RES_COIL) | before[i++];
    assign_secondary_structure();
    EXPECT_EQ(ss_string(m), "CHHC");
}

// With FLAG_SELECTED on the world, only molecules carrying it are assigned. skipped still reads
// all C because a new residuum already carries the coil bit. 8 points give residua 2 to 5 as
// helix.
TEST_F(SecondaryTest, WithASelectionOnlySelectedMoleculesAreAssigned) {
    molecule* skipped = trace_molecule(ideal_helix(8));
    molecule* chosen = trace_molecule(ideal_helix(8));
    cur_world->flag |= FLAG_SELECTED;
    chosen->flag |= FLAG_SELECTED;
    assign_secondary_structure();
    EXPECT_EQ(ss_string(skipped), "CCCCCCCC");
    EXPECT_EQ(ss_string(chosen), "CCHHHHCC");
}

// Residue (chain, number) -> structure letter of the reference program.
static std::map<std::pair<char, int>, char> reference_assignment(const std::string& dssp) {
    std::map<std::pair<char, int>, char> ss;
    std::istringstream lines(dssp);
    std::string line;
    bool table = false;
    while (std::getline(lines, line)) {
        if (!table) {
            table = line.compare(0, 12, "  #  RESIDUE") == 0;
            continue;
        }
        if (line.size() < 17 || line[13] == '!') continue;
        ss[{line[11], atoi(line.substr(5, 5).c_str())}] = line[16];
    }
    return ss;
}

// The trace-only rule against a hydrogen-bond based assignment: it cannot
// match exactly, but most helix and strand residues must agree.
TEST_F(SecondaryTest, AgreesBroadlyWithReferenceAssignment) {
    if (!command_succeeds("command -v mkdssp")) GTEST_SKIP() << "mkdssp not installed";
    std::string dir = make_temp_dir();
    // The output file is reused and removed after each structure, so the directory is empty for
    // rmdir at the end.
    for (const char* file : {"1ubq.pdb", "1hel.pdb"}) {
        std::string out = dir + "/out.dssp";
        ASSERT_TRUE(command_succeeds("mkdssp --output-format dssp " + test_data_path(file) + " " + out)) << file;
        auto ref = reference_assignment(read_file(out));
        remove(out.c_str());
        molecule* m = read_pdb_atoms(test_data_path(file), file);
        ASSERT_NE(m, nullptr);
        build_backbone(m);
        assign_secondary_structure();
        int helix = 0, helix_hit = 0, strand = 0, strand_hit = 0;
        for (residuum* r = m->residua; r; r = r->next) {
            auto it = ref.find({r->chain, r->number});
            // Only amino residua that the reference lists are counted.
            if (!(r->flag & RES_AMINO) || it == ref.end()) continue;
            if (it->second == 'H') helix++, helix_hit += (r->flag & RES_HELIX) != 0;
            if (it->second == 'E') strand++, strand_hit += (r->flag & RES_STRAND) != 0;
        }
        printf("%s: helix %d/%d, strand %d/%d residues agree with mkdssp\n", file, helix_hit, helix, strand_hit,
               strand);
        ASSERT_GT(helix, 0);
        ASSERT_GT(strand, 0);
        // Integer thresholds: with 25 reference helix residua, 25 * 6 / 10 = 15 must agree.
        // Strands need half.
        EXPECT_GE(helix_hit, helix * 6 / 10) << file;
        EXPECT_GE(strand_hit, strand * 5 / 10) << file;
    }
    rmdir(dir.c_str());
}
