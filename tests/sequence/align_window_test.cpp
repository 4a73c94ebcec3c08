// The sequence window's files, alignment and search under a real X server:
// a PIR file opened through the dialog and its two sequences aligned and
// saved, a FASTA file larger than the read may take ended with a box, the
// alignment preferences, what the windows show while a report is read, a
// real PSI-BLAST search that runs while the window stays responsive, ones
// refused a database name that the program would misread, and one that is
// cancelled.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/MainWindow.h"
#include "app/window_forms.h"
#include "core/config.h"
#include "sequence/AlignPrf.h"
#include "sequence/RunBlastForm.h"
#include "sequence/SeqGrid.h"
#include "sequence/SeqWindow.h"
#include "sequence/matrices.h"
#include "sequence/seq_files.h"
#include "sequence/seq_text.h"
#include "sequence/sequences.h"
#include "tests/app/window_fixture.h"
#include "tests/app/x_input.h"
#include "tests/support/external_tool.h"
#include "tests/support/fixtures.h"

// Last: X's own names (None, Status) would clash with the toolkit's.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace {

const char* hba = "VLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHFDLSHGSAQVKGHGKKVADALTNAVAHVDDMPNALSALSDLHAHKLRVDPVNFKLL"
                  "SHCLLVTLAAHLPAEFTPAVHASLDKFLASVSTVLTSKYR";
const char* hbb = "VHLTPEEKSAVTALWGKVNVDEVGGEALGRLLVVYPWTQRFFESFGDLSTPDAVMGNPKVKAHGKKVLGAFSDGLAHLDNLKGTFATLSELHCDKLHVDPE"
                  "NFRLLGNVLVCVLAHHFGKEFTPPVQAAYQKVVAGVANALAHKYH";

// The process id of a live child of ours (running or stopped, not yet
// ended) whose command is `name`, or -1 when there is none.
int live_child(const char* name) {
    int found = -1;
    DIR* d = opendir("/proc");
    if (!d) return -1;
    while (dirent* e = readdir(d)) {
        int pid = atoi(e->d_name);
        if (pid <= 0) continue;
        // A process may end while it is looked at: its file then reads as
        // nothing (the C++ stream would throw).
        char text[1024] = "";
        FILE* f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
        if (!f) continue;
        size_t n = fread(text, 1, sizeof text - 1, f);
        fclose(f);
        std::string stat(text, n);
        size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
        if (parent == getpid() && state != 'Z' && stat.substr(open + 1, close - open - 1) == name) found = pid;
    }
    closedir(d);
    return found;
}

class AlignWindowTest : public WindowTest {
protected:
    std::string dir_ = make_temp_dir();
    void SetUp() override {
        WindowTest::SetUp();
        start(data("1ubq.pdb"));
        // Sequences read from files stay while the world line is updated.
        seqproc_autoupdate = 0;
        SeqAnalyser->show();
        SeqAnalyser->move(660, 0);
        SeqAnalyser->resize(600, 420);
        QTest::qWait(200);
    }
    void TearDown() override {
        set_sequence_read_budget(0);
        WindowTest::TearDown();
    }
    static void seq_trigger(const char* menu, const char* caption) {
        if (QAction* a = item(SeqAnalyser->menuBar(), {menu, caption}))
            a->trigger();
        else
            ADD_FAILURE() << "no item " << caption;
        QTest::qWait(50);
    }
    // Chooses the file and the filter (1-based) in the window's file dialog.
    static void choose_in_dialog(const std::string& path, int filter) {
        on_next_modal([path, filter](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(d, nullptr);
            d->selectNameFilter(d->nameFilters().value(filter - 1));
            d->selectFile(QString::fromStdString(path));
            QMetaObject::invokeMethod(d, "accept");
        });
    }
    sequence* last(int back = 0) {
        sequence* s = seq_last();
        while (s && back--) s = s->prev;
        return s;
    }
    void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
};

