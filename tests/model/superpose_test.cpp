/*
 * Tests the superposition routines superpose, drmsd, rmsd_plain and lay_point on raw point sets,
 * and rmsd_command on molecules built as C-alpha chains. The numerical tests compare against
 * exact_best_rmsd, an independent double-precision optimum taken from the singular values of the
 * correlation matrix through closed-form eigenvalues of CᵀC. The command tests check the returned
 * value, the status lines recorded by the fixture, the error codes in every mode from 1 to 8, and
 * whether molecule 2 was moved. The last test runs Biopython's SVDSuperimposer in an external
 * python3 on two NMR models, and is skipped when that is not available.
 */
#include "model/superpose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "files/open_driver.h"
#include "model/memdebug.h"
#include "model/selection.h"
#include "tests/model/rigid_chains.h"
#include "tests/support/external_tool.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdb_atoms.h"
#include "tests/support/recording_sink.h"

namespace {

// The recording fixture keeps the status lines the command sends, which the tests read back
// through calls().status.
class SuperposeTest : public RecordedModelTest {};

// Points laid out as superpose and the other routines take them.
struct point_set {
    std::vector<vec3> v;
    std::vector<f32*> p;
    explicit point_set(std::vector<vec3> points) : v(std::move(points)) {
        for (vec3& x : v) p.push_back(x.data());
    }
    point_set(const point_set&) = delete;
    f32* const* data() const { return p.data(); }
    i32 n() const { return (i32)p.size(); }
};

// Eigenvalues of a symmetric 3 x 3 matrix, largest first.
void symmetric_eigenvalues(const double m[3][3], double e[3]) {
    double p1 = m[0][1] * m[0][1] + m[0][2] * m[0][2] + m[1][2] * m[1][2];
    double q = (m[0][0] + m[1][1] + m[2][2]) / 3.0;
    double p2 = 2.0 * p1;
    for (int i = 0; i < 3; i++) p2 += (m[i][i] - q) * (m[i][i] - q);
    double p = sqrt(p2 / 6.0);
    // p is 0 only when m is q times the identity, where B cannot be formed and all three
    // eigenvalues equal q.
    if (p == 0.0) {
        e[0] = e[1] = e[2] = q;
        return;
    }
    double b[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) b[i][j] = (m[i][j] - (i == j ? q : 0.0)) / p;
    double r = (b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) - b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
                b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0])) /
               2.0;
    // Rounding can push r just past ±1, outside the domain of acos, so it is clamped first.
    double phi = acos(std::max(-1.0, std::min(1.0, r))) / 3.0;
    e[0] = q + 2.0 * p * cos(phi);
    e[2] = q + 2.0 * p * cos(phi + 2.0 * M_PI / 3.0);
    // The three eigenvalues sum to the trace, 3q, which gives the middle one without a third
    // cosine.
    e[1] = 3.0 * q - e[0] - e[2];
}

// The optimal RMSD over proper rotations, from the singular values of the
// correlation matrix, in double precision.
double exact_best_rmsd(const std::vector<vec3>& a, const std::vector<vec3>& b) {
    size_t n = a.size();
    double ca[3] = {0, 0, 0}, cb[3] = {0, 0, 0};
    for (size_t k = 0; k < n; k++)
        for (int i = 0; i < 3; i++) {
            ca[i] += a[k][i] / n;
            cb[i] += b[k][i] / n;
        }
    double c[3][3] = {}, spread = 0.0;
    for (size_t k = 0; k < n; k++)
        for (int i = 0; i < 3; i++) {
            spread += (a[k][i] - ca[i]) * (a[k][i] - ca[i]) + (b[k][i] - cb[i]) * (b[k][i] - cb[i]);
            // c is the correlation matrix of the centred sets, c[i][j] = Σ a_i b_j, and spread is
            // the sum of both sets' squared deviations from their means.
            for (int j = 0; j < 3; j++) c[i][j] += (a[k][i] - ca[i]) * (b[k][j] - cb[j]);
        }
    double ctc[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) ctc[i][j] = c[0][i] * c[0][j] + c[1][i] * c[1][j] + c[2][i] * c[2][j];
    double e[3];
    symmetric_eigenvalues(ctc, e);
    double det = c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) - c[0][1] * (c[1][0] * c[2][2] - c[1][2] * c[2][0]) +
                 c[0][2] * (c[1][0] * c[2][1] - c[1][1] * c[2][0]);
    // When det C < 0 the best proper rotation cannot reach all three singular values, so the
    // smallest one enters with a minus sign; the best squared RMSD is (spread - 2 · trace) / n,
    // clamped at 0 against rounding.
    double trace = sqrt(std::max(e[0], 0.0)) + sqrt(std::max(e[1], 0.0)) +
                   (det < 0 ? -1.0 : 1.0) * sqrt(std::max(e[2], 0.0));
    return sqrt(std::max(spread - 2.0 * trace, 0.0) / n);
}

