// Sequence and alignment files: MONSSTER SEQ, PIR and FASTA readers, and
// the HTML, text, PIR and FASTA writers. Readers append sequences of their
// own records at the tail of the list; the HTML and text writers write the
// grid as shown (the row table), PIR and FASTA every sequence in list order,
// each under an identifier no other record of the file has (its name's first
// word, ended by any white space, Unicode's included, or one made for it);
// control characters in names are written as blanks.
#pragma once
#include <cstddef>

// 0, or -1 when the file cannot be opened (an error box says so when it is
// no plain file). Plain and gzip-compressed files read alike. A reader stops
// at a line longer than TEXT_LINE_MAX, at compressed data that is cut short
// or damaged, when memory runs out, and before what it read would take
// more than a share of the memory available when it began (see
// memory_budget_now), and says so, naming what set that share; what it
// read before is kept. The part kept of a sequence it stopped in is named
// so: its name followed by " (cut after N letters)", N counting its slots
// ("1 letter" for one). Each reader closes its file.
int read_monsster_seq(const char* path);
int read_pir_alignment(const char* path);
int read_fasta_sequences(const char* path);
// For the tests: the bytes a read may take in place of that share (0: the
// share again).
void set_sequence_read_budget(size_t bytes);

// 0, or -1 after an error box when the file cannot be written completely;
// an existing file is replaced only by a complete new one.
int write_alignment_html(const char* path);
int write_alignment_text(const char* path);
int write_alignment_pir(const char* path);
int write_alignment_fasta(const char* path);

// The filters of the open and save dialogs, 1-based as the dialogs give them.
enum seq_open_filter { OPEN_MONSSTER_SEQ = 1, OPEN_BLAST = 2, OPEN_FASTA = 3, OPEN_PIR = 4 };
enum seq_save_filter { SAVE_HTML = 1, SAVE_TEXT = 2, SAVE_PIR = 3, SAVE_FASTA = 4 };
extern const char* const seq_open_filters;  // "MONSSTER SEQ (SEQ*.*)|*.*|..."
extern const char* const seq_save_filters;  // "HTML|*.htm;*.html|..."

// Reads the chosen file with the filter's reader. A file that cannot be
// opened adds nothing and is not reported; one that is no plain file is.
void open_sequence_file(const char* path, int filter);
// Save: an existing file is replaced only after the question is answered
// Yes ("Save cancelled." in the main window's status bar otherwise), then
// the filter's writer. 0 when written, 1 when cancelled, -1 on error.
int save_sequence_file(const char* path, int filter);
