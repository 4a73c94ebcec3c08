// Start-up of the real program under the test's X server: a file on the
// command line that raises a dialog, a view without an OpenGL context, and a
// second copy that hands its file to the first (also while the first shows
// a box, and where the copies meet). The program's windows are found by
// their titles in the X server's window tree.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <regex>
#include <string>

#include "app/MainWindow.h"
#include "core/config.h"
#include "core/hooks.h"
#include "files/file_types.h"
#include "files/open_driver.h"
#include "files/save_driver.h"
#include "model/colors.h"
#include "model/records.h"
#include "tests/app/window_fixture.h"
#include "tests/app/x_input.h"
#include "tests/support/fixtures.h"
#include "tests/support/other_user.h"
#include "app/window_forms.h"
#include "tools/FileChooserForm.h"
#include "sequence/RunBlastForm.h"

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The X window that the process `pid` shows with that title, or 0 (the
// test's own hidden windows carry titles too).
unsigned long shown_window(qint64 pid, const QString& title) {
    for (const QString& line : run("xwininfo", {"-root", "-tree"}).split('\n')) {
        if (!line.contains("\"" + title + "\":")) continue;
        QString id = line.trimmed().section(' ', 0, 0);
        if (!run("xprop", {"-id", id, "_NET_WM_PID"}).contains(QString(" = %1").arg(pid))) continue;
        if (run("xwininfo", {"-id", id}).contains("Map State: IsViewable")) return id.toULong(nullptr, 16);
    }
    return 0;
}

bool shows_window(qint64 pid, const QString& title) { return shown_window(pid, title) != 0; }

// Waits (the event loop running) until the window is shown, or until it is
// gone when `shown` is false.
bool wait_for_window(qint64 pid, const QString& title, int ms = 60000, bool shown = true) {
    QElapsedTimer clock;
    clock.start();
    while (!clock.hasExpired(ms)) {
        if (shows_window(pid, title) == shown) return true;
        QTest::qWait(250);
    }
    return false;
}

void keep_screen(const QString& name) { WindowTest::grab_screen("live_view_png/" + name + ".png"); }

// A copy of the program with its own runtime and configuration directories,
// so that it is the first copy whatever else runs.
class ProgramCopy {
public:
    explicit ProgramCopy(const std::string& runtime = make_temp_dir()) : runtime_(runtime) {
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime_));
        env_.insert("XDG_CONFIG_HOME", QString::fromStdString(make_temp_dir()));
    }
    ~ProgramCopy() {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(5000);
        }
    }
    void set(const char* name, const char* value) { env_.insert(name, value); }
    void unset(const char* name) { env_.remove(name); }
    void start(const std::string& file, const QString& program = ZEL_PROGRAM) {
        p_.setProcessEnvironment(env_);
        p_.start(program, file.empty() ? QStringList() : QStringList{QString::fromStdString(file)});
        ASSERT_TRUE(p_.waitForStarted(5000));
    }
    bool running() const { return p_.state() == QProcess::Running; }
    QProcess& process() { return p_; }
    const std::string& runtime() const { return runtime_; }

private:
    std::string runtime_;
    QProcessEnvironment env_;
    QProcess p_;
};

void write_file_at(const std::string& path, const QByteArray& bytes) {
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path;
    f.write(bytes);
}

std::string write_file(const std::string& name, const QByteArray& bytes) {
    std::string path = make_temp_dir() + "/" + name;
    write_file_at(path, bytes);
    return path;
}

QByteArray random_bytes(int n) {
    QByteArray b(n, 0);
    unsigned x = 12345;
    for (char& c : b) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return b;
}

// The program's own copies need this process's application only to wait
// and to look at the screen.
class ProgramStartUp : public WindowTest {};

