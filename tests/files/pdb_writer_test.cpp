/*
 * Tests the PDB writer by building small worlds with the fixture helpers, writing them through
 * capture() to a temporary stream and checking the text line by line and column by column. The
 * global options (opt_save_conect, opt_conect_hetero_only, opt_auto_center) are set before each
 * write because the writer reads them then, and a RecordingSink collects the error boxes the
 * writer raises. The cases cover record kinds and names, column widths with hybrid-36 serials and
 * narrowed decimals, TER/CONECT/END order, the CASP variant, the on-screen orientation, the
 * locale, and reading the file back with the program's own reader and with Biopython.
 */
#include "files/pdb_writer.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "files/pdb_reader.h"
#include "model/elements.h"
#include "model/memdebug.h"
#include "model/transform.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_sink.h"

// posix_spawnp below hands this environment to the child, so the interpreter is found on the
// test's own PATH.
extern char** environ;

namespace {

using Lines = std::vector<std::string>;

// getline drops each newline, so a text ending in "\n" gives no empty last line and the expected
// vectors hold no trailing "".
Lines split_lines(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Matches by prefix only: "CONECT    1" picks just the records of atom 1, while "ATOM" would also
// match any line that merely starts with those letters.
Lines records(const Lines& lines, const char* prefix) {
    Lines out;
    for (const std::string& l : lines)
        if (l.compare(0, strlen(prefix), prefix) == 0) out.push_back(l);
    return out;
}

// Runs one writer on a temporary stream; returns the text and its result.
template <typename Writer>
std::string capture(Writer write, int* result = nullptr) {
    // tmpfile gives the writer a real FILE* that is removed on fclose, so no path has to be
    // cleaned up.
    FILE* f = tmpfile();
    if (!f) {
        ADD_FAILURE() << "no temporary file";
        return "";
    }
    int rc = write(f);
    // Without the flush and rewind, buffered output would not be read back, and reading would
    // begin at the end of the stream.
    fflush(f);
    rewind(f);
    std::string text;
    for (int c; (c = fgetc(f)) != EOF;) text.push_back((char)c);
    fclose(f);
    // rc is stored even when the writer failed, so tests can check error codes along with partial
    // text.
    if (result) *result = rc;
    return text;
}

std::string pdb_text(int* result = nullptr) {
    return capture([](FILE* f) { return write_pdb(f); }, result);
}

// The temperature is captured by value because the lambda is only called inside capture().
std::string casp_text(float temperature, int* result = nullptr) {
    return capture([temperature](FILE* f) { return write_pdb_casp(f, temperature); }, result);
}

// The first record line of the written file that starts with the prefix.
std::string first_record(const char* prefix) {
    // Writes the whole world again on each call; an empty string means no line had the prefix.
    Lines found = records(split_lines(pdb_text()), prefix);
    return found.empty() ? "" : found[0];
}

// The four kind bits are cleared before OR-ing, so the residuum ends with exactly the given kind
// and keeps any other flag bits.
void set_kind(residuum* r, i32 kind) {
    r->flag = (r->flag & ~(RES_AMINO | RES_NUCLEIC | RES_OTHER | RES_HETERO)) | kind;
}

class PdbWriterTest : public ModelTest {};

TEST_F(PdbWriterTest, WritesRecordsInTheirColumns) {
    // CONECT is off, so the expected text below holds only atom, TER, HEADER and END lines.
    opt_save_conect = 0;
    residuum* r = add_residuum(add_molecule(), "ALA", 7, 'B');
    atom* ca = add_atom(r, "CA ", 1.5f, -2.25f, 10.125f, 6, 12);
    ca->occupancy = 0.5f;
    ca->temp = 12.34f;
    residuum* heme = add_residuum(add_molecule("LIG"), "HEM", 501, 'C');
    set_kind(heme, RES_OTHER | RES_HETERO);
    // z = 999.999 is the widest positive value that still fits the 8-column field with three
    // decimals; serial 1043 and the two-letter element FE check right alignment.
    atom* fe = add_atom(heme, "FE ", -10.0f, 0.0f, 999.999f, 26, 1043);
    fe->occupancy = 1.0f;
    fe->temp = 5.0f;

    Lines lines = split_lines(pdb_text());
    Lines expected = {
        "HEADER Zelmoranthe 0.75",
        "ATOM     12  CA  ALA B   7       1.500  -2.250  10.125  0.50 12.34           C",
        "TER",
        "HETATM 1043  FE  HEM C 501     -10.000   0.000 999.999  1.00  5.00          FE",
        "TER",
        "END",
    };
    EXPECT_EQ(lines, expected);

    // first is 1-based, as PDB columns are counted, so substr below starts at first - 1.
    struct column {
        int first;  // 1-based PDB column
        const char* text;
    };
    const column columns[] = {
        {1, "ATOM  "},    {7, "   12"},     {12, "  "},       {14, "CA "},   {17, " "},      {18, "ALA"},
        {21, " "},        {22, "B"},        {23, "   7"},     {27, "    "},  {31, "   1.500"}, {39, "  -2.250"},
        {47, "  10.125"}, {55, "  0.50"},   {61, " 12.34"},   {67, "          "}, {77, " C"},
    };
    // Guards the index into lines[1] before the column loop.
    ASSERT_EQ(lines.size(), expected.size());
    for (const column& c : columns)
        EXPECT_EQ(lines[1].substr((size_t)c.first - 1, strlen(c.text)), c.text) << "column " << c.first;
}

TEST_F(PdbWriterTest, RecordKindAndNamesFollowTheResiduum) {
    struct row {
        const char* residue;  // null: a residuum without a name
        i32 kind;
        const char* atom_name;
        const char* record;
        const char* name_columns;     // 14-16
        const char* residue_columns;  // 18-20
    };
    // Rows show that RES_OTHER or RES_HETERO alone gives HETATM even for the name ALA, a
    // one-letter residue name is right-aligned ("  A"), a four-letter one is cut to three, and an
    // empty or missing name is written as UNK.
    const row rows[] = {
        {"ALA", RES_AMINO, "HG12", "ATOM  ", "HG1", "ALA"},
        {"A", RES_NUCLEIC, "P", "ATOM  ", "P  ", "  A"},
        {"ALA", RES_OTHER | RES_HETERO, "CA", "HETATM", "CA ", "ALA"},
        // Read from HETATM records and taken into a chain: still HETATM.
        {"MSE", RES_AMINO | RES_HETERO, "SE", "HETATM", "SE ", "MSE"},
        {"5MU", RES_NUCLEIC | RES_HETERO, "P", "HETATM", "P  ", "5MU"},
        {"ABCD", RES_OTHER, "C1", "HETATM", "C1 ", "ABC"},
        {"", RES_OTHER, "C1", "HETATM", "C1 ", "UNK"},
        {nullptr, RES_OTHER, "C1", "HETATM", "C1 ", "UNK"},
    };
    for (const row& w : rows) {
        clear_world();
        // add_residuum needs a name, so the null case is built with "X" and then freed with
        // memdebug_free, the matching allocator, before the pointer is nulled.
        residuum* r = add_residuum(add_molecule(), w.residue ? w.residue : "X", 1);
        set_kind(r, w.kind);
        if (!w.residue) {
            memdebug_free(r->name);
            r->name = nullptr;
        }
        add_atom(r, w.atom_name, 0, 0, 0, 6, 1);
        Lines lines = split_lines(pdb_text());
        ASSERT_GE(lines.size(), 2u);
        const std::string& line = lines[1];
        SCOPED_TRACE(line);
        EXPECT_EQ(line.substr(0, 6), w.record);
        EXPECT_EQ(line.substr(13, 3), w.name_columns);
        EXPECT_EQ(line.substr(17, 3), w.residue_columns);
        // Every record is 78 characters long, ending with the two-column element field, whatever
        // the name or kind.
        EXPECT_EQ(line.size(), 78u);
        // The CASP output has no HEADER (see the CASP test below), so its first six characters are
        // already the record name.
        EXPECT_EQ(casp_text(5.0f).substr(0, 6), w.record) << "CASP";
    }
}

TEST_F(PdbWriterTest, InsertionCodeAndBlankChainStayInTheirColumns) {
    // A chain of '\0' must come out as a blank column 22, not as a NUL byte.
    residuum* r = add_residuum(add_molecule(), "GLY", 52, '\0');
    atom* a = add_atom(r, "CA ", 0, 0, 0, 6, 3);
    a->icode = 'A';
    std::string line = first_record("ATOM");
    // Columns 22-27: blank chain, residue number right-aligned in four columns, then the insertion
    // code.
    EXPECT_EQ(line.substr(21, 6), "   52A");  // chain blank, number, insertion code
    EXPECT_EQ(line.size(), 78u);
}

TEST_F(PdbWriterTest, WritesTheOnScreenOrientationWithoutScaleOrScreenShift) {
    molecule* m = add_molecule();
    add_atom(add_residuum(m, "ALA", 1), "CA ", 1, 2, 3, 6, 1);
    m->shift[0] = 10.0f;
    // Trace: world x = 1 plus shift 10 gives 11; after the quarter turn screen x = z = 3, y stays
    // 2 and screen z = -11. The scale of 7 and the 100/200 screen shift must not be applied.
    rotate_view_y((f32)(M_PI / 2));  // screen x = world z, screen z = -world x
    cur_world->view->sc = 7.0f;
    cur_world->view->dxdy[0] = 100.0f;
    cur_world->view->dxdy[1] = 200.0f;
    EXPECT_EQ(first_record("ATOM").substr(30, 24), "   3.000   2.000 -11.000");
}

// CONECT is switched on, yet an empty world still gives only HEADER and END; result starts at -5
// to show that the writer sets it to 0.
TEST_F(PdbWriterTest, EmptyWorldGivesHeaderAndEndOnly) {
    opt_save_conect = 1;
    int result = -5;
    EXPECT_EQ(pdb_text(&result), "HEADER Zelmoranthe 0.75\nEND\n");
    EXPECT_EQ(result, 0);
}

TEST_F(PdbWriterTest, TerFollowsEachMoleculeAndEndCloses) {
    opt_save_conect = 0;
    add_peptide(2, "ONE");
    add_peptide(1, "TWO");
    Lines lines = split_lines(pdb_text());
    // One HEADER, ten atoms of the two-residue peptide, TER, five atoms, TER, END; so index 11 is
    // the first TER and 17 the second.
    ASSERT_EQ(lines.size(), 1u + 10 + 1 + 5 + 1 + 1);
    EXPECT_EQ(lines[11], "TER");
    EXPECT_EQ(lines[17], "TER");
    EXPECT_EQ(lines.back(), "END");
    EXPECT_EQ(records(lines, "TER").size(), 2u);
}

// A peptide (atoms 1-5) and a hetero ligand (atoms 6-7), both bonded.
void build_bonded_world() {
    // The peptide's atoms are taken in list order N, CA, C, O, CB, numbered 1 to 5.
    molecule* p = add_peptide(1);
    atom* n = p->residua->atoms;
    atom* ca = n->next;
    atom* c = ca->next;
    atom* o = c->next;
    atom* cb = o->next;
    bond(n, ca);
    bond(ca, c);
    bond(c, o);
    bond(ca, cb);
    residuum* lig = add_residuum(add_molecule("LIG"), "LIG", 100, 'B');
    set_kind(lig, RES_OTHER | RES_HETERO);
    atom* c1 = add_atom(lig, "C1 ", 5, 5, 5, 6, 6);
    bond(c1, add_atom(lig, "O1 ", 6, 5, 5, 8, 7));
}

TEST_F(PdbWriterTest, ConectRecordsFollowTheSettings) {
    // Each bond appears from both ends, partners in ascending order: atom 2 lists 1, 3 and 5.
    const Lines all = {"CONECT    1    2",           "CONECT    2    1    3    5", "CONECT    3    2    4",
                       "CONECT    4    3",           "CONECT    5    2",           "CONECT    6    7",
                       "CONECT    7    6"};
    const Lines hetero = {"CONECT    6    7", "CONECT    7    6"};
    struct row {
        int save, hetero_only;
        Lines expected;
    };
    // No CONECT at all unless saving is on; hetero-only keeps just the ligand atoms 6 and 7.
    const row rows[] = {{0, 0, {}}, {0, 1, {}}, {1, 0, all}, {1, 1, hetero}};
    build_bonded_world();
    for (const row& w : rows) {
        opt_save_conect = w.save;
        opt_conect_hetero_only = w.hetero_only;
        Lines lines = split_lines(pdb_text());
        SCOPED_TRACE(testing::Message() << "save " << w.save << " hetero only " << w.hetero_only);
        EXPECT_EQ(records(lines, "CONECT"), w.expected);
        // CONECT records come after the last TER and before END.
        size_t last_ter = 0;
        for (size_t i = 0; i < lines.size(); i++)
            if (lines[i] == "TER") last_ter = i;
        // After the last TER come exactly the expected CONECT lines and END: index last_ter, plus
        // n records, plus END, plus one for 0-based counting gives last_ter + n + 2.
        EXPECT_EQ(lines.size(), last_ter + w.expected.size() + 2);
        EXPECT_EQ(lines.back(), "END");
    }
}

// A molecule with no residua still gets its TER, and the hetero-only CONECT pass must not fail on
// it.
TEST_F(PdbWriterTest, HeteroOnlySkipsAMoleculeWithoutResidua) {
    opt_save_conect = 1;
    opt_conect_hetero_only = 1;
    add_molecule("EMPTY");
    EXPECT_EQ(pdb_text(), "HEADER Zelmoranthe 0.75\nTER\nEND\n");
}

// Seven partners of atom 1 give one record with four and one with three.
TEST_F(PdbWriterTest, ManyPartnersAreSplitFourToARecord) {
    opt_save_conect = 1;
    opt_conect_hetero_only = 0;
    residuum* r = add_residuum(add_molecule(), "LIG", 1);
    atom* centre = add_atom(r, "C1 ", 0, 0, 0, 6, 1);
    for (int i = 2; i <= 8; i++) bond(centre, add_atom(r, "H  ", (f32)i, 0, 0, 1, i));
    Lines conect = records(split_lines(pdb_text()), "CONECT    1");
    EXPECT_EQ(conect, (Lines{"CONECT    1    2    3    4    5", "CONECT    1    6    7    8"}));
}

TEST_F(PdbWriterTest, NumbersBeyondTheirColumnsUseHybrid36) {
    struct row {
        i32 serial;
        const char* serial_text;
        i32 residue;
        const char* residue_text;
        int result;
    };
    // Serials have five columns and residue numbers four: 99999 is the last decimal serial, 100000
    // becomes A0000, 36 past it A0010, ZZZZZ is the last uppercase value and the next one starts
    // the lowercase range. Values beyond every range, such as residue -1000, become asterisks and
    // the write returns PDB_VALUES_REFUSED.
    const row rows[] = {
        {99999, "99999", 9999, "9999", 0},        {100000, "A0000", 10000, "A000", 0},
        {100036, "A0010", 10036, "A010", 0},       {43770015, "ZZZZZ", 1223055, "ZZZZ", 0},
        {43770016, "a0000", 1223056, "a000", 0},   {-9999, "-9999", -999, "-999", 0},
        {87440032, "*****", -1000, "****", PDB_VALUES_REFUSED},
    };
    opt_save_conect = 1;
    opt_conect_hetero_only = 0;
    for (const row& w : rows) {
        clear_world();
        RecordingSink sink;
        residuum* r = add_residuum(add_molecule(), "ALA", w.residue);
        atom* a = add_atom(r, "CA ", 0, 0, 0, 6, w.serial);
        // The partner has serial 1, so the CONECT record of atom 1 must name the first atom in the
        // same encoding as its ATOM serial.
        bond(a, add_atom(r, "CB ", 1, 0, 0, 6, 1));
        int result = 0;
        Lines lines = split_lines(pdb_text(&result));
        SCOPED_TRACE(w.serial_text);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1].substr(6, 5), w.serial_text);
        EXPECT_EQ(lines[1].substr(22, 4), w.residue_text);
        EXPECT_EQ(lines[1].size(), 78u);
        EXPECT_EQ(records(lines, "CONECT    1"), Lines{std::string("CONECT    1") + w.serial_text});
        EXPECT_EQ(result, w.result);
        // A refused value raises exactly one error box; encodable values raise none.
        EXPECT_EQ(sink.calls.errors.size(), w.result ? 1u : 0u);
    }
}