// ca_walk serves only as a seeded noise source; sin maps each of its coordinates into [-1, 1], so
// every axis moves by at most amount.
std::vector<vec3> jitter(std::vector<vec3> points, unsigned seed, f32 amount) {
    std::vector<vec3> noise = ca_walk((int)points.size(), seed);
    for (size_t k = 0; k < points.size(); k++)
        for (int i = 0; i < 3; i++) points[k][i] += amount * (f32)sin(noise[k][i]);
    return points;
}

void expect_points_near(const std::vector<vec3>& got, const std::vector<vec3>& want, f32 tolerance) {
    // ASSERT_EQ returns from the helper on a size mismatch, before any index runs past the shorter
    // vector.
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); k++)
        for (int i = 0; i < 3; i++) EXPECT_NEAR(got[k][i], want[k][i], tolerance) << "point " << k << " axis " << i;
}

// Flags the atoms that match the predicate directly, then calls update_selection(nullptr), as the
// other tests do after setting flags by hand.
void select_atoms(molecule* m, const std::function<bool(atom*)>& which) {
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next)
            if (which(a)) a->flag |= FLAG_SELECTED;
    update_selection(nullptr);
}

// ---- The numerical routines --------------------------------------------------

TEST(SuperposeRoutines, HandComputedValues) {
    point_set a({{0, 0, 0}, {3, 0, 0}}), b({{1, 1, 1}, {1, 5, 1}});
    EXPECT_FLOAT_EQ(drmsd(a.data(), b.data(), 2), 1.0f);  // |3 - 4|
    point_set c({{0, 0, 0}, {3, 0, 0}, {0, 4, 0}}), d({{0, 0, 0}, {6, 0, 0}, {0, 8, 0}});
    // The squared differences 9 + 16 + 25 = 50 are averaged over 3 pairs.
    EXPECT_FLOAT_EQ(drmsd(c.data(), d.data(), 3), sqrtf(50.0f / 3.0f));  // distances 3, 4, 5 against 6, 8, 10
    point_set e({{0, 0, 0}, {1, 0, 0}}), f({{0, 3, 4}, {1, 0, 0}});
    // Point 0 is off by (0, 3, 4), which is 25 squared, and point 1 by nothing: 25 / 2 = 12.5.
    EXPECT_FLOAT_EQ(rmsd_plain(e.data(), f.data(), 2), sqrtf(12.5f));
}

TEST(SuperposeRoutines, TooFewPointsGiveMinusOne) {
    point_set a({{1, 2, 3}}), b({{4, 5, 6}});
    EXPECT_EQ(rmsd_plain(a.data(), b.data(), 0), -1.0f);
    EXPECT_EQ(drmsd(a.data(), b.data(), 1), -1.0f);
    f32 u[3][3], ca[3], cb[3];
    f32* rows[3] = {u[0], u[1], u[2]};
    EXPECT_EQ(superpose(a.data(), b.data(), 0, rows, ca, cb), -1.0f);
    // Even on failure, the rows are expected to hold a matrix whose diagonal sums to 3, as the
    // identity's does.
    EXPECT_EQ(u[0][0] + u[1][1] + u[2][2], 3.0f);
}