TEST_F(AlignWindowTest, PirFileOpenedAlignedAndSavedAsFasta) {
    ASSERT_GT(substitution_matrix_count, 0) << "data/matrix was not loaded";
    std::string pir = dir_ + "/globins.pir";
    write(pir, std::string(">P1;HBA\nhaemoglobin alpha\n") + hba + "*\n>P1;HBB\nhaemoglobin beta\n" + hbb + "*\n");
    int before = seq_count();
    choose_in_dialog(pir, 4);
    EXPECT_EQ(SeqAnalyser->OpenSeqFile, nullptr);
    seq_trigger("&File", "&Open sequence or alignment file...");
    ASSERT_EQ(seq_count(), before + 2);
    EXPECT_EQ(SeqAnalyser->OpenSeqFile->nameFilters()[3], "PIR (*.*) (*)");
    EXPECT_STREQ(last(1)->name, "HBA");
    EXPECT_EQ(sequence_text(last()), hbb);

    last(1)->selected = last()->selected = 1;
    seq_recount_selected();
    seq_trigger("&Align", "&Align selected sequences");
    std::string a = sequence_text(last(1)), b = sequence_text(last());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_GT(a.size(), strlen(hbb));
    EXPECT_EQ(SeqAnalyser->StatusText().toStdString(), "Alignment length: " + std::to_string(a.size()));
    // The helices line up: HBA's "AWGKV" stands over HBB's "LWGKV".
    EXPECT_EQ(b.substr(a.find("AWGKV"), 5), "LWGKV");
    grab_screen("seqwindow_aligned.png", SeqAnalyser->frameGeometry());

    std::string fasta = dir_ + "/aligned.fa";
    write(fasta, "old");
    answer = 1;
    choose_in_dialog(fasta, 4);
    seq_trigger("&File", "&Save sequence or alignment file...");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Output file already exists. Do you wish to overwrite it?");
    std::string saved = read_file(fasta);
    EXPECT_NE(saved.find("> HBA\n"), std::string::npos);
    EXPECT_NE(saved.find(a.substr(0, 80)), std::string::npos);
}

// The sequence window goes after the leak report at shutdown; its matrices
// must not be reported.
// A gzip-compressed FASTA file of some 300 million letters (a chromosome's
// size) stops at the read's budget, here 64 MB: the box says so, the short
// sequence and the long one's letters read so far are shown, and the window
// goes on reading the next file.
TEST_F(AlignWindowTest, AFileLargerThanTheReadMayTakeEndsWithABox) {
    std::string line, lines;
    for (int k = 0; k < 60; k++) line += "ACDEFGHIKLMNPQRSTVWY"[(k * 7) % 20];
    while (lines.size() < (1u << 20)) lines += line + "\n";
    std::string fasta = dir_ + "/chromosome.fa.gz";
    write_gzip_repeating(fasta, "> short\nACDEF\n> long\n", lines, 300);
    set_sequence_read_budget(64u << 20);
    int before = seq_count();
    choose_in_dialog(fasta, 3);
    {
        RealMessages boxes("seqwindow_memory_box.png");
        seq_trigger("&File", "&Open sequence or alignment file...");
        for (int k = 0; k < 100 && boxes.texts.empty(); k++) QTest::qWait(100);
        ASSERT_EQ(boxes.texts.size(), 1u);
        const std::string& said = boxes.texts[0];
        std::string begins = "Reading " + fasta + " stopped after 2 sequence(s) of ";
        EXPECT_EQ(said.substr(0, begins.size()), begins) << said;
        EXPECT_NE(said.find("the rest would take more than the 64 MB of memory that reading a file may take now"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("What was read before is kept."), std::string::npos) << said;
    }
    ASSERT_EQ(seq_count(), before + 2);
    EXPECT_EQ(sequence_text(last(1)), "ACDEF");
    EXPECT_EQ(sequence_text(last()).substr(0, 60), line);
    EXPECT_GT(last()->length, 100000);
    SeqAnalyser->raise();
    grab_screen("seqwindow_after_memory_box.png", SeqAnalyser->frameGeometry());

    set_sequence_read_budget(0);
    std::string pir = dir_ + "/globin.pir";
    write(pir, std::string(">P1;HBA\nhaemoglobin alpha\n") + hba + "*\n");
    choose_in_dialog(pir, 4);
    seq_trigger("&File", "&Open sequence or alignment file...");
    ASSERT_EQ(seq_count(), before + 3);
    EXPECT_EQ(sequence_text(last()), hba);
    EXPECT_TRUE(errors.empty());
}

TEST_F(AlignWindowTest, ClosingWithTheMatricesLoadedReportsNoLeak) {
    ASSERT_GT(substitution_matrix_count, 0);
    close_window();
    EXPECT_EQ(substitution_matrix_count, 0);
    for (const std::string& e : errors) EXPECT_EQ(e.find("MEMDEBUG"), std::string::npos) << e;
}

TEST_F(AlignWindowTest, OneMarkedSequenceIsNotAligned) {
    for (sequence* s = seq_list; s; s = s->next) s->selected = 0;
    seq_list->selected = 1;
    seq_recount_selected();
    seq_trigger("&Align", "&Align selected sequences");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "At least two sequences must be selected for alignment.");
}