TEST_F(PdbWriterTest, ValuesTooWideDropDecimalsOrFailButNeverShiftColumns) {
    struct row {
        f32 x;
        const char* fields;  // columns 31-54 with y = 1 and z = 2
        int result;
        const char* message;  // start of the error box text, or null
    };
    // Up to 9999.999 and -999.999 fit with three decimals. Wider values drop decimals (12345.678
    // to 12345.68, -1234.5 to -1234.50) and still return 0 with a warning box. -12345678 would
    // need nine columns, so it becomes asterisks and the write is refused.
    const row rows[] = {
        {9999.999f, "9999.999   1.000   2.000", 0, nullptr},
        {-999.999f, "-999.999   1.000   2.000", 0, nullptr},
        {12345.678f, "12345.68   1.000   2.000", 0, "Some values did not fit"},
        {-1234.5f, "-1234.50   1.000   2.000", 0, "Some values did not fit"},
        {12345678.0f, "12345678   1.000   2.000", 0, "Some values did not fit"},
        {-12345678.0f, "********   1.000   2.000", PDB_VALUES_REFUSED, "Some values do not fit"},
        {1e9f, "********   1.000   2.000", PDB_VALUES_REFUSED, "Some values do not fit"},
        // The view rotation spreads a NaN over all three screen axes.
        {NAN, "************************", PDB_VALUES_REFUSED, "Some values do not fit"},
    };
    for (const row& w : rows) {
        clear_world();
        RecordingSink sink;
        add_atom(add_residuum(add_molecule(), "ALA", 1), "CA ", w.x, 1, 2, 6, 1);
        int result = 0;
        Lines lines = split_lines(pdb_text(&result));
        SCOPED_TRACE(w.fields);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1].substr(30, 24), w.fields);
        EXPECT_EQ(lines[1].size(), 78u);
        EXPECT_EQ(result, w.result);
        if (w.message) {
            ASSERT_EQ(sink.calls.errors.size(), 1u);
            // rfind(message, 0) == 0 checks that the box text starts with the message.
            EXPECT_EQ(sink.calls.errors[0].rfind(w.message, 0), 0u) << sink.calls.errors[0];
        } else {
            EXPECT_TRUE(sink.calls.errors.empty());
        }
    }
}

