// Sequence and alignment files: the readers' rules, the writers' layouts,
// files that cannot be written, the overwrite question, and our PIR and
// FASTA files read back by Biopython and EMBOSS seqret.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "files/pdb_reader.h"
#include "model/memdebug.h"
#include "model/residues.h"
#include "platform/memory.h"
#include "sequence/gathering.h"
#include "sequence/blast_report.h"
#include "sequence/seq_files.h"
#include "sequence/seq_io.h"
#include "sequence/seq_rows.h"
#include "tests/sequence/align_fixture.h"
#include "tests/support/external_tool.h"
#include "tests/support/fixtures.h"
#include "tests/support/other_user.h"
#include "tests/support/watchdog.h"

namespace {

class SeqFileTest : public SeqListTest {
protected:
    void TearDown() override {
        set_sequence_read_budget(0);
        SeqListTest::TearDown();
    }
    std::string dir_ = make_temp_dir();
    std::string path(const char* name) { return dir_ + "/" + name; }
};

TEST_F(SeqFileTest, PirEntryOfThreeLines) {
    write_file(path("a.pir"), ">P1;abc\na description\nAC-D*\n");
    EXPECT_EQ(read_pir_alignment(path("a.pir").c_str()), 0);
    ASSERT_EQ(seq_count(), 1);
    sequence* s = seq_list;
    EXPECT_STREQ(s->name, "abc");
    EXPECT_EQ(slot_letters(s), "AC-D");
    EXPECT_STREQ(s->residua[0]->name, "ALA");
    EXPECT_EQ(s->residua[2]->type, 20);
    EXPECT_TRUE(s->residua[2]->flag & RES_AMINO);
    EXPECT_EQ(s->residua[3]->number, 0);
}

TEST_F(SeqFileTest, PirLineEndsAtItsFirstBlankAndDescriptionsFollowClosedEntries) {
    write_file(path("b.pir"),
               "junk before\n>P1;one\ndescription\nacd efg\nxk9*\nignored\n>two\nno;description\nGG\n>P1;three\nWW*\n");
    EXPECT_EQ(read_pir_alignment(path("b.pir").c_str()), 0);
    ASSERT_EQ(seq_count(), 3);
    EXPECT_EQ(slot_letters(nth_sequence(0)), "ACDXKX");
    EXPECT_STREQ(nth_sequence(1)->name, "two");
    // "two" was not closed by "*", so the line after ">P1;three" is residues.
    EXPECT_EQ(slot_letters(nth_sequence(1)), "GG");
    EXPECT_STREQ(nth_sequence(2)->name, "three");
    EXPECT_EQ(slot_letters(nth_sequence(2)), "WW");
}

TEST_F(SeqFileTest, MissingFilesAddNothing) {
    EXPECT_EQ(read_pir_alignment(path("none").c_str()), -1);
    EXPECT_EQ(read_monsster_seq(path("none").c_str()), -1);
    EXPECT_EQ(read_fasta_sequences(path("none").c_str()), -1);
    EXPECT_EQ(seq_count(), 0);
    EXPECT_TRUE(calls().errors.empty());
}

// A link that leads to no file, or into a loop of links, adds nothing
// either, and the user is told so.
TEST_F(SeqFileTest, BrokenLinksAreReported) {
    const std::string dangling = path("dangling"), loop = path("loop"), back = path("back");
    ASSERT_EQ(symlink(path("gone").c_str(), dangling.c_str()), 0);
    ASSERT_EQ(symlink(back.c_str(), loop.c_str()), 0);
    ASSERT_EQ(symlink(loop.c_str(), back.c_str()), 0);
    const struct {
        std::string path, why;
    } links[] = {
        {dangling, dangling + " is a symbolic link to " + path("gone") + ", which leads to no file."},
        {loop, loop + " leads into a loop of symbolic links."},
    };
    for (int (*reader)(const char*) : {read_pir_alignment, read_monsster_seq, read_fasta_sequences, read_blast_report})
        for (const auto& link : links) {
            calls() = recorded_calls();
            EXPECT_EQ(reader(link.path.c_str()), -1) << link.path;
            EXPECT_EQ(calls().errors, std::vector<std::string>{"Can't open input file!\n" + link.why + "\n"});
        }
    EXPECT_EQ(seq_count(), 0);
}

TEST_F(SeqFileTest, MonssterSeqGivesOneSequenceOfTheReadableLines) {
    write_file(path("SEQ"), "   1 MET   1\n   2 GLY   2\nnot a residue line\n  7 XYZ 3\n");
    EXPECT_EQ(read_monsster_seq(path("SEQ").c_str()), 0);
    ASSERT_EQ(seq_count(), 1);
    EXPECT_STREQ(seq_list->name, "SEQ");
    EXPECT_EQ(slot_letters(seq_list), "MGX");
    EXPECT_STREQ(seq_list->residua[2]->name, "XYZ");
    EXPECT_EQ(seq_list->residua[2]->number, 7);
    write_file(path("EMPTY"), "nothing here\n");
    EXPECT_EQ(read_monsster_seq(path("EMPTY").c_str()), 0);
    EXPECT_EQ(seq_count(), 1);
}

TEST_F(SeqFileTest, FastaReadsWhatTheFastaWriterWrites) {
    append_letters("first one", std::string(85, 'A') + "-C");
    append_letters(nullptr, "W");
    ASSERT_EQ(write_alignment_fasta(path("x.fa").c_str()), 0);
    EXPECT_EQ(read_file(path("x.fa")), "> first one\n" + std::string(80, 'A') + "\nAAAAA-C\n\n> sequence_2\nW\n\n");
    EXPECT_EQ(read_fasta_sequences(path("x.fa").c_str()), 0);
    ASSERT_EQ(seq_count(), 4);
    EXPECT_STREQ(nth_sequence(2)->name, "first one");
    EXPECT_EQ(slot_letters(nth_sequence(2)), std::string(85, 'A') + "-C");
    EXPECT_EQ(slot_letters(nth_sequence(3)), "W");
}

TEST_F(SeqFileTest, PirOfExactlyOneBlockPutsTheStarOnItsOwnLine) {
    append_letters("full", std::string(80, 'G'));
    append_letters("short", "GA-S");
    ASSERT_EQ(write_alignment_pir(path("x.pir").c_str()), 0);
    EXPECT_EQ(read_file(path("x.pir")), ">P1;full\nZelmoranthe:full:1::80:::\n" + std::string(80, 'G') +
                                            "\n*\n\n>P1;short\nZelmoranthe:short:1::4:::\nGA-S*\n\n");
}

TEST_F(SeqFileTest, HtmlMarksSelectedRunsAndColoursTheRuler) {
    seq_block_width = 10;
    sequence* s = append_letters("s", "ACDEF");
    s->residua[1]->flag |= FLAG_SELECTED;
    s->residua[2]->flag |= FLAG_SELECTED;
    s->residua[4]->flag |= FLAG_SELECTED;
    build_seq_rows();
    ASSERT_EQ(write_alignment_html(path("x.html").c_str()), 0);
    std::string html = read_file(path("x.html"));
    EXPECT_EQ(html.substr(0, 46), "<!--- Written by Zelmoranthe 0.75 ---!>\n<PRE><");
    EXPECT_NE(html.find("\nA<B>CD</B>E<B>F</B>\n</PRE>\n"), std::string::npos) << html;
    // The ruler: "1" red, "---" black, "*" blue, "----" black, "10" red.
    EXPECT_NE(html.find("<FONT COLOR=\"#FF0000\">1</FONT><FONT COLOR=\"#000000\">---</FONT>"
                        "<FONT COLOR=\"#0000FF\">*</FONT><FONT COLOR=\"#000000\">----</FONT>"
                        "<FONT COLOR=\"#FF0000\">10</FONT>"),
              std::string::npos)
        << html;
}

TEST_F(SeqFileTest, TextIsTheGridAsShown) {
    seq_block_width = 10;
    append_letters("long", "ACDEFGHIKLMN");
    append_letters("short", "AC-D");
    build_seq_rows();
    ASSERT_EQ(write_alignment_text(path("x.txt").c_str()), 0);
    EXPECT_EQ(read_file(path("x.txt")), "1---*----10\nACDEFGHIKL\nAC-D\n\n11--*----20\nMN\n");
}

TEST_F(SeqFileTest, ExistingFileIsReplacedOnlyAfterYes) {
    append_letters("s", "AC");
    write_file(path("old.fa"), "keep me");
    calls().question_answer = 0;
    EXPECT_EQ(save_sequence_file(path("old.fa").c_str(), SAVE_FASTA), 1);
    ASSERT_EQ(calls().questions.size(), 1u);
    EXPECT_EQ(calls().questions[0], "Output file already exists. Do you wish to overwrite it?");
    EXPECT_EQ(calls().status.back(), "Save cancelled.");
    EXPECT_EQ(read_file(path("old.fa")), "keep me");
    calls().question_answer = 1;
    EXPECT_EQ(save_sequence_file(path("old.fa").c_str(), SAVE_FASTA), 0);
    EXPECT_EQ(read_file(path("old.fa")), "> s\nAC\n\n");
    EXPECT_EQ(save_sequence_file(path("new.pir").c_str(), SAVE_PIR), 0);
    EXPECT_EQ(calls().questions.size(), 2u);
}

TEST_F(SeqFileTest, FileThatCannotBeCreatedIsReported) {
    append_letters("s", "AC");
    EXPECT_EQ(write_alignment_pir(path("no/such/dir.pir").c_str()), -1);
    ASSERT_EQ(calls().errors.size(), 1u);
    EXPECT_NE(calls().errors[0].find("Cannot create"), std::string::npos);
}

// A link another user planted in a shared folder is not followed: the
// message names it, and the file it points to stays as it was.
TEST_F(SeqFileTest, ALinkAnotherUserPlantedIsNotFollowed) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    append_letters("s", "AC");
    std::string shared = path("shared"), own = path("own");
    ASSERT_TRUE(make_shared_folder(dir_, shared));
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    write_file(own + "/keep.pir", "keep me");
    std::string link = shared + "/out.pir";
    ASSERT_TRUE(plant_link(own + "/keep.pir", link));
    EXPECT_EQ(write_alignment_pir(link.c_str()), -1);
    EXPECT_EQ(calls().errors, std::vector<std::string>{"Cannot create " + link + ".\n" + link +
                                                       " is a link owned by another user in a shared folder, "
                                                       "pointing to " + own + "/keep.pir; not saved.\n"});
    EXPECT_EQ(read_file(own + "/keep.pir"), "keep me");
    bool ok = false;
    EXPECT_EQ(run_program({"ls", own}, &ok), "keep.pir\n");
}