TEST_F(AlignWindowTest, PreferencesTakeTheChosenMatrixAndKeepUntouchedValues) {
    ASSERT_EQ(AlignmentPref->ComboBox1->count(), substitution_matrix_count);
    EXPECT_EQ(AlignmentPref->ComboBox1->itemText(0), " BLOSUM62");
    on_next_modal([](QWidget* w) {
        grab_screen("alignment_preferences.png", w->frameGeometry());
        auto* combo = w->findChild<QComboBox*>("ComboBox1");
        ASSERT_NE(combo, nullptr);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_End);
        EXPECT_EQ(combo->currentText(), " PAM250");
        EXPECT_EQ(w->findChild<QLineEdit*>("Edit1")->text(), "-14.00");
        EXPECT_EQ(w->findChild<QLineEdit*>("Edit2")->text(), "-2.00");
        w->findChild<QPushButton*>("cancel")->click();
    });
    seq_trigger("&Align", "Alignment &preferences...");
    // The choice takes effect at once, also after Cancel.
    EXPECT_EQ(current_matrix, substitution_matrix_count - 1);
    EXPECT_FLOAT_EQ(gap_open, -14);

    // A value shown with two decimals is not rounded by OK; a typed one is read.
    gap_extend = -0.125f;
    on_next_modal([](QWidget* w) {
        EXPECT_EQ(w->findChild<QLineEdit*>("Edit2")->text(), "-0.13");
        auto* open = w->findChild<QLineEdit*>("Edit1");
        open->selectAll();
        QTest::keyClicks(open, "-12.5");
        w->findChild<QPushButton*>("ok")->click();
    });
    seq_trigger("&Align", "Alignment &preferences...");
    EXPECT_FLOAT_EQ(gap_open, -12.5f);
    EXPECT_FLOAT_EQ(gap_extend, -0.125f);
}

TEST_F(AlignWindowTest, SearchWithoutSequencesIsRefused) {
    seq_free_all();
    seq_trigger("Sea&rch", "Run PSI-BLAST search");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "No sequence for database search.");
}

// The pixels of the cursor the X server shows now (read on a connection
// of the test's own, so what the program sent it counts only once sent).
std::vector<unsigned long> server_cursor() {
    std::vector<unsigned long> pixels;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return pixels;
    if (XFixesCursorImage* image = XFixesGetCursorImage(d)) {
        pixels.assign(image->pixels, image->pixels + image->width * image->height);
        pixels.push_back((unsigned long)image->width << 16 | image->height);
        XFree(image);
    }
    XCloseDisplay(d);
    return pixels;
}

// What the windows show at each status text and each error box of a read.
struct shown_while_reading {
    std::vector<std::string> status;  // the main window's status line
    std::vector<bool> busy;           // the program's cursor the busy one
    QImage bar;                       // the X server's picture of the status bar at the first
    std::vector<unsigned long> cursor;  // and its cursor
    std::vector<bool> busy_at_box;
};
shown_while_reading shown;
engine_sink windows_sink;

bool busy_cursor() {
    const QCursor* c = QApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

QImage status_bar_on_screen() {
    QStatusBar* bar = ZelWindow->statusBar();
    QPoint at = bar->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), bar->width(), bar->height()).toImage();
}

