// The program's main window under a real X server (Xvfb): start-up with a
// structure, the world line and caption, the view's picture, mouse drags and
// picks, the default world, a second copy, and a clean shutdown.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "app/GLView.h"
#include "app/MainWindow.h"
#include "core/config.h"
#include "files/open_driver.h"
#include "files/save_driver.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "platform/paths.h"
#include "tests/app/window_fixture.h"
#include "tests/support/fixtures.h"

namespace {

TEST_F(WindowTest, StartsWithTheFileOfTheCommandLine) {
    start(data("1ubq.pdb"));
    EXPECT_EQ(ZelWindow->worldLine().toStdString(),
              "World 1 of 1: " + std::to_string(cur_world->nmols) + " molecule(s), " +
                  std::to_string(cur_world->natoms) + " atom(s).");
    EXPECT_EQ(cur_world->natoms, 602);
    EXPECT_EQ(ZelWindow->windowTitle().toStdString(), "Zelmoranthe - 1ubq.pdb");
    QImage img = screen_view();
    img.save("window_start.png");
    EXPECT_GT(drawn_pixels(img), 200) << "the molecule is not in the picture";
    EXPECT_TRUE(errors.empty());
}

TEST_F(WindowTest, ADragTurnsTheView) {
    start(data("1ubq.pdb"));
    QImage before = screen_view();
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
    EXPECT_NE(screen_view(), before);
}

TEST_F(WindowTest, AClickPicksTheAtomUnderTheCursor) {
    start(data("1ubq.pdb"));
    pickup_mode = 1;
    QPoint where;
    ASSERT_GT(drawn_pixels(screen_view(), &where), 0);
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

// The web pages go to the system's URL opener, started without a shell and
// with the address as its one argument: a stub opener on PATH records what it
// got.
TEST_F(WindowTest, WebPagesGoToTheUrlOpenerWithOneArgument) {
    std::string log = stub_url_opener();
    start(data("1ubq.pdb"));
    snprintf(home_page_address, CFG_TEXT_MAX, "%s", "https://example.org/a b;$(touch x)");
    trigger({"&Help", "&Zelmoranthe Home Page"});
    for (int i = 0; i < 50 && read_file(log).empty(); i++) QTest::qWait(100);
    EXPECT_EQ(read_file(log), "1\nhttps://example.org/a b;$(touch x)\n");
}

// How the opener ends, and what the user sees: the opener runs while the
// window goes on, in our private folder, and is followed until it ends. One
// that ends well shows nothing; one that fails, at once or after a while (as
// when it waits for the browser), and the real xdg-open finding no browser,
// bring a box naming the address.
struct opener_case {
    const char* name;
    const char* ending;  // the stand-in's last command; null: the real xdg-open
    const char* told;    // what the box says of the end; null: no box
};

class WebPageOpenerTest : public WindowTest, public ::testing::WithParamInterface<opener_case> {};

TEST_P(WebPageOpenerTest, AFailedOpenerBringsABoxWithTheAddress) {
    const opener_case& c = GetParam();
    std::string log = stub_url_opener();
    std::string folder = log.substr(0, log.rfind('/'));
    std::string cwd = folder + "/cwd";
    // Without a desktop and with no browser to be found, xdg-open gives up.
    std::vector<std::pair<const char*, const char*>> no_browser = {
        {"BROWSER", "false"},           {"XDG_DATA_HOME", nullptr}, {"XDG_DATA_DIRS", nullptr},
        {"XDG_CONFIG_HOME", nullptr},   {"XDG_CONFIG_DIRS", nullptr}, {"XDG_CURRENT_DESKTOP", nullptr},
        {"DESKTOP_SESSION", nullptr},   {"KDE_FULL_SESSION", nullptr}, {"GNOME_DESKTOP_SESSION_ID", nullptr}};
    std::vector<std::pair<std::string, std::string>> saved;
    if (c.ending) {
        // (The stand-in keeps the mode the fixture gave it.)
        std::ofstream(folder + "/xdg-open") << "#!/bin/sh\npwd -P > '" << cwd << "'\n" << c.ending << "\n";
    } else {
        unlink((folder + "/xdg-open").c_str());
        std::string empty = folder + "/empty";
        mkdir(empty.c_str(), 0700);
        for (auto& [name, value] : no_browser) {
            const char* was = getenv(name);
            saved.emplace_back(name, was ? std::string("=") + was : "");
            if (value) setenv(name, value, 1);
            else if (std::string(name).rfind("XDG_", 0) == 0 && std::string(name) != "XDG_CURRENT_DESKTOP")
                setenv(name, empty.c_str(), 1);
            else unsetenv(name);
        }
    }
    start(data("1ubq.pdb"));
    snprintf(home_page_address, CFG_TEXT_MAX, "%s", "https://example.org/zelmoranthe home");
    std::vector<std::string> texts;
    {
        RealMessages shown(QString("window_png/web_page_%1.png").arg(c.name));
        QElapsedTimer clock;
        clock.start();
        choose({"&Help", "&Zelmoranthe Home Page"});
        EXPECT_LT(clock.elapsed(), 900) << "the menu waited for the opener";
        // A box, or the stand-in's end when none is to come (and then time
        // for one that should not).
        (void)QTest::qWaitFor([&] { return !shown.texts.empty() || (!c.told && !read_file(cwd).empty()); }, 5000);
        QTest::qWait(500);
        texts = shown.texts;
    }
    for (const auto& [name, value] : saved) {
        if (value.empty()) unsetenv(name.c_str());
        else setenv(name.c_str(), value.c_str() + 1, 1);
    }
    if (c.ending) {
        char own[4096];
        ASSERT_TRUE(realpath(private_temp_dir(), own));
        EXPECT_EQ(read_file(cwd), std::string(own) + "\n");
    }
    if (!c.told) {
        EXPECT_TRUE(texts.empty()) << texts[0];
        return;
    }
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], std::string("No web browser could open the address\nhttps://example.org/zelmoranthe home\n\n") +
                            c.told);
}

INSTANTIATE_TEST_SUITE_P(
    Openers, WebPageOpenerTest,
    ::testing::Values(opener_case{"opened", "exit 0", nullptr},
                      opener_case{"failed_after_a_while", "sleep 1; exit 4", "xdg-open failed with exit status 4."},
                      opener_case{"no_browser", nullptr, "xdg-open failed with exit status 3."}),
    [](const ::testing::TestParamInfo<opener_case>& info) { return std::string(info.param.name); });

// A first start (no configuration file): the saved sizes of 0 are not
// applied and the window stays on the screen.
TEST_F(WindowTest, FirstStartOpensAtASensibleSizeOnTheScreen) {
    start(data("1ubq.pdb"));
    QRect screen = ZelWindow->screen()->availableGeometry();
    EXPECT_GE(ZelWindow->width(), 200);
    EXPECT_GE(ZelWindow->height(), 200);
    EXPECT_TRUE(screen.contains(ZelWindow->frameGeometry().topLeft())) << "window placed off the screen";
}