// A file that was there stays when the save cannot replace it, and the
// message says why: in a sticky folder only its owner may replace it.
TEST_F(SeqFileTest, AStickyFolderKeepsAnotherUsersFile) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    append_letters("s", "AC");
    std::string shared = path("shared"), file = shared + "/out.pir";
    ASSERT_TRUE(make_shared_folder(dir_, shared));
    write_file(file, "theirs");
    ASSERT_EQ(chown(file.c_str(), other_uid(), other_gid()), 0);
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    std::string said;
    int status = as_user(plain_uid, other_gid(), [&](std::string* errors) {
        bool refused = write_alignment_pir(file.c_str()) == -1;
        for (const std::string& e : calls().errors) *errors += e;
        return refused;
    }, &said);
    EXPECT_EQ(status, 0) << "the save was not refused";
    EXPECT_EQ(said, "Cannot write " + file + ".\nThe sticky bit of the folder " + shared + " keeps another user's file " +
                        file + " from being replaced; nothing was changed.\n");
    EXPECT_EQ(read_file(file), "theirs");
}

// A disk that fills up half-way: the old file stays whole and no temporary
// file is left beside it.
TEST_F(SeqFileTest, HalfWrittenFileNeverReplacesTheOldOne) {
    append_letters("big", std::string(20000, 'W'));
    write_file(path("old.pir"), "old contents");
    int result = with_file_size_limit(4096, [&] { return write_alignment_pir(path("old.pir").c_str()); });
    EXPECT_EQ(result, -1);
    ASSERT_EQ(calls().errors.size(), 1u);
    EXPECT_NE(calls().errors[0].find("the file is left as it was"), std::string::npos);
    EXPECT_EQ(read_file(path("old.pir")), "old contents");
    bool ok = false;
    EXPECT_EQ(run_program({"ls", dir_}, &ok), "old.pir\n");
}

// ---- Peers -------------------------------------------------------------------

// Indexing the records by identifier, as SeqIO.to_dict does, refuses a file
// that repeats one.
const char* biopython_names_and_letters =
    "import sys\n"
    "from Bio import SeqIO\n"
    "records = list(SeqIO.parse(sys.argv[1], sys.argv[2]))\n"
    "SeqIO.to_dict(records)\n"
    "for r in records:\n"
    "    print(r.id + ' ' + str(r.seq))\n";

// seqret's FASTA output as "name letters" lines.
std::string seqret_names_and_letters(const std::string& out) {
    std::string lines;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        std::string l = out.substr(at, end - at);
        if (l[0] == '>')
            lines += (lines.empty() ? "" : "\n") + l.substr(1, l.find(' ') - 1) + " ";
        else
            lines += l;
        at = end + 1;
    }
    return lines + "\n";
}

bool seqret_installed() {
    bool ok = false;
    run_program({"seqret", "-version"}, &ok);
    return ok;
}

// The records of a file as seqret reads them, as "name letters" lines;
// seqret writes FASTA: ">" with the name, then the letters (gaps kept).
std::string seqret_reads(const std::string& path) {
    bool ok = false;
    std::string out =
        run_program({"seqret", "-sequence", path, "-outseq", "stdout", "-osformat2", "fasta", "-auto"}, &ok);
    EXPECT_TRUE(ok) << path;
    return seqret_names_and_letters(out);
}

// The list written as PIR and as FASTA is read by Biopython and by seqret
// as "name letters" lines, one for every record in list order.
void expect_peers_read_the_list(const std::string& dir, const std::string& expected) {
    ASSERT_EQ(write_alignment_pir((dir + "/ours.pir").c_str()), 0);
    ASSERT_EQ(write_alignment_fasta((dir + "/ours.fa").c_str()), 0);
    bool peered = false, ok = false;
    run_program({"/usr/bin/python3", "-c", "import Bio"}, &ok);
    if (ok) {
        write_file(dir + "/read.py", biopython_names_and_letters);
        EXPECT_EQ(run_program({"/usr/bin/python3", dir + "/read.py", dir + "/ours.pir", "pir"}, &ok), expected);
        EXPECT_TRUE(ok);
        EXPECT_EQ(run_program({"/usr/bin/python3", dir + "/read.py", dir + "/ours.fa", "fasta"}, &ok), expected);
        EXPECT_TRUE(ok);
        peered = true;
    }
    if (seqret_installed()) {
        for (const char* file : {"/ours.pir", "/ours.fa"}) EXPECT_EQ(seqret_reads(dir + file), expected) << file;
        peered = true;
    }
    if (!peered) GTEST_SKIP() << "neither Biopython nor EMBOSS seqret is installed";
}