// A large report takes seconds to read: meanwhile the program's cursor is
// the busy one and the main window's status line, on the X server's screen,
// names the report; the box of a refused report comes once the cursor is
// back.
TEST_F(AlignWindowTest, ReadingAReportShowsThatWorkGoesOn) {
    windows_sink = current_engine_sink();
    engine_sink watching = windows_sink;
    watching.set_status_text = [](const char* text) {
        windows_sink.set_status_text(text);
        shown.status.push_back(ZelWindow->statusText().toStdString());
        shown.busy.push_back(busy_cursor());
        if (!shown.bar.isNull()) return;
        shown.bar = status_bar_on_screen();
        shown.cursor = server_cursor();
    };
    watching.error_box = [](const char* text) {
        shown.busy_at_box.push_back(busy_cursor());
        windows_sink.error_box(text);
    };
    install_engine_sink(&watching);
    shown = {};
    // The pointer rests on the sequence window's grid, as the user's does
    // after choosing the file.
    XInput x;
    ASSERT_TRUE(x.ok());
    QPoint grid = SeqAnalyser->StringGrid1->mapToGlobal(SeqAnalyser->StringGrid1->rect().center());
    x.move_pointer(grid.x(), grid.y());
    QTest::qWait(200);
    std::vector<unsigned long> idle = server_cursor();
    ASSERT_FALSE(idle.empty()) << "the X server has no fixes extension";
    std::string report = dir_ + "/report.html";
    write(report, "Length=5\n> hit\nQuery  1 ACDEF 5\n\nSbjct  1 ACDEF 5\n\n\n");
    int before = seq_count();
    choose_in_dialog(report, 2);
    seq_trigger("&File", "&Open sequence or alignment file...");
    EXPECT_EQ(seq_count(), before + 1);
    EXPECT_EQ(shown.status, (std::vector<std::string>{"Reading BLAST report " + report + "...", "Done."}));
    EXPECT_EQ(shown.busy, (std::vector<bool>{true, true}));
    EXPECT_NE(shown.cursor, idle) << "the busy cursor did not reach the X server";
    EXPECT_FALSE(busy_cursor());
    QTest::qWait(200);
    EXPECT_EQ(server_cursor(), idle);
    // The status line as the screen showed it during the read, and after.
    WindowTest::save_png(shown.bar, "status_while_reading.png");
    QImage after = status_bar_on_screen();
    WindowTest::save_png(after, "status_after_reading.png");
    EXPECT_NE(shown.bar, after);

    shown = {};
    write(report, "Length=5\nQuery  0 A 1\n\nSbjct  1 A 1\n");
    choose_in_dialog(report, 2);
    seq_trigger("&File", "&Open sequence or alignment file...");
    EXPECT_EQ(seq_count(), before + 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("a query position below 1"), std::string::npos) << errors[0];
    EXPECT_EQ(shown.busy_at_box, (std::vector<bool>{false}));
    EXPECT_EQ(shown.status, (std::vector<std::string>{"Reading BLAST report " + report + "...", ""}));
    EXPECT_FALSE(busy_cursor());
    install_engine_sink(&windows_sink);
}

TEST_F(AlignWindowTest, RealSearchRunsWhileTheWindowStaysResponsive) {
    bool ok = false;
    std::string psiblast = run_program({"sh", "-c", "command -v psiblast"}, &ok);
    if (!ok) GTEST_SKIP() << "psiblast (ncbi-blast+) is not installed";
    run_program({"makeblastdb", "-in", data("proteins.fa"), "-dbtype", "prot", "-out", dir_ + "/proteins"}, &ok);
    ASSERT_TRUE(ok);
    snprintf(blast_exe_path, sizeof blast_exe_path, "%s", psiblast.substr(0, psiblast.find('\n')).c_str());
    snprintf(blast_data_path, sizeof blast_data_path, "%s", dir_.c_str());
    blast_evalue = 1e-14f;
    blast_iterations = 1;
    int before = seq_count();
    // The query: ubiquitin, gathered from the loaded structure.
    // A timer of the dialog's counts its ticks while psiblast is alive. The
    // first such tick stops the program, so that it is sure to live through
    // the next ones however fast it is, and the fifth lets it go on. A
    // window thread that waited for the program would run no tick while it
    // lives.
    static int ticks_while_alive;
    ticks_while_alive = 0;
    on_next_modal([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "PSI-BLAST Search");
        grab_screen("psiblast_dialog.png", w->frameGeometry());
        EXPECT_EQ(w->findChild<QComboBox*>("ComboBox1")->currentText(), "proteins");
        // The small value is shown without being rounded to zero.
        EXPECT_EQ(w->findChild<QLineEdit*>("Edit5")->text(), "1e-14");
        auto* counter = new QTimer(w);
        QObject::connect(counter, &QTimer::timeout, [] {
            int pid = live_child("psiblast");
            if (pid < 0) return;
            if (++ticks_while_alive == 1) kill(pid, SIGSTOP);
            if (ticks_while_alive == 5) kill(pid, SIGCONT);
        });
        counter->start(10);
        w->findChild<QPushButton*>("BitBtn1")->click();
    });
    seq_trigger("Sea&rch", "Run PSI-BLAST search");
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
    bool done_shown = false;
    for (QLabel* l : ZelWindow->findChildren<QLabel*>()) done_shown = done_shown || l->text() == "Done.";
    EXPECT_TRUE(done_shown) << "\"Done.\" in the main window's status bar";
    // The event loop went on while the program ran.
    EXPECT_GE(ticks_while_alive, 5);
    ASSERT_EQ(seq_count(), before + 1);
    EXPECT_STREQ(last()->name, "1UBQ_A");
    EXPECT_EQ(sequence_text(last()), sequence_text(seq_list));
    // Without a window manager the main window's tool windows come back over
    // the sequence window when the dialog closes; a user would bring it up.
    SeqAnalyser->raise();
    grab_screen("seqwindow_psiblast.png", SeqAnalyser->frameGeometry());
}

