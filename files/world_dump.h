// The world dump: every world in memory (view and lights, molecules,
// residua, atoms with their frames from the current one on and their bonds,
// backbone traces, monitors and labels) as a text file of keyed lines,
// written compressed. The open and save drivers open and close the file.
#pragma once
#include <cstddef>
#include <cstdio>

#include "files/gz_input.h"

// The compression levels of the dump's gzip members, taken in turn.
extern const int world_dump_gzip_levels[];
extern const size_t world_dump_gzip_level_count;

// Writes every world of the world list as a gzip stream into the file, which
// the caller opened for binary writing; the file name is not used. Several
// processor cores compress at once, one megabyte of text to a gzip member.
// Returns 0, or -1 when anything could not be compressed or written.
int write_world_dump(FILE* file, const char* file_name);

// Reads every world block of the file, replacing all worlds in memory or
// appending the worlds read, as `opt_replace_worlds` says; the first world
// read becomes current. A damaged or truncated file keeps the records that
// were read whole and says what was wrong through error_box. Returns 0.
int read_world_dump(gz_input* file);