// 1234.56 written with two decimals would take seven of the six columns 61-66, so one decimal is
// dropped to give 1234.6, reported by one box.
TEST_F(PdbWriterTest, WideTemperatureFactorDropsADecimal) {
    RecordingSink sink;
    atom* a = add_atom(add_residuum(add_molecule(), "ALA", 1), "CA ", 0, 0, 0, 6, 1);
    a->temp = 1234.56f;
    EXPECT_EQ(first_record("ATOM").substr(60, 6), "1234.6");
    EXPECT_EQ(sink.calls.errors.size(), 1u);
}

TEST_F(PdbWriterTest, WriteErrorIsReturned) {
    // The file is created first so it can be reopened read-only; writes to that stream fail, and
    // both writers must report the failure as -1.
    std::string dir = make_temp_dir();
    std::string path = dir + "/readonly.pdb";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    fclose(f);
    add_peptide(1);
    f = fopen(path.c_str(), "r");  // a stream that refuses every write
    ASSERT_TRUE(f);
    EXPECT_EQ(write_pdb(f), -1);
    EXPECT_EQ(write_pdb_casp(f, 0.0f), -1);
    fclose(f);
    std::filesystem::remove_all(dir);
}

TEST_F(PdbWriterTest, CaspRecordsHaveFixedOccupancyAndGivenTemperature) {
    opt_save_conect = 1;
    build_bonded_world();
    // The first atom's occupancy is changed so the test shows that CASP output ignores it.
    cur_world->molecules->residua->atoms->occupancy = 0.25f;
    int result = -5;
    Lines lines = split_lines(casp_text(42.5f, &result));
    EXPECT_EQ(result, 0);
    // Five peptide atoms, TER, two ligand atoms, TER, END: no HEADER and no CONECT, even with
    // opt_save_conect on.
    ASSERT_EQ(lines.size(), 5u + 1 + 2 + 1 + 1);
    EXPECT_EQ(lines[0], "ATOM      1  N   ALA A   1      -1.200   0.400   0.000  1.00 42.50           N");
    EXPECT_EQ(lines[5], "TER");
    EXPECT_EQ(lines[6], "HETATM    6  C1  LIG B 100       5.000   5.000   5.000  1.00 42.50           C");
    EXPECT_EQ(lines[8], "TER");
    EXPECT_EQ(lines[9], "END");
    EXPECT_TRUE(records(lines, "CONECT").empty());
    EXPECT_TRUE(records(lines, "HEADER").empty());
}