// Paths typed into the two path boxes count like chosen ones: the database
// list follows the typed data path and Run starts the typed program.
TEST_F(AlignWindowTest, TypedPathsCountLikeChosenOnes) {
    bool ok = false;
    std::string psiblast = run_program({"sh", "-c", "command -v psiblast"}, &ok);
    if (!ok) GTEST_SKIP() << "psiblast (ncbi-blast+) is not installed";
    psiblast = psiblast.substr(0, psiblast.find('\n'));
    run_program({"makeblastdb", "-in", data("proteins.fa"), "-dbtype", "prot", "-out", dir_ + "/proteins"}, &ok);
    ASSERT_TRUE(ok);
    blast_exe_path[0] = blast_data_path[0] = 0;
    blast_evalue = 1e-14f;
    int before = seq_count();
    on_next_modal([&](QWidget* w) {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        auto* databases = w->findChild<QComboBox*>("ComboBox1");
        EXPECT_EQ(databases->count(), 0);
        auto* program = w->findChild<QLineEdit*>("Edit1");
        program->setFocus();
        QTest::keyClicks(program, QString::fromStdString(psiblast));
        auto* folder = w->findChild<QLineEdit*>("Edit4");
        folder->setFocus();
        QTest::keyClicks(folder, QString::fromStdString(dir_));
        QTest::keyClick(folder, Qt::Key_Tab);
        EXPECT_EQ(databases->currentText(), "proteins");
        grab_screen("psiblast_typed_paths.png", w->frameGeometry());
        QTest::mouseClick(w->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
    });
    seq_trigger("Sea&rch", "Run PSI-BLAST search");
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
    EXPECT_STREQ(blast_exe_path, psiblast.c_str());
    EXPECT_STREQ(blast_data_path, dir_.c_str());
    ASSERT_EQ(seq_count(), before + 1) << "the search found its hit";
    EXPECT_STREQ(last()->name, "1UBQ_A");
}

// A colleague's file in a shared data folder offers a database under a name
// that the program would misread: blastpgp hands the name to a shell, and
// psiblast ends its quoted database at a '"', so "proteins\"x" would search
// "proteins". Run on it shows a box that names it and tells why, nothing
// runs, and the dialog stays for another choice: a search of the real
// database then finds its hit.
struct planted_name {
    const char* program;
    const char* planted;
    const char* box;
};

class PlantedNameTest : public AlignWindowTest, public ::testing::WithParamInterface<planted_name> {};

TEST_P(PlantedNameTest, RunOnItIsRefusedAndTheDialogStays) {
    const planted_name& c = GetParam();
    bool ok = false;
    std::string program = run_program({"sh", "-c", std::string("command -v ") + c.program}, &ok);
    if (!ok) GTEST_SKIP() << c.program << " is not installed";
    run_program({"makeblastdb", "-in", data("proteins.fa"), "-dbtype", "prot", "-out", dir_ + "/proteins"}, &ok);
    ASSERT_TRUE(ok);
    write(dir_ + "/" + c.planted + ".pin", "not a database\n");
    std::string temporary = dir_ + "/temporary";
    ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
    snprintf(temp_files_path, sizeof temp_files_path, "%s", temporary.c_str());
    snprintf(blast_exe_path, sizeof blast_exe_path, "%s", program.substr(0, program.find('\n')).c_str());
    snprintf(blast_data_path, sizeof blast_data_path, "%s", dir_.c_str());
    blast_evalue = 1e-14f;
    blast_iterations = 1;
    int before = seq_count();
    std::vector<std::string> boxes;
    {
        RealMessages shown(QString(c.program) + "_planted_database.png");
        on_next_modal([&](QWidget* w) {
            w->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            auto* databases = w->findChild<QComboBox*>("ComboBox1");
            auto* run = w->findChild<QPushButton*>("BitBtn1");
            ASSERT_EQ(databases->count(), 2);
            ASSERT_GE(databases->findText(c.planted), 0);
            databases->setCurrentIndex(databases->findText(c.planted));
            QTest::mouseClick(run, Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.texts.empty(); }, 5000)) << "no box came";
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(run->isEnabled());
            boxes = shown.texts;
            databases->setCurrentIndex(databases->findText("proteins"));
            QTest::mouseClick(run, Qt::LeftButton);
        });
        seq_trigger("Sea&rch", "Run PSI-BLAST search");
        EXPECT_EQ(shown.texts, boxes) << "a box of the search with the real database";
    }
    EXPECT_EQ(boxes, (std::vector<std::string>{c.box}));
    EXPECT_EQ(run_program({"find", dir_, "-name", "PWNED*"}, &ok), "") << "the planted command ran";
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
    EXPECT_FALSE(RunBlast->isVisible());
    ASSERT_EQ(seq_count(), before + 1) << "the search found its hit";
    EXPECT_STREQ(last()->name, "1UBQ_A");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, PlantedNameTest,
    ::testing::Values(planted_name{"blastpgp", "x;id>PWNED;",
                                   "Cannot run blastpgp with the database \"x;id>PWNED;\": the name holds characters "
                                   "other than letters, digits, \".\", \"_\", \"+\" and \"-\", and blastpgp hands it "
                                   "to a shell."},
                      planted_name{"psiblast", "proteins\"x",
                                   "Cannot run psiblast with the database \"proteins\"x\": psiblast ends the database "
                                   "it is given at the '\"' in it, and would search another database."}),
    [](const ::testing::TestParamInfo<planted_name>& info) { return std::string(info.param.program); });