// "name letters" lines of the list, the names as the writers put them.
std::string names_and_letters(const std::vector<std::string>& names) {
    std::string lines;
    size_t k = 0;
    for (const sequence* s = seq_list; s; s = s->next, k++)
        lines += (k < names.size() ? names[k] : "?") + " " + slot_letters(s) + "\n";
    return lines;
}
std::string names_and_letters(std::initializer_list<const char*> names) {
    return names_and_letters(std::vector<std::string>(names.begin(), names.end()));
}

TEST_F(SeqFileTest, BiopythonAndSeqretReadOurPirAndFasta) {
    append_letters("HBA_HUMAN", "VLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHF-DLS-----HGSAQVKGHGKKVADALTNAVAHVDDMPNALSALSDLHAHKLRVDPVNFKLLSHCLLVTLAAHLPAEFTPAVHASLDKFLASVSTVLTSKYR");
    append_letters("LYSC_CHICK", "KVFGRCELAAAMKRHGLDNYRGYSLGNWVCAAKFESNFNTQATNRNTDGSTDYGILQINSRWWCNDGRTPGSRNLCNIPCSALLSSDITASVNCAKKIVSDGNGMNAWVAWRNRCKGTDVQAWIRGCRL");
    expect_peers_read_the_list(dir_, names_and_letters({"HBA_HUMAN", "LYSC_CHICK"}));
}

void read_entry(const std::string& path) {
    gz_input* in = gz_open_for_reading(path.c_str());
    ASSERT_TRUE(in != nullptr) << path;
    EXPECT_GT(read_pdb(in), 0) << path;
    gz_close(in);
}

std::string test_data(const char* file) { return std::string(ZEL_TEST_DATA) + "/" + file; }

// Chains gathered from several real entries opened into one world (named
// after the first file, as the main window names it) have no names: each
// record is written under its world and chain letter, a letter seen before
// adding its place; sequences of no world, under their place.
TEST_F(SeqFileTest, PeersReadEveryRecordGatheredFromRealEntries) {
    for (const char* entry : {"2hhb.ent", "1hel.pdb", "1ubq.pdb"}) read_entry(test_data(entry));
    cur_world->name = memdebug_strdup("2hhb.ent");
    EXPECT_EQ(gather_sequences(), 6);
    append_letters(nullptr, "ACD-E");
    append_letters(" ", "W");
    for (int k = 0; k < 7; k++) EXPECT_EQ(nth_sequence(k)->name, nullptr) << k;
    ASSERT_EQ(nth_sequence(0)->length, 141);
    EXPECT_EQ(slot_letters(nth_sequence(4)).substr(0, 10), "KVFGRCELAA");
    EXPECT_EQ(slot_letters(nth_sequence(5)).substr(0, 10), "MQIFVKTLTG");
    expect_peers_read_the_list(dir_, names_and_letters({"2hhb_A", "2hhb_B", "2hhb_C", "2hhb_D", "2hhb_A_5",
                                                        "2hhb_A_6", "sequence_7", "sequence_8"}));
}

// ---- Identifiers ---------------------------------------------------------------

// A record's identifier as readers take it from a name: its first word,
// ended by a blank or a control character only.
std::string first_word(const char* name) {
    std::string w;
    const unsigned char* p = (const unsigned char*)(name ? name : "");
    while (*p && *p <= ' ') p++;
    while (*p > ' ') w += (char)*p++;
    return w;
}

std::string ids_and_letters() {
    std::string lines;
    for (const sequence* s = seq_list; s; s = s->next) lines += first_word(s->name) + " " + slot_letters(s) + "\n";
    return lines;
}

bool is_pir(const std::string& file) { return file.size() > 4 && file.compare(file.size() - 4, 4, ".pir") == 0; }

// A PIR or FASTA file, by its extension, read into an empty list.
void read_alone(const std::string& file) {
    seq_free_all();
    ASSERT_EQ(is_pir(file) ? read_pir_alignment(file.c_str()) : read_fasta_sequences(file.c_str()), 0) << file;
}

// The list written to `file` and read back in its place.
void write_and_read_back(const std::string& file) {
    ASSERT_EQ(is_pir(file) ? write_alignment_pir(file.c_str()) : write_alignment_fasta(file.c_str()), 0);
    read_alone(file);
}

// The title lines of a file, those that begin with ">".
std::string titles(const std::string& path) {
    std::string text = read_file(path), lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (text[at] == '>') lines += text.substr(at, end - at + 1);
        at = end + 1;
    }
    return lines;
}

// Names in UTF-8 and Latin-1 and the identifiers they give: a byte above 127
// is part of an identifier, a blank ends it.
const struct {
    const char* name;
    const char* id;
} names_in_any_script[] = {
    {"α-globin (human)", "α-globin"},
    {"Protéine kinase", "Protéine"},
    {"Prot\xe9ine kinase C", "Prot\xe9ine"},  // Latin-1
    {"血红蛋白", "血红蛋白"},
    {"Ωmega-3 desaturase", "Ωmega-3"},
    {"\xe9toile", "\xe9toile"},  // Latin-1, starting with a byte above 127
    {"Caf\xe9\xa0noir kinase", "Caf\xe9\xa0noir"},  // Latin-1: its no-break space is no UTF-8 white space
    {"HBA_HUMAN hemoglobin alpha", "HBA_HUMAN"},
};

// Every name through FASTA, PIR and FASTA, and through PIR, FASTA and PIR:
// our readers and seqret take the same identifiers from every file.
TEST_F(SeqFileTest, NamesInAnyScriptKeepTheirIdentifiersThroughPirAndFasta) {
    std::string fasta, pir, expected;
    size_t k = 0;
    for (const auto& n : names_in_any_script) {
        std::string letters = std::string("ACDEFGHIKLMNPQRSTVWY").substr(k++ * 2, 3);
        fasta += std::string("> ") + n.name + "\n" + letters + "\n";
        pir += std::string(">P1;") + n.name + "\nsequence:" + n.name + ":::::::\n" + letters + "*\n";
        expected += std::string(n.id) + " " + letters + "\n";
    }
    write_file(path("in.fa"), fasta);
    write_file(path("in.pir"), pir);
    bool seqret = seqret_installed();
    for (const std::vector<const char*>& files : {std::vector<const char*>{"in.fa", "a.pir", "b.fa"},
                                                   std::vector<const char*>{"in.pir", "c.fa", "d.pir"}}) {
        read_alone(path(files[0]));
        for (const char* file : files) {
            if (file != files[0]) write_and_read_back(path(file));
            EXPECT_EQ(ids_and_letters(), expected) << file;
            if (seqret) {
                EXPECT_EQ(seqret_reads(path(file)), expected) << file;
            }
        }
    }
    if (!seqret) GTEST_SKIP() << "EMBOSS seqret is not installed";
}

// A repeated identifier and a missing one are made unique with the record's
// place; a given name keeps its identifier when no other record has it, and
// a repeated one stays as the description.
TEST_F(SeqFileTest, RepeatedIdentifiersTakeTheRecordsPlace) {
    append_letters("x first", "AC");
    append_letters("x", "DE");
    append_letters("y", "FG");
    append_letters("x_2", "HI");
    append_letters(nullptr, "KL");
    append_letters("sequence_5", "MN");
    const char* ids[] = {"x_1", "x_2_2", "y", "x_2", "sequence_5_5", "sequence_5"};
    ASSERT_EQ(write_alignment_fasta(path("x.fa").c_str()), 0);
    EXPECT_EQ(titles(path("x.fa")), "> x_1 x first\n> x_2_2 x\n> y\n> x_2\n> sequence_5_5\n> sequence_5\n");
    ASSERT_EQ(write_alignment_pir(path("x.pir").c_str()), 0);
    EXPECT_EQ(read_file(path("x.pir")),
              ">P1;x_1\nZelmoranthe:x first:1::2:::\nAC*\n\n>P1;x_2_2\nZelmoranthe:x:1::2:::\nDE*\n\n"
              ">P1;y\nZelmoranthe:y:1::2:::\nFG*\n\n>P1;x_2\nZelmoranthe:x_2:1::2:::\nHI*\n\n"
              ">P1;sequence_5_5\nZelmoranthe:sequence_5_5:1::2:::\nKL*\n\n"
              ">P1;sequence_5\nZelmoranthe:sequence_5:1::2:::\nMN*\n\n");
    expect_peers_read_the_list(dir_, names_and_letters({ids[0], ids[1], ids[2], ids[3], ids[4], ids[5]}));
    for (const char* file : {"x.fa", "x.pir"}) {
        read_alone(path(file));
        ASSERT_EQ(seq_count(), 6) << file;
        for (int k = 0; k < 6; k++) EXPECT_EQ(first_word(nth_sequence(k)->name), ids[k]) << file << " " << k;
    }
}

