// The program's main window under a real X server (Xvfb): start-up with a
// structure, the world line and caption, the view's picture, mouse drags and
// picks, the default world, a second copy, and a clean shutdown.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <string>
#include <vector>

#include "app/GLView.h"
#include "app/MainWindow.h"
#include "app/config.h"
#include "app/hooks.h"
#include "app/window_forms.h"
#include "files/open_driver.h"
#include "files/save_driver.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "platform/paths.h"
#include "tests/support/fixtures.h"

namespace {

std::vector<std::string> errors;
std::vector<std::string> questions;

void record_error(const char* text) { errors.push_back(text ? text : ""); }
int answer_yes(const char* text) {
    questions.push_back(text ? text : "");
    return 1;
}

QApplication* app() {
    static int argc = 1;
    static char name[] = "window_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = nullptr;
    if (!a) {
        QSurfaceFormat format;
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setVersion(2, 1);
        format.setDepthBufferSize(24);
        QSurfaceFormat::setDefaultFormat(format);
        a = new QApplication(argc, argv);
        setlocale(LC_NUMERIC, "C");
    }
    return a;
}

std::string data(const char* name) { return std::string(ZEL_TEST_DATA) + "/" + name; }

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        errors.clear();
        questions.clear();
        char dir[4096];
        executable_dir(dir, sizeof dir);
        config_path = std::string(dir) + "/zel.cfg";
        default_path = std::string(dir) + "/default.zel";
        unlink(config_path.c_str());
    }
    void TearDown() override {
        if (ZelWindow) close_window();
        unlink(config_path.c_str());
        unlink(default_path.c_str());
        cmdline_file.clear();
    }
    // Starts the windows with a file on the command line and waits until the
    // view has drawn.
    void start(const std::string& file) {
        cmdline_file = QString::fromStdString(file);
        create_forms();
        // Boxes would wait for a user: errors are recorded, questions answered Yes.
        engine_sink quiet = current_engine_sink();
        quiet.error_box = record_error;
        quiet.question_box = answer_yes;
        install_engine_sink(&quiet);
        ZelWindow->resize(640, 520);
        ZelWindow->show();
        wait_for_view();
    }
    void wait_for_view() {
        for (int i = 0; i < 100 && !gl_started(); i++) QTest::qWait(50);
        ASSERT_TRUE(gl_started()) << "the view never drew";
        QTest::qWait(100);
    }
    bool gl_started() { return ZelWindow && ZelWindow->view()->isValid() && cur_world; }
    void close_window() {
        ZelWindow->close();
        delete ZelWindow;
        destroy_forms();
        QApplication::processEvents();
    }
    // Pixels of the view that differ from the background's column colour.
    int drawn_pixels(const QImage& img, QPoint* where = nullptr) {
        int n = 0;
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2) {
                QRgb background = img.pixel(0, y);
                QRgb p = img.pixel(x, y);
                if (qAbs(qRed(p) - qRed(background)) + qAbs(qGreen(p) - qGreen(background)) +
                        qAbs(qBlue(p) - qBlue(background)) > 60) {
                    if (where && !n) *where = QPoint(x, y);
                    n++;
                }
            }
        return n;
    }
    std::string config_path, default_path;
};

TEST_F(WindowTest, StartsWithTheFileOfTheCommandLine) {
    start(data("1ubq.pdb"));
    EXPECT_EQ(ZelWindow->worldLine().toStdString(),
              "World 1 of 1: " + std::to_string(cur_world->nmols) + " molecule(s), " +
                  std::to_string(cur_world->natoms) + " atom(s).");
    EXPECT_EQ(cur_world->natoms, 602);
    EXPECT_EQ(ZelWindow->windowTitle().toStdString(), "Zelmoranthe - 1ubq.pdb");
    QImage img = ZelWindow->view()->grab_view();
    img.save("window_start.png");
    EXPECT_GT(drawn_pixels(img), 200) << "the molecule is not in the picture";
    EXPECT_TRUE(errors.empty());
}

TEST_F(WindowTest, ADragTurnsTheView) {
    start(data("1ubq.pdb"));
    QImage before = ZelWindow->view()->grab_view();
    double rot_before = cur_world->view->rotx[0];
    TGLView* v = ZelWindow->view();
    QPoint c = v->rect().center();
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, c);
    for (int i = 1; i <= 10; i++) {
        QMouseEvent move(QEvent::MouseMove, QPointF(c + QPoint(8 * i, 0)), v->mapToGlobal(QPointF(c + QPoint(8 * i, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v, &move);
    }
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, c + QPoint(80, 0));
    QTest::qWait(100);
    EXPECT_NE(cur_world->view->rotx[0], rot_before);
    EXPECT_NE(ZelWindow->view()->grab_view(), before);
}

TEST_F(WindowTest, AClickPicksTheAtomUnderTheCursor) {
    start(data("1ubq.pdb"));
    pickup_mode = 1;
    QPoint where;
    ASSERT_GT(drawn_pixels(ZelWindow->view()->grab_view(), &where), 0);
    // A middle click is a selection click.
    QTest::mouseClick(ZelWindow->view(), Qt::MiddleButton, Qt::NoModifier, where);
    QTest::qWait(100);
    EXPECT_EQ(cur_world->nsel, 1);
    EXPECT_EQ(ZelWindow->statusText().left(13).toStdString(), "Selected atom");
    pickup_mode = 2;
}

TEST_F(WindowTest, TheDefaultWorldIsLoadedAtStartUp) {
    // Write a default world with the engine alone, then start the window.
    memdebug_init();
    init_data_model();
    ASSERT_EQ(open_structure_file(data("133d.pdb").c_str(), "", 1), 0);
    int natoms = cur_world->natoms;
    ASSERT_EQ(save_structure_file(default_path.c_str(), 6), 0);
    destroy_all();
    start("");
    EXPECT_EQ(cur_world->natoms, natoms);
}

TEST_F(WindowTest, CommandBoxRunsAndKeepsHistory) {
    start(data("1ubq.pdb"));
    QComboBox* box = ZelWindow->commandBox();
    box->setEditText("select_all   ");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(cur_world->nsel, cur_world->natoms);
    box->setEditText("no_such_word");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0).toStdString(), "select_all   ");
    EXPECT_TRUE(box->currentText().isEmpty());
}

TEST_F(WindowTest, ClosingReportsNoLeak) {
    start(data("1ubq.pdb"));
    close_window();
    for (const std::string& e : errors) EXPECT_EQ(e.find("MEMDEBUG"), std::string::npos) << e;
}

// Two real copies of the program: the second hands over to the first and
// ends; the first keeps running.
TEST_F(WindowTest, ASecondCopyHandsOverAndEnds) {
    std::string program = std::string(ZEL_PROGRAM);
    std::string runtime = make_temp_dir();
    std::string config = make_temp_dir();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config));
    QProcess first, second;
    first.setProcessEnvironment(env);
    second.setProcessEnvironment(env);
    first.start(QString::fromStdString(program), {QString::fromStdString(data("1ubq.pdb"))});
    ASSERT_TRUE(first.waitForStarted(5000));
    QTest::qWait(3000);
    second.start(QString::fromStdString(program), {});
    ASSERT_TRUE(second.waitForFinished(10000)) << "the second copy kept running";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(5000);
}

}  // namespace