// The controls write their settings at once; an unfinished number stops
// Run with the conversion message and leaves the dialog open.
TEST_F(AlignWindowTest, SearchDialogControlsAndAnUnfinishedExpectationValue) {
    blast_iterations = 2;
    blast_low_complexity = 1;
    blast_evalue = 0.001f;
    on_next_modal([](QWidget* w) {
        EXPECT_EQ(w->findChild<QLineEdit*>("Edit5")->text(), "0.0010000000");
        auto* spin = w->findChild<QSpinBox*>("UpDown1");
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_Up);
        EXPECT_EQ(blast_iterations, 3);
        w->findChild<QCheckBox*>("CheckBox1")->click();
        EXPECT_EQ(blast_low_complexity, 0);
        auto* evalue = w->findChild<QLineEdit*>("Edit5");
        evalue->selectAll();
        QTest::keyClicks(evalue, "1e-");
        w->findChild<QPushButton*>("BitBtn1")->click();
        EXPECT_TRUE(w->isVisible());
        w->findChild<QPushButton*>("BitBtn2")->click();
    });
    seq_trigger("Sea&rch", "Run PSI-BLAST search");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "'1e-' is not a valid floating point value.");
    // Typing converts at every change: "1" was a whole number on the way.
    EXPECT_FLOAT_EQ(blast_evalue, 1.0f);
}

TEST_F(AlignWindowTest, CancelEndsARunningSearch) {
    std::string fake = dir_ + "/slowblast";
    write(fake, "#!/bin/sh\necho $$ > " + dir_ + "/pid\nexec sleep 60\n");
    chmod(fake.c_str(), 0700);
    snprintf(blast_exe_path, sizeof blast_exe_path, "%s", fake.c_str());
    snprintf(blast_data_path, sizeof blast_data_path, "%s", dir_.c_str());
    int before = seq_count();
    on_next_modal([](QWidget* w) {
        w->findChild<QPushButton*>("BitBtn1")->click();
        QTimer::singleShot(500, w, [w] {
            EXPECT_FALSE(w->findChild<QPushButton*>("BitBtn1")->isEnabled());
            w->findChild<QPushButton*>("BitBtn2")->click();
        });
    });
    seq_trigger("Sea&rch", "Run PSI-BLAST search");
    EXPECT_EQ(seq_count(), before);
    EXPECT_FALSE(RunBlast->isVisible());
    int pid = atoi(read_file(dir_ + "/pid").c_str());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kill(pid, 0), -1);
}

}  // namespace
