// Element recognition for the atoms of PDB coordinate records.
#pragma once

// The element from the four-character atom name field (columns 13-16): the
// first character H, C, O, N, P or S gives 1, 6, 8, 7, 15 or 16, any other
// non-blank first character 0; a blank first character lets the second
// decide by the same letters, else 0.
int guess_element_pdb(const char* field4);

// The first atomic number from 1 to 112 whose symbol equals the text in any
// letter case; 0 when none does.
int element_by_symbol(const char* symbol);

// The element of an ATOM or HETATM record: the symbol in columns 77-78
// (`symbol_cols`, two characters) when it names an element; else, in a
// HETATM record, a two-letter element symbol that starts in column 13 (the
// place the format gives two-letter elements: calcium "CA", chlorine "CL",
// sodium "NA"); else guess_element_pdb.
int pdb_record_element(const char* field4, const char* symbol_cols, bool hetero);