TEST(SuperposeRoutines, RigidMotionIsUndoneAndPointsKeepTheirValues) {
    std::vector<vec3> walk = ca_walk(30);
    point_set a(walk), b(turn_and_move(walk));
    std::vector<vec3> a_before = a.v, b_before = b.v;
    f32 u[3][3], ca[3], cb[3];
    f32* rows[3] = {u[0], u[1], u[2]};
    EXPECT_LT(superpose(a.data(), b.data(), a.n(), rows, ca, cb), 1e-3f);
    // Fewer sweeps than the limit means the iteration settled rather than being cut off.
    EXPECT_LT(superpose_sweeps, superpose_max_sweeps);
    EXPECT_EQ(a.v, a_before);
    EXPECT_EQ(b.v, b_before);
    std::vector<vec3> laid = b.v;
    // lay_point carries each point of b through rows, ca and cb onto a.
    for (vec3& p : laid) lay_point(rows, ca, cb, p.data());
    expect_points_near(laid, walk, 2e-3f);
    // The sets themselves were never moved, so the plain RMSD stays large, while the distance
    // RMSD, which ignores rigid motion, is near 0.
    EXPECT_GT(rmsd_plain(a.data(), b.data(), a.n()), 10.0f);
    EXPECT_LT(drmsd(a.data(), b.data(), a.n()), 1e-3f);
}

TEST(SuperposeRoutines, NoisyCopiesMatchTheExactOptimum) {
    for (unsigned seed = 2; seed < 7; seed++) {
        std::vector<vec3> walk = ca_walk(40, seed);
        // Noise of up to 1.5 per axis keeps the optimum well above 0, as the next check requires,
        // so a fit that merely reports 0 would fail.
        point_set a(walk), b(turn_and_move(jitter(walk, seed + 10, 1.5f)));
        double want = exact_best_rmsd(a.v, b.v);
        EXPECT_GT(want, 0.3) << seed;
        // Null rotation and centroid outputs are accepted; the RMSD is still returned.
        EXPECT_NEAR(superpose(a.data(), b.data(), a.n(), nullptr, nullptr, nullptr), want, 1e-3) << seed;
    }
}

// Six points whose correlation matrix is C = [[3,2,2],[3,3,4],[3,4,3]]: the
// two smallest singular values nearly cancel (det C < 0), and the sweeps
// drift on for about a quarter of a million rounds before they settle.
TEST(SuperposeRoutines, NearDegenerateInputStopsAtTheSweepLimitWithTheBestFit) {
    const f32 c[3][3] = {{3, 2, 2}, {3, 3, 4}, {3, 4, 3}};
    std::vector<vec3> av, bv;
    // Each axis gives ±e_k in a and ±c_k / 2 in b; the pairs centre both sets at 0 and each pair
    // adds e_k c_kᵀ to the correlation, so the sum is exactly C.
    for (int k = 0; k < 3; k++) {
        vec3 e = {0, 0, 0};
        e[k] = 1.0f;
        av.push_back(e);
        av.push_back({-e[0], -e[1], -e[2]});
        bv.push_back({c[k][0] / 2, c[k][1] / 2, c[k][2] / 2});
        bv.push_back({-c[k][0] / 2, -c[k][1] / 2, -c[k][2] / 2});
    }
    point_set a(av), b(bv);
    f32 u[3][3];
    f32* rows[3] = {u[0], u[1], u[2]};
    f32 got = superpose(a.data(), b.data(), a.n(), rows, nullptr, nullptr);
    EXPECT_EQ(superpose_sweeps, superpose_max_sweeps);
    EXPECT_NEAR(got, exact_best_rmsd(av, bv), 5e-3);
    // Each row of u must keep unit length even though the sweeps were cut off.
    for (int i = 0; i < 3; i++) {  // still a rotation
        f32 len = u[i][0] * u[i][0] + u[i][1] * u[i][1] + u[i][2] * u[i][2];
        EXPECT_NEAR(len, 1.0f, 1e-4f);
    }
}

// ---- rmsd_command ---------------------------------------------------------------

