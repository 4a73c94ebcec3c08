// The PSI-BLAST search: the data-directory scan, the argument vectors of
// both programs, the query and report files, failures, cancelling, a real
// psiblast search whose report we read as Biopython reads the same search's
// XML, a large real search whose report is read whole, a real report that
// gzip packs tightly read whole compressed, and refused cut or damaged,
// a relative data path and data folders and names that a program would
// misread, searches whose folder another user keeps exchanging with
// theirs, and names that the older program would hand to a shell.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <tuple>

#include "core/config.h"
#include "files/one_line.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "sequence/blast_report.h"
#include "sequence/blast_run.h"
#include "tests/sequence/align_fixture.h"
#include "tests/support/external_tool.h"
#include "tests/support/fixtures.h"
#include "tests/support/other_user.h"
#include "tests/support/watchdog.h"

namespace {

class BlastRunTest : public SeqListTest {
protected:
    std::string dir_ = make_temp_dir();
    std::string path(const char* name) { return dir_ + "/" + name; }
    // An executable script standing in for the program.
    std::string script(const char* name, const std::string& body) {
        write_file(path(name), "#!/bin/sh\n" + body + "\n");
        chmod(path(name).c_str(), 0700);
        return path(name);
    }
    blast_request request(const std::string& exe) { return {exe, dir_, "db", "", 1, 1, 0.001}; }
    // Whether the program can be found in PATH.
    static bool installed(const std::string& program) {
        bool ok = false;
        run_program({"sh", "-c", "command -v " + program}, &ok);
        return ok;
    }
    // A protein database `name` made in `folder` from the FASTA file, as
    // makeblastdb does from within the folder (it splits its "-out" at
    // blanks, as psiblast its "-db").
    static bool make_database(const std::string& fasta, const std::string& folder, const std::string& name) {
        bool ok = false;
        run_program({"env", "-C", folder, "makeblastdb", "-in", fasta, "-dbtype", "prot", "-out", name}, &ok);
        return ok;
    }
    // A real psiblast search of `query`, in `rounds` rounds, in a database
    // `name` made in the test's folder from the FASTA `entries`; false
    // when the database cannot be made or the search does not end well.
    bool search(const std::string& name, const std::string& entries, const std::string& query, int rounds,
                blast_run* run) {
        write_file(path((name + ".fa").c_str()), entries);
        if (!make_database(path((name + ".fa").c_str()), dir_, name)) return false;
        blast_request r = {"psiblast", dir_, name, "", 1, rounds, 0.001};
        std::string why, message;
        if (start_blast(r, "query", query.c_str(), run, &why) != BLAST_STARTED) {
            ADD_FAILURE() << why;
            return false;
        }
        int state = wait(run, &message);
        if (state != 1) ADD_FAILURE() << message;
        return state == 1;
    }
    // A search of a random query of `length` letters (from `seed`) in
    // `entries` identical entries, each its `piece` letters from `from` on:
    // the query in *query.
    bool search_identical_pieces(unsigned seed, int length, int entries, int from, int piece, std::string* query,
                                 blast_run* run) {
        const char* letters = "ACDEFGHIKLMNPQRSTVWY";
        std::minstd_rand random(seed);
        std::string fasta;
        for (int k = 0; k < length; k++) *query += letters[random() % 20];
        for (int k = 0; k < entries; k++)
            fasta += ">entry" + std::to_string(k) + "\n" + query->substr(from, piece) + "\n";
        return search("entries", fasta, *query, 1, run);
    }
    // Polls until the run ends (at most a minute).
    int wait(blast_run* run, std::string* message) {
        for (int k = 0; k < 6000; k++) {
            int state = poll_blast(run, message);
            if (state != 0) return state;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        cancel_blast(run);
        return 0;
    }
};

// The pairs of a report: each has its score line.
size_t score_lines(const std::string& report) {
    size_t pairs = 0;
    for (size_t at = report.find("\n Score = "); at != std::string::npos; at = report.find("\n Score = ", at + 1))
        pairs++;
    return pairs;
}

// The report of a run that ended well, as the sequence window reads it.
std::string report_text(const blast_run& run) {
    std::string text;
    int fd = open_blast_report(run);
    FILE* f = fd < 0 ? nullptr : fdopen(fd, "r");
    if (!f) return text;
    char block[65536];
    for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
    fclose(f);
    return text;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(BlastRunTest, ScanListsDatabasesAndMatricesOfTheDataDirectory) {
    for (const char* name : {"nr.pin", "nr.phr", "pdbaa.00.pin", "readme.txt"}) write_file(path(name), "x\n");
    write_file(path("BLOSUM62"), "# a matrix\n   A  R  N  D  C  Q\nA 4 -1\n");
    write_file(path("SPACED"), "A R N D C Q E G\n");
    write_file(path("LATE"), std::string(102, '\n') + "A R N D C\n");
    write_file(path("PLAIN"), "no header\n");
    mkdir(path("subdir").c_str(), 0700);
    // Special files are not looked into: a pipe nobody writes would hold the
    // scan for good, and a device never ends.
    mkfifo(path("PIPE").c_str(), 0600);
    symlink("/dev/zero", path("ZERO").c_str());
    watchdog dog("the scan of a data folder with a pipe in it");
    blast_data_lists lists = scan_blast_data_directory(dir_.c_str());
    EXPECT_EQ(sorted(lists.databases), (std::vector<std::string>{"nr", "pdbaa.00"}));
    EXPECT_EQ(sorted(lists.matrices), (std::vector<std::string>{"BLOSUM62", "SPACED"}));
    blast_data_lists none = scan_blast_data_directory(path("missing").c_str());
    EXPECT_TRUE(none.databases.empty() && none.matrices.empty());
}

TEST(BlastArguments, OldProgramTakesTheOneLetterOptions) {
    blast_request r = {"/opt/blast/blastpgp", "/data", "nr", "", 0, 3, 1e-14};
    EXPECT_EQ(blast_arguments(r, "/t/in", "/t/out"),
              (std::vector<std::string>{"/opt/blast/blastpgp", "-i", "/t/in", "-o", "/t/out", "-T", "T", "-F", "F",
                                        "-e", "1e-14", "-j", "3", "-d", "nr"}));
    r.low_complexity = 1;
    r.matrix = "PAM250";
    std::vector<std::string> a = blast_arguments(r, "/t/in", "/t/out");
    EXPECT_EQ(a[8], "T");
    EXPECT_EQ(std::vector<std::string>(a.end() - 2, a.end()), (std::vector<std::string>{"-M", "PAM250"}));
}

TEST(BlastArguments, PsiblastTakesItsOwnOptionNames) {
    blast_request r = {"/usr/bin/psiblast", "/data", "pdbaa", "BLOSUM62", 1, 2, 0.001};
    EXPECT_EQ(blast_arguments(r, "/t/in", "/t/out"),
              (std::vector<std::string>{"/usr/bin/psiblast", "-query", "/t/in", "-out", "/t/out", "-html", "-seg",
                                        "yes", "-evalue", "0.001", "-num_iterations", "2", "-db", "\"/data/pdbaa\"",
                                        "-matrix", "BLOSUM62"}));
}

// The program runs in a folder of ours, so the database must be named so
// that it is found from there: psiblast by its whole path, quoted (psiblast
// splits "-db" at blanks); the older program by name, with the data folder
// ahead of the user's own search path in its environment. A relative data
// path is taken from the folder the program was started in, the name alone
// is quoted as well.
TEST(BlastArguments, TheDatabaseIsFoundOutsideTheDataFolder) {
    struct database_case {
        const char* exe;
        const char* data_dir;
        const char* database;
        std::string argument;
        std::vector<std::string> environment;
    };
    const std::string start = starting_folder();
    ASSERT_EQ(start.rfind('/', 0), 0u);
    const database_case cases[] = {
        {"psiblast", "/team data/", "pdbaa", "\"/team data/pdbaa\"", {}},
        {"psiblast", "", "pdbaa", "\"pdbaa\"", {}},
        {"psiblast", "", "my proteins", "\"my proteins\"", {}},
        {"psiblast", "/data", "", "", {}},
        {"psiblast", "dbs", "pdbaa", "\"" + start + "/dbs/pdbaa\"", {}},
        {"psiblast", "../team/dbs", "pdbaa", "\"" + start + "/../team/dbs/pdbaa\"", {}},
        {"blastpgp", "/team data", "pdbaa", "pdbaa", {"BLASTDB=/team data:/mine", "BLASTMAT=/team data"}},
        {"/opt/blast/blastpgp", "/data", "", "", {"BLASTDB=/data:/mine", "BLASTMAT=/data"}},
        {"blastpgp", "", "pdbaa", "pdbaa", {}},
        {"blastpgp", "dbs", "pdbaa", "pdbaa", {"BLASTDB=" + start + "/dbs:/mine", "BLASTMAT=" + start + "/dbs"}},
    };
    setenv("BLASTDB", "/mine", 1);
    for (const database_case& c : cases) {
        SCOPED_TRACE(std::string(c.exe) + " in \"" + c.data_dir + "\" with \"" + c.database + "\"");
        blast_request r = {c.exe, c.data_dir, c.database, "", 1, 1, 0.001};
        std::vector<std::string> a = blast_arguments(r, "/t/in", "/t/out");
        auto db = std::find_if(a.begin(), a.end(), [](const std::string& s) { return s == "-db" || s == "-d"; });
        ASSERT_NE(db, a.end());
        EXPECT_EQ(*(db + 1), c.argument);
        EXPECT_EQ(blast_environment(r), c.environment);
    }
    unsetenv("BLASTDB");
    blast_request alone = {"blastpgp", "/data", "nr", "", 1, 1, 0.001};
    EXPECT_EQ(blast_environment(alone), (std::vector<std::string>{"BLASTDB=/data", "BLASTMAT=/data"}));
}

TEST(BlastArguments, SmallExpectationValuesAreNotRoundedToZero) {
    EXPECT_EQ(blast_evalue_text(1e-14), "1e-14");
    EXPECT_EQ(blast_evalue_text(4.5e-7), "4.5e-07");
    EXPECT_EQ(blast_evalue_text(10), "10");
}

TEST_F(BlastRunTest, QueryFileHoldsTheNameAndTheLettersWithGaps) {
    blast_run run;
    std::string why;
    ASSERT_EQ(start_blast(request(script("fake", "exit 0")), "HBA", "VLS-PAD", &run, &why), BLAST_STARTED);
    std::string message;
    wait(&run, &message);
    EXPECT_EQ(read_file(run.input), ">HBA\nVLS-PAD\n");
    // The files lie in the program's private directory.
    EXPECT_EQ(run.input.rfind(private_temp_dir(), 0), 0u);
}

// A name with a line break would split the header and make the rest of the
// name part of the query: control characters become blanks, and Biopython
// reads one record with the name and the letters.
TEST_F(BlastRunTest, ControlCharactersInTheNameBecomeBlanks) {
    blast_run run;
    std::string why, message;
    ASSERT_EQ(start_blast(request(script("fake", "exit 0")), "HBA\nKKKK\r\tx\x1b\x7f", "VLSPAD", &run, &why),
              BLAST_STARTED);
    wait(&run, &message);
    EXPECT_EQ(read_file(run.input), ">HBA KKKK  x  \nVLSPAD\n");
    bool ok = false;
    std::string records = run_program({"/usr/bin/python3", "-c",
                                       "import sys; from Bio import SeqIO\n"
                                       "for r in SeqIO.parse(sys.argv[1], 'fasta'): print(r.id, r.seq)",
                                       run.input},
                                      &ok);
    if (!ok) GTEST_SKIP() << "Biopython is not installed";
    EXPECT_EQ(records, "HBA VLSPAD\n");
}

TEST_F(BlastRunTest, MissingTemporaryDirectoryGivesNoInputFile) {
    snprintf(temp_files_path, sizeof temp_files_path, "%s", path("missing").c_str());
    blast_run run;
    std::string why;
    EXPECT_EQ(start_blast(request("psiblast"), "q", "ACD", &run, &why), BLAST_NO_INPUT);
}

TEST_F(BlastRunTest, SharedTemporaryDirectoryGetsADirectoryOfOurOwn) {
    snprintf(temp_files_path, sizeof temp_files_path, "%s", dir_.c_str());
    std::string own;
    for (int k = 0; k < 2; k++) {
        blast_run run;
        std::string why, message;
        ASSERT_EQ(start_blast(request(script("fake", "echo report > \"$4\"")), "q", "A", &run, &why), BLAST_STARTED);
        EXPECT_EQ(wait(&run, &message), 1) << message;
        if (own.empty()) own = run.input.substr(0, run.input.rfind('/'));
        for (const std::string& file : {run.input, run.output, run.errors}) EXPECT_EQ(file.rfind(own + "/", 0), 0u);
        cancel_blast(&run);
    }
    EXPECT_EQ(own.rfind(dir_ + "/zelmoranthe-", 0), 0u);
    struct stat st;
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(BlastRunTest, MissingProgramCannotBeStarted) {
    blast_run run;
    std::string why;
    EXPECT_EQ(start_blast(request(path("no-such-program")), "q", "ACD", &run, &why), BLAST_NO_PROGRAM);
    EXPECT_FALSE(why.empty());
}

// The child runs in our folder, with the data folder in its environment;
// we never leave our own working folder.
TEST_F(BlastRunTest, ChildWorksInOurFolderAndOursStays) {
    char before[4096], after[4096];
    ASSERT_TRUE(getcwd(before, sizeof before));
    setenv("BLASTDB", "/mine", 1);
    blast_run run;
    std::string why, message;
    std::string body = "pwd -P > '" + path("where") + "'; printf '%s\\n' \"$BLASTDB\" \"$BLASTMAT\" > '" +
                       path("environment") + "'; echo report > \"$4\"";
    blast_start_result started = start_blast(request(script("fake", body)), "q", "A", &run, &why);
    unsetenv("BLASTDB");
    ASSERT_EQ(started, BLAST_STARTED) << why;
    EXPECT_EQ(wait(&run, &message), 1) << message;
    ASSERT_TRUE(getcwd(after, sizeof after));
    EXPECT_STREQ(before, after);
    char own[4096];
    ASSERT_TRUE(realpath(run.input.substr(0, run.input.rfind('/')).c_str(), own));
    EXPECT_EQ(read_file(path("where")), std::string(own) + "\n");
    EXPECT_EQ(read_file(path("environment")), dir_ + ":/mine\n" + dir_ + "\n");
}

// An old report is removed before the run, so a failed run leaves nothing
// to read; the program's error output is given back.
TEST_F(BlastRunTest, FailedRunLeavesNoOldReportAndTellsWhy) {
    blast_run run;
    std::string why, message;
    ASSERT_EQ(start_blast(request(script("fake", "echo report > \"$4\"")), "q", "A", &run, &why), BLAST_STARTED);
    ASSERT_EQ(wait(&run, &message), 1);
    ASSERT_EQ(read_file(run.output), "report\n");
    ASSERT_EQ(start_blast(request(script("failing", "echo 'no database here' >&2; exit 3")), "q", "A", &run, &why),
              BLAST_STARTED);
    EXPECT_EQ(wait(&run, &message), -1);
    EXPECT_NE(message.find("exit status 3"), std::string::npos) << message;
    EXPECT_NE(message.find("no database here"), std::string::npos) << message;
    EXPECT_EQ(access(run.output.c_str(), F_OK), -1);
}

TEST_F(BlastRunTest, RunWithoutReportIsAFailure) {
    blast_run run;
    std::string why, message;
    ASSERT_EQ(start_blast(request(script("fake", "exit 0")), "q", "A", &run, &why), BLAST_STARTED);
    EXPECT_EQ(wait(&run, &message), -1);
    EXPECT_EQ(message, "PSI-BLAST wrote no report.");
}

TEST_F(BlastRunTest, CancelEndsTheChildByItsProcessId) {
    blast_run run;
    std::string why, message;
    ASSERT_EQ(start_blast(request(script("slow", "exec sleep 60")), "q", "A", &run, &why), BLAST_STARTED);
    int pid = run.pid;
    EXPECT_EQ(poll_blast(&run, &message), 0);
    auto started = std::chrono::steady_clock::now();
    cancel_blast(&run);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(run.pid, -1);
    EXPECT_EQ(kill(pid, 0), -1);
}

// The older program hands the database and matrix names to a shell: a name
// with any character but letters, digits, '.', '_', '+' and '-' is refused
// before anything is written or started, and the message names it. psiblast
// takes its arguments as they stand and is given every name but a database
// name holding a '"' or a '\', which it would misread.
TEST_F(BlastRunTest, OlderProgramIsNotStartedOnNamesAShellWouldRead) {
    const char* refused[] = {
        "x;id>PWNED;", "$(id)", "${IFS}", "`id`", "a|b", "a&b", "a<b", "a>b", "(a)", "{a,b}", "a#b", "a!b",
        "*", "a?", "[ab]", "~x", "a'b", "a\"b", "a\\b", "a b", "a\nb", "a\tb", "a=b", "a^b", "a:b", "a%b",
        "a@b", "a,b", "sub/nr", "../nr", "caf\xc3\xa9"};
    const char* accepted[] = {"nr", "pdbaa.00", "refseq_protein", "BLOSUM62", "PAM-30", "a+b", "-x", ""};
    std::string body = "printf '%s\\n' \"$@\" > '" + path("args") + "'; echo report > \"$4\"";
    std::string older = script("blastpgp", body), psiblast = script("psiblast_fake", body);
    const char* roles[] = {"database", "mutation matrix"};
    auto with_name = [&](const std::string& exe, int role, const char* name) {
        blast_request r = request(exe);
        (role == 0 ? r.database : r.matrix) = name;
        return r;
    };
    for (int role = 0; role < 2; role++) {
        for (const char* name : refused) {
            SCOPED_TRACE(std::string(roles[role]) + " \"" + name + "\"");
            unlink(path("args").c_str());
            blast_run run;
            std::string why, message;
            EXPECT_EQ(start_blast(with_name(older, role, name), "q", "A", &run, &why), BLAST_UNSAFE_NAME);
            EXPECT_EQ(run.pid, -1);
            EXPECT_TRUE(run.input.empty()) << "a query was written";
            EXPECT_EQ(access(path("args").c_str(), F_OK), -1) << "the program was started";
            EXPECT_EQ(why, std::string("Cannot run blastpgp with the ") + roles[role] + " \"" + one_line_text(name) +
                               "\": the name holds characters other than letters, digits, \".\", \"_\", \"+\" "
                               "and \"-\", and blastpgp hands it to a shell.");
            bool misread = role == 0 && strpbrk(name, "\"\\");
            ASSERT_EQ(start_blast(with_name(psiblast, role, name), "q", "A", &run, &why),
                      misread ? BLAST_UNSAFE_NAME : BLAST_STARTED)
                << why;
            if (!misread) {
                EXPECT_EQ(wait(&run, &message), 1) << message;
            }
        }
        for (const char* name : accepted) {
            SCOPED_TRACE(std::string(roles[role]) + " \"" + name + "\"");
            blast_request r = with_name(older, role, name);
            blast_run run;
            std::string why, message;
            ASSERT_EQ(start_blast(r, "q", "A", &run, &why), BLAST_STARTED) << why;
            EXPECT_EQ(wait(&run, &message), 1) << message;
            std::vector<std::string> given = blast_arguments(r, CHILD_INPUT_NAME, CHILD_OUTPUT_NAME);
            std::string args;
            for (size_t k = 1; k < given.size(); k++) args += given[k] + "\n";
            EXPECT_EQ(read_file(path("args")), args);
        }
    }
}

// psiblast ends its quoted "-db" at a '"' and takes a '\' for a '/'; the
// older program gets the data folder in BLASTDB, a list split at ':', and
// hands it to psiblast. A database name or data folder that the program
// would read so is refused before anything is written or started, with a
// message naming it; every other one is handed over whole.
TEST_F(BlastRunTest, NamesAndFoldersTheProgramWouldSplitAreRefused) {
    std::string body = "printf '%s\\n' \"$@\" > '" + path("args") + "'; echo report > \"$4\"";
    std::string older = script("blastpgp", body), psiblast = script("psiblast_fake", body);
    const std::string quote_end = "psiblast ends the database it is given at the '\"' in it, and would search "
                                  "another database.",
                      backslash = " takes the '\\' in it for a '/', and would search another folder.",
                      colon = "blastpgp finds databases through a list of folders split at ':', and would search "
                              "the folder before the ':' in it.",
                      folder = "Cannot run blastpgp with the data folder \"";
    struct name_case {
        std::string exe, data_dir, database, refusal;
    };
    const name_case cases[] = {
        {psiblast, dir_, "proteins\"x", "Cannot run psiblast with the database \"proteins\"x\": " + quote_end},
        {psiblast, dir_, "a\" \"b", "Cannot run psiblast with the database \"a\" \"b\": " + quote_end},
        {psiblast, dir_, "sub\\nr", "Cannot run psiblast with the database \"sub\\nr\": psiblast" + backslash},
        {psiblast, dir_ + "/a\"b", "nr",
         "Cannot run psiblast with the data folder \"" + dir_ + "/a\"b\": " + quote_end},
        {psiblast, dir_ + "/a\\b", "nr",
         "Cannot run psiblast with the data folder \"" + dir_ + "/a\\b\": psiblast" + backslash},
        {older, dir_ + "/my:data", "nr", folder + dir_ + "/my:data\": " + colon},
        {older, "my:data", "nr", folder + starting_folder() + "/my:data\": " + colon},
        {older, dir_ + "/a\\b", "nr", folder + dir_ + "/a\\b\": blastpgp" + backslash},
        {older, dir_ + "/a\\b", "", folder + dir_ + "/a\\b\": blastpgp" + backslash},
        // Taken whole.
        {psiblast, dir_, "my proteins, v2;\t'x'\n:~$*", ""},
        {psiblast, dir_ + "/my:data 2;'x'\t$", "nr", ""},
        {psiblast, dir_ + "/a\"b", "", ""},
        {older, dir_ + "/team \"data\";'x'\t$", "nr", ""},
        {older, "", "nr", ""},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.exe + " in \"" + c.data_dir + "\" with \"" + c.database + "\"");
        unlink(path("args").c_str());
        blast_request r = {c.exe, c.data_dir, c.database, "", 1, 1, 0.001};
        blast_run run;
        std::string why, message;
        blast_start_result started = start_blast(r, "q", "A", &run, &why);
        if (!c.refusal.empty()) {
            EXPECT_EQ(started, BLAST_UNSAFE_NAME);
            EXPECT_EQ(why, c.refusal);
            EXPECT_EQ(run.pid, -1);
            EXPECT_TRUE(run.input.empty()) << "a query was written";
            EXPECT_EQ(access(path("args").c_str(), F_OK), -1) << "the program was started";
            continue;
        }
        ASSERT_EQ(started, BLAST_STARTED) << why;
        EXPECT_EQ(wait(&run, &message), 1) << message;
        std::vector<std::string> given = blast_arguments(r, CHILD_INPUT_NAME, CHILD_OUTPUT_NAME);
        std::string args;
        for (size_t k = 1; k < given.size(); k++) args += given[k] + "\n";
        EXPECT_EQ(read_file(path("args")), args);
    }
}

// ---- A real search -------------------------------------------------------------

// The report of a real search, by psiblast or by the legacy blastpgp (which
// takes the one-letter options), read as Biopython reads psiblast's XML of
// the same search.
class RealSearchTest : public BlastRunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RealSearchTest, ReportAgreesWithTheXmlReadByBiopython) {
    const char* program = GetParam();
    if (!installed("psiblast")) GTEST_SKIP() << "psiblast (ncbi-blast+) is not installed";
    if (!installed(program)) GTEST_SKIP() << program << " is not installed";
    ASSERT_TRUE(make_database(ZEL_TEST_DATA "/proteins.fa", dir_, "proteins"));
    blast_data_lists lists = scan_blast_data_directory(dir_.c_str());
    ASSERT_EQ(lists.databases, (std::vector<std::string>{"proteins"}));

