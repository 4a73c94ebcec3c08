/*
 * Tests build_backbone and compute_backbone_normals on small molecules built by the ModelTest
 * helpers: a single trace point, a straight trace, a planar zigzag, mixed residua, a nucleotide
 * and repeated builds. Each test checks the point count that build_backbone returns, the normals
 * and widths on the backbone_point list, or the centres it stores in each residuum. A width
 * changed after a build survives a later normals pass but not a rebuild.
 */
#include <gtest/gtest.h>

#include "model/backbone.h"
#include "tests/support/fixtures.h"

class BackboneTest : public ModelTest {};

// Checks each component on its own with EXPECT_FLOAT_EQ, so a failure names the axis that differs.
static void expect_vec(const f32* v, f32 x, f32 y, f32 z) {
    EXPECT_FLOAT_EQ(v[0], x);
    EXPECT_FLOAT_EQ(v[1], y);
    EXPECT_FLOAT_EQ(v[2], z);
}

TEST_F(BackboneTest, SinglePointGetsUnitDiagonalNormal) {
    molecule* m = add_molecule();
    add_atom(add_residuum(m, "ALA", 1), "CA", 1, 2, 3);
    EXPECT_EQ(build_backbone(m), 1);
    EXPECT_EQ(m->nbb, 1);
    expect_vec(m->backbone->normal, 1, 1, 1);
    EXPECT_EQ(m->backbone->width, 1.0f);
}

TEST_F(BackboneTest, CollinearTraceHasZeroNormals) {
    molecule* m = add_molecule();
    for (int i = 0; i < 3; i++) add_atom(add_residuum(m, "ALA", i + 1), "CA", 3.8f * i, 0, 0);
    EXPECT_EQ(build_backbone(m), 3);
    for (backbone_point* p = m->backbone; p; p = p->next) expect_vec(p->normal, 0, 0, 0);
}

TEST_F(BackboneTest, ZigzagNormalsDoNotFlipBetweenNeighbours) {
    // A planar zigzag: the raw cross products alternate in sign.
    molecule* m = add_molecule();
    for (int i = 0; i < 5; i++) add_atom(add_residuum(m, "ALA", i + 1), "CA", 3.0f * i, (i % 2) ? 2.0f : 0.0f, 0);
    build_backbone(m);
    backbone_point* p = m->backbone;
    expect_vec(p->normal, 0, 0, -1);  // copy of the second point, which is -z
    for (p = p->next; p; p = p->next) {
        const f32* n = p->normal;
        const f32* q = p->prev->normal;
        // A positive dot product with the previous normal means neighbours point the same way;
        // with every normal at (0,0,-1) each product is 1.
        EXPECT_GT(n[0] * q[0] + n[1] * q[1] + n[2] * q[2], 0.0f);
        EXPECT_FLOAT_EQ(n[2], -1.0f);
    }
}

TEST_F(BackboneTest, ResiduumCentres) {
    molecule* m = add_molecule();
    residuum* gly = add_residuum(m, "GLY", 1);
    add_atom(gly, "N  ", 9, 9, 9);  // main chain, not counted
    add_atom(gly, "CA", 0, 0, 0);
    add_atom(gly, "HA2", 2, 0, 0);
    residuum* ala = add_residuum(m, "ALA", 2);
    add_atom(ala, "CA", 10, 0, 0);
    add_atom(ala, "CB", 4, 4, 0);
    add_atom(ala, "HB1", 6, 4, 0);
    residuum* hoh = add_residuum(m, "HOH", 3);
    add_atom(hoh, "O", 50, 50, 50);
    build_backbone(m);
    // The N at (9,9,9) is left out; CA (0,0,0) and HA2 (2,0,0) average to (1,0,0).
    expect_vec(gly->center, 1, 0, 0);   // trace atom and hydrogen
    // CB (4,4,0) and HB1 (6,4,0) average to (5,4,0); the CA at (10,0,0) is not included.
    expect_vec(ala->center, 5, 4, 0);   // side chain only
    // The water's own O at (50,50,50) is ignored; it takes ALA's CA at (10,0,0).
    expect_vec(hoh->center, 10, 0, 0);  // last trace position seen
}

TEST_F(BackboneTest, WaterFirstTakesOrigin) {
    molecule* m = add_molecule();
    residuum* hoh = add_residuum(m, "HOH", 1);
    add_atom(hoh, "O", 5, 5, 5);
    // No trace point comes before the water, so it gets (0,0,0).
    EXPECT_EQ(build_backbone(m), 0);
    expect_vec(hoh->center, 0, 0, 0);
}

TEST_F(BackboneTest, NucleotideCentreIsTheLastC5Atom) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "  A", 1);
    add_atom(r, "P", 0, 0, 0, 15);
    add_atom(r, "C5'", 1, 1, 1);
    add_atom(r, "C4'", 7, 7, 7);
    add_atom(r, "C5", 2, 3, 4);
    EXPECT_EQ(build_backbone(m), 1);
    // The centre is C5 at (2,3,4); neither C5' nor C4' is used.
    expect_vec(r->center, 2, 3, 4);
}

TEST_F(BackboneTest, RebuildReplacesTheOldTrace) {
    molecule* m = add_peptide(4);
    EXPECT_EQ(build_backbone(m), 4);
    EXPECT_EQ(build_backbone(m), 4);  // the old list is freed, not leaked
    int n = 0;
    for (backbone_point* p = m->backbone; p; p = p->next) n++;
    EXPECT_EQ(n, 4);
    molecule* empty = add_molecule("E");
    EXPECT_EQ(build_backbone(empty), 0);
    EXPECT_EQ(empty->backbone, nullptr);
}

TEST_F(BackboneTest, NormalsKeepWidthsSetSinceTheBuild) {
    molecule* m = add_peptide(3);
    build_backbone(m);
    m->backbone->next->width = 2.5f;
    compute_backbone_normals(m);
    EXPECT_EQ(m->backbone->next->width, 2.5f);
    // A full rebuild sets every width back to 1.0.
    build_backbone(m);
    EXPECT_EQ(m->backbone->next->width, 1.0f);
}