// 2hhb.ent without its TER records: each chain then ends at its haem group,
// and the reader names the chain after the entry, as it does every chain
// that ends in a hetero group (a capping group, a ligand): four chains of
// one entry, all named "2HHB".
void read_chains_of_one_named_entry(const std::string& dir) {
    std::string text = read_file(test_data("2hhb.ent")), kept;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (text.compare(at, 3, "TER") != 0) kept += text.substr(at, end - at + 1);
        at = end + 1;
    }
    write_file(dir + "/2hhb_no_ter.pdb", kept);
    read_entry(dir + "/2hhb_no_ter.pdb");
}

// Every chain keeps the entry's name as its description and is written
// under the name and its chain letter; one whose sequence lost its name is
// still named after its entry's molecule.
TEST_F(SeqFileTest, ChainsOfOneNamedEntryTakeTheirChainLetters) {
    read_chains_of_one_named_entry(dir_);
    cur_world->name = memdebug_strdup("haemoglobin.pdb");
    EXPECT_EQ(gather_sequences(), 4);
    for (int k = 0; k < 4; k++) EXPECT_STREQ(nth_sequence(k)->name, "2HHB") << k;
    ASSERT_EQ(write_alignment_fasta(path("x.fa").c_str()), 0);
    EXPECT_EQ(titles(path("x.fa")), "> 2HHB_A 2HHB\n> 2HHB_B 2HHB\n> 2HHB_C 2HHB\n> 2HHB_D 2HHB\n");
    ASSERT_EQ(write_alignment_pir(path("x.pir").c_str()), 0);
    EXPECT_EQ(read_file(path("x.pir")).substr(0, 38), ">P1;2HHB_A\nZelmoranthe:2HHB:1::141:::\n");
    EXPECT_EQ(titles(path("x.pir")), ">P1;2HHB_A\n>P1;2HHB_B\n>P1;2HHB_C\n>P1;2HHB_D\n");
    expect_peers_read_the_list(dir_, names_and_letters({"2HHB_A", "2HHB_B", "2HHB_C", "2HHB_D"}));
    seq_set_name(nth_sequence(3), nullptr);
    expect_peers_read_the_list(dir_, names_and_letters({"2HHB_A", "2HHB_B", "2HHB_C", "2HHB_D"}));
}

// Two files opened into one world, named after the first as the main window
// names it: the chains of the entry that names them carry its name, the
// nameless chains of the others the world's.
TEST_F(SeqFileTest, ChainsOfSeveralFilesInOneWorldAreWrittenUnderDistinctIdentifiers) {
    read_entry(test_data("2BEG.pdb.gz"));
    read_chains_of_one_named_entry(dir_);
    read_entry(test_data("1hel.pdb"));
    cur_world->name = memdebug_strdup("2BEG.pdb.gz");
    EXPECT_EQ(gather_sequences(), 10);
    expect_peers_read_the_list(dir_, names_and_letters({"2BEG_A", "2BEG_B", "2BEG_C", "2BEG_D", "2BEG_E", "2HHB_A",
                                                        "2HHB_B", "2HHB_C", "2HHB_D", "2BEG_A_10"}));
}

// ---- White space and control characters in names ------------------------------

