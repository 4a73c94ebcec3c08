// Start-up of the real program under the test's X server: a file on the
// command line that raises a dialog, a view without an OpenGL context, and a
// second copy that hands its file to the first. The program's windows are
// found by their titles in the X server's window tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <string>

#include "app/MainWindow.h"
#include "model/records.h"
#include "tests/app/window_fixture.h"
#include "tests/app/x_input.h"
#include "tests/support/fixtures.h"
#include "app/window_forms.h"
#include "tools/FileChooserForm.h"

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The id of a window of that title that the X server shows and that
// belongs to the process `pid` (the test's own hidden windows carry titles
// too); empty when there is none.
QString shown_window(qint64 pid, const QString& title) {
    for (const QString& line : run("xwininfo", {"-root", "-tree"}).split('\n')) {
        if (!line.contains("\"" + title + "\":")) continue;
        QString id = line.trimmed().section(' ', 0, 0);
        if (!run("xprop", {"-id", id, "_NET_WM_PID"}).contains(QString(" = %1").arg(pid))) continue;
        if (run("xwininfo", {"-id", id}).contains("Map State: IsViewable")) return id;
    }
    return QString();
}

bool shows_window(qint64 pid, const QString& title) { return !shown_window(pid, title).isEmpty(); }

bool wait_for_window(qint64 pid, const QString& title, int ms = 60000) {
    for (int waited = 0; waited < ms; waited += 250) {
        if (shows_window(pid, title)) return true;
        QTest::qWait(250);
    }
    return false;
}

void keep_screen(const char* name) {
    QDir().mkpath("live_view_png");
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString("live_view_png/%1.png").arg(name));
}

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

std::string write_file(const std::string& name, const QByteArray& bytes) {
    std::string path = make_temp_dir() + "/" + name;
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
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

struct DialogCase {
    const char* name;
    const char* file;
    QByteArray content;
    const char* title;
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class StartUpDialogTest : public ::testing::TestWithParam<DialogCase> {};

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
TEST(ProgramStartUp, AViewWithoutOpenGLSaysSo) {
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
TEST(ProgramStartUp, ASecondCopyHandsItsFileToTheFirst) {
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

// Where the window with that id lies on the screen.
QRect window_area(const QString& id) {
    QString info = run("xwininfo", {"-id", id});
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

// The program built with the sanitizers, closed through its File menu after
// the user changed the styles: every display list it recorded went before
// its OpenGL context did, and nothing else of it was left behind. Only the
// block that Qt's desktop-bus library keeps for the life of the process is
// not counted. The styles are the ones whose lists hold many strips and
// polygons.
TEST(ProgramExit, ClosingAfterStyleChangesLeavesNoLeak) {
    if (!ZEL_PROGRAM_SANITIZED) GTEST_SKIP() << "the program is built without the sanitizers";
    XInput input;
    ASSERT_TRUE(input.ok()) << "no X server with the test extension";
    // The program writes its configuration beside itself when it closes: a
    // copy in a directory of its own leaves the build's copy as it was.
    struct Directory {
        QDir dir{QString::fromStdString(make_temp_dir())};
        ~Directory() { dir.removeRecursively(); }
    } own;
    QString program = own.dir.filePath("zelmoranthe");
    ASSERT_TRUE(QFile::copy(ZEL_PROGRAM, program));
    ProgramCopy copy;
    copy.set("LSAN_OPTIONS", "suppressions=" ZEL_PROGRAM_LEAK_SUPPRESSIONS);
    copy.set("LD_PRELOAD", ZEL_KEEP_GL_DRIVER);
    // The preloaded module comes before the sanitizer's runtime.
    copy.set("ASAN_OPTIONS", "verify_asan_link_order=0");
    copy.start(std::string(ZEL_TEST_DATA "/1ubq.pdb"), program);
    qint64 pid = copy.process().processId();
    ASSERT_TRUE(wait_for_window(pid, "Zelmoranthe - 1ubq.pdb"));
    QRect window = window_area(shown_window(pid, "Zelmoranthe - 1ubq.pdb"));
    ASSERT_FALSE(window.isEmpty());
    // Keys go to the window under the pointer; a click on the view's empty
    // left edge makes it the active one.
    input.move_pointer(window.x() + window.width() / 16, window.y() + window.height() / 2);
    input.click_left();
    QImage before = settled_screen(window, 500);
    const struct {
        const char* submenu;  // a: atom style, b: backbone style
        const char* style;
        const char* name;
    } changes[] = {{"a", "l", "polygon"},      {"b", "t", "tube"},   {"b", "c", "cartoon"},
                   {"b", "o", "solid_ribbon"}, {"b", "g", "spring"}, {"a", "s", "spheres"},
                   {"a", "a", "capped_cylinders"}};
    QDir().mkpath("live_view_png");
    for (const auto& c : changes) {
        ASSERT_TRUE(open_menu(input, "t", window)) << "the Style menu did not open";
        input.chord({c.submenu});
        QTest::qWait(400);
        input.chord({c.style});
        QImage after = settled_screen(window, 1000);
        after.save(QString("live_view_png/exit_after_%1.png").arg(c.name));
        EXPECT_GT(differing_pixels(before, after), 300) << c.name << " did not reach the screen";
        before = after;
    }
    ASSERT_TRUE(open_menu(input, "f", window)) << "the File menu did not open";
    input.chord({"x"});
    ASSERT_TRUE(copy.process().waitForFinished(60000)) << "the program did not close";
    QString errors = QString::fromLocal8Bit(copy.process().readAllStandardError());
    EXPECT_EQ(copy.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.process().exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("LeakSanitizer")) << errors.toStdString();
}

// In the test's own process: the chooser raised by the command-line file
// offers the type its name suggests.
TEST_F(WindowTest, TheChooserForAnUnreadablePdbFileOffersPdb) {
    std::string junk = write_file("junk.pdb", random_bytes(4000));
    QString shown;
    bool window_shown = false;
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (w != static_cast<QWidget*>(FileChooser)) return;
        poll->stop();
        window_shown = ZelWindow->isVisible();
        for (QRadioButton* b : w->findChildren<QRadioButton*>())
            if (b->isChecked()) shown = b->text();
        w->close();
    });
    poll->start(50);
    start(junk);
    for (int i = 0; i < 100 && poll->isActive(); i++) QTest::qWait(50);
    delete poll;
    EXPECT_TRUE(window_shown);
    EXPECT_EQ(shown.toStdString(), "PDB");
}

}  // namespace
