/*
 * Checks the residue lookup tables: amino-acid and nucleotide names to one-letter codes,
 * one-letter codes to table indices for every byte value, and the property and colour tables that
 * share the amino-acid type order. The last test compares hydropathy and mass with Biopython's
 * tables. It is skipped when python3 or Biopython gives no output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "model/residues.h"
#include "tests/support/fixtures.h"

class ResiduesTest : public ModelTest {};

TEST_F(ResiduesTest, ResiduumCodeTable) {
    const struct {
        const char* name;
        char code;
    } cases[] = {
        {"ALA", 'A'}, {"ALAX", 'A'}, {"GLX", 'E'}, {"ASX", 'D'}, {"HOH", 'X'}, {"UNK", 'X'},
        {"TRP", 'W'}, {"GLY", 'G'},  {"GL", 'X'},  {"", 'X'},    {"GLXY", 'X'}, {"gly", 'X'},
    };
    // Only the first three characters count ("ALAX" is A, "GLXY" is X). Matching is case-sensitive
    // ("gly" is X). Shorter names and unknown residua such as HOH give X, while GLX and ASX map to
    // E and D.
    for (const auto& c : cases) EXPECT_EQ(residuum_code(c.name), c.code) << c.name;
    EXPECT_EQ(residuum_code(nullptr), 'X');  // a residuum without a name
}

TEST_F(ResiduesTest, NucleotideCodeTable) {
    const struct {
        const char* name;
        char code;
    } cases[] = {
        {"  A", 'A'}, {"  G", 'G'}, {"  U", 'U'}, {"  T", 'T'}, {"  C", 'C'},
        {"A", 'X'},   {"ADE", 'X'}, {" DA", 'X'}, {"  X", 'X'},
    };
    // A nucleotide name must be one letter right-aligned after two spaces: "A", "ADE" and " DA"
    // all give X.
    for (const auto& c : cases) EXPECT_EQ(nucleotide_code(c.name), c.code) << c.name;
    EXPECT_EQ(nucleotide_code(nullptr), 'X');
}

TEST_F(ResiduesTest, IndexTablesCoverEveryByte) {
    EXPECT_EQ(aa_index_of('W'), 19);
    EXPECT_EQ(aa_index_of('G'), 0);
    EXPECT_EQ(aa_index_of('X'), 20);
    EXPECT_EQ(aa_index_of('B'), 20);
    EXPECT_EQ(na_index_of('T'), 3);
    EXPECT_EQ(na_index_of('X'), 5);
    for (int c = 0; c < 256; c++) {
        char ch = (char)c;  // negative for codes above 127
        i32 aa = aa_index_of(ch), na = na_index_of(ch);
        // Every byte gives an index in 0..20 or 0..5, and bytes from 128 up give the unknown
        // index. The result can therefore index a table with one slot past the known letters
        // whatever char comes in.
        EXPECT_TRUE(aa >= 0 && aa <= 20) << c;
        EXPECT_TRUE(na >= 0 && na <= 5) << c;
        if (c >= 128) {
            EXPECT_EQ(aa, 20);
            EXPECT_EQ(na, 5);
        }
    }
    for (int i = 0; i < 20; i++) EXPECT_EQ(aa_index_of(aa_one_letter[i]), i);
}

TEST_F(ResiduesTest, TablesFollowTheTypeOrder) {
    // Index i ties the tables together: the three-letter name at i must map to the one-letter code
    // at i, for all 21 entries including the unknown one.
    for (int i = 0; i < 21; i++) EXPECT_EQ(residuum_code(aa_three_letter[i]), aa_one_letter[i]);
    EXPECT_STREQ(aa_properties[19].name, "Tryptophane");
    EXPECT_EQ(aa_properties[15].hydropathy, -4.5f);
    EXPECT_EQ(aa_properties[6].hydropathy, 4.5f);
    EXPECT_EQ(aa_properties[20].pi, 5.0f);
    EXPECT_EQ(aa_type_rgb[20][0], 0.0f);
    EXPECT_EQ(aa_type_rgb[16][2], 0.5f);
}

// Hydropathy and masses are the published Kyte-Doolittle scale and the free
// amino-acid masses; check them against an independent source when present.
TEST_F(ResiduesTest, PropertiesAgreeWithPublishedTables) {
    FILE* p = popen("/usr/bin/python3 -c \"from Bio.SeqUtils.ProtParamData import kd;"
                    "from Bio.Data.IUPACData import protein_weights as w;"
                    "print(' '.join('%s:%f:%f' % (k, kd[k], w[k]) for k in sorted(kd)))\" 2>/dev/null",
                    "r");
    // popen only fails when no shell can run. A missing python3 or Biopython shows up as empty
    // output, which the n == 0 check below catches.
    if (!p) GTEST_SKIP() << "python3 not available";
    char buf[4096] = {0};
    // At most 4095 bytes are read, so the last zeroed byte ends the string for strtok.
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    if (n == 0) GTEST_SKIP() << "Biopython not installed";
    int checked = 0;
    for (char* tok = strtok(buf, " \n"); tok; tok = strtok(nullptr, " \n")) {
        char letter;
        float kd, mass;
        // Each token looks like letter:hydropathy:mass. Anything that does not parse as all three
        // is skipped.
        if (sscanf(tok, "%c:%f:%f", &letter, &kd, &mass) != 3) continue;
        int i = aa_index_of(letter);
        // A letter outside the twenty standard ones stops the test before aa_properties is read
        // with it.
        ASSERT_LT(i, 20) << letter;
        EXPECT_NEAR(aa_properties[i].hydropathy, kd, 1e-4) << letter;
        EXPECT_NEAR(aa_properties[i].mass, mass, 0.02) << letter;
        checked++;
    }
    // All twenty amino acids must have been parsed and compared.
    EXPECT_EQ(checked, 20);
}
