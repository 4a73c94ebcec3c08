/*
 * Holds the residue tables in one shared type order: amino acids 0 to 19 with unknown at 20, and
 * five nucleotides. It also maps three-letter names and single letters into that order. The letter
 * arrays start zeroed, so until build_residue_index_tables runs, every letter maps to index 0.
 */
#include "model/residues.h"

#include <cstring>

const char aa_three_letter[21][4] = {"GLY", "ALA", "SER", "CYS", "VAL", "THR", "ILE",
                                     "PRO", "MET", "ASP", "ASN", "LEU", "LYS", "GLU",
                                     "GLN", "ARG", "HIS", "PHE", "TYR", "TRP", "UNK"};
const char aa_one_letter[22] = "GASCVTIPMDNLKEQRHFYWX";
const char na_three_letter[5][4] = {"  G", "  A", "  U", "  T", "  C"};
const char na_one_letter[7] = "GAUTCX";

i32 aa_index_by_letter[256];
i32 na_index_by_letter[256];

const f32 aa_type_rgb[21][3] = {
    {1, 0, 0},       {0, 1, 0},     {0, 0, 1},       {1, 1, 0},     {0, 1, 1},       {1, 0, 1},
    {0.5f, 1, 0},    {0, 1, 0.5f},  {1, 0.5f, 0},    {0.5f, 0, 0},  {0, 0.5f, 1},    {0, 0, 0.5f},
    {0.5f, 1, 0.5f}, {0.5f, 0.5f, 1}, {1, 1, 0.5f},  {0.5f, 1, 1},  {1, 1, 0.5f},    {1, 1, 1},
    {0.5f, 0.5f, 0.5f}, {1, 0.5f, 1}, {0, 0, 0},
};

const aa_property aa_properties[21] = {
    {"Glycine", -0.4f, 75.07f, 5.97f, 0.0f},
    {"Alanine", 1.8f, 89.09f, 6.00f, 0.78f},
    {"Serine", -0.8f, 105.09f, 5.68f, 1.29f},
    {"Cysteine", 2.5f, 121.15f, 5.02f, 1.37f},
    {"Valine", 4.2f, 117.15f, 5.96f, 1.51f},
    {"Threonine", -0.7f, 119.12f, 5.64f, 1.49f},
    {"Isoleucine", 4.5f, 131.17f, 5.94f, 1.98f},
    {"Proline", -1.6f, 115.13f, 6.30f, 1.40f},
    {"Methionine", 1.9f, 149.21f, 5.74f, 2.40f},
    {"Aspartic Acid", -3.5f, 133.10f, 2.77f, 1.99f},
    {"Asparagine", -3.5f, 132.12f, 5.41f, 2.00f},
    {"Leucine", 3.8f, 131.17f, 5.98f, 2.13f},
    {"Lysine", -3.9f, 146.19f, 9.59f, 2.91f},
    {"Glutamic Acid", -3.5f, 147.13f, 3.22f, 2.62f},
    {"Glutamine", -3.5f, 146.15f, 5.65f, 2.59f},
    {"Arginine", -4.5f, 174.20f, 11.15f, 3.65f},
    {"Histidine", -3.2f, 155.16f, 7.47f, 2.76f},
    {"Phenylalanine", 2.8f, 165.19f, 5.48f, 3.00f},
    {"Tyrosine", -1.3f, 181.19f, 5.66f, 3.37f},
    {"Tryptophane", -0.9f, 204.23f, 5.89f, 3.54f},
    {"Unknown", 0.0f, 0.0f, 5.00f, 3.00f},
};

void build_residue_index_tables() {
    // Every letter starts as unknown (20 or 5), so only the listed letters get their own index;
    // for example 'A' gives 1 and 'Z' stays 20. The 'X' at the end of each letter string is not
    // looped over and keeps the unknown index anyway.
    for (int c = 0; c < 256; c++) {
        aa_index_by_letter[c] = 20;
        na_index_by_letter[c] = 5;
    }
    for (int i = 0; i < 20; i++) aa_index_by_letter[(unsigned char)aa_one_letter[i]] = i;
    for (int i = 0; i < 5; i++) na_index_by_letter[(unsigned char)na_one_letter[i]] = i;
}

char residuum_code(const char* name) {
    if (!name) return 'X';
    // Only the first three characters are compared, so "ALAX" also gives 'A'. "UNK" matches entry
    // 20 and gives 'X'.
    for (int i = 0; i < 21; i++)
        if (strncmp(name, aa_three_letter[i], 3) == 0) return aa_one_letter[i];
    if (strcmp(name, "GLX") == 0) return 'E';
    if (strcmp(name, "ASX") == 0) return 'D';
    return 'X';
}

char nucleotide_code(const char* name) {
    if (!name) return 'X';
    // Nucleotide names are matched as three characters with two leading blanks, for example "  U"
    // gives 'U'.
    for (int i = 0; i < 5; i++)
        if (strncmp(name, na_three_letter[i], 3) == 0) return na_one_letter[i];
    return 'X';
}