TEST_F(SuperposeTest, IdenticalMoleculesReportZero) {
    std::vector<vec3> walk = ca_walk(12), side = side_points(walk);
    add_ca_chain(walk, "ONE", &side);
    add_ca_chain(walk, "TWO", &side);
    const struct {
        i32 mode;
        const char* text;
    } cases[] = {{7, "RMSD = 0.000"}, {1, "BEST RMSD = 0.000"}, {4, "DISTANCE RMSD = 0.000"}};
    for (const auto& c : cases) {
        EXPECT_NEAR(rmsd_command(c.mode), 0.0f, 1e-4f) << c.mode;
        EXPECT_EQ(calls().status.back(), c.text);
    }
}

struct mode_case {
    i32 mode;
    const char* text;  // null: silent
    bool moves;
};

TEST_F(SuperposeTest, RotatedCopyInEveryMode) {
    std::vector<vec3> walk = ca_walk(20), side = side_points(walk);
    std::vector<vec3> moved = turn_and_move(walk), moved_side = turn_and_move(side);
    // For each mode: the expected status line, null for none, and whether molecule 2 moves; only
    // modes 2 and 6 move it.
    const mode_case cases[] = {{1, "BEST RMSD = 0.000", false},
                               {2, "BEST RMSD = 0.000", true},
                               {3, nullptr, false},
                               {4, "DISTANCE RMSD = 0.000", false},
                               {5, nullptr, false},
                               {6, "STRUCTURAL ALIGNMENT RMSD = 0.000, LENGTH = 20", true},
                               {7, nullptr, false},
                               {8, nullptr, false}};
    for (const mode_case& c : cases) {
        clear_world();
        molecule* one = add_ca_chain(walk, "ONE", &side);
        molecule* two = add_ca_chain(moved, "TWO", &moved_side);
        // Distinct shifts and a non-zero centre let the moving modes be checked for copying one's
        // shift into two and clearing two's centre.
        const f32 shift[3] = {1.5f, -2.0f, 3.25f};
        for (int i = 0; i < 3; i++) {
            one->shift[i] = shift[i];
            two->shift[i] = -9.0f;
            two->center[i] = 4.0f;
        }
        std::vector<vec3> two_before = frame_coords(two);
        size_t statuses = calls().status.size();
        f32 value = rmsd_command(c.mode);
        // Modes 7 and 8 compare the rotated copy where it lies, so their value is large; only mode
        // 7 reports it, in a format rebuilt here from the returned value.
        bool plain = c.mode >= 7;
        if (plain) {
            EXPECT_GT(value, 10.0f);
            if (c.mode == 7) {
                char text[64];
                snprintf(text, sizeof text, "RMSD = %.3f", (double)value);
                EXPECT_EQ(calls().status.back(), text);
            }
        } else {
            EXPECT_LT(value, 1e-3f) << c.mode;
        }
        if (c.text) {
            EXPECT_EQ(calls().status.back(), c.text) << c.mode;
        } else if (c.mode != 7) {
            EXPECT_EQ(calls().status.size(), statuses) << c.mode;
        }
        if (!c.moves) {
            EXPECT_EQ(frame_coords(two), two_before) << c.mode;
            EXPECT_EQ(two->shift[0], -9.0f);
            continue;
        }
        // Every atom of molecule 2, side chains too, now lies on molecule 1.
        expect_points_near(frame_coords(two), frame_coords(one), 2e-3f);
        for (residuum* r = two->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) EXPECT_EQ(a->pos[0], a->frame->x);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(one->shift[i], shift[i]);
            EXPECT_EQ(two->shift[i], shift[i]);
            EXPECT_EQ(two->center[i], 0.0f);
        }
    }
}

struct error_case {
    const char* name;
    std::function<void()> build;
    f32 code;
};

