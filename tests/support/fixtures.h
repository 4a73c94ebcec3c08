// Small builders for tests: a fresh model, molecules, residua and atoms in a
// few lines, all through the model's own constructors and linking.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/records.h"
#include "tests/support/recording_sink.h"

// Starts a clean model (allocator reset, one empty world) and, at the end of
// the test, frees everything and checks that no byte is left allocated.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Appends a molecule named `name` to world w (the current world by default).
// A model test whose engine calls are recorded for its whole run.
class RecordedModelTest : public ModelTest {
protected:
    void SetUp() override;
    void TearDown() override;
    recorded_calls& calls() { return sink_->calls; }

private:
    std::unique_ptr<RecordingSink> sink_;
};

molecule* add_molecule(const char* name = "MOL", world* w = nullptr);
// Appends a residuum to m; the kind bits and `type` follow its name as the
// readers set them (amino acid, nucleotide or other).
residuum* add_residuum(molecule* m, const char* name, i32 number, char chain = 'A');
// Appends an atom with one frame at (x, y, z); `element` is the atomic
// number; the main-chain, trace and side-chain bits follow the name in an
// amino-acid or nucleotide residuum as the readers set them.
atom* add_atom(residuum* r, const char* name, f32 x, f32 y, f32 z, u8 element = 6, i32 number = 0);
// Appends a further frame at (x, y, z) to the atom's chain.
coordinate_frame* add_frame(atom* a, f32 x, f32 y, f32 z);
// A molecule of n glycine-free alanine residua with N, CA, C, O and CB
// atoms along the x axis (3.8 angstroms between trace atoms).
molecule* add_peptide(int nres, const char* name = "PEP", world* w = nullptr);
// Bonds a and b in both directions with order 1.
void bond(atom* a, atom* b);

int count_atoms(const molecule* m);
int count_residua(const molecule* m);
int count_molecules(const world* w);
std::string read_file(const std::string& path);
// The first n lines of a file, each with its line end.
std::string first_lines(const std::string& path, int n);
// The bytes of a file, decompressed when it is gzip-compressed.
std::string read_gz_file(const std::string& path);
// A gzip file of `head`, then `body` `times` over, each a member of its own
// as bgzip writes them: hundreds of megabytes of text in a file of a few
// hundred kilobytes, made in a moment.
void write_gzip_repeating(const std::string& path, const std::string& head, const std::string& body, long times);
// `text` as one gzip member, compressed at gzip's best.
std::string gzip_member(const std::string& text);
// `text` gzip-compressed, then damage that decompression meets right where
// `text` ends ("invalid block type"): the member goes on after the text,
// byte-aligned, with a block of a type that does not exist.
std::string gzip_damaged_after(const std::string& text);
// Damage of the two kinds a gzip reader meets, right after `head`: inside
// the member holding it, and in the header of a second member (holding
// `tail`) with a compression method that does not exist. Each with zlib's
// words for it.
struct gzip_damage {
    const char* name;
    std::string content;
    const char* why;
};
std::vector<gzip_damage> gzip_damages_after(const std::string& head, const std::string& tail);
// Writes `text` gzip-compressed at `level` (1 to 9) into `path`; the file's
// size as stored, 0 when it could not be written.
unsigned long long write_gzip_file(const std::string& path, const std::string& text, int level);
// A fresh private directory for one test's files.
std::string make_temp_dir();
// Runs write while this process may write files of at most `bytes` bytes, as
// a disk that fills up part way (the signal of a write beyond the limit is
// ignored, so the write fails instead); returns what write returned.
int with_file_size_limit(long bytes, const std::function<int()>& write);
// Runs work in a child process whose address space may grow by `room` bytes
// beyond what it maps now (RLIMIT_AS), and returns its exit status: what
// work returned, -1 when the child did not end by itself (killed by a
// signal, as when memory runs out under the sanitizers), -2 when the limit
// could not be set.
int in_child_with_address_room(size_t room, const std::function<int()>& work);

// A control group of its own for child processes, limited to `limit` bytes,
// in the memory controller's hierarchy (version 1) or the unified one;
// empty when none can be made here (no such hierarchy, or not allowed to).
// Remove it with rmdir once no process is left in it.
std::string limited_group(size_t limit);
// Moves the calling process into the group; false when it cannot.
bool enter_group(const std::string& group);
// What the group uses now as its limit counts it, file cache included
// (memory.current, or memory.usage_in_bytes); 0 when it cannot be read.
size_t group_usage(const std::string& group);
// Fills the group's file cache as reading a file of `bytes` bytes does: the
// file is made at `path` and dropped from the cache, then read once by a
// child in the group, whose pages stay charged to the group after it ended.
// Returns what the group then uses.
size_t fill_group_file_cache(const std::string& group, const std::string& path, size_t bytes);