TEST_F(PdbWriterTest, DecimalPointWhateverTheLocale) {
    // Under a decimal-comma locale, printf-style formatting would write "1,500"; the test is
    // skipped where no such locale is installed.
    if (!setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no decimal-comma locale installed";
    add_atom(add_residuum(add_molecule(), "ALA", 1), "CA ", 1.5f, 0, 0, 6, 1);
    std::string line = first_record("ATOM");
    // The C locale is restored before checking, so later tests format numbers as usual.
    setlocale(LC_ALL, "C");
    EXPECT_EQ(line.substr(30, 8), "   1.500");
}

// What a reader must find again: one line per atom in file order.
struct atom_row {
    int serial;
    std::string name, residue;
    char chain, icode;
    int number;
    double x, y, z;
    int element;
};

// A turned world with a shifted peptide (one residue with an insertion code)
// and a ligand holding an iron ion.
void build_turned_world() {
    molecule* p = add_peptide(3);
    // The third residue is given number 2 and insertion code A, so two residues share a number and
    // only the code tells them apart.
    p->residua->next->next->number = 2;
    for (atom* a = p->residua->next->next->atoms; a; a = a->next) a->icode = 'A';
    p->shift[0] = 4.0f;
    p->shift[2] = -1.5f;
    residuum* lig = add_residuum(add_molecule("LIG"), "HEM", 201, 'B');
    set_kind(lig, RES_OTHER | RES_HETERO);
    add_atom(lig, "FE ", 2.0f, 3.0f, 4.0f, 26, 16);
    add_atom(lig, "NA ", -2.0f, 3.0f, 4.0f, 7, 17);
    // Two view rotations plus the molecule shift make the written coordinates differ from the
    // stored frame on every axis.
    rotate_view_x(0.7f);
    rotate_view_y(-1.2f);
}

// With on_screen the molecule shift is added and the view rotation applied, as the writer does; a
// world read back from the file holds those values as its frame, so it is compared with on_screen
// false.
std::vector<atom_row> world_rows(bool on_screen) {
    std::vector<atom_row> rows;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) {
                f32 x = a->frame->x, y = a->frame->y, z = a->frame->z;
                if (on_screen) {
                    add_molecule_shift(m, &x, &y, &z);
                    view_rotate_f(&x, &y, &z);
                }
                rows.push_back({a->number, std::string(a->name).substr(0, 3), r->name, r->chain, a->icode, r->number,
                                x, y, z, a->element});
            }
    return rows;
}