TEST_F(SuperposeTest, ErrorCodesInEveryModeLeaveEverythingAlone) {
    auto chain = [](int n, const char* name = "CHAIN") { return add_ca_chain(ca_walk(n), name); };
    // A two-atom HEM residuum, which the cases below use as a molecule with no trace atom.
    auto ligand = [](const char* name) {
        residuum* r = add_residuum(add_molecule(name), "HEM", 1);
        add_atom(r, "FE ", 1, 2, 3, 26);
        add_atom(r, "NA ", 2, 2, 3, 7);
    };
    const error_case cases[] = {
        {"three molecules", [&] {
             chain(10);
             chain(10);
             chain(10);
         }, RMSD_TOO_MANY},
        {"10 and 12 trace atoms", [&] {
             chain(10);
             chain(12);
         }, RMSD_COUNTS_DIFFER},
        {"one molecule", [&] { chain(10); }, RMSD_NOTHING},
        {"no molecule", [] {}, RMSD_NOTHING},
        {"no trace atom in either", [&] {
             ligand("L1");
             ligand("L2");
         }, RMSD_NOTHING},
        {"no trace atom in three", [&] {
             ligand("L1");
             ligand("L2");
             ligand("L3");
         }, RMSD_NOTHING},
        {"selection in one molecule only",
         [&] {
             molecule* m = chain(10);
             chain(10);
             select_atoms(m, [](atom*) { return true; });
         },
         RMSD_NOTHING},
        {"selected molecule without compared atom after one with",
         [&] {
             std::vector<vec3> w = ca_walk(5), s = side_points(w);
             molecule* m1 = add_ca_chain(w, "ONE", &s);
             molecule* m2 = add_ca_chain(w, "TWO", &s);
             select_atoms(m1, [](atom*) { return true; });
             // m2's selection holds no trace atom, so the selected molecules differ in their
             // counts of compared atoms.
             select_atoms(m2, [](atom* a) { return !(a->flag & ATOM_TRACE); });
         },
         RMSD_COUNTS_DIFFER},
    };
    for (const error_case& c : cases) {
        // Every error must come out the same in all eight modes, with no bytes allocated, no
        // status sent and no coordinate moved.
        for (i32 mode = 1; mode <= 8; mode++) {
            clear_world();
            c.build();
            std::vector<std::vector<vec3>> before;
            for (molecule* m = cur_world->molecules; m; m = m->next) before.push_back(frame_coords(m));
            int64_t bytes = memdebug_total;
            size_t statuses = calls().status.size();
            EXPECT_EQ(rmsd_command(mode), c.code) << c.name << ", mode " << mode;
            EXPECT_EQ(memdebug_total, bytes) << c.name;
            EXPECT_EQ(calls().status.size(), statuses) << c.name;
            size_t k = 0;
            for (molecule* m = cur_world->molecules; m; m = m->next) EXPECT_EQ(frame_coords(m), before[k++]);
        }
    }
}

TEST_F(SuperposeTest, CAlphaOptionIgnoresSideChains) {
    std::vector<vec3> walk = ca_walk(15), side = side_points(walk);
    std::vector<vec3> moved = turn_and_move(walk), other_side = ca_walk(15, 9);
    add_ca_chain(walk, "ONE", &side);
    add_ca_chain(moved, "TWO", &other_side);
    EXPECT_LT(rmsd_command(1), 1e-3f);
    // With the C-alpha option off, the side chains, which differ between the two chains, enter the
    // fit.
    opt_superimpose_ca = 0;
    EXPECT_GT(rmsd_command(1), 0.5f);

    clear_world();
    add_ca_chain(walk, "ONE", &side);
    add_ca_chain(moved, "TWO");  // no side chains at all
    opt_superimpose_ca = 1;
    EXPECT_LT(rmsd_command(1), 1e-3f);
    opt_superimpose_ca = 0;
    // TWO has no side chains, so counting them leaves the two molecules with different numbers of
    // atoms.
    EXPECT_EQ(rmsd_command(1), RMSD_COUNTS_DIFFER);
}

