// The BLAST report reader on small reports of both layouts: slots aligned to
// the query, names from anchors and ">" lines, and damaged lines refused.
#include <gtest/gtest.h>

#include <string>

#include "sequence/blast_report.h"
#include "tests/sequence/align_fixture.h"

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

// The longest query a search can hold, with a pair at its last position.
TEST_F(BlastReportTest, QueryOfTheLongestLengthIsRead) {
    ASSERT_EQ(read("Length=100000\nQuery  100000 W 100000\n\nSbjct  7 W 7\n"), 0);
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

// The padded records of all pairs are counted before any is made: eight
// pairs of 20,000 letters do not fit into 10 MB, two do.
TEST_F(BlastReportTest, PairsThatDoNotFitIntoMemoryAreRefusedWhole) {
    append_letters("kept", "AC");
    const size_t available = 10u << 20;
    EXPECT_GT(blast_report_bytes(8, 20000), available);
    write_file(path_, one_letter_pairs(20000, 8));
    EXPECT_EQ(read_blast_report_within(path_.c_str(), available), -2);
    EXPECT_EQ(list_names(), "kept");
    ASSERT_EQ(calls().errors.size(), 1u);
    const std::string message = calls().errors[0];
    EXPECT_NE(message.find("its 8 pairs, each padded to the query's 20000 letters, need"), std::string::npos) << message;
    EXPECT_NE(message.find("MB; 10 MB are available; the report was not read."), std::string::npos) << message;
    write_file(path_, one_letter_pairs(20000, 2));
    EXPECT_EQ(read_blast_report_within(path_.c_str(), available), 0);
    EXPECT_EQ(list_names(), "kept,hit0,hit1");
    EXPECT_EQ(calls().errors.size(), 1u);
}

// Every pair is padded to the whole query, so the pairs a report may hold
// shrink as its query grows: as many pairs of 100,000 letters as the bound
// allows pass it (and only then meet the memory check, so nothing is made
// here); one more refuses the report, saying why, whatever the memory, and
// the list stays as it was.
TEST_F(BlastReportTest, PairsBeyondTheBoundOfTheReportAreRefusedWhole) {
    append_letters("kept", "AC");
    const long most = BLAST_MAX_SLOTS / 100000;
    write_file(path_, one_letter_pairs(100000, (int)most));
    EXPECT_EQ(read_blast_report_within(path_.c_str(), 10u << 20), -2);
    ASSERT_EQ(calls().errors.size(), 1u);
    EXPECT_NE(calls().errors[0].find("MB; 10 MB are available"), std::string::npos) << calls().errors[0];
    for (size_t available : {size_t(10) << 20, SIZE_MAX}) {
        write_file(path_, one_letter_pairs(100000, (int)most + 1));
        EXPECT_EQ(read_blast_report_within(path_.c_str(), available), -2);
        EXPECT_EQ(list_names(), "kept");
        EXPECT_EQ(calls().errors.back(),
                  "BLAST report " + path_ + ", line " + std::to_string(6 * most + 7) + ": " +
                      std::to_string(most + 1) + " pairs, each as long as the query's 100000 letters, make more "
                      "than the " + std::to_string(BLAST_MAX_SLOTS) +
                      " letters and gaps a report may add; the report was not read.");
    }
    EXPECT_EQ(calls().errors.size(), 3u);
}

// A report of a few hundred bytes whose eight pairs once took 712 MB.
TEST_F(BlastReportTest, SmallReportClaimingAMillionLettersIsRefused) {
    EXPECT_EQ(read(one_letter_pairs(1000000, 8)), -2);
    EXPECT_EQ(seq_count(), 0);
    ASSERT_EQ(calls().errors.size(), 1u);
    EXPECT_NE(calls().errors[0].find("a query length of 1000000 letters"), std::string::npos);
}

}  // namespace
