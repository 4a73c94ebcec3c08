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
// that in step with the size. psiblast's HTML reports hold about 0.25 slots
// a byte when the hits are as long as the query, and the most when each hit
// is one short pair, which takes 560 to 700 bytes: about the query's length
// / 560 (62 a byte for a query of 35,000 letters, as long as the longest
// proteins). A report of 10 KB makes 655,360 slots at most (about 55 MB,
// well under a second).
const long BLAST_SLOTS_PER_BYTE = 64;
// Slots that a gzip-compressed report may fill for each byte it takes as
// stored: compressed, a few bytes can stand for a report of any size, so
// what it costs is bounded by its bytes as stored as well. Set from
// psiblast's own HTML reports of one to three rounds, for queries of 141
// to 35,000 letters with 3 to 612 pairs, compressed with gzip -9 (which
// packs them at most 4 % tighter than gzip's default):
// - hits of different sequences pack 3 to 6 times; the most slots a
//   stored byte, the query's length / 110, come when each hit is one short
//   pair (312 for a query of 35,000 letters);
// - identical database entries pack 17 to 82 times, and when each is one
//   short pair of a long query it takes only 23 bytes as stored: 1,515
//   slots a stored byte for 35,000 letters, the most any report reached.
// Twice that, rounded up: a report of 1 KB makes 3 million slots at most
// (about 280 MB), where the bound above alone let one gzip-compressed into
// 3 KB make 67 million.
const long BLAST_SLOTS_PER_STORED_BYTE = 3072;
// Bytes the sequences of `pairs` pairs take, each padded to `query_length`
// slots of records of their own; SIZE_MAX when the count does not fit in a
// size_t.
size_t blast_report_bytes(size_t pairs, int query_length);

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
