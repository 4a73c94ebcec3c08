// The BLAST report reader: every high-scoring pair of a BLAST or PSI-BLAST
// report (plain or HTML, the old layout with "(N letters)" and the BLAST+
// layout with "Length=N"), plain or gzip-compressed, becomes a new sequence
// of the query's length, aligned to the query and named after its hit.
#pragma once
#include <cstddef>
#include <cstdio>

// Longest query the reader accepts: the longest proteins have about 35,000
// residues, so a longer query is taken for a damaged report.
const int BLAST_MAX_QUERY = 100000;
// Slots the pairs of a report may fill for each byte the report has. Each
// pair becomes a sequence padded to the whole query, so what a report costs
// is its pairs times the query's length, whatever its size: the bound keeps
// that in step with the size (and the memory budget bounds it as a whole).
// Measured on psiblast's own reports, HTML and plain text, of queries of
// 16,000 and 35,000 letters against 1 to 1,000 identical entries titled
// with one letter (pieces of 8 to 60 of the query's letters, or unrelated
// sequences of 100 to 1,000), in 1 to 10 rounds, with expectation values of
// 0.001, 10 and 1000 (the most the dialog takes, which adds chance pairs of
// a few letters): the most was 144 slots a byte in plain text and 139 in
// HTML, a query of 35,000 letters with 244 bytes a pair, when each hit is a
// few short pairs. No pair took fewer than 199 bytes (its two score lines
// and one block of three lines), so no report of psiblast's layout for a
// query of up to 35,000 letters holds more than 176 a byte, whatever the
// query and the entries. 256 lies above both: a report of 10 KB makes 2.6
// million slots at most (some 240 MB).
const long BLAST_SLOTS_PER_BYTE = 256;
// Slots that a gzip-compressed report may fill for each byte it takes as
// stored: compressed, a few bytes can stand for a report of any size, so
// what it costs is bounded by its bytes as stored as well. Measured on the
// same reports compressed with gzip -9 (gzip's default packs them at most
// 7 % less tightly): reports of different hits pack 2 to 6 times, those of
// identical entries up to 124 times, and the most slots a stored byte was
// 13,674 in plain text and 9,884 in HTML (250 entries, each a piece of 60 of
// the query's 35,000 letters, with the chance pairs that an expectation
// value of 1000 adds). How tightly gzip packs a report depends on how alike
// its pairs are, which the query may make them more (one holding 100 copies
// of a motif, each copy a pair of every hit, reached 17,201): twice the most
// measured, rounded up to a power of two. A report of 1 KB as stored makes
// 33.5 million slots at most (some 3 GB, which the memory budget refuses
// where it does not fit), and one of the costliest shape that the bound
// above lets through, packed 410 times, is refused after a third of it is
// decompressed.
const long BLAST_SLOTS_PER_STORED_BYTE = 32768;
// Bytes that reading `pairs` pairs takes, each made a sequence padded to
// `query_length` slots of records of their own, `letters` of them letters
// and the rest gaps; SIZE_MAX when the count does not fit in a size_t.
size_t blast_report_bytes(size_t pairs, int query_length, size_t letters);

// 0 (also when the report holds no query length or no hit), -1 when the file
// cannot be opened (an error box says so when it is no plain file), -2 when
// the report is refused: a damaged line (a position below 1 or beyond the
// query's length, subject and query lines of different lengths, an absurd
// query length, a line longer than TEXT_LINE_MAX, compressed data that
// cannot be read to its end), more slots than BLAST_SLOTS_PER_BYTE times its
// bytes (its lines as read, each with one line end) or, gzip-compressed,
// than BLAST_SLOTS_PER_STORED_BYTE times the bytes it takes as stored, or
// sequences that need more memory than the budget of one piece of work
// (memory_budget_bytes). The last two are refused at the pair that passes
// them, without reading on. An error box says why, and nothing of the
// report is added. The status line says that the report is being read, and
// "Done." once it was.
int read_blast_report(const char* path);
// The same with the memory budget given (tests).
int read_blast_report_within(const char* path, size_t budget);
// The same for a report open as `fd` (closed here; -1 gives -1), named
// `path` in messages.
int read_open_blast_report(int fd, const char* path);