// The Unicode white-space characters above 127, in UTF-8: U+0085, U+00A0,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
const char* const unicode_blanks[] = {
    "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82", "\xe2\x80\x83",
    "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a",
    "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};

// The identifiers of the list as our readers give them back from each file.
void expect_our_readers_give(const std::string& dir, const std::vector<std::string>& ids) {
    for (const char* file : {"/ours.fa", "/ours.pir"}) {
        read_alone(dir + file);
        ASSERT_EQ(seq_count(), (i32)ids.size()) << file;
        for (size_t k = 0; k < ids.size(); k++) EXPECT_EQ(first_word(nth_sequence((int)k)->name), ids[k]) << file;
    }
}

// Biopython ends an identifier at any Unicode white space: names that differ
// only after such a character have one identifier for it, and are written
// under identifiers of their own, which Biopython's to_dict, seqret and our
// readers all read as written. A blank follows every identifier, so seqret,
// which ends one at ASCII white space only, reads the same.
TEST_F(SeqFileTest, UnicodeWhiteSpaceEndsAnIdentifier) {
    std::vector<std::string> ids;
    for (size_t k = 0; k < std::size(unicode_blanks); k++) {
        std::string blank = unicode_blanks[k], n = std::to_string(k);
        append_letters(("a" + n + blank + "b one").c_str(), "ACD");
        ids.push_back("a" + n + "_" + std::to_string(seq_count()));
        append_letters(("a" + n + blank + "c two").c_str(), "EFG");
        ids.push_back("a" + n + "_" + std::to_string(seq_count()));
        append_letters(("u" + n + blank + "z").c_str(), "HIK");
        ids.push_back("u" + n);
    }
    append_letters("\xe3\x80\x80lead\xc2\xa0x", "LMN");
    ids.push_back("lead");
    // A made identifier: the chain of an entry opened into a world whose
    // name holds a no-break space.
    read_entry(test_data("1hel.pdb"));
    cur_world->name = memdebug_strdup("hen\xc2\xa0" "egg white.pdb");
    EXPECT_EQ(gather_sequences(), 1);
    ids.push_back("hen_egg_white_A");
    std::string expected = names_and_letters(ids);
    expect_peers_read_the_list(dir_, expected);
    ASSERT_EQ(write_alignment_fasta(path("first.fa").c_str()), 0);
    std::string first_titles = "> a0_1 a0\xc2\x85" "b one\n> a0_2 a0\xc2\x85" "c two\n> u0 \xc2\x85z\n";
    EXPECT_EQ(titles(path("ours.fa")).substr(0, first_titles.size()), first_titles);
    expect_our_readers_give(dir_, ids);
    // Our FASTA file read back is written again as it was.
    read_alone(path("first.fa"));
    write_and_read_back(path("again.fa"));
    EXPECT_EQ(read_file(path("again.fa")), read_file(path("first.fa")));
    // A PIR title of another program ends its name where an identifier ends.
    write_file(path("other.pir"), ">P1;x\xe2\x80\x83y\ndescription\nAC*\n");
    read_alone(path("other.pir"));
    ASSERT_EQ(seq_count(), 1);
    EXPECT_STREQ(seq_list->name, "x");
}

// Names with line breaks and other control characters (tabs, the other C0
// codes, DEL): the identifier ends at the first, and each is written as a
// blank, so a title line stays whole: the letters after a lone carriage
// return do not become sequence, and no record is split.
const struct {
    const char* name;
    const char* id;
    const char* fasta_title;
} names_with_controls[] = {
    {"cr\rWWWW one", "cr", "> cr WWWW one"},
    {"lf\nWWWW", "lf", "> lf WWWW"},
    {"crlf\r\n>x", "crlf", "> crlf  >x"},
    {"tab\tx", "tab", "> tab x"},
    {"vt\vff\fx", "vt", "> vt ff x"},
    {"soh\x01x\x1b[1m\x1fy", "soh", "> soh x [1m y"},
    {"del\x7fx", "del", "> del x"},
    {"mid one\rtwo\nthree\x7f", "mid", "> mid one two three "},
    {"\r\n\tlead x", "lead", "> lead x"},
    {"\r\n", "sequence_10", "> sequence_10"},
};

TEST_F(SeqFileTest, ControlCharactersInNamesAreWrittenAsBlanks) {
    std::vector<std::string> ids;
    std::string fasta_titles;
    for (const auto& n : names_with_controls) {
        append_letters(n.name, "ACDEF");
        ids.push_back(n.id);
        fasta_titles += std::string(n.fasta_title) + "\n";
    }
    expect_peers_read_the_list(dir_, names_and_letters(ids));
    EXPECT_EQ(titles(path("ours.fa")), fasta_titles);
    for (const char* file : {"ours.fa", "ours.pir"})
        for (char c : read_file(path(file))) EXPECT_TRUE(((unsigned char)c >= 0x20 && c != 0x7f) || c == '\n') << file;
    EXPECT_NE(read_file(path("ours.pir")).find(">P1;mid\nZelmoranthe:mid one two three :1::5:::\n"), std::string::npos);
    expect_our_readers_give(dir_, ids);
}

// ---- Compressed files ------------------------------------------------------------

// A gzip-compressed copy of a file, beside it.
std::string gzip_copy(const std::string& path, const std::string& copy) {
    std::string text = read_file(path);
    gzFile out = gzopen(copy.c_str(), "wb");
    EXPECT_TRUE(out != nullptr) << copy;
    EXPECT_EQ(gzwrite(out, text.data(), (unsigned)text.size()), (int)text.size());
    EXPECT_EQ(gzclose(out), Z_OK);
    return copy;
}

// Names and letters of every sequence a reader gives from a file alone.
std::string read_list(int (*reader)(const char*), const std::string& file) {
    seq_free_all();
    EXPECT_EQ(reader(file.c_str()), 0) << file;
    std::string lines;
    for (const sequence* s = seq_list; s; s = s->next)
        lines += std::string(s->name ? s->name : "") + " " + slot_letters(s) + "\n";
    return lines;
}

// The chains of real entries in a FASTA file, a PIR file and a MONSSTER SEQ
// file, each with the reader that reads it.
struct sequence_file {
    const char* name;
    int (*reader)(const char*);
};
const sequence_file sequence_files[] = {
    {"chains.fa", read_fasta_sequences}, {"chains.pir", read_pir_alignment}, {"SEQ", read_monsster_seq}};

void write_sequence_files(const std::string& dir) {
    for (const char* entry : {"2hhb.ent", "1hel.pdb"}) read_entry(test_data(entry));
    ASSERT_EQ(gather_sequences(), 5);
    ASSERT_EQ(write_alignment_fasta((dir + "/chains.fa").c_str()), 0);
    ASSERT_EQ(write_alignment_pir((dir + "/chains.pir").c_str()), 0);
    std::string seq;
    const sequence* s = seq_list;
    for (i32 k = 0; k < s->length; k++)
        seq += std::to_string(k + 1) + " " + s->residua[k]->name + " " + std::to_string(k + 1) + "\n";
    write_file(dir + "/SEQ", seq);
}

// A gzip-compressed sequence file reads as the plain one does.
TEST_F(SeqFileTest, GzipCompressedFilesReadAsThePlainOnes) {
    write_sequence_files(dir_);
    for (const sequence_file& f : sequence_files) {
        std::string plain = read_list(f.reader, path(f.name));
        EXPECT_GT(plain.size(), 100u) << f.name;
        EXPECT_EQ(read_list(f.reader, gzip_copy(path(f.name), path(f.name) + ".gz")), plain) << f.name;
    }
    EXPECT_TRUE(calls().errors.empty());
}

// A compressed file that is cut short or damaged is read up to the damage,
// and the user is told why the rest is missing.
TEST_F(SeqFileTest, DamagedGzipFilesAreReported) {
    write_sequence_files(dir_);
    const struct {
        const char* name;
        std::string (*damage)(const std::string&);
        const char* reason;
    } damages[] = {
        {"cut short", [](const std::string& z) { return z.substr(0, z.size() / 2); }, "unexpected end of file"},
        {"data damaged", [](const std::string& z) { return z.substr(0, 30) + std::string(z.size() - 30, '\xff'); },
         nullptr},
        {"check sum damaged", [](const std::string& z) { return z.substr(0, z.size() - 8) + std::string(8, '\x5a'); },
         "incorrect data check"},
    };
    for (const sequence_file& f : sequence_files) {
        std::string plain = read_list(f.reader, path(f.name));
        std::string packed = read_file(gzip_copy(path(f.name), path(f.name) + ".gz"));
        for (const auto& d : damages) {
            std::string file = path(f.name) + "." + d.name;
            write_file(file, d.damage(packed));
            calls() = recorded_calls();
            std::string got = read_list(f.reader, file);
            std::string what = std::string(f.name) + ", " + d.name;
            ASSERT_EQ(calls().errors.size(), 1u) << what;
            const std::string& said = calls().errors[0];
            std::string begins = file + " could not be read to its end (", ends = "); what was read before is kept.\n";
            EXPECT_EQ(said.substr(0, begins.size()), begins) << said;
            EXPECT_GT(said.size(), begins.size() + ends.size()) << said;
            EXPECT_EQ(said.substr(said.size() - ends.size()), ends) << said;
            // zlib's reason alone: the file is named before it.
            EXPECT_EQ(said.find("<fd:"), std::string::npos) << said;
            if (d.reason) {
                EXPECT_EQ(said, begins + d.reason + ends);
            }
            // What was read is the plain file's first part: whole sequences,
            // the last perhaps cut short.
            size_t last_line = got.empty() ? 0 : got.rfind('\n', got.size() - 2) + 1;
            EXPECT_EQ(plain.compare(0, last_line, got, 0, last_line), 0) << what;
        }
    }
}

// What a reader keeps of the sequence it stopped in is named so: the name,
// then how many letters were read.
std::string cut_name(const std::string& name, int letters) {
    return name + " (cut after " + std::to_string(letters) + (letters == 1 ? " letter)" : " letters)");
}

// A compressed FASTA file cut at any of its bytes is read up to the cut,
// the user is told, and the sequence the cut fell in is named cut. zlib's
// own reader took some cuts for the end of the file, without a word.
TEST_F(SeqFileTest, EveryCutOfACompressedFastaIsReported) {
    std::string text;
    for (int k = 0; k < 3000; k++) text += ">a\nACD\n";
    std::string packed = path("whole.fa.gz"), cut_path = path("cut.fa.gz");
    ASSERT_GT(write_gzip_file(packed, text, 9), 0u);
    const std::string whole = read_file(packed);
    const std::vector<std::string> said = {cut_path +
                                           " could not be read to its end (unexpected end of file); what was read "
                                           "before is kept.\n"};
    for (size_t cut = 1; cut < whole.size(); cut++) {
        write_file(cut_path, whole.substr(0, cut));
        seq_free_all();
        calls() = recorded_calls();
        EXPECT_EQ(read_fasta_sequences(cut_path.c_str()), 0);
        EXPECT_EQ(calls().errors, said) << "cut at " << cut << " of " << whole.size() << ": " << seq_count()
                                        << " sequences";
        const sequence* last = seq_last();
        int wrong = 0;
        for (const sequence* s = seq_list; s != last; s = s->next)
            wrong += std::string(s->name) != "a" || slot_letters(s) != "ACD";
        EXPECT_EQ(wrong, 0) << cut;
        if (!last) continue;
        EXPECT_EQ(std::string(last->name), cut_name("a", last->length)) << cut;
        EXPECT_EQ(std::string("ACD").rfind(slot_letters(last), 0), 0u) << cut;
    }
}

// The sequence a read stopped in keeps the letters read under a name that
// says so; one the read had finished keeps its name.
TEST_F(SeqFileTest, TheSequenceAReadStoppedInIsNamedSo) {
    const std::string too_long(TEXT_LINE_MAX + 1, 'G');
    const struct {
        const char* name;
        int (*reader)(const char*);
        std::string content;
        const char* list;
    } cases[] = {
        {"FASTA damaged in a sequence", read_fasta_sequences,
         gzip_damaged_after("> first one\nACDEF\n> second two\nGHIKL\nMNP\n"),
         "first one ACDEF\nsecond two (cut after 8 letters) GHIKLMNP\n"},
        {"PIR damaged in an entry", read_pir_alignment,
         gzip_damaged_after(">P1;first\nfirst\nACDEF*\n>P1;second\nsecond\nGHIKL\nMNP\n"),
         "first ACDEF\nsecond (cut after 8 letters) GHIKLMNP\n"},
        {"PIR damaged after a closed entry", read_pir_alignment, gzip_damaged_after(">P1;first\nfirst\nACDEF*\n"),
         "first ACDEF\n"},
        {"MONSSTER SEQ damaged", read_monsster_seq, gzip_damaged_after("1 ALA 1\n2 CYS 2\n"),
         "SEQ (cut after 2 letters) AC\n"},
        {"FASTA with a line too long", read_fasta_sequences, "> x\nA\n" + too_long + "\n> y\nC\n",
         "x (cut after 1 letter) A\n"},
    };
    for (const auto& c : cases) {
        calls() = recorded_calls();
        write_file(path("stopped"), c.content);
        EXPECT_EQ(read_list(c.reader, path("stopped")), c.list) << c.name;
        EXPECT_EQ(calls().errors.size(), 1u) << c.name;
    }
}

// Saved as FASTA and as PIR, the part of a cut sequence is read back by
// Biopython with the mark in its description and as many letters as the
// mark says, and by our reader under the marked name.
TEST_F(SeqFileTest, PeersReadTheMarkOfACutSequence) {
    std::string letters;  // 300 of them, in lines of 60
    for (int k = 1; k <= 300; k++) letters += std::string(1, "ACDEFGHIKLMNPQRSTVWY"[k % 20]) + (k % 60 ? "" : "\n");
    write_file(path("cut.fa.gz"), gzip_damaged_after("> first one\nACDEF\n> second two\n" + letters));
    ASSERT_EQ(read_fasta_sequences(path("cut.fa.gz").c_str()), 0);
    ASSERT_EQ(seq_count(), 2);
    ASSERT_STREQ(nth_sequence(1)->name, "second two (cut after 300 letters)");
    ASSERT_EQ(write_alignment_fasta(path("ours.fa").c_str()), 0);
    ASSERT_EQ(write_alignment_pir(path("ours.pir").c_str()), 0);
    const std::string list = "first one ACDEF\n" + cut_name("second two", 300) + " " + slot_letters(nth_sequence(1)) +
                             "\n";
    EXPECT_EQ(read_list(read_fasta_sequences, path("ours.fa")), list);

    bool ok = false;
    run_program({"/usr/bin/python3", "-c", "import Bio"}, &ok);
    if (!ok) GTEST_SKIP() << "Biopython is not installed";
    write_file(path("read.py"),
               "import sys\n"
               "from Bio import SeqIO\n"
               "for r in SeqIO.parse(sys.argv[1], sys.argv[2]):\n"
               "    print(r.id, len(r.seq), 'cut after %d letters' % len(r.seq) in r.description)\n");
    for (const char* format : {"fasta", "pir"}) {
        std::string file = path(std::string(format) == "fasta" ? "ours.fa" : "ours.pir");
        EXPECT_EQ(run_program({"/usr/bin/python3", path("read.py"), file, format}, &ok),
                  "first 5 False\nsecond 300 True\n")
            << format;
        EXPECT_TRUE(ok) << format;
    }
}

// ---- Files larger than memory ------------------------------------------------------

// 1 MB of lines of residue letters, 60 a line.
std::string megabyte_of_letters() {
    std::string line, text;
    for (int k = 0; k < 60; k++) line += "ACDEFGHIKLMNPQRSTVWY"[(k * 7) % 20];
    while (text.size() < (1u << 20)) text += line + "\n";
    return text;
}

// Files whose last sequence goes on for 300 MB of lines (some 300 million
// letters) after a short one, in each reader's format; a MONSSTER SEQ file
// holds one sequence.
struct endless_sequence_file {
    const char* name;
    int (*reader)(const char*);
    std::string head, body;
    const char* first;  // the letters of the short sequence
};

std::vector<endless_sequence_file> endless_sequence_files() {
    std::string seq_lines;
    while (seq_lines.size() < (1u << 20)) seq_lines += "1 ALA 1\n";
    return {{"long.fa.gz", read_fasta_sequences, "> short\nACDEF\n> long\n", megabyte_of_letters(), "ACDEF"},
            {"long.pir.gz", read_pir_alignment, ">P1;short\nshort\nACDEF*\n>P1;long\nlong\n", megabyte_of_letters(),
             "ACDEF"},
            {"SEQ.gz", read_monsster_seq, "", seq_lines, nullptr}};
}

// The message of a read that stopped at its budget, and of one that ran out
// of memory, with what it kept.
std::string stopped_message(const std::string& file, int sequences, long long letters, const std::string& why) {
    return "Reading " + file + " stopped after " + std::to_string(sequences) + " sequence(s) of " +
           std::to_string(letters) + " letters in all: " + why + ". What was read before is kept.\n";
}
// What ends the message of a read that stopped at its budget of `mb` MB,
// the share that `reason` names.
std::string over_budget(size_t mb, const std::string& reason) {
    return "the rest would take more than the " + std::to_string(mb) +
           " MB of memory that reading a file may take now (" + reason + ")";
}
const char* const what_is_free = "a share of what is free, so that the machine stays usable";

long long letters_in_list() {
    long long n = 0;
    for (const sequence* s = seq_list; s; s = s->next) n += s->length;
    return n;
}

// A read stops before what it read takes more than its budget, keeps what
// it read, the long sequence's letters read so far too (named cut), and
// says so; the next read takes a new budget and reads the whole file.
TEST_F(SeqFileTest, AFileLargerThanItsBudgetIsReadInPart) {
    const size_t budget = 16u << 20;
    for (const endless_sequence_file& f : endless_sequence_files()) {
        seq_free_all();
        calls() = recorded_calls();
        write_gzip_repeating(path(f.name), f.head, f.body, 300);
        set_sequence_read_budget(budget);
        int64_t held = (int64_t)memdebug_held_bytes();
        {
            watchdog w(std::string("reading ") + f.name + " in a budget");
            EXPECT_EQ(f.reader(path(f.name).c_str()), 0);
        }
        EXPECT_LE((int64_t)memdebug_held_bytes() - held, (int64_t)budget) << f.name;
        long long letters = letters_in_list();
        EXPECT_GT(letters, (long long)budget / 400) << f.name;
        ASSERT_EQ(calls().errors.size(), 1u) << f.name;
        EXPECT_EQ(calls().errors[0],
                  stopped_message(path(f.name), seq_count(), letters, over_budget(16, what_is_free)));
        const sequence* last = seq_last();
        ASSERT_NE(last, nullptr);
        // The sequence the read stopped in says so; the one before is whole.
        EXPECT_EQ(std::string(last->name), cut_name(f.first ? "long" : "SEQ", last->length)) << f.name;
        if (f.first) {
            ASSERT_EQ(seq_count(), 2) << f.name;
            EXPECT_STREQ(seq_list->name, "short") << f.name;
            EXPECT_EQ(slot_letters(seq_list), f.first);
            std::string body_letters;
            for (char c : f.body.substr(0, 6100))
                if (c != '\n') body_letters += c;
            EXPECT_EQ(slot_letters(last).substr(0, 6000), body_letters.substr(0, 6000)) << f.name;
        } else {
            ASSERT_EQ(seq_count(), 1);
            EXPECT_STREQ(last->residua[last->length - 1]->name, "ALA");
        }
    }
    // A file of real size under the same budget, then the budget of the
    // moment again: each read takes its own.
    seq_free_all();
    calls() = recorded_calls();
    std::string fasta, letters = megabyte_of_letters();
    for (int k = 0; k < 100; k++) fasta += "> protein_" + std::to_string(k) + "\n" + letters.substr(0, 305);
    write_file(path("proteins.fa"), fasta);
    for (int k = 0; k < 2; k++) {
        set_sequence_read_budget(k == 0 ? budget : 0);
        EXPECT_EQ(read_fasta_sequences(path("proteins.fa").c_str()), 0);
    }
    EXPECT_EQ(seq_count(), 200);
    EXPECT_EQ(letters_in_list(), 200 * 300);
    EXPECT_TRUE(calls().errors.empty());
}

// ---- Reading under an address-space limit ---------------------------------------

// An error box as the program without windows writes it.
std::string headless_box(const std::string& text) { return "Zelmoranthe Error: " + text + "\n"; }

// How a child program ended, with what it wrote.
struct child_run {
    bool ended = false;  // false: killed after two minutes
    int status = 0;
    std::string out, err;
};

// Runs argv (argv[0] a path) with an address-space limit of `limit` bytes
// (none when 0), in the control group `group` when one is named, its output
// kept in files of `dir`.
child_run run_limited(const std::vector<std::string>& argv, rlim_t limit, const std::string& dir,
                      const std::string& group = "") {
    std::string out_path = dir + "/child.out", err_path = dir + "/child.err";
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back((char*)a.c_str());
    args.push_back(nullptr);
    child_run r;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out, 1);
        dup2(err, 2);
        rlimit lim = {limit, limit};
        if (limit && setrlimit(RLIMIT_AS, &lim) != 0) _exit(126);
        if (!group.empty() && !enter_group(group)) _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out);
    close(err);
    auto start = std::chrono::steady_clock::now();
    while (pid > 0) {
        if (waitpid(pid, &r.status, WNOHANG) == pid) {
            r.ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(2)) {
            kill(pid, SIGKILL);
            waitpid(pid, &r.status, 0);
            break;
        }
        usleep(20000);
    }
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