std::string trimmed(const std::string& s) {
    // An all-blank or empty string gives "", since find_last_not_of returns npos.
    size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? "" : s.substr(s.find_first_not_of(' '), end + 1 - s.find_first_not_of(' '));
}

// Compares upper-cased table symbols with the symbol Biopython prints; index 0 means unknown and
// is never matched, so the search starts at 1.
int element_of_symbol(const std::string& symbol) {
    for (int e = 1; e < ELEMENT_COUNT; e++) {
        std::string s = element_table[e].symbol;
        for (char& c : s) c = (char)toupper((unsigned char)c);
        if (s == symbol) return e;
    }
    return 0;
}

void expect_same_atoms(const std::vector<atom_row>& got, const std::vector<atom_row>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(testing::Message() << "atom " << want[i].serial);
        EXPECT_EQ(got[i].serial, want[i].serial);
        EXPECT_EQ(got[i].residue, want[i].residue);
        EXPECT_EQ(got[i].chain, want[i].chain);
        EXPECT_EQ(got[i].number, want[i].number);
        EXPECT_EQ(got[i].icode, want[i].icode);
        EXPECT_EQ(got[i].element, want[i].element);
        EXPECT_EQ(trimmed(got[i].name), trimmed(want[i].name));
        // The tolerance covers rounding to three decimals (0.0005) plus float error from the
        // rotation.
        EXPECT_NEAR(got[i].x, want[i].x, 0.0011);
        EXPECT_NEAR(got[i].y, want[i].y, 0.0011);
        EXPECT_NEAR(got[i].z, want[i].z, 0.0011);
    }
}