struct DialogCase {
    const char* name;
    const char* file;
    QByteArray content;
    const char* title;
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class StartUpDialogTest : public WindowTest, public ::testing::WithParamInterface<DialogCase> {};

// The dialog is shown over the shown main window, and the program keeps
// running.
TEST_P(StartUpDialogTest, TheCommandLineFileRaisesItsDialogAfterTheWindowIsShown) {
    const DialogCase& c = GetParam();
    ProgramCopy program;
    program.start(write_file(c.file, c.content));
    qint64 pid = program.process().processId();
    EXPECT_TRUE(wait_for_window(pid, c.title)) << "no window titled " << c.title;
    EXPECT_TRUE(shows_window(pid, "Zelmoranthe")) << "the main window is not shown";
    keep_screen(c.name);
    EXPECT_TRUE(program.running()) << "the program ended: " << program.process().readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Program, StartUpDialogTest,
    ::testing::Values(DialogCase{"RandomBytesAskForTheType", "junk.pdb", random_bytes(4000), "Choose a file type"},
                      DialogCase{"HeaderOnlyEntryIsRefused", "header.pdb",
                                 "HEADER    HYDROLASE                               01-JAN-00   1XYZ              \n"
                                 "REMARK   2 RESOLUTION. 2.00 ANGSTROMS.                                        \n"
                                 "END                                                                           \n",
                                 "Zelmoranthe Error"}),
    [](const ::testing::TestParamInfo<DialogCase>& i) { return std::string(i.param.name); });

// Without an OpenGL context the user is told so, and the window still opens.
TEST_F(ProgramStartUp, AViewWithoutOpenGLSaysSo) {
    ProgramCopy program;
    program.set("QT_XCB_GL_INTEGRATION", "none");
    program.start("");
    EXPECT_TRUE(wait_for_window(program.process().processId(), "Zelmoranthe Error")) << "no error box";
    keep_screen("no_opengl");
    EXPECT_TRUE(program.running());
}

// A second copy started with a file hands it to the first, which opens it
// (and names its world after it) as if it had been chosen in its Open
// dialog; the second copy ends.
TEST_F(ProgramStartUp, ASecondCopyHandsItsFileToTheFirst) {
    ProgramCopy first;
    first.start(std::string(ZEL_TEST_DATA "/1ubq.pdb"));
    qint64 pid = first.process().processId();
    ASSERT_TRUE(wait_for_window(pid, "Zelmoranthe - 1ubq.pdb"));
    ProgramCopy second(first.runtime());
    second.start(std::string(ZEL_TEST_DATA "/133d.pdb"));
    ASSERT_TRUE(second.process().waitForFinished(20000)) << "the second copy kept running";
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_TRUE(wait_for_window(pid, "Zelmoranthe - 133d.pdb", 20000)) << "the first copy did not open the file";
    keep_screen("second_copy_file");
    EXPECT_TRUE(first.running());
}

// The first `lines` lines of a world dump of two worlds, written as `name`.
std::string cut_world_dump(const char* name, int lines) {
    return write_file(name, QByteArray::fromStdString(first_lines(ZEL_TEST_DATA "/golden/1ubq_h36.zel.txt", lines)));
}

// A world dump of 1ubq with its view fitted, as the program saves one; made
// by the engine in this process, whose windows are closed.
std::string fitted_world_dump(const char* name) {
    std::string path = make_temp_dir() + "/" + name;
    engine_sink windows = current_engine_sink();
    install_engine_sink(nullptr);
    init_data_model();
    make_color_ramp(1);  // blue-green-red, as the main window makes it
    opt_auto_center = 1;
    EXPECT_EQ(open_structure_file(ZEL_TEST_DATA "/1ubq.pdb", "", 1), OPEN_DONE);
    EXPECT_EQ(save_structure_file(path.c_str(), FILE_TYPE_WORLD_DUMP), 0);
    destroy_all();
    install_engine_sink(&windows);
    return path;
}

QString errors_of(ProgramCopy& p) { return QString::fromLocal8Bit(p.process().readAllStandardError()); }

// A first file whose reader raises its error box half-way: a PDB entry
// without atom records (refused, so the reader takes back what it made), and
// a world dump cut off inside its first world (which has already replaced
// every world).
struct BoxCase {
    const char* name;
    std::function<std::string()> first_file;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class HandOverDuringBoxTest : public WindowTest, public ::testing::WithParamInterface<BoxCase> {};

// A second copy hands over a world dump (which frees every world) while the
// first copy's reader shows its box. The file waits until the box is closed
// by a key press and the reader has finished, then opens; the first copy
// keeps running without a sanitizer report.
TEST_P(HandOverDuringBoxTest, TheHandedOverFileWaitsUntilTheBoxIsClosed) {
    ProgramCopy first;
    first.start(GetParam().first_file());
    qint64 pid = first.process().processId();
    ASSERT_TRUE(wait_for_window(pid, "Zelmoranthe Error")) << errors_of(first).toStdString();
    ProgramCopy second(first.runtime());
    second.start(fitted_world_dump("second.zel"));
    ASSERT_TRUE(second.process().waitForFinished(20000)) << "the second copy kept running";
    EXPECT_EQ(second.process().exitCode(), 0);
    QTest::qWait(2000);  // the request has reached the first copy
    unsigned long box = shown_window(pid, "Zelmoranthe Error");
    ASSERT_NE(box, 0u) << "the box went away by itself: " << errors_of(first).toStdString();
    EXPECT_FALSE(shows_window(pid, "Zelmoranthe - second.zel")) << "the file was opened inside the box";
    keep_screen(QString(GetParam().name) + "_box");
    ASSERT_TRUE(press_return_on(box));
    EXPECT_TRUE(wait_for_window(pid, "Zelmoranthe Error", 20000, false)) << "the key press did not close the box";
    EXPECT_TRUE(wait_for_window(pid, "Zelmoranthe - second.zel", 30000)) << "the handed-over file did not open";
    QTest::qWait(1500);  // frames of the new worlds are drawn
    keep_screen(QString(GetParam().name) + "_opened");
    QString report = errors_of(first);
    EXPECT_TRUE(first.running()) << report.toStdString();
    EXPECT_FALSE(report.contains("Sanitizer")) << report.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Program, HandOverDuringBoxTest,
    ::testing::Values(BoxCase{"PdbWithoutAtoms",
                              [] {
                                  return write_file("no_atoms.pdb",
                                                    "HEADER    HYDROLASE                               01-JAN-00   1XYZ\n"
                                                    "END\n");
                              }},
                      BoxCase{"TruncatedWorldDump", [] { return cut_world_dump("cut.zel", 3000); }}),
    [](const ::testing::TestParamInfo<BoxCase>& i) { return std::string(i.param.name); });

// Two runs, each with its own runtime folder and a shared temporary folder,
// as parallel test runs or two users have: each second copy reaches its own
// first copy.
TEST_F(ProgramStartUp, CopiesWithTheirOwnRuntimeFoldersDoNotMeet) {
    std::string shared_tmp = make_temp_dir();
    ProgramCopy a, b;
    a.set("TMPDIR", shared_tmp.c_str());
    b.set("TMPDIR", shared_tmp.c_str());
    a.start("");
    qint64 a_pid = a.process().processId();
    ASSERT_TRUE(wait_for_window(a_pid, "Zelmoranthe"));
    b.start("");
    qint64 b_pid = b.process().processId();
    ASSERT_TRUE(wait_for_window(b_pid, "Zelmoranthe"));
    ProgramCopy a_second(a.runtime());
    a_second.set("TMPDIR", shared_tmp.c_str());
    a_second.start(std::string(ZEL_TEST_DATA "/133d.pdb"));
    ASSERT_TRUE(a_second.process().waitForFinished(20000)) << "the second copy kept running";
    EXPECT_TRUE(wait_for_window(a_pid, "Zelmoranthe - 133d.pdb", 20000)) << "its own first copy did not open it";
    EXPECT_FALSE(shows_window(b_pid, "Zelmoranthe - 133d.pdb")) << "the other run's copy opened it";
}

// A copy that may not run beside the first but cannot reach it (the lock is
// held, nobody answers) says why and starts as a copy of its own, with its
// file open.
TEST_F(ProgramStartUp, ACopyThatCannotHandOverStartsItself) {
    ProgramCopy program;
    QFile lock(QString::fromStdString(program.runtime() + "/ZelmorantheMutexString.lock"));
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_EQ(flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
    program.start(std::string(ZEL_TEST_DATA "/133d.pdb"));
    qint64 pid = program.process().processId();
    EXPECT_TRUE(wait_for_window(pid, "Zelmoranthe - 133d.pdb")) << "the copy did not start with its file";
    EXPECT_TRUE(errors_of(program).contains("starting another copy")) << errors_of(program).toStdString();
    keep_screen("copy_without_hand_over");
}

// Without a runtime folder the copies meet in a folder of this user's own,
// which only the user may enter, in the temporary folder.
TEST_F(ProgramStartUp, WithoutARuntimeFolderTheCopiesMeetInAPrivateFolder) {
    std::string tmp = make_temp_dir();
    ProgramCopy first, second;
    for (ProgramCopy* p : {&first, &second}) {
        p->set("TMPDIR", tmp.c_str());
        p->unset("XDG_RUNTIME_DIR");
    }
    first.start(std::string(ZEL_TEST_DATA "/1ubq.pdb"));
    qint64 pid = first.process().processId();
    ASSERT_TRUE(wait_for_window(pid, "Zelmoranthe - 1ubq.pdb"));
    QString folder = QString::fromStdString(tmp) + QString("/zelmoranthe-%1").arg(getuid());
    struct stat st;
    ASSERT_EQ(lstat(folder.toLocal8Bit().constData(), &st), 0) << "no folder " << folder.toStdString();
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo::exists(folder + "/ZelmorantheMutexString")) << "the socket is not in the folder";
    second.start(std::string(ZEL_TEST_DATA "/133d.pdb"));
    ASSERT_TRUE(second.process().waitForFinished(20000)) << "the second copy kept running";
    EXPECT_TRUE(wait_for_window(pid, "Zelmoranthe - 133d.pdb", 20000)) << "the first copy did not open the file";
}

// A folder of that name that others may enter, or that another user made,
// is not used: the copy says which it is and starts with its file.
struct ForeignFolderCase {
    const char* name;
    bool (*spoil)(const char* folder);  // false when this machine does not allow it
    const char* said;
};

void PrintTo(const ForeignFolderCase& c, std::ostream* os) { *os << c.name; }

class ForeignFolder : public WindowTest, public ::testing::WithParamInterface<ForeignFolderCase> {};

TEST_P(ForeignFolder, IsNotUsedForTheHandOver) {
    std::string tmp = make_temp_dir();
    QString folder = QString::fromStdString(tmp) + QString("/zelmoranthe-%1").arg(getuid());
    ASSERT_TRUE(QDir().mkdir(folder));
    if (!GetParam().spoil(folder.toLocal8Bit().constData())) GTEST_SKIP() << "only root can act as two users";
    ProgramCopy program;
    program.set("TMPDIR", tmp.c_str());
    program.unset("XDG_RUNTIME_DIR");
    program.start(std::string(ZEL_TEST_DATA "/1ubq.pdb"));
    EXPECT_TRUE(wait_for_window(program.process().processId(), "Zelmoranthe - 1ubq.pdb"));
    EXPECT_TRUE(QDir(folder).isEmpty()) << "the program wrote into the folder";
    QString errors = errors_of(program);
    EXPECT_TRUE(errors.contains("the folder " + folder + " " + GetParam().said)) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ForeignFolder,
    ::testing::Values(
        ForeignFolderCase{"OpenToOthers", [](const char* f) { return chmod(f, 0777) == 0; },
                          "may be entered by other users"},
        ForeignFolderCase{"AnotherUsers",
                          [](const char* f) { return can_act_as_others() && chown(f, other_uid(), other_gid()) == 0; },
                          "belongs to another user"}),
    [](const ::testing::TestParamInfo<ForeignFolderCase>& info) { return std::string(info.param.name); });

// Where the window with that id lies on the screen.
QRect window_area(unsigned long id) {
    QString info = run("xwininfo", {"-id", QString::number(id)});
    auto value = [&info](const char* key) {
        for (const QString& line : info.split('\n'))
            if (line.trimmed().startsWith(key)) return line.section(':', 1).trimmed().toInt();
        return 0;
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

// Opens a menu of the window by its Alt key; true once it is on the screen.
// After an item was chosen by keyboard, the menu bar may take the next Alt
// key to leave its keyboard mode, so the key is pressed again when nothing
// opened.
bool open_menu(XInput& input, const char* key, const QRect& window) {
    QImage before = settled_screen(window, 100);
    for (int attempt = 0; attempt < 3; attempt++) {
        input.chord({"Alt_L", key});
        if (differing_pixels(before, settled_screen(window, 400)) > 200) return true;
    }
    return false;
}

// Chooses an item of the Style menu's atom (a) or backbone (b) submenu by
// keys. The submenus are reached by the arrow keys: "&Atom style" shares
// its letter with "&Append models", and a menu that opened on a second Alt
// key already has the first of them marked, so the letter would go on to
// the other.
bool choose_style(XInput& input, const QRect& window, const char* submenu, const char* style) {
    if (!open_menu(input, "t", window)) return false;
    input.chord({"Home"});
    if (submenu[0] == 'b') input.chord({"Down"});
    input.chord({"Right"});
    QTest::qWait(400);
    input.chord({style});
    return true;
}

// File > Output Postscript file..., the path typed into the save dialog.
// True once the dialog has closed and the file is complete.
bool export_postscript_by_menu(XInput& input, qint64 pid, const QRect& window, const QString& path) {
    const char* title = "Save postscript file as...";
    if (!open_menu(input, "f", window)) return false;
    input.chord({"p"});
    if (!wait_for_window(pid, title, 20000) || !input.focus(shown_window(pid, title))) return false;
    input.type(path.toLocal8Bit().constData());
    input.chord({"Return"});
    if (!wait_for_window(pid, title, 20000, false)) return false;
    return QTest::qWaitFor([&] { return read_file(path.toStdString()).find("showpage\n") != std::string::npos; },
                           60000);
}

// A pixel in the middle half of the window's picture (where the view draws
// the molecule) amid bright ones, `reach` pixels to each side; the one
// nearest the middle, or (-1, -1).
QPoint bright_point_in_middle(const QImage& shown, int reach = 0) {
    auto bright = [&shown](int x, int y) {
        QRgb p = shown.pixel(x, y);
        return qRed(p) + qGreen(p) + qBlue(p) > 300;
    };
    QPoint middle(shown.width() / 2, shown.height() / 2), best(-1, -1);
    for (int y = shown.height() / 4; y < shown.height() * 3 / 4; y++)
        for (int x = shown.width() / 4; x < shown.width() * 3 / 4; x++) {
            bool amid = true;
            for (int dy = -reach; dy <= reach; dy++)
                for (int dx = -reach; dx <= reach; dx++) amid = amid && bright(x + dx, y + dy);
            if (amid && (best.x() < 0 || (QPoint(x, y) - middle).manhattanLength() <
                                             (best - middle).manhattanLength()))
                best = QPoint(x, y);
        }
    return best;
}

// A directory of its own for a copy of the program: the program reads and
// writes its configuration beside itself, and the build's copy stays as it
// was.
struct ProgramDirectory {
    QDir dir{QString::fromStdString(make_temp_dir())};
    ~ProgramDirectory() { dir.removeRecursively(); }
};

// The program built with the sanitizers, closed through its File menu after
// the user exported the view as PostScript, changed the styles and picked
// an atom: every display list it recorded, and whatever the pick and the
// exports drew with in GL's selection and feedback modes, went before its
// OpenGL context did, and nothing else of it was left behind. Only the
// block that Qt's desktop-bus library keeps for the life of the process is
// not counted. The styles are the ones whose lists hold many strips and
// polygons; ghostscript reads both exported files.
TEST(ProgramExit, ClosingAfterExportsAndStyleChangesLeavesNoLeak) {
    if (!ZEL_PROGRAM_SANITIZED) GTEST_SKIP() << "the program is built without the sanitizers";
    XInput input;
    ASSERT_TRUE(input.ok()) << "no X server with the test extension";
    ProgramDirectory own;
    QString program = own.dir.filePath("zelmoranthe");
    ASSERT_TRUE(QFile::copy(ZEL_PROGRAM, program));
    ProgramCopy copy;
    // The program as a user starts it: only the suppression built into it
    // (Qt's desktop-bus library), none of the tests' own.
    copy.unset("LSAN_OPTIONS");
    copy.start(std::string(ZEL_TEST_DATA "/1ubq.pdb"), program);
    qint64 pid = copy.process().processId();
    ASSERT_TRUE(wait_for_window(pid, "Zelmoranthe - 1ubq.pdb"));
    QRect window = window_area(shown_window(pid, "Zelmoranthe - 1ubq.pdb"));
    ASSERT_FALSE(window.isEmpty());
    // Keys go to the window under the pointer; a click on the view's empty
    // left edge makes it the active one.
    input.move_pointer(window.x() + window.width() / 16, window.y() + window.height() / 2);
    input.click_left();
    // The sanitizer build takes a while to draw its first frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bright_point_in_middle(settled_screen(window)).x() >= 0; }, 30000))
        << "the molecule was not drawn";
    QDir().mkpath("live_view_png");
    QString eps_dir = QString::fromStdString(make_temp_dir());
    const struct {
        const char* style;  // of the atoms, chosen before the export
        const char* name;
    } exports[] = {{"w", "wire"}, {"b", "balls_sticks"}};
    for (const auto& e : exports) {
        ASSERT_TRUE(choose_style(input, window, "a", e.style)) << "the Style menu did not open";
        ASSERT_TRUE(export_postscript_by_menu(input, pid, window, eps_dir + "/" + e.name + ".eps"))
            << "the " << e.name << " export did not finish";
        QImage after = settled_screen(window, 1000);
        after.save(QString("live_view_png/exit_after_%1_export.png").arg(e.name));
        // The closed dialog took the focus with it: back to the main window.
        input.click_left();
    }
    QImage before = settled_screen(window, 500);
    const struct {
        const char* submenu;  // a: atom style, b: backbone style
        const char* style;
        const char* name;
    } changes[] = {{"a", "l", "polygon"},      {"b", "t", "tube"},   {"b", "c", "cartoon"},
                   {"b", "o", "solid_ribbon"}, {"b", "g", "spring"}, {"a", "s", "spheres"},
                   {"a", "a", "capped_cylinders"}};
    for (const auto& c : changes) {
        ASSERT_TRUE(choose_style(input, window, c.submenu, c.style)) << "the Style menu did not open";
        QImage after = settled_screen(window, 1000);
        after.save(QString("live_view_png/exit_after_%1.png").arg(c.name));
        EXPECT_GT(differing_pixels(before, after), 300) << c.name << " did not reach the screen";
        before = after;
    }
    // A middle click on an atom selects its residue: a point well inside a
    // drawn atom or bond.
    QPoint atom = bright_point_in_middle(before, 1);
    ASSERT_GE(atom.x(), 0) << "no atom drawn in the middle of the window";
    input.move_pointer(window.x() + atom.x(), window.y() + atom.y());
    input.click_middle();
    QImage picked;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            picked = settled_screen(window);
            return differing_pixels(before, picked) > 20;
        },
        20000))
        << "the pick showed no selection";
    picked.save("live_view_png/exit_after_pick.png");
    ASSERT_TRUE(open_menu(input, "f", window)) << "the File menu did not open";
    input.chord({"x"});
    ASSERT_TRUE(copy.process().waitForFinished(60000)) << "the program did not close";
    QString errors = QString::fromLocal8Bit(copy.process().readAllStandardError());
    EXPECT_EQ(copy.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.process().exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("LeakSanitizer")) << errors.toStdString();
    for (const auto& e : exports) {
        QImage page = ghostscript_picture(eps_dir + "/" + e.name + ".eps",
                                          QString("live_view_png/exit_%1_export_page.png").arg(e.name));
        ASSERT_FALSE(page.isNull()) << "ghostscript failed on the " << e.name << " export";
        EXPECT_GT(coloured_pixels(page), 1000) << "the " << e.name << " export shows no protein";
    }
}

// ---- Ended by a signal --------------------------------------------------------------

struct EndingSignalCase {
    const char* name;
    int sig;
};

void PrintTo(const EndingSignalCase& c, std::ostream* os) { *os << c.name; }

class ProgramEndedBySignal : public WindowTest, public ::testing::WithParamInterface<EndingSignalCase> {};

// The names in the folder, in order, each after a blank.
std::string names_in(const std::string& folder) {
    std::string names;
    for (const QString& name :
         QDir(QString::fromStdString(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        names += " " + name.toStdString();
    return names;
}

// A logout, a session manager or kill ends the program by SIGTERM, SIGHUP or
// SIGINT while a ray trace runs, with "Confirm exit" on: its private folder
// and its folder in the temporary files folder, which holds the scene, go as
// at File > Exit, no question is asked, and the program ends by that
// signal. The user's folders and files beside them stay, and the ray
// tracer, a program of its own, is left running.
TEST_P(ProgramEndedBySignal, LeavesNoFolderBehind) {
    XInput input;
    ASSERT_TRUE(input.ok()) << "no X server with the test extension";
    std::string base = make_temp_dir();
    std::string tmp = base + "/tmp", temp = base + "/temp", mine = tmp + "/zelmoranthe-mine";
    for (const std::string& folder : {tmp, temp, mine}) ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    std::string povray = base + "/povray", started = base + "/povray.pid";
    write_file_at(tmp + "/notes.txt", "my notes");
    write_file_at(mine + "/draft.pdb", "my draft");
    write_file_at(temp + "/report.txt", "my report");
    // The ray tracer says who it is and draws for as long as the test runs.
    write_file_at(povray, QByteArray::fromStdString("#!/bin/sh\necho $$ > " + started + "\nexec sleep 600\n"));
    ASSERT_EQ(chmod(povray.c_str(), 0755), 0);
    ProgramDirectory own;
    QString program = own.dir.filePath("zelmoranthe");
    ASSERT_TRUE(QFile::copy(ZEL_PROGRAM, program));
    write_file_at(own.dir.filePath("zel.cfg").toStdString(),
                  QByteArray::fromStdString("Confirm exit: 1\nTemporary files path: " + temp +
                                            "\nPOV-Ray executable path: " + povray + "\n"));
    ProgramCopy copy;
    copy.set("TMPDIR", tmp.c_str());
    copy.start(std::string(ZEL_TEST_DATA "/1ubq.pdb"), program);
    qint64 pid = copy.process().processId();
    ASSERT_TRUE(wait_for_window(pid, "Zelmoranthe - 1ubq.pdb"));
    QRect window = window_area(shown_window(pid, "Zelmoranthe - 1ubq.pdb"));
    input.move_pointer(window.x() + window.width() / 16, window.y() + window.height() / 2);
    input.click_left();
    ASSERT_TRUE(open_menu(input, "f", window)) << "the File menu did not open";
    input.chord({"r"});
    ASSERT_TRUE(wait_for_window(pid, "Raytracing Setup", 20000)) << "no Raytrace dialog";
    ASSERT_TRUE(input.focus(shown_window(pid, "Raytracing Setup")));
    input.chord({"Alt_L", "t"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !read_file(started).empty(); }, 30000)) << "the ray tracer never ran";
    pid_t tracer = atoi(read_file(started).c_str());
    keep_screen(QString("signal_%1_ray_trace").arg(GetParam().name));
    const std::regex our_folder(" zelmoranthe-[A-Za-z0-9]{6}");
    std::smatch in_temp;
    ASSERT_TRUE(std::regex_search(names_in(tmp), our_folder)) << "no private folder:" << names_in(tmp);
    std::string temp_names = names_in(temp);
    ASSERT_TRUE(std::regex_search(temp_names, in_temp, our_folder)) << "no folder of ours in " << temp;
    EXPECT_NE(names_in(temp + "/" + in_temp.str().substr(1)).find(" zelmoranthe.pov"), std::string::npos);
    ASSERT_EQ(kill(pid, GetParam().sig), 0);
    ASSERT_TRUE(copy.process().waitForFinished(30000)) << "the program did not end";
    EXPECT_EQ(copy.process().exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(copy.process().exitCode(), GetParam().sig) << errors_of(copy).toStdString();
    EXPECT_EQ(names_in(tmp), " notes.txt zelmoranthe-mine");
    EXPECT_EQ(names_in(mine), " draft.pdb");
    EXPECT_EQ(names_in(temp), " report.txt");
    EXPECT_EQ(read_file(tmp + "/notes.txt"), "my notes");
    EXPECT_EQ(read_file(mine + "/draft.pdb"), "my draft");
    EXPECT_EQ(read_file(temp + "/report.txt"), "my report");
    EXPECT_EQ(kill(tracer, 0), 0) << "the ray tracer was ended with the program";
    kill(tracer, SIGKILL);
    QDir(QString::fromStdString(base)).removeRecursively();
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramEndedBySignal,
                         ::testing::Values(EndingSignalCase{"Term", SIGTERM}, EndingSignalCase{"Hangup", SIGHUP},
                                           EndingSignalCase{"Interrupt", SIGINT}),
                         [](const ::testing::TestParamInfo<EndingSignalCase>& i) { return std::string(i.param.name); });

// In the test's own process: the chooser raised by the command-line file
// offers the type its name suggests.
TEST_F(WindowTest, TheChooserForAnUnreadablePdbFileOffersPdb) {
    std::string junk = write_file("junk.pdb", random_bytes(4000));
    QString shown;
    bool seen = false, window_shown = false;
    on_modal(
        [&](QWidget* w) {
            seen = true;
            window_shown = ZelWindow->isVisible();
            for (QRadioButton* b : w->findChildren<QRadioButton*>())
                if (b->isChecked()) shown = b->text();
            w->close();
        },
        "TFileChooser");
    start(junk);
    (void)QTest::qWaitFor([&] { return seen; });
    EXPECT_TRUE(window_shown);
    EXPECT_EQ(shown.toStdString(), "PDB");
}

// In the test's own process, the dialogs through which a hand-over could
// reach the model while the dialog waits: the file-type chooser (inside an
// open), the PSI-BLAST dialog and the About box (outside any file).
struct WaitingDialogCase {
    const char* name;
    std::function<void()> raise;  // returns when the dialog is closed
};

void PrintTo(const WaitingDialogCase& c, std::ostream* os) { *os << c.name; }

class HandOverDuringDialogTest : public WindowTest, public ::testing::WithParamInterface<WaitingDialogCase> {
public:
    static void about() { trigger({"&Help", "&About"}); }
};

// The handed-over file opens once the dialog is closed, not inside it.
TEST_P(HandOverDuringDialogTest, TheHandedOverFileWaitsForTheDialog) {
    start("");
    QString handed = QString::fromStdString(data("133d.pdb"));
    bool opened_inside = true;
    on_next_modal([&](QWidget* dialog) {
        ZelWindow->QueueOpenRequest(handed);
        QTest::qWait(300);
        opened_inside = ZelWindow->reopenList().contains(handed);
        dialog->close();
    });
    GetParam().raise();
    EXPECT_FALSE(opened_inside) << "the file was opened inside the dialog";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZelWindow->reopenList().contains(handed); }))
        << "the file did not open after the dialog";
    EXPECT_EQ(ZelWindow->windowTitle().toStdString(), "Zelmoranthe - 133d.pdb");
}

INSTANTIATE_TEST_SUITE_P(
    Window, HandOverDuringDialogTest,
    ::testing::Values(WaitingDialogCase{"FileTypeChooser",
                                        [] {
                                            std::string junk = write_file("junk.pdb", random_bytes(4000));
                                            ZelWindow->OpenFiles({QString::fromStdString(junk)});
                                        }},
                      WaitingDialogCase{"PsiBlastDialog", [] { RunBlast->exec(); }},
                      WaitingDialogCase{"AboutBox", [] { HandOverDuringDialogTest::about(); }}),
    [](const ::testing::TestParamInfo<WaitingDialogCase>& i) { return std::string(i.param.name); });

// A reader may let the event loop run without a dialog (a progress display
// does): a file handed over meanwhile still waits until the file is read.
TEST_F(WindowTest, AHandedOverFileWaitsForTheFileBeingRead) {
    start("");
    static QString handed;
    static bool queued, opened_inside;
    static void (*window_status)(const char*);
    handed = QString::fromStdString(data("133d.pdb"));
    queued = false;
    opened_inside = true;
    engine_sink progress = current_engine_sink();
    window_status = progress.set_status_text;
    progress.set_status_text = [](const char* text) {
        window_status(text);
        if (queued) return;
        queued = true;
        ZelWindow->QueueOpenRequest(handed);
        QTest::qWait(300);
        opened_inside = ZelWindow->reopenList().contains(handed);
    };
    install_engine_sink(&progress);
    ZelWindow->OpenFiles({QString::fromStdString(data("1ubq.pdb"))});
    progress.set_status_text = window_status;
    install_engine_sink(&progress);
    EXPECT_TRUE(queued);
    EXPECT_FALSE(opened_inside) << "the file was opened while another was read";
    (void)QTest::qWaitFor([] { return ZelWindow->reopenList().contains(handed); });
    EXPECT_EQ(ZelWindow->reopenList(), QStringList({QString::fromStdString(data("1ubq.pdb")), handed}));
}

// A file handed over while the window is still starting opens after the
// start-up files: the command-line file does not name the world over it.
TEST_F(WindowTest, AFileHandedOverDuringStartUpOpensAfterTheCommandLineFile) {
    start(data("1ubq.pdb"), false);
    QString handed = QString::fromStdString(data("133d.pdb"));
    ZelWindow->QueueOpenRequest(handed);
    wait_for_view();
    (void)QTest::qWaitFor([&] { return ZelWindow->reopenList().contains(handed); });
    EXPECT_EQ(ZelWindow->windowTitle().toStdString(), "Zelmoranthe - 133d.pdb");
    ASSERT_NE(cur_world->molecules, nullptr);
    EXPECT_EQ(count_atoms(cur_world->molecules), 602) << "the first molecule is not the command-line file's";
}

// ---- Input that never ends, typed into the Open dialog ----------------------------

// Types the text key by key (lower-case letters, digits, '/', '-' and '.').
void type_keys(XInput& input, const std::string& text) {
    for (char c : text) {
        std::string key = c == '/' ? "slash" : c == '-' ? "minus" : c == '.' ? "period" : std::string(1, c);
        input.chord({key.c_str()}, 20);
    }
}

struct EndlessCase {
    const char* name;
    std::function<std::string(const std::string& dir)> make;  // the path to type
    const char* answer;  // the title of the window that answers
};

void PrintTo(const EndlessCase& c, std::ostream* os) { *os << c.name; }

class EndlessInputTypedTest : public WindowTest, public ::testing::WithParamInterface<EndlessCase> {};

// A user types the path of input that never ends into the Open dialog of the
// real program: a device and a pipe that nobody writes are refused at once
// in an error box, and a 50 MB file without a line break, whose start names
// no format, raises the file-type chooser. Once that window is closed, the
// main window takes the next command: its Open dialog comes up again. Every
// wait has its limit, so a program that hangs fails the test and is ended
// with it.
TEST_P(EndlessInputTypedTest, IsAnsweredAndTheWindowStaysResponsive) {
    const EndlessCase& c = GetParam();
    XInput input;
    ASSERT_TRUE(input.ok()) << "no X server with the test extension";
    // A folder whose name can be typed without the shift key.
    struct Folder {
        QDir dir{QString("/tmp/zel-endless-%1").arg(getpid())};
        ~Folder() { dir.removeRecursively(); }
    } own;
    ASSERT_TRUE(QDir().mkpath(own.dir.path()));
    std::string path = c.make(own.dir.path().toStdString());
    // A world that is drawn: the program is ready, and what it shows must
    // stay as it is.
    const QString title = "Zelmoranthe - 1ubq.pdb";
    ProgramCopy program;
    program.start(std::string(ZEL_TEST_DATA "/1ubq.pdb"));
    qint64 pid = program.process().processId();
    ASSERT_TRUE(wait_for_window(pid, title));
    QRect window = window_area(shown_window(pid, title));
    ASSERT_FALSE(window.isEmpty());
    (void)settled_screen(window, 1000);
    // Keys go to the window under the pointer; a click on the view's empty
    // left edge makes it the active one.
    auto open_dialog = [&] {
        input.move_pointer(window.x() + window.width() / 16, window.y() + window.height() / 2);
        input.click_left();
        return open_menu(input, "f", window) && (input.chord({"o"}), wait_for_window(pid, "Load molecules", 20000));
    };
    ASSERT_TRUE(open_dialog()) << "the Open dialog did not come up";
    QTest::qWait(500);
    type_keys(input, path);
    input.chord({"Return"});
    ASSERT_TRUE(wait_for_window(pid, c.answer, 60000)) << "no answer to " << path << ": the program hangs";
    keep_screen(QString("endless_%1_answer").arg(c.name));
    input.chord({"Escape"});
    ASSERT_TRUE(wait_for_window(pid, c.answer, 20000, false)) << "Escape did not close the answer";
    EXPECT_TRUE(open_dialog()) << "the main window does not answer";
    keep_screen(QString("endless_%1_after").arg(c.name));
    EXPECT_TRUE(shows_window(pid, title)) << "the world changed";
    EXPECT_TRUE(program.running()) << errors_of(program).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Program, EndlessInputTypedTest,
    ::testing::Values(EndlessCase{"DevZero", [](const std::string&) { return std::string("/dev/zero"); },
                                  "Zelmoranthe Error"},
                      EndlessCase{"PipeWithoutWriter",
                                  [](const std::string& dir) {
                                      std::string pipe = dir + "/pipe";
                                      EXPECT_EQ(mkfifo(pipe.c_str(), 0600), 0);
                                      return pipe;
                                  },
                                  "Zelmoranthe Error"},
                      EndlessCase{"NoLineBreak",
                                  [](const std::string& dir) {
                                      std::string digits = dir + "/digits";
                                      QFile f(QString::fromStdString(digits));
                                      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                                      f.write(QByteArray(50 << 20, '7'));
                                      return digits;
                                  },
                                  "Choose a file type"}),
    [](const ::testing::TestParamInfo<EndlessCase>& i) { return std::string(i.param.name); });

}  // namespace