// A FASTA file of `proteins` records of `letters` letters each (a multiple
// of 50), in lines of 50.
std::string proteome_fasta(int proteins, int letters) {
    std::string proteome, line = megabyte_of_letters().substr(0, 50) + "\n";
    for (int k = 0; k < proteins; k++) {
        proteome += "> protein_" + std::to_string(k) + "\n";
        for (int l = 0; l < letters / 50; l++) proteome += line;
    }
    return proteome;
}

// The file of hundreds of millions of letters: a short sequence, then one
// that goes on.
std::string write_chromosome(const std::string& path) {
    write_gzip_repeating(path, "> short\nACDEF\n> long\n", megabyte_of_letters(), 300);
    return path;
}

// A read by the reader program: its reader and file, the budget given
// (empty: the read's own), how its message ends (empty: no message), the
// sequences it keeps, the letters of the first, the letters it keeps at
// least (all of them when there is no message) and the name of the last
// (null: not looked at), which a read that stopped names cut after the
// letters it kept of it (the cases that stop keep one whole sequence first).
struct limited_read {
    const char* name;
    const char* kind;  // "fasta", "blast"...
    std::string file, budget;
    enum { WHOLE, AT_BUDGET, OUT_OF_MEMORY } end;
    std::string reason;  // at the budget: what set it
    int sequences, first;
    long long least_letters;
    const char* last;
};