std::string write_world_to_file(const std::string& dir) {
    std::string path = dir + "/world.pdb";
    FILE* f = fopen(path.c_str(), "w");
    EXPECT_TRUE(f);
    if (!f) return path;
    EXPECT_EQ(write_pdb(f), 0);
    fclose(f);
    return path;
}

TEST_F(PdbWriterTest, OurReaderReadsBackTheOnScreenOrientation) {
    // Centering is off so the reader keeps the coordinates as written; read_pdb must return the
    // atom count.
    opt_auto_center = 0;
    opt_save_conect = 1;
    opt_conect_hetero_only = 0;
    build_turned_world();
    std::vector<atom_row> want = world_rows(true);
    std::string dir = make_temp_dir();
    std::string path = write_world_to_file(dir);

    clear_world();
    gz_input* in = gz_open_for_reading(path.c_str());
    ASSERT_TRUE(in);
    EXPECT_EQ(read_pdb(in), (int)want.size());
    gz_close(in);
    expect_same_atoms(world_rows(false), want);
    std::filesystem::remove_all(dir);
}

// Runs a program without a shell, its standard output going to out_path.
int run_program(const std::vector<std::string>& args, const std::string& out_path) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The output file is truncated on each run and created with mode 0600.
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A Python interpreter that has Biopython, or empty.
std::string python_with_biopython(const std::string& dir) {
    for (const char* python : {"python3", "/usr/bin/python3"})
        if (run_program({python, "-c", "import Bio.PDB"}, dir + "/probe.txt") == 0) return python;
    return "";
}

