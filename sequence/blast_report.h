// The BLAST report reader: every high-scoring pair of a BLAST or PSI-BLAST
// report (plain or HTML, the old layout with "(N letters)" and the BLAST+
// layout with "Length=N") becomes a new sequence of the query's length,
// aligned to the query and named after its hit.
#pragma once

// Longest query the reader accepts; a longer one is taken for a damaged
// report.
const int BLAST_MAX_QUERY = 1000000;

// 0 (also when the report holds no query length or no hit), -1 when the file
// cannot be opened, -2 when a line is damaged (a position below 1, subject
// and query lines of different lengths, an absurd query length): an error box
// tells which line, and nothing of the report is added.
int read_blast_report(const char* path);