// Runs the read under the address-space limit (none when 0) in the group
// (none when empty), and checks that it ended of itself, none by a signal,
// as the case says, and that what a read stopped at its budget took stayed
// within that budget, which left room under the limit for the rest of the
// program.
void check_limited_read(const limited_read& c, rlim_t limit, const std::string& group, const std::string& dir) {
    std::vector<std::string> argv = {ZEL_READ_SEQUENCE_FILE, c.kind, c.file};
    if (!c.budget.empty()) argv.push_back(c.budget);
    auto start = std::chrono::steady_clock::now();
    child_run r = run_limited(argv, limit, dir, group);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(r.ended) << c.name << ": still reading after two minutes";
    ASSERT_TRUE(WIFEXITED(r.status)) << c.name << ": ended by signal " << WTERMSIG(r.status) << "\n" << r.err;
    ASSERT_EQ(WEXITSTATUS(r.status), 0) << c.name << "\n" << r.err;
    size_t growth = 0;
    int sequences = 0, first = 0;
    long long letters = 0;
    ASSERT_EQ(sscanf(r.out.c_str(), "sequences %d letters %lld first %d peak_growth %zu", &sequences, &letters, &first,
                     &growth),
              4)
        << r.out;
    EXPECT_EQ(sequences, c.sequences) << c.name;
    EXPECT_EQ(first, c.first) << c.name;
    EXPECT_GE(letters, c.least_letters) << c.name;
    size_t last = r.out.find("\nlast ");
    ASSERT_NE(last, std::string::npos) << r.out;
    if (c.last) {
        std::string kept = c.end == limited_read::WHOLE ? c.last : cut_name(c.last, (int)(letters - first));
        EXPECT_EQ(r.out.substr(last + 6), kept + "\n") << c.name;
    }
    if (c.end == limited_read::WHOLE) {
        EXPECT_EQ(letters, c.least_letters) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
    } else if (c.end == limited_read::AT_BUDGET) {
        // The budget the read took, as its message gives it.
        size_t budget_mb = 0;
        size_t at = r.err.find("more than the ");
        if (at != std::string::npos) sscanf(r.err.c_str() + at, "more than the %zu MB", &budget_mb);
        EXPECT_GT(budget_mb, 0u) << r.err;
        EXPECT_EQ(r.err, headless_box(stopped_message(c.file, sequences, letters, over_budget(budget_mb, c.reason))))
            << c.name;
        EXPECT_LE(growth, (budget_mb + 1) << 20) << c.name;
    } else {
        EXPECT_EQ(r.err, headless_box(stopped_message(c.file, sequences, letters, "memory ran out"))) << c.name;
    }
    std::cout << c.name << ": " << letters << " letters in " << seconds << " s, peak growth " << (growth >> 20)
              << " MB\n";
}

// The readers in a program of their own (built without the sanitizers) under
// a limit of 2,000,000 KB of address space, as "ulimit -v 2000000" sets:
// the file of hundreds of millions of letters stops at the read's budget,
// which the limit lowers, with its message naming that limit; where memory
// runs out before the budget is reached (a budget above the limit), at once
// with its message; a file of a proteome's size is read whole.
TEST_F(SeqFileTest, UnderAnAddressSpaceLimitLargeFilesStopWithAMessage) {
    const rlim_t limit = 2000000ull * 1024;
    std::string huge = write_chromosome(path("chromosome.fa.gz"));
    // 6,000 proteins of 500 letters, as a yeast's proteome.
    write_file(path("proteome.fa"), proteome_fasta(6000, 500));
    const limited_read cases[] = {
        {"the budget", "fasta", huge, "", limited_read::AT_BUDGET,
         "a share of the room left under the program's address-space limit of 1953 MB", 2, 5, 5000000, "long"},
        {"memory running out", "fasta", huge, std::to_string(1ull << 40), limited_read::OUT_OF_MEMORY, "", 2, 5,
         1000000, "long"},
        {"a proteome", "fasta", path("proteome.fa"), "", limited_read::WHOLE, "", 6000, 500, 3000000,
         "protein_5999"},
    };
    for (const limited_read& c : cases) check_limited_read(c, limit, "", dir_);
}