// Prints one line per atom of the first model with ten |-separated fields: serial, name, residue
// name, chain, insertion code, residue number, x, y, z with three decimals, and element.
const char* kBiopythonDump = R"(
import sys
from Bio.PDB import PDBParser
s = PDBParser(QUIET=True).get_structure("w", sys.argv[1])
for a in s[0].get_atoms():
    r = a.get_parent()
    x, y, z = a.coord
    print("|".join(str(v) for v in (a.serial_number, a.get_name(), r.resname, r.get_parent().id, r.id[2],
                                    r.id[1], "%.3f" % x, "%.3f" % y, "%.3f" % z, a.element)))
)";

TEST_F(PdbWriterTest, BiopythonFindsTheSameAtoms) {
    std::string dir = make_temp_dir();
    std::string python = python_with_biopython(dir);
    if (python.empty()) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "Biopython is not installed";
    }
    build_turned_world();
    std::vector<atom_row> want = world_rows(true);
    std::string path = write_world_to_file(dir);
    std::string out = dir + "/atoms.txt";
    // A non-zero exit means Biopython could not parse the written file.
    ASSERT_EQ(run_program({python, "-c", kBiopythonDump, path}, out), 0);

    std::vector<atom_row> got;
    std::istringstream in(read_file(out));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string v; std::getline(fields, v, '|');) f.push_back(v);
        // Ten fields per line are expected; a name or field holding | would break this split.
        ASSERT_EQ(f.size(), 10u) << line;
        // Chain and insertion code are taken as their first character; the element symbol is
        // mapped back to its table index for comparison.
        got.push_back({std::stoi(f[0]), f[1], f[2], f[3][0], f[4][0], std::stoi(f[5]), std::stod(f[6]),
                       std::stod(f[7]), std::stod(f[8]), element_of_symbol(f[9])});
    }
    expect_same_atoms(got, want);
    std::filesystem::remove_all(dir);
}

}  // namespace
