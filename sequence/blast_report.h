// The BLAST report reader: every high-scoring pair of a BLAST or PSI-BLAST
// report (plain or HTML, the old layout with "(N letters)" and the BLAST+
// layout with "Length=N") becomes a new sequence of the query's length,
// aligned to the query and named after its hit.
#pragma once
#include <cstddef>

// Longest query the reader accepts: the longest proteins have about 35,000
// residues, so a longer query is taken for a damaged report.
const int BLAST_MAX_QUERY = 100000;
// Most slots the pairs of one report may fill, each pair padded to the
// whole query: a report costs what this many residue records take (about
// 70 MB, and well under a second to make) at most, however few bytes it
// has. A search shows a few hundred hits, so a query of some thousand
// letters still has room for all of them.
const long BLAST_MAX_SLOTS = 800000;

// Bytes the sequences of `pairs` pairs take, each padded to `query_length`
// slots of records of their own; SIZE_MAX when the count does not fit in a
// size_t.
size_t blast_report_bytes(size_t pairs, int query_length);

// 0 (also when the report holds no query length or no hit), -1 when the file
// cannot be opened (an error box says so when it is no plain file), -2 when
// the report is refused: a damaged line (a position below 1 or beyond the
// query's length, subject and query lines of different lengths, an absurd
// query length, a line longer than TEXT_LINE_MAX), more pairs than
// BLAST_MAX_SLOTS allows, or more than the memory available can hold. An
// error box says why, and nothing of the report is added.
int read_blast_report(const char* path);
// The same with the memory limit given (tests).
int read_blast_report_within(const char* path, size_t available);
