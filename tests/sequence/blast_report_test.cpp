// The BLAST report reader on small reports of both layouts: slots aligned to
// the query, names from anchors and ">" lines, and damaged lines refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sequence/blast_report.h"
#include "tests/sequence/align_fixture.h"
#include "tests/support/fixtures.h"

namespace {

class BlastReportTest : public SeqListTest {
protected:
    std::string path_ = make_temp_dir() + "/report";
    int read(const std::string& text) {
        write_file(path_, text);
        return read_blast_report(path_.c_str());
    }
};

// The old layout: "(N letters)", HTML anchors, "Query:" and "Sbjct:".
const char* old_report =
    "BLASTP 2.2.6\n"
    "Query= q\n"
    "         (7 letters)\n"
    "\n"
    "Sequences producing significant alignments:\n"
    "<a href=\"http://x/?uid=11\">gi|11|first</a> first hit  <a href = #11>30</a>\n"
    "\n"
    "><a name = 11></a><a href=\"http://x/?uid=11\">gi|11|first</a> first hit\n"
    "          Length = 20\n"
    "\n"
    " Score = 30 bits\n"
    "\n"
    "Query: 3  CDE 5\n"
    "          CDE\n"
    "Sbjct: 1  CDE 3\n"
    "\n"
    "\n"
    "><a name = 12></a><a href=\"http://x/?uid=12\">gi|12|second</a> second hit\n"
    "          Length = 20\n"
    "\n"
    " Score = 20 bits\n"
    "\n"
    "Query: 1  AC-DEF 5\n"
    "          A  D F\n"
    "Sbjct: 4  AKWD-F 8\n"
    "\n"
    "Query: 6  GH 7\n"
    "          G\n"
    "Sbjct: 9  GW 10\n"
    "\n"
    "\n"
    "  Database: test\n";

TEST_F(BlastReportTest, OldLayoutGivesOneQueryLongSequencePerPair) {
    ASSERT_EQ(read(old_report), 0);
    ASSERT_EQ(seq_count(), 2);
    sequence* first = nth_sequence(0);
    EXPECT_STREQ(first->name, "gi|11|first");
    EXPECT_EQ(slot_letters(first), "--CDE--");
    EXPECT_EQ(first->residua[0]->type, GAP_TYPED);
    for (i32 k = 0; k < first->length; k++) EXPECT_EQ(first->residua[k]->number, k);
    // A "-" in the query drops the subject residue; one in the subject is a gap.
    sequence* second = nth_sequence(1);
    EXPECT_STREQ(second->name, "gi|12|second");
    EXPECT_EQ(slot_letters(second), "AKD-FGW");
    EXPECT_EQ(second->residua[3]->type, GAP_TYPED);
    EXPECT_STREQ(second->residua[2]->name, "ASP");
}

// BLAST+: "Length=N", hits named on the ">" lines, two pairs of one hit.
const char* new_report =
    "<b>Query=</b> q\n"
    "\n"
    "Length=9\n"
    "2HHB_A haemoglobin  <a href=#BL_ORD_ID:12>284</a>     3e-104\n"
    "\n"
    "><a name=BL_ORD_ID:12></a> 2HHB_A haemoglobin alpha chain\n"
    "Length=141\n"
    "\n"
    " Score = 284 bits (726),  Expect = 3e-104\n"
    "\n"
    "Query  1    VLSP  4\n"
    "            VLSP\n"
    "Sbjct  1    VLSP  4\n"
    "\n"
    "\n"
    " Score = 20 bits (40),  Expect = 1\n"
    "\n"
    "Query  7    KTN  9\n"
    "            K N\n"
    "Sbjct  50   KAN  52\n"
    "\n"
    "\n"
    "> x\n"
    "Length=10\n"
    "\n"
    "Query  2    LS  3\n"
    "            LS\n"
    "Sbjct  2    LS  3\n"
    "\n"
    "\n"
    "Lambda      K        H\n";

TEST_F(BlastReportTest, NewLayoutNamesPairsAfterTheirHit) {
    append_letters("before", "A");
    ASSERT_EQ(read(new_report), 0);
    ASSERT_EQ(seq_count(), 4);
    EXPECT_STREQ(nth_sequence(1)->name, "2HHB_A");
    EXPECT_EQ(slot_letters(nth_sequence(1)), "VLSP-----");
    EXPECT_STREQ(nth_sequence(2)->name, "2HHB_A");
    EXPECT_EQ(slot_letters(nth_sequence(2)), "------KAN");
    // A hit name of one character gives no name.
    EXPECT_EQ(nth_sequence(3)->name, nullptr);
    EXPECT_EQ(slot_letters(nth_sequence(3)), "-LS------");
}

// A report kept gzip-compressed reads as the plain one; one cut short is
// refused whole, as a damaged line is, and not read in part.
TEST_F(BlastReportTest, GzipCompressedReportsReadAsThePlainOnes) {
    std::string packed = path_ + ".gz";
    gzFile out = gzopen(packed.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzputs(out, new_report), (int)strlen(new_report));
    ASSERT_EQ(gzclose(out), Z_OK);
    ASSERT_EQ(read_blast_report(packed.c_str()), 0);
    ASSERT_EQ(seq_count(), 3);
    EXPECT_EQ(slot_letters(nth_sequence(0)), "VLSP-----");
    EXPECT_EQ(slot_letters(nth_sequence(1)), "------KAN");
    EXPECT_TRUE(calls().errors.empty());

    std::string cut = path_ + ".cut.gz";
    write_file(cut, read_file(packed).substr(0, read_file(packed).size() * 3 / 4));
    EXPECT_EQ(read_blast_report(cut.c_str()), -2);
    EXPECT_EQ(seq_count(), 3);
    ASSERT_EQ(calls().errors.size(), 1u);
    const std::string& said = calls().errors[0];
    EXPECT_EQ(said.rfind("BLAST report " + cut + ", line ", 0), 0u) << said;
    EXPECT_NE(said.find(": the file could not be read to its end ("), std::string::npos) << said;
    EXPECT_NE(said.find("unexpected end of file); the report was not read."), std::string::npos) << said;
}

// `pairs` hits of one pair each, the same letters under different names, in
// the BLAST+ layout.
std::string report_of_pairs(int pairs) {
    std::string report = "Length=9\n";
    for (int k = 0; k < pairs; k++)
        report += "> hit" + std::to_string(k) +
                  "\nQuery  1 ACDEFGHIK 9\n          ACDEFGHIK\nSbjct  1 ACDEFGHIK 9\n\n\n";
    return report;
}

// A compressed report cut at any of its bytes is refused whole, the cut
// named. zlib's own reader took some cuts for the report's end, where what
// it had decompressed filled the piece asked for, and read the pairs
// before them as the whole report.
TEST_F(BlastReportTest, EveryCutOfACompressedReportIsRefused) {
    std::string packed = path_ + ".gz", cut_path = path_ + ".cut.gz";
    ASSERT_GT(write_gzip_file(packed, report_of_pairs(800), 9), 0u);
    ASSERT_EQ(read_blast_report(packed.c_str()), 0);
    ASSERT_EQ(seq_count(), 800);
    seq_free_all();
    expect_every_cut_refused(packed, cut_path);
}

// A compressed report damaged after its first lines is refused at the line
// in which the damage was met, the one after them, wherever the damage lies:
// inside the member or in the header of a second one. zlib's own reader
// dropped what it had decompressed in the read that met the damage, so the
// line it named lay up to a piece of 16 KB earlier.
TEST_F(BlastReportTest, DamagedCompressedReportIsRefusedAtTheDamagedLine) {
    const std::string report = report_of_pairs(1500);
    const size_t middle = report.find("> hit777\n");
    const std::string head = report.substr(0, middle);
    const long lines = (long)std::count(head.begin(), head.end(), '\n');
    for (const gzip_damage& c : gzip_damages_after(head, report.substr(middle))) {
        std::string damaged = path_ + ".damaged.gz";
        write_file(damaged, c.content);
        calls() = recorded_calls();
        EXPECT_EQ(read_blast_report(damaged.c_str()), -2) << c.name;
        EXPECT_EQ(seq_count(), 0) << c.name;
        ASSERT_EQ(calls().errors.size(), 1u) << c.name;
        EXPECT_EQ(calls().errors[0], "BLAST report " + damaged + ", line " + std::to_string(lines + 1) +
                                         ": the file could not be read to its end (" + c.why +
                                         "); the report was not read.")
            << c.name;
    }
}

// The costliest report that the bound on the bytes read lets through, as
// small as gzip makes it: a megabyte of one-letter pairs, each padded to a
// query of 6,400 letters (256 slots for each byte read), packs into less
// than 3 KB and would take 24 GB. It is refused at the first pair past what
// its bytes as stored may add, after a third of it is decompressed (the
// bound is set from real reports, which gzip packs up to 124 times, where
// this one packs 410 times), though the memory it may take would hold
// more; the message gives its sizes.
TEST_F(BlastReportTest, BombShapedGzipReportIsRefusedAtOnce) {
    const std::string pair = "Query 1 A\nSbjct 1 A\n\n\n\n";
    const long pairs = (1 << 20) / (long)pair.size();
    std::string body;
    for (long k = 0; k < pairs; k++) body += pair;
    const long query = BLAST_SLOTS_PER_BYTE * (long)body.size() / pairs;
    const std::string report = "Length=" + std::to_string(query) + "\n" + body;
    ASSERT_LE(pairs * query, BLAST_SLOTS_PER_BYTE * (long)report.size());
    const std::string packed = path_ + ".gz";
    const unsigned long long stored = write_gzip_file(packed, report, 9);
    ASSERT_GT(stored, 0u);
    ASSERT_LT(stored * 300, report.size());

    append_letters("kept", "AC");
    const size_t budget = (size_t)64 << 30;
    const unsigned long long most = stored * BLAST_SLOTS_PER_STORED_BYTE;
    ASSERT_LT(blast_report_bytes(most / query, (int)query, most / query), budget);
    EXPECT_EQ(read_blast_report_within(packed.c_str(), budget), -2);
    EXPECT_EQ(list_names(), "kept");
    ASSERT_EQ(calls().errors.size(), 1u);
    const std::string& said = calls().errors[0];
    const unsigned long long first = most / query + 1;
    const std::string begins = "BLAST report " + packed + ": its first " + std::to_string(first) +
                               " pairs, each as long as the query's " + std::to_string(query) + " letters, make " +
                               std::to_string(first * query) +
                               " letters and gaps; compressed with gzip, the report takes " + std::to_string(stored) +
                               " bytes (";
    const std::string ends = " once decompressed, as far as read), which may add " + std::to_string(most) +
                             " at most (" + std::to_string(BLAST_SLOTS_PER_STORED_BYTE) +
                             " for each byte as stored); the report was not read.";
    ASSERT_EQ(said.substr(0, begins.size()), begins) << said;
    ASSERT_GT(said.size(), begins.size() + ends.size()) << said;
    EXPECT_EQ(said.substr(said.size() - ends.size()), ends) << said;
    // Of the megabyte, only what holds the pairs up to the refused one was
    // decompressed.
    unsigned long long decompressed = std::stoull(said.substr(begins.size()));
    EXPECT_GE(decompressed, first * pair.size());
    EXPECT_LT(decompressed, (first + 1) * pair.size() + 20);
    EXPECT_LT(decompressed * 5, report.size() * 2);
}

// What zlib gives of the gzip file at `path` before it meets damage.
std::string inflated(const std::string& path) {
    std::string packed = read_file(path), out, piece(1 << 16, '\0');
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return out;
    z.next_in = (Bytef*)packed.data();
    z.avail_in = (uInt)packed.size();
    for (int ret = Z_OK; ret == Z_OK;) {
        z.next_out = (Bytef*)&piece[0];
        z.avail_out = (uInt)piece.size();
        ret = inflate(&z, Z_NO_FLUSH);
        out.append(piece, 0, piece.size() - z.avail_out);
    }
    inflateEnd(&z);
    return out;
}

// A compressed report damaged in its middle, smaller than what the reader
// once decompressed at a time: it is refused at a line no earlier than the
// damage's (less one piece that zlib decompresses at a time), not at line
// 0, named by its path and not by the descriptor zlib knows it by.
TEST_F(BlastReportTest, ReportDamagedInItsMiddleIsRefusedWhereTheDamageWasMet) {
    std::string report = "Length=60\n";
    for (int k = 0; report.size() < 120000; k++)
        report += "> hit" + std::to_string(k) + " a homologue of " + std::to_string(k * 7919 % 100003) +
                  "\nQuery  1 ACDEFGHIK 9\n          ACDEFGHIK\nSbjct  1 ACDEFGHIK 9\n\n\n";
    ASSERT_GT(write_gzip_file(path_ + ".gz", report, 9), 0u);
    std::string packed = read_file(path_ + ".gz");
    std::string damaged = path_ + ".damaged.gz";
    size_t middle = packed.size() / 2;
    write_file(damaged, packed.substr(0, middle) + std::string(200, '\x55') + packed.substr(middle + 200));
    std::string given = inflated(damaged);
    size_t first_wrong = std::mismatch(report.begin(), report.end(), given.begin(), given.end()).first - report.begin();
    ASSERT_GT(first_wrong, report.size() / 4);
    ASSERT_LT(first_wrong, report.size());

    EXPECT_EQ(read_blast_report(damaged.c_str()), -2);
    EXPECT_EQ(seq_count(), 0);
    ASSERT_EQ(calls().errors.size(), 1u);
    const std::string& said = calls().errors[0];
    const std::string begins = "BLAST report " + damaged + ", line ", ends = "; the report was not read.";
    ASSERT_EQ(said.substr(0, begins.size()), begins) << said;
    EXPECT_EQ(said.substr(said.size() - ends.size()), ends) << said;
    EXPECT_EQ(said.find("<fd:"), std::string::npos) << said;
    long line = std::stol(said.substr(begins.size()));
    auto line_at = [&](size_t offset) { return 1 + (long)std::count(report.begin(), report.begin() + offset, '\n'); };
    EXPECT_GE(line, line_at(first_wrong - std::min(first_wrong, (size_t)(1 << 14)))) << said;
    EXPECT_LE(line, line_at(report.size()) + 1) << said;
}

TEST_F(BlastReportTest, ReportWithoutQueryLengthAddsNothing) {
    EXPECT_EQ(read("no length here\nQuery: 1 AC 2\n\nSbjct: 1 AC 2\n"), 0);
    EXPECT_EQ(seq_count(), 0);
    EXPECT_TRUE(calls().errors.empty());
    EXPECT_EQ(read_blast_report((path_ + ".missing").c_str()), -1);
}

struct damaged_case {
    const char* name;
    const char* report;
    const char* why;
};

class BlastDamagedTest : public BlastReportTest, public ::testing::WithParamInterface<damaged_case> {};

// A damaged line is refused with its number, and nothing of the report is
// added, not even the pairs before it.
TEST_P(BlastDamagedTest, RefusedWithAMessage) {
    const damaged_case& c = GetParam();
    std::string report = std::string("(5 letters)\nQuery: 1 ACDEF 5\n\nSbjct: 1 ACDEF 5\n\n\n\n\n") + c.report;
    EXPECT_EQ(read(report), -2);
    EXPECT_EQ(seq_count(), 0);
    ASSERT_EQ(calls().errors.size(), 1u);
    EXPECT_NE(calls().errors[0].find(c.why), std::string::npos) << calls().errors[0];
    EXPECT_NE(calls().errors[0].find("the report was not read"), std::string::npos);
}

const damaged_case damaged_cases[] = {
    {"SubjectShorterThanQuery", "Query: 1 ACDEF 5\n\nSbjct: 1 AC 2\n", "line 11: subject and query lines"},
    {"SubjectLongerThanQuery", "Query: 1 AC 2\n\nSbjct: 1 ACDEFGHIK 9\n", "subject and query lines"},
    {"QueryPositionZero", "Query: 0 AC 1\n\nSbjct: 1 AC 2\n", "line 9: a query position below 1"},
    {"QueryPositionNegative", "Query: -4 AC 1\n\nSbjct: 1 AC 2\n", "a query position below 1"},
    {"SubjectPositionZero", "Query: 1 AC 2\n\nSbjct: 0 AC 1\n", "a subject position below 1"},
    {"SubjectWithoutResidues", "Query: 1 AC 2\n\nSbjct: 1\n", "a subject line without residues"},
    // Positions beyond the query's length: a start far out once made the
    // reader count up to it, one slot at a time.
    {"QueryStartFarBeyondTheQuery", "Query: 2147483647 A 2147483647\n\nSbjct: 1 A 1\n",
     "line 9: a query position beyond the query's 5 letters"},
    {"QueryStartBeyondLong", "Query: 99999999999999999999999 A 1\n\nSbjct: 1 A 1\n", "a query position beyond"},
    {"QueryEndBeyondTheQuery", "Query: 4 ACD 6\n\nSbjct: 1 ACD 3\n", "line 9: a query position beyond"},
    {"PairReachingPastTheQuery", "Query: 4 ACD\n\nSbjct: 1 ACD 3\n", "line 11: a pair reaching beyond the query's 5"},
    {"NextQueryLineBeyondTheQuery", "Query: 1 AC 2\n\nSbjct: 1 AC 2\n\nQuery: 6 A 6\n\nSbjct: 3 A 3\n",
     "line 13: a query position beyond"},
};

INSTANTIATE_TEST_SUITE_P(Lines, BlastDamagedTest, ::testing::ValuesIn(damaged_cases),
                         [](const ::testing::TestParamInfo<damaged_case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BlastReportTest, AbsurdQueryLengthIsRefused) {
    append_letters("kept", "AC");
    for (const char* report : {"Length=2000000000\n", "Length=0\n", "     (-3 letters)\n", "Length=100001\n"}) {
        EXPECT_EQ(read(std::string(report) + "Query  1 A 1\n\nSbjct  1 A 1\n"), -2) << report;
        EXPECT_EQ(list_names(), "kept");
    }
    ASSERT_EQ(calls().errors.size(), 4u);
    EXPECT_NE(calls().errors[3].find("line 1: a query length of 100001 letters, more than the 100000 a search can "
                                     "hold; the report was not read."),
              std::string::npos)
        << calls().errors[3];
}

// The bytes a report of so many slots needs at least.
constexpr size_t bytes_for(long slots) { return (size_t)((slots + BLAST_SLOTS_PER_BYTE - 1) / BLAST_SLOTS_PER_BYTE); }

// The report with a last line of blanks that brings it to `bytes` bytes:
// a report may fill BLAST_SLOTS_PER_BYTE slots for each of its bytes.
std::string padded(const std::string& report, size_t bytes) {
    EXPECT_GT(bytes, report.size());
    return report + std::string(bytes - report.size() - 1, ' ') + "\n";
}

// The longest query a search can hold, with a pair at its last position, in
// a report as large as its slots need.
TEST_F(BlastReportTest, QueryOfTheLongestLengthIsRead) {
    ASSERT_EQ(read(padded("Length=100000\nQuery  100000 W 100000\n\nSbjct  7 W 7\n", bytes_for(100000))), 0);
    ASSERT_EQ(seq_count(), 1);
    ASSERT_EQ(seq_list->length, 100000);
    EXPECT_TRUE(seq_is_gap(seq_list->residua[99998]));
    EXPECT_STREQ(seq_list->residua[99999]->name, "TRP");
    EXPECT_EQ(seq_list->residua[99999]->number, 99999);
}

// A report of n one-letter pairs, each padded to a query of `length` letters.
std::string one_letter_pairs(int length, int n) {
    std::string report = "Length=" + std::to_string(length) + "\n";
    for (int k = 0; k < n; k++) report += "> hit" + std::to_string(k) + "\nQuery  1 A 1\n\nSbjct  1 A 1\n\n\n";
    return report;
}

// The padded records of the pairs are counted as they come, before any is
// made: eight pairs of 20,000 letters do not fit into 10 MB, and the report
// is refused at the first pair that does not fit; two do (in reports large
// enough for eight).
TEST_F(BlastReportTest, PairsThatDoNotFitIntoMemoryAreRefusedWhole) {
    append_letters("kept", "AC");
    const size_t budget = 10u << 20;
    size_t first_too_many = 1;
    while (blast_report_bytes(first_too_many, 20000, first_too_many) <= budget) first_too_many++;
    ASSERT_LT(first_too_many, 8u);
    write_file(path_, padded(one_letter_pairs(20000, 8), bytes_for(8 * 20000)));
    EXPECT_EQ(read_blast_report_within(path_.c_str(), budget), -2);
    EXPECT_EQ(list_names(), "kept");
    ASSERT_EQ(calls().errors.size(), 1u);
    EXPECT_EQ(calls().errors[0], "BLAST report " + path_ + ": its first " + std::to_string(first_too_many) +
                                     " pairs, each padded to the query's 20000 letters, need " +
                                     std::to_string(blast_report_bytes(first_too_many, 20000, first_too_many) >> 20) +
                                     " MB, more than the 10 MB it may take now; the report was not read.");
    write_file(path_, padded(one_letter_pairs(20000, 2), bytes_for(8 * 20000)));
    EXPECT_EQ(read_blast_report_within(path_.c_str(), budget), 0);
    EXPECT_EQ(list_names(), "kept,hit0,hit1");
    EXPECT_EQ(calls().errors.size(), 1u);
}

// What a report may take is a share of the memory, within the process's
// own limits: under an address-space limit, a report whose sequences need
// more than the room left is refused with its sizes, not read until an
// allocation fails.
TEST_F(BlastReportTest, ProcessLimitsBoundTheMemoryAReportMayTake) {
    const int query = 100000, pairs = 64;
    const size_t room = 512u << 20;
    ASSERT_GT(blast_report_bytes(pairs, query, pairs), room);
    write_file(path_, padded(one_letter_pairs(query, pairs), bytes_for((long)query * pairs)));
    int status = in_child_with_address_room(room, [&] {
        if (read_blast_report(path_.c_str()) != -2 || calls().errors.size() != 1) return 1;
        const std::string& said = calls().errors[0];
        const std::string need = "pairs, each padded to the query's 100000 letters, need ";
        const std::string than = " MB, more than the ";
        size_t at = said.find(than);
        if (said.find(need) == std::string::npos || at == std::string::npos) return 2;
        // At most three quarters of the room.
        return std::stoul(said.substr(at + than.size())) <= 384 &&
                       said.find(" MB it may take now; the report was not read.") != std::string::npos
                   ? 0
                   : 3;
    });
    EXPECT_EQ(status, 0);
}

struct bound_case {
    const char* name;
    int query_length;
    int pairs;
    // The report's size: the bytes its slots need, less this many.
    size_t bytes_less;
};

class BlastBoundTest : public BlastReportTest, public ::testing::WithParamInterface<bound_case> {};

// A report fills BLAST_SLOTS_PER_BYTE slots for each of its bytes at most:
// at the bound it is read whole, a byte less and it is refused whole, saying
// why, however much memory there is, and the list stays as it was. The
// status line says what is read, and then that it was or nothing.
TEST_P(BlastBoundTest, SlotsAreBoundedByTheReportsBytes) {
    const bound_case& c = GetParam();
    long slots = (long)c.query_length * c.pairs;
    size_t bytes = bytes_for(slots) - c.bytes_less;
    bool read = c.bytes_less == 0;
    append_letters("kept", "AC");
    write_file(path_, padded(one_letter_pairs(c.query_length, c.pairs), bytes));
    EXPECT_EQ(read_blast_report_within(path_.c_str(), SIZE_MAX), read ? 0 : -2);
    EXPECT_EQ(seq_count(), 1 + (read ? c.pairs : 0));
    EXPECT_EQ(calls().status,
              (std::vector<std::string>{"Reading BLAST report " + path_ + "...", read ? "Done." : ""}));
    if (read) {
        EXPECT_TRUE(calls().errors.empty());
        return;
    }
    ASSERT_EQ(calls().errors.size(), 1u);
    EXPECT_EQ(calls().errors[0], "BLAST report " + path_ + ": its " + std::to_string(c.pairs) +
                                     " pairs, each as long as the query's " + std::to_string(c.query_length) +
                                     " letters, make " + std::to_string(slots) + " letters and gaps; a report of " +
                                     std::to_string(bytes) + " bytes may add " +
                                     std::to_string(bytes * BLAST_SLOTS_PER_BYTE) + " at most (" +
                                     std::to_string(BLAST_SLOTS_PER_BYTE) +
                                     " for each of its bytes); the report was not read.");
}

const bound_case bound_cases[] = {
    {"ManyPairsAtTheBound", 100 * (int)BLAST_SLOTS_PER_BYTE, 10, 0},
    {"ManyPairsAByteShort", 100 * (int)BLAST_SLOTS_PER_BYTE, 10, 1},
    {"LongestQueryAtTheBound", 100000, 1, 0},
    {"LongestQueryAByteShort", 100000, 1, 1},
    // 800,000 slots claimed by 400 bytes.
    {"FewBytesClaimingMuch", 100000, 8, bytes_for(800000) - 400},
};

INSTANTIATE_TEST_SUITE_P(Reports, BlastBoundTest, ::testing::ValuesIn(bound_cases),
                         [](const ::testing::TestParamInfo<bound_case>& info) {
                             return std::string(info.param.name);
                         });

// A report of a few hundred bytes whose eight pairs once took 712 MB.
TEST_F(BlastReportTest, SmallReportClaimingAMillionLettersIsRefused) {
    EXPECT_EQ(read(one_letter_pairs(1000000, 8)), -2);
    EXPECT_EQ(seq_count(), 0);
    ASSERT_EQ(calls().errors.size(), 1u);
    EXPECT_NE(calls().errors[0].find("a query length of 1000000 letters"), std::string::npos);
}

}  // namespace