TEST_F(SuperposeTest, SelectionChoosesTheFitButModeTwoMovesEveryAtom) {
    std::vector<vec3> walk = ca_walk(15), moved = turn_and_move(walk);
    // The offset is added after the turn, so after any rigid fit these three residues still lie 5
    // from their partners.
    for (int k = 0; k < 3; k++) moved[k][0] += 5.0f;  // the first three residues out of place
    molecule* one = add_ca_chain(walk, "ONE");
    molecule* two = add_ca_chain(moved, "TWO");
    // Residue numbers above 3 select every residue except the three displaced ones, in both
    // molecules.
    auto after_third = [](atom* a) { return a->residuum->number > 3; };
    select_atoms(one, after_third);
    select_atoms(two, after_third);
    EXPECT_LT(rmsd_command(1), 1e-3f);
    EXPECT_GT(rmsd_command(7), 10.0f);
    // Mode 2 fits on the selection yet moves every atom of molecule 2, which the per-residue
    // distances check.
    EXPECT_LT(rmsd_command(2), 1e-3f);
    std::vector<vec3> a = frame_coords(one), b = frame_coords(two);
    for (size_t k = 0; k < a.size(); k++) {
        f32 d = sqrtf((a[k][0] - b[k][0]) * (a[k][0] - b[k][0]) + (a[k][1] - b[k][1]) * (a[k][1] - b[k][1]) +
                      (a[k][2] - b[k][2]) * (a[k][2] - b[k][2]));
        EXPECT_NEAR(d, k < 3 ? 5.0f : 0.0f, 2e-3f) << "residue " << k + 1;
    }
}

// ---- Against an independent implementation ---------------------------------------

std::string python_with_biopython() {
    // Tries both interpreters in turn; an empty result makes the test skip.
    for (const char* python : {"/usr/bin/python3", "python3"})
        if (command_succeeds(std::string(python) + " -c 'import Bio.SVDSuperimposer'")) return python;
    return "";
}

// Models 1 and 2 of the NMR entry, as a file of its own.
std::string first_two_models(const std::string& dir) {
    std::ifstream in(test_data_path("1d3z.pdb"));
    std::ostringstream out;
    std::string line;
    int ended = 0;
    // Copies the lines up to and including the second ENDMDL, then appends END.
    while (ended < 2 && std::getline(in, line)) {
        out << line << "\n";
        if (line.compare(0, 6, "ENDMDL") == 0) ended++;
    }
    out << "END\n";
    std::string path = dir + "/two_models.pdb";
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // handed on.
    std::ofstream(path) << out.str();
    return path;
}

// Reads the C-alpha coordinates of each MODEL from fixed PDB columns and prints the RMS of the
// best fit with six decimals, which atof reads back.
const char* kSvdScript =
    "import sys\n"
    "import numpy\n"
    "from Bio.SVDSuperimposer import SVDSuperimposer\n"
    "models = []\n"
    "for line in open(sys.argv[1]):\n"
    "    if line.startswith('MODEL'):\n"
    "        models.append([])\n"
    "    elif line.startswith('ATOM') and line[12:16] == ' CA ':\n"
    "        models[-1].append([float(line[30:38]), float(line[38:46]), float(line[46:54])])\n"
    "s = SVDSuperimposer()\n"
    "s.set(numpy.array(models[0]), numpy.array(models[1]))\n"
    "s.run()\n"
    "print('%.6f' % s.get_rms())\n";

TEST_F(SuperposeTest, BestRmsdMatchesBiopythonOnTwoNmrModels) {
    std::string python = python_with_biopython();
    if (python.empty()) GTEST_SKIP() << "python3 with Biopython not installed";
    std::string dir = make_temp_dir();
    std::string pdb = first_two_models(dir), script = dir + "/svd.py";
    std::ofstream(script) << kSvdScript;
    bool ok = false;
    std::string out = capture_output(python + " " + script + " " + pdb, &ok);
    ASSERT_TRUE(ok) << out;
    double want = atof(out.c_str());

    // With both options off, the two models are expected to load as two molecules, which the next
    // two assertions check.
    opt_first_model_only = 0;
    opt_multiple_models = 0;
    ASSERT_EQ(open_structure_file(pdb.c_str(), "", 1), OPEN_DONE);
    ASSERT_EQ(count_molecules(cur_world), 2);
    f32 got = rmsd_command(1);
    printf("best C-alpha RMSD of models 1 and 2 of 1D3Z: %.4f here, %.4f by SVD\n", (double)got, want);
    EXPECT_GT(want, 0.1);
    EXPECT_NEAR(got, want, 1e-3);
    // Once molecule 2 lies on molecule 1, the plain RMSD is the best one.
    EXPECT_NEAR(rmsd_command(2), got, 1e-5f);
    EXPECT_NEAR(rmsd_command(7), got, 1e-3f);
    std::filesystem::remove_all(dir);
}

}  // namespace