// A report in psiblast's HTML layout: `pairs` hits, each one pair as long as
// the query of `length` letters, in blocks of 60 letters.
std::string full_length_pairs_report(int pairs, int length) {
    std::string query;
    for (int k = 0; k < length; k++) query += "ACDEFGHIKLMNPQRSTVWY"[(k * 7 + k / 11) % 20];
    std::string report = "<b>Query=</b> query\n\nLength=" + std::to_string(length) + "\n\n";
    for (int p = 0; p < pairs; p++) {
        report += "><a name=BL_ORD_ID:" + std::to_string(p) + "></a> hom" + std::to_string(p) +
                  "\nLength=" + std::to_string(length) + "\n\n Score = 6000 bits (15000),  Expect = 0.0\n\n";
        for (int at = 0; at < length; at += 60) {
            std::string letters = query.substr(at, 60), from = std::to_string(at + 1),
                        to = std::to_string(at + (int)letters.size()), pad(7 - from.size(), ' ');
            report += "Query  " + from + pad + letters + "  " + to + "\n             " + letters + "\nSbjct  " + from +
                      pad + letters + "  " + to + "\n\n";
        }
    }
    return report;
}

// The largest report that a search with the dialog's settings brings (the
// 250 hits psiblast shows by default, each one pair as long as a query of
// 32,000 letters: 8 million slots, all letters) is read whole under a limit
// of 1,300,000 KB of address space, as "ulimit -v 1300000" sets, in the
// some 870 MB it takes.
TEST_F(SeqFileTest, UnderAnAddressSpaceLimitTheLargestReportOfADefaultSearchIsRead) {
    if (available_memory_bytes() / 2 < (1u << 30)) GTEST_SKIP() << "less than 2 GB free for 8 million slots";
    write_file(path("report.html"), full_length_pairs_report(250, 32000));
    check_limited_read({"a report of 8 M slots", "blast", path("report.html"), "", limited_read::WHOLE, "", 250,
                        32000, 8000000, nullptr},
                       1300000ull * 1024, "", dir_);
}

// A report psiblast writes here of the query against `entries` identical
// entries titled with one letter, each the query's letters from `from` on,
// `letters` of them: `rounds` rounds with the expectation value `evalue`,
// in HTML or plain text. Empty when psiblast or its database failed.
std::string psiblast_report(const std::string& dir, const std::string& query, int entries, int from, int letters,
                            const char* evalue, int rounds, bool html) {
    std::string fasta;
    for (int k = 0; k < entries; k++) fasta += ">a\n" + query.substr(from, letters) + "\n";
    write_file(dir + "/entries.fa", fasta);
    write_file(dir + "/query.fa", ">query\n" + query + "\n");
    bool ok = false;
    // Both programs split their file names at blanks: they run in the folder.
    run_program({"env", "-C", dir, "makeblastdb", "-in", "entries.fa", "-dbtype", "prot", "-out", "entries"}, &ok);
    if (!ok) return "";
    std::vector<std::string> argv = {"env",         "-C",      dir,    "psiblast", "-query", "query.fa",
                                     "-db",         "entries", "-out", "report",   "-evalue", evalue,
                                     "-num_iterations", std::to_string(rounds)};
    if (html) argv.push_back("-html");
    run_program(argv, &ok);
    return ok ? dir + "/report" : "";
}

// psiblast's reports of the densest kinds, made here by the real program: a
// query of 35,000 letters (as long as the longest proteins) against
// identical entries titled with one letter, each a short piece of it, in two
// rounds with a large expectation value, so that every hit is a few short
// pairs of some 250 bytes, each as long as the query once read. In HTML
// (one entry of 15 letters) the report holds more than 64 slots a byte, in
// plain text (100 entries of 8 letters) gzip -9 packs it to more than 3,072
// slots a stored byte: bounds that once refused such reports. Each reads
// whole, plain and compressed, in the reader program (some 650 MB for the
// plain text's 7 million slots).
TEST_F(SeqFileTest, TheDensestReportsOfPsiblastAreReadWhole) {
    if (!command_succeeds("command -v psiblast")) GTEST_SKIP() << "psiblast (ncbi-blast+) is not installed";
    if (available_memory_bytes() / 2 < (1u << 30)) GTEST_SKIP() << "less than 2 GB free for 7 million slots";
    const char* letters = "ACDEFGHIKLMNPQRSTVWY";
    std::minstd_rand random(23);
    std::string query;
    for (int k = 0; k < 35000; k++) query += letters[random() % 20];
    const struct {
        const char* name;
        int entries, piece;
        const char* evalue;
        bool html;
    } kinds[] = {{"html", 1, 15, "1000", true}, {"text", 100, 8, "10", false}};
    for (const auto& kind : kinds) {
        std::string report = psiblast_report(dir_, query, kind.entries, 17500, kind.piece, kind.evalue, 2, kind.html);
        ASSERT_FALSE(report.empty()) << kind.name << ": psiblast did not end well";
        std::string text = read_file(report), packed = path("report.gz");
        unsigned long long stored = write_gzip_file(packed, text, 9);
        ASSERT_GT(stored, 0u);
        int pairs = 0;
        for (size_t at = text.find("\n Score = "); at != std::string::npos; at = text.find("\n Score = ", at + 1))
            pairs++;
        const long long slots = 35000LL * pairs;
        EXPECT_GT(slots, 64LL * (long long)text.size()) << kind.name;
        if (!kind.html) {
            EXPECT_GT(slots, 3072LL * (long long)stored) << kind.name;
        }
        for (const std::string& file : {report, packed})
            check_limited_read({kind.name, "blast", file, "", limited_read::WHOLE, "", pairs, 35000, slots, nullptr}, 0, "",
                               dir_);
    }
}

// In a control group of 256 MB that has just read a file of 200 MB, whose
// cache the kernel drops when the group needs the room, a proteome of
// 5,000 proteins of 200 letters (some 110 MB) is read whole: only what the
// group cannot give back counts as used. The file of hundreds of millions
// of letters stops at the read's budget, which the group's limit sets, and
// the message names that limit.
TEST_F(SeqFileTest, InAControlGroupTheFileCacheLeavesRoomAndTheLimitIsNamed) {
    std::string group = limited_group(256u << 20);
    if (group.empty()) GTEST_SKIP() << "no control group with a memory limit can be made here";
    if (available_memory_bytes() / 2 <= (1u << 30)) GTEST_SKIP() << "less than 2 GB free: what is free sets the budget";
    write_file(path("proteome.fa"), proteome_fasta(5000, 200));
    std::string huge = write_chromosome(path("chromosome.fa.gz"));
    // The cache file stays while the group reads: removing it drops its cache.
    size_t usage = fill_group_file_cache(group, path("cache"), 200u << 20);
    if (usage >= (180u << 20)) {
        const limited_read cases[] = {
            {"a proteome after a large file", "fasta", path("proteome.fa"), "", limited_read::WHOLE, "", 5000, 200,
             1000000, "protein_4999"},
            {"the group's budget", "fasta", huge, "", limited_read::AT_BUDGET,
             "a share of the room left under the memory limit of 256 MB of the program's control group", 2, 5,
             500000, "long"},
        };
        for (const limited_read& c : cases) check_limited_read(c, 0, group, dir_);
    }
    unlink(path("cache").c_str());
    rmdir(group.c_str());
    if (usage < (180u << 20)) GTEST_SKIP() << "the file read left " << (usage >> 20) << " MB in the group's cache";
}

}  // namespace