    // Haemoglobin alpha finds both alpha entries and the beta chain.
    const char* query = "VLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHFDLSHGSAQVKGHGKKVADALTNAVAHVDDMPNALSALSDLHAHKLRVDPV"
                        "NFKLLSHCLLVTLAAHLPAEFTPAVHASLDKFLASVSTVLTSKYR";
    blast_request r = {program, dir_, "proteins", "BLOSUM62", 0, 2, 0.001};
    blast_run run;
    std::string why, message;
    ASSERT_EQ(start_blast(r, "HBA", query, &run, &why), BLAST_STARTED) << why;
    ASSERT_EQ(wait(&run, &message), 1) << message;
    append_letters("query", query);
    ASSERT_EQ(read_open_blast_report(open_blast_report(run), run.output.c_str()), 0);
    std::string ours;
    for (sequence* s = seq_list->next; s; s = s->next)
        ours += std::string(s->name ? s->name : "") + " " + slot_letters(s) + "\n";

    r.exe = "psiblast";
    std::vector<std::string> xml_args = blast_arguments(r, run.input, path("report.xml"));
    xml_args.erase(std::find(xml_args.begin(), xml_args.end(), "-html"));
    xml_args.insert(xml_args.end(), {"-outfmt", "5"});
    std::vector<std::string> in_dir = {"env", "-C", dir_};
    in_dir.insert(in_dir.end(), xml_args.begin(), xml_args.end());
    bool ok = false;
    run_program(in_dir, &ok);
    ASSERT_TRUE(ok);
    std::string script = std::string(ZEL_SOURCE_DIR) + "/tests/sequence/blast_xml_slots.py";
    std::string theirs = run_program({"/usr/bin/python3", script, path("report.xml")}, &ok);
    if (!ok) GTEST_SKIP() << "Biopython is not installed";
    EXPECT_GE(std::count(theirs.begin(), theirs.end(), '\n'), 3);
    EXPECT_NE(theirs.find("2HHB_B "), std::string::npos);
    EXPECT_EQ(ours, theirs);
}

INSTANTIATE_TEST_SUITE_P(Programs, RealSearchTest, ::testing::Values("psiblast", "blastpgp"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A family of homologues of a query of `length` letters, the same at every
// run: each member keeps between 40 and 90 % of the query's letters, and
// every third has its halves swapped, so that psiblast aligns it as two
// pairs.
std::string homologue_family(int length, int members, std::string* query) {
    const char* letters = "ACDEFGHIKLMNPQRSTVWY";
    std::minstd_rand random(7);
    query->clear();
    for (int k = 0; k < length; k++) *query += letters[random() % 20];
    std::string fasta;
    for (int m = 0; m < members; m++) {
        unsigned kept = 400 + random() % 500;
        std::string member = *query;
        for (char& c : member)
            if (random() % 1000 >= kept) c = letters[random() % 20];
        if (m % 3 == 2) member = member.substr(length / 2) + member.substr(0, length / 2);
        fasta += ">hom" + std::to_string(m) + "\n" + member + "\n";
    }
    return fasta;
}

// A search as the dialog runs it (two rounds, its own arguments) for a
// query of 1,500 letters in a family of 300 homologues: the report holds
// hundreds of pairs, more than 800,000 slots, and every one of them becomes
// a sequence as long as the query, named after its hit.
TEST_F(BlastRunTest, LargeRealSearchIsReadWhole) {
    if (!installed("psiblast")) GTEST_SKIP() << "psiblast (ncbi-blast+) is not installed";
    std::string query;
    std::string family = homologue_family(1500, 300, &query);
    blast_run run;
    ASSERT_TRUE(search("family", family, query, 2, &run));

    // What the report holds: each pair has its score line.
    std::string report = read_file(run.output);
    size_t pairs = score_lines(report);
    ASSERT_GT(pairs * 1500, 800000u) << "a report of " << pairs << " pairs";
    EXPECT_NE(report.find("Results from round 2"), std::string::npos);

    ASSERT_EQ(read_open_blast_report(open_blast_report(run), run.output.c_str()), 0)
        << (calls().errors.empty() ? "" : calls().errors[0]);
    EXPECT_TRUE(calls().errors.empty());
    EXPECT_EQ((size_t)seq_count(), pairs);
    // Each pair lies where it belongs: most of its letters are the query's
    // opposite them, and a swapped member's pair of the second half starts
    // past the first.
    int second_halves = 0;
    for (sequence* s = seq_list; s; s = s->next) {
        ASSERT_EQ(s->length, 1500);
        ASSERT_NE(s->name, nullptr);
        EXPECT_EQ(std::string(s->name).rfind("hom", 0), 0u) << s->name;
        std::string letters = slot_letters(s);
        int placed = 0, same = 0;
        for (size_t k = 0; k < letters.size(); k++)
            if (letters[k] != '-') {
                placed++;
                same += letters[k] == query[k];
            }
        EXPECT_GT(same * 10, placed * 3) << s->name;
        second_halves += letters.find_first_not_of('-') >= 700;
    }
    EXPECT_GT(second_halves, 0);
}

// Names and letters of every sequence in the list, one line each.
std::string list_text() {
    std::string text;
    for (sequence* s = seq_list; s; s = s->next)
        text += std::string(s->name ? s->name : "") + " " + slot_letters(s) + "\n";
    return text;
}

// A search whose report gzip packs the tightest: a query of 12,000 letters
// in a database of 100 identical entries, each holding 30 of its letters.
// Each hit is one short pair, alike in all but its name, so gzip -9 packs
// the report more than 10 times (reports of different hits pack 3 to 6
// times), and each byte as stored stands for more than 300 slots. The
// compressed report reads whole, as the plain one does.
TEST_F(BlastRunTest, CompressedRealReportIsReadWhole) {
    if (!installed("psiblast")) GTEST_SKIP() << "psiblast (ncbi-blast+) is not installed";
    std::string query;
    blast_run run;
    ASSERT_TRUE(search_identical_pieces(11, 12000, 100, 6000, 30, &query, &run));

    std::string report = read_file(run.output);
    size_t pairs = score_lines(report);
    ASSERT_GE(pairs, 100u);
    std::string packed = path("report.gz");
    unsigned long long stored = write_gzip_file(packed, report, 9);
    ASSERT_GT(stored, 0u);
    EXPECT_GT(report.size(), 10 * stored);
    EXPECT_GT(pairs * 12000, 300 * stored);

    ASSERT_EQ(read_blast_report(run.output.c_str()), 0) << (calls().errors.empty() ? "" : calls().errors[0]);
    ASSERT_EQ((size_t)seq_count(), pairs);
    std::string plain = list_text();
    seq_free_all();
    ASSERT_EQ(read_blast_report(packed.c_str()), 0) << (calls().errors.empty() ? "" : calls().errors[0]);
    EXPECT_EQ(list_text(), plain);
    EXPECT_TRUE(calls().errors.empty());
    // Every pair lies opposite the query's letters it holds.
    for (sequence* s = seq_list; s; s = s->next) {
        ASSERT_EQ(s->length, 12000);
        std::string letters = slot_letters(s);
        size_t first = letters.find_first_not_of('-'), last = letters.find_last_not_of('-');
        ASSERT_NE(first, std::string::npos) << s->name;
        ASSERT_GE(first, 6000u) << s->name;
        ASSERT_LT(last, 6030u) << s->name;
        EXPECT_GE(last - first, 20u) << s->name;
        EXPECT_EQ(letters.substr(first, last + 1 - first), query.substr(first, last + 1 - first)) << s->name;
    }
}

// A real report, gzip -9, cut at any of its bytes, is refused whole with the
// cut named; damaged after its first half, inside its member or in the
// header of a second member, it is refused at the line in which the damage
// was met. zlib's own reader took some cuts for the report's end and read
// the pairs before them, and named a line up to 16 KB before the damage.
TEST_F(BlastRunTest, CutOrDamagedRealReportIsRefusedWhereItBreaks) {
    if (!installed("psiblast")) GTEST_SKIP() << "psiblast (ncbi-blast+) is not installed";
    std::string query;
    blast_run run;
    // psiblast shows 250 hits at most.
    ASSERT_TRUE(search_identical_pieces(5, 300, 250, 100, 40, &query, &run));
    const std::string report = read_file(run.output);
    ASSERT_EQ(score_lines(report), 250u);
    const std::string packed = path("report.gz"), broken = path("broken.gz");
    ASSERT_GT(write_gzip_file(packed, report, 9), 0u);
    ASSERT_EQ(read_blast_report(packed.c_str()), 0);
    seq_free_all();
    expect_every_cut_refused(packed, broken);

    const size_t middle = report.find("\n Score = ", report.size() / 2) + 1;
    const std::string head = report.substr(0, middle);
    const long line = 1 + (long)std::count(head.begin(), head.end(), '\n');
    for (const gzip_damage& d : gzip_damages_after(head, report.substr(middle))) {
        write_file(broken, d.content);
        calls() = recorded_calls();
        EXPECT_EQ(read_blast_report(broken.c_str()), -2) << d.name;
        EXPECT_EQ(seq_count(), 0) << d.name;
        EXPECT_EQ(calls().errors, std::vector<std::string>{"BLAST report " + broken + ", line " +
                                                           std::to_string(line) +
                                                           ": the file could not be read to its end (" + d.why +
                                                           "); the report was not read."})
            << d.name;
    }
}

// ---- The data folder ------------------------------------------------------------

// Haemoglobin alpha, which finds the two 2HHB chains of the test proteins.
const char* const HBA_START =
    "VLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHFDLSHGSAQVKGHGKKVADALTNAVAHVDDMPNALSALSDLHAHKL";

class DataFolderTest : public BlastRunTest {
protected:
    // A search for HBA_START as `r` asks: how it started, and the report of
    // a run that ended well (empty otherwise, with the reason in *why).
    blast_start_result search_hba(const blast_request& r, std::string* report, std::string* why) {
        blast_run run;
        std::string message;
        blast_start_result started = start_blast(r, "HBA", HBA_START, &run, why);
        if (started == BLAST_STARTED && wait(&run, &message) == 1)
            *report = report_text(run);
        else if (started == BLAST_STARTED)
            *why = message;
        return started;
    }
    // A database `name` made in `folder` in the older format, whose files
    // do not hold their own name, so that they may take any name (makeblastdb
    // splits its "-out" at blanks and quotes).
    static bool make_database_named(const std::string& fasta, const std::string& folder, const std::string& name) {
        bool ok = false;
        run_program({"env", "-C", folder, "makeblastdb", "-in", fasta, "-dbtype", "prot", "-blastdb_version", "4",
                     "-out", "renamed"},
                    &ok);
        for (const char* ext : {".pin", ".phr", ".psq"})
            ok = ok && rename((folder + "/renamed" + ext).c_str(), (folder + "/" + name + ext).c_str()) == 0;
        return ok;
    }
};

// A folder made for the test in the folder it was started in, removed with
// all it holds at its end.
struct folder_in_starting_folder {
    std::string path;
    folder_in_starting_folder() : path(starting_folder() + "/blastdata-XXXXXX") {
        if (!mkdtemp(&path[0])) path.clear();
    }
    ~folder_in_starting_folder() {
        bool ok = false;
        if (!path.empty()) run_program({"rm", "-rf", path}, &ok);
    }
};

// A relative data path ("blastdata-...", as "dbs") names a folder in the
// folder the program was started in, for the dialog's lists and for the
// search, whatever folder we work in later: a folder of the same name
// where we work, with a database of the same name (ubiquitin alone), is
// neither listed nor searched.
class RelativeDataPathTest : public DataFolderTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RelativeDataPathTest, IsTakenFromTheFolderTheProgramWasStartedIn) {
    const char* program = GetParam();
    if (!installed("psiblast")) GTEST_SKIP() << "psiblast (ncbi-blast+) is not installed";
    if (!installed(program)) GTEST_SKIP() << program << " is not installed";
    folder_in_starting_folder made;
    if (made.path.empty()) GTEST_SKIP() << "no folder can be made in " << starting_folder();
    std::string relative = made.path.substr(starting_folder().size() + 1);
    ASSERT_TRUE(make_database(ZEL_TEST_DATA "/proteins.fa", made.path, "proteins"));
    write_file(made.path + "/only_there.pin", "");
    std::string decoy = path(relative.c_str());
    ASSERT_EQ(mkdir(decoy.c_str(), 0700), 0);
    write_file(path("ubiquitin.fa"),
               ">DECOY_1UBQ\nMQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG\n");
    ASSERT_TRUE(make_database(path("ubiquitin.fa"), decoy, "proteins"));

    char working[4096];
    ASSERT_TRUE(getcwd(working, sizeof working));
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    blast_data_lists lists = scan_blast_data_directory(relative.c_str());
    std::string report, why;
    blast_start_result started = search_hba({program, relative, "proteins", "", 1, 1, 0.001}, &report, &why);
    EXPECT_EQ(chdir(working), 0);
    EXPECT_EQ(sorted(lists.databases), (std::vector<std::string>{"only_there", "proteins"}));
    ASSERT_EQ(started, BLAST_STARTED) << why;
    EXPECT_NE(report.find("2HHB_A"), std::string::npos) << why;
    EXPECT_EQ(report.find("DECOY"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Programs, RelativeDataPathTest, ::testing::Values("psiblast", "blastpgp"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The user's data folder "my:data" stands beside "my", which holds a
// database of the same name (a colleague's, in the team's folder). The
// older program, which gets the data folder in BLASTDB, a list split at
// ':', would search that one: it is refused before anything starts.
// psiblast, which gets the database by its whole path, searches the user's.
TEST_F(DataFolderTest, AColonInTheDataFolderIsRefusedForBlastpgpOnly) {
    if (!installed("psiblast")) GTEST_SKIP() << "psiblast (ncbi-blast+) is not installed";
    if (!installed("blastpgp")) GTEST_SKIP() << "blastpgp is not installed";
    std::string mine = path("my:data"), beside = path("my");
    ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(beside.c_str(), 0700), 0);
    ASSERT_TRUE(make_database(ZEL_TEST_DATA "/proteins.fa", mine, "proteins"));
    write_file(path("planted.fa"), std::string(">PLANTED_HBA\n") + HBA_START + "\n");
    ASSERT_TRUE(make_database(path("planted.fa"), beside, "proteins"));

    std::string report, why;
    ASSERT_EQ(search_hba({"psiblast", mine, "proteins", "", 1, 1, 0.001}, &report, &why), BLAST_STARTED) << why;
    EXPECT_NE(report.find("2HHB_A"), std::string::npos) << why;
    EXPECT_EQ(report.find("PLANTED"), std::string::npos);

    report.clear();
    EXPECT_EQ(search_hba({"blastpgp", mine, "proteins", "", 1, 1, 0.001}, &report, &why), BLAST_UNSAFE_NAME);
    EXPECT_EQ(why, "Cannot run blastpgp with the data folder \"" + mine +
                       "\": blastpgp finds databases through a list of folders split at ':', and would search the "
                       "folder before the ':' in it.");
    EXPECT_EQ(report, "");
}

// Database names that psiblast would misread, planted beside the user's
// databases "proteins" and "sub/proteins": "proteins\"x" would end at the
// '"' and search "proteins", "sub\\proteins" would search "sub/proteins".
// Both are listed and refused with a message naming them; a name holding
// blanks, a comma and a "'" is searched whole.
TEST_F(DataFolderTest, DatabaseNamesPsiblastWouldMisreadAreRefused) {
    if (!installed("psiblast")) GTEST_SKIP() << "psiblast (ncbi-blast+) is not installed";
    ASSERT_TRUE(make_database(ZEL_TEST_DATA "/proteins.fa", dir_, "proteins"));
    ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
    ASSERT_TRUE(make_database(ZEL_TEST_DATA "/proteins.fa", path("sub"), "proteins"));
    const std::string quoted = "proteins\"x", backslashed = "sub\\proteins", odd = "my proteins, v2's";
    for (const std::string& planted : {quoted, backslashed})
        write_file(path((planted + ".pin").c_str()), "not a database\n");
    ASSERT_TRUE(make_database_named(ZEL_TEST_DATA "/proteins.fa", dir_, odd));
    blast_data_lists lists = scan_blast_data_directory(dir_.c_str());
    EXPECT_EQ(sorted(lists.databases), sorted({quoted, odd, "proteins", backslashed}));

    for (const std::string& planted : {quoted, backslashed}) {
        SCOPED_TRACE(planted);
        std::string report, why;
        EXPECT_EQ(search_hba({"psiblast", dir_, planted, "", 1, 1, 0.001}, &report, &why), BLAST_UNSAFE_NAME);
        EXPECT_EQ(why.rfind("Cannot run psiblast with the database \"" + planted + "\": psiblast ", 0), 0u) << why;
        EXPECT_EQ(report, "");
    }
    std::string report, why;
    ASSERT_EQ(search_hba({"psiblast", dir_, odd, "", 1, 1, 0.001}, &report, &why), BLAST_STARTED) << why;
    EXPECT_NE(report.find("2HHB_A"), std::string::npos) << why;
}

// ---- Another user's folder in our place ---------------------------------------

// In a temporary files folder that a group may write, without the sticky
// bit, a colleague keeps exchanging our folder with one of theirs through
// several real searches. Theirs holds links named as our query and error
// files, pointing at a file of the user's, and a report of theirs: neither
// the user's file nor their report is ever opened, and each search either
// brings its own report (the one a search made in peace brings) or says
// that the query could not be written.
TEST_F(BlastRunTest, AFolderOfOursExchangedDuringSearchesIsNeverLeft) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    if (!installed("psiblast")) GTEST_SKIP() << "psiblast (ncbi-blast+) is not installed";
    ASSERT_TRUE(make_database(ZEL_TEST_DATA "/proteins.fa", dir_, "proteins"));
    const char* query = "VLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHFDLSHGSAQVKGHGKKVADALTNAVAHVDDMPNALSALSDLHAHKL";
    blast_request r = {"psiblast", dir_, "proteins", "", 1, 1, 0.001};
    blast_run run;
    std::string why, message;
    ASSERT_EQ(start_blast(r, "HBA", query, &run, &why), BLAST_STARTED) << why;
    ASSERT_EQ(wait(&run, &message), 1) << message;
    std::string expected = report_text(run);
    ASSERT_NE(expected.find("2HHB"), std::string::npos) << expected;

    std::string team = path("team"), theirs = team + "/theirs", notes = path("notes.txt");
    write_file(notes, "my notes\n");
    ASSERT_TRUE(make_team_folder(dir_, team));
    snprintf(temp_files_path, sizeof temp_files_path, "%s", team.c_str());
    ASSERT_EQ(as_user(other_uid(), other_gid(),
                      [&](std::string*) {
                          if (mkdir(theirs.c_str(), 0777) != 0 || chmod(theirs.c_str(), 0777) != 0) return false;
                          std::ofstream(theirs + "/psiblast_output.zel") << "<PRE>their report</PRE>\n";
                          return symlink(notes.c_str(), (theirs + "/psiblast_input.zel").c_str()) == 0 &&
                                 symlink(notes.c_str(), (theirs + "/psiblast_errors.zel").c_str()) == 0;
                      }),
              0);
    int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    for (const std::string& watched : {notes, theirs + "/psiblast_output.zel"})
        ASSERT_GE(inotify_add_watch(watch, watched.c_str(), IN_OPEN), 0);
    folder_exchanger colleague;
    start_exchanging(&colleague, team, theirs);
    int reports = 0;
    for (int k = 0; k < 8; k++) {
        SCOPED_TRACE("search " + std::to_string(k));
        // (No assertion may leave the loop while the colleague goes on.)
        blast_start_result started = start_blast(r, "HBA", query, &run, &why);
        if (started == BLAST_NO_INPUT) continue;
        EXPECT_EQ(started, BLAST_STARTED) << why;
        int state = started == BLAST_STARTED ? wait(&run, &message) : 0;
        EXPECT_EQ(state, 1) << message;
        if (state != 1) continue;
        EXPECT_EQ(report_text(run), expected);
        reports++;
    }
    EXPECT_GT(stop_exchanging(&colleague), 0) << "our folder was never exchanged";
    EXPECT_GT(reports, 0);
    EXPECT_TRUE(nothing_seen(watch)) << "the user's file or their report was opened";
    EXPECT_EQ(read_file(notes), "my notes\n");
}

// A colleague who may write the team's database folder plants the two
// files that psiblast reads from the folder it runs in: a ".ncbirc" whose
// log section truncates a file in the user's own folder, and a
// "psiblast.ini" whose log would make a new file there. The user's search,
// by psiblast or the older program, in a data folder named with or without
// a blank, or without a data path from a working folder of theirs (the
// database then found through the user's BLASTDB), finds its hits, and the
// user's folder is as it was.
class PlantedSettingsTest : public BlastRunTest,
                            public ::testing::WithParamInterface<std::tuple<const char*, const char*>> {};

TEST_P(PlantedSettingsTest, SearchIgnoresSettingsPlantedInTheDataFolder) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    const char* program = std::get<0>(GetParam());
    std::string folder = std::get<1>(GetParam());
    if (!installed("psiblast")) GTEST_SKIP() << "psiblast (ncbi-blast+) is not installed";
    bool from_working_folder = folder.empty();
    std::string team = path(from_working_folder ? "team" : folder.c_str());
    ASSERT_TRUE(make_team_folder(dir_, team));
    ASSERT_TRUE(make_database(ZEL_TEST_DATA "/proteins.fa", team, "proteins"));
    std::string home = path("home"), thesis = home + "/thesis.txt";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    write_file(thesis, "twenty bytes of it.\n");
    // psiblast takes "psiblast.ini" before ".ncbirc": the first search meets
    // the one, the second both.
    const std::pair<const char*, std::string> plants[] = {
        {".ncbirc", "[Log]\nFile=" + thesis + "\nTruncate=true\n"},
        {"psiblast.ini", "[Log]\nFile=" + home + "/theirs.log\n"},
    };
    char working[4096];
    ASSERT_TRUE(getcwd(working, sizeof working));
    const char* query = "VLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHFDLSHGSAQVKGHGKKVADALTNAVAHVDDMPNALSALSDLHAHKL";
    blast_request r = {program, from_working_folder ? "" : team, "proteins", "", 1, 1, 0.001};
    for (const auto& plant : plants) {
        SCOPED_TRACE(std::string("with ") + plant.first);
        std::string planted = team + "/" + plant.first;
        ASSERT_EQ(as_user(other_uid(), other_gid(),
                          [&](std::string*) {
                              std::ofstream(planted) << plant.second;
                              return access(planted.c_str(), F_OK) == 0;
                          }),
                  0);
        if (from_working_folder) {
            ASSERT_EQ(chdir(team.c_str()), 0);
            setenv("BLASTDB", team.c_str(), 1);
        }
        blast_run run;
        std::string why, message;
        blast_start_result started = start_blast(r, "HBA", query, &run, &why);
        int state = started == BLAST_STARTED ? wait(&run, &message) : 0;
        EXPECT_EQ(chdir(working), 0);
        unsetenv("BLASTDB");
        ASSERT_EQ(started, BLAST_STARTED) << why;
        ASSERT_EQ(state, 1) << message;
        EXPECT_NE(report_text(run).find("2HHB"), std::string::npos);
        EXPECT_EQ(read_file(thesis), "twenty bytes of it.\n");
        bool listed = false;
        EXPECT_EQ(capture_output("ls -A '" + home + "'", &listed), "thesis.txt\n");
        EXPECT_TRUE(listed);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, PlantedSettingsTest,
                         ::testing::Combine(::testing::Values("psiblast", "blastpgp"),
                                            ::testing::Values("team", "team data", "")),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, const char*>>& info) {
                             std::string folder = std::get<1>(info.param);
                             for (char& c : folder)
                                 if (c == ' ') c = '_';
                             return std::string(std::get<0>(info.param)) + "_" +
                                    (folder.empty() ? std::string("working_folder") : folder);
                         });

// A colleague who may write the team's data folder plants a database and a
// matrix whose names are shell commands that leave a file in the folder
// they run in. The dialog's lists offer both; the older program is refused
// either before anything starts, so nothing of theirs runs; psiblast takes
// them as the names they are and only fails to search with them.
TEST_F(BlastRunTest, NamesPlantedAsShellCommandsNeverRun) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    if (!installed("psiblast")) GTEST_SKIP() << "psiblast (ncbi-blast+) is not installed";
    if (!installed("blastpgp")) GTEST_SKIP() << "blastpgp is not installed";
    std::string team = path("team"), temporary = path("temporary");
    ASSERT_TRUE(make_team_folder(dir_, team));
    ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
    snprintf(temp_files_path, sizeof temp_files_path, "%s", temporary.c_str());
    ASSERT_TRUE(make_database(ZEL_TEST_DATA "/proteins.fa", team, "proteins"));
    const std::string database = "x;id>PWNED;", matrix = "M;id>PWNED2;";
    ASSERT_EQ(as_user(other_uid(), other_gid(),
                      [&](std::string*) {
                          std::ofstream(team + "/" + database + ".pin") << "not a database\n";
                          std::ofstream(team + "/" + matrix) << "   A  R  N  D  C  Q\nA 4 -1\n";
                          return access((team + "/" + matrix).c_str(), F_OK) == 0;
                      }),
              0);
    blast_data_lists lists = scan_blast_data_directory(team.c_str());
    ASSERT_EQ(sorted(lists.databases), (std::vector<std::string>{"proteins", database}));
    ASSERT_EQ(lists.matrices, (std::vector<std::string>{matrix}));

    struct planted_case {
        const char* exe;
        std::string database, matrix;
        blast_start_result result;
    };
    const planted_case cases[] = {
        {"psiblast", database, "", BLAST_STARTED},
        {"psiblast", "proteins", matrix, BLAST_STARTED},
        {"blastpgp", database, "", BLAST_UNSAFE_NAME},
        {"blastpgp", "proteins", matrix, BLAST_UNSAFE_NAME},
    };
    for (const planted_case& c : cases) {
        SCOPED_TRACE(std::string(c.exe) + " with \"" + c.database + "\" and \"" + c.matrix + "\"");
        blast_request r = {c.exe, team, c.database, c.matrix, 1, 1, 0.001};
        blast_run run;
        std::string why, message;
        blast_start_result started = start_blast(r, "HBA", "VLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTK", &run, &why);
        EXPECT_EQ(started, c.result) << why;
        if (started == BLAST_STARTED) {
            EXPECT_EQ(wait(&run, &message), -1) << "a search with a name that names nothing";
        } else {
            EXPECT_NE(why.find("blastpgp hands it to a shell"), std::string::npos) << why;
        }
        // What the colleague's command leaves: the file and who ran it.
        bool ok = false;
        std::string planted_ran =
            run_program({"find", dir_, "-name", "PWNED*", "-printf", "%p: ", "-exec", "cat", "{}", ";"}, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(planted_ran, "") << "the colleague's command ran";
    }
}

}  // namespace
