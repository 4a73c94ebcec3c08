// A tertiary-structure prediction file in the CASP TS format: header records
// from the export dialog's fields, then the atom records of every molecule
// of the current world.
#pragma once
#include <cstdio>
#include <string>

struct casp_fields {
    std::string target;  // TARGET record
    std::string model;   // model number, as text
    bool refined = true;
    std::string author;  // research group ID
    std::string method;  // method description; each non-empty line is a REMARK
};

// PFRMAT, TARGET, MODEL, AUTHOR and the REMARK records.
void write_casp_header(FILE* file, const casp_fields& fields);

// Writes the whole file with the error estimate as every atom's temperature
// factor. The file replaces an existing one only when it was written
// completely. Returns 0 when written; otherwise the error box has said why
// and any earlier file of that name is as it was.
int export_casp_file(const char* path, const casp_fields& fields, float error_estimate);
