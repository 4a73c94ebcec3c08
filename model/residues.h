// Residue tables: the shared type order of amino acids and nucleotides, their
// names, letters, colours and properties, and the one-letter lookups.
#pragma once
#include "model/records.h"

struct aa_property {
    char name[20];
    f32 hydropathy;  // Kyte-Doolittle
    f32 mass;        // daltons, free amino acid
    f32 pi;          // isoelectric point
    f32 size;        // relative side-chain size
};

extern const char aa_three_letter[21][4];
extern const char aa_one_letter[22];  // "GASCVTIPMDNLKEQRHFYWX"
extern const char na_three_letter[5][4];
extern const char na_one_letter[7];  // "GAUTCX"
// Indexed by the character code read as unsigned char, so letters above 127
// never index outside the tables.
extern i32 aa_index_by_letter[256];
extern i32 na_index_by_letter[256];
extern const f32 aa_type_rgb[21][3];
extern const aa_property aa_properties[21];

void build_residue_index_tables();
char residuum_code(const char* name);
char nucleotide_code(const char* name);
// Index helpers: the table entry for a letter, safe for any char value.
inline i32 aa_index_of(char c) { return aa_index_by_letter[(unsigned char)c]; }
inline i32 na_index_of(char c) { return na_index_by_letter[(unsigned char)c]; }
