// A layout saved on a larger screen, opened on a 1024 × 768 screen under a
// real window manager (openbox): every window comes onto the screen, keeps
// its size where it fits, and no tool window lies over another that it did
// not cover in the saved layout; the places saved at exit are the new ones.
// Screenshots go to small_screen_png/.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <fstream>
#include <map>
#include <string>

#include "app/MainWindow.h"
#include "app/window_forms.h"
#include "sequence/SeqWindow.h"
#include "tests/app/window_fixture.h"
#include "tests/app/window_manager.h"
#include "tools/AnimCtrl.h"
#include "tools/ChainBuild.h"
#include "tools/HierarchyForm.h"

void PrintTo(const QPoint& p, std::ostream* out) { *out << "(" << p.x() << ", " << p.y() << ")"; }
void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
}

namespace {

// A layout as it was saved on a 1600 × 1200 screen: the main window at the
// top left with the Sequence Processor below it, the Hierarchy View and the
// Chain Builder side by side to its right, the Animation Control Panel below
// them. No window lies over another.
const char* large_screen_layout =
    "Main module left: 8\nMain module top: 32\nMain module width: 1060\nMain module height: 760\n"
    "Sequence Processor module left: 8\nSequence Processor module top: 840\n"
    "Sequence Processor module width: 1060\nSequence Processor module height: 220\n"
    "Sequence Processor module visible: 1\n"
    "Hierarchy window left: 1100\nHierarchy window top: 32\nHierarchy window width: 220\n"
    "Hierarchy window height: 380\nHierarchy window visible: 1\n"
    "Chain builder left: 1350\nChain builder top: 32\nChain builder visible: 1\n"
    "Animation Control Panel left: 1100\nAnimation Control Panel top: 520\n"
    "Animation Control Panel visible: 1\n";

struct saved_window {
    const char* key;  // "<key> left" ... in zel.cfg
    QWidget* (*form)();
    bool tool;
};

const saved_window saved_windows[] = {
    {"Main module", [] { return (QWidget*)ZelWindow; }, false},
    {"Sequence Processor module", [] { return (QWidget*)SeqAnalyser; }, true},
    {"Hierarchy window", [] { return (QWidget*)Hierarchy; }, true},
    {"Chain builder", [] { return (QWidget*)ChainBuilder; }, true},
    {"Animation Control Panel", [] { return (QWidget*)AnimationCtrl; }, true},
};

class SmallScreen : public WindowTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(start_window_manager()) << "openbox did not start"; }
    static void TearDownTestSuite() { stop_window_manager(); }

    // Starts the program with the configuration as it is, keeping the main
    // window's saved size, and waits until the window manager has placed
    // every window.
    void start_managed() {
        ASSERT_EQ(screen, QRect(0, 0, 1024, 768)) << "the test runs on a 1024 x 768 screen";
        first_size = QSize();
        start(data("1ubq.pdb"));
        for (const saved_window& w : saved_windows) ASSERT_TRUE(wait_for_stacking(w.form())) << w.key;
        QTest::qWait(300);
    }

    // Every window lies on the screen, its title bar included, where the X
    // server has it, and no tool window lies over another (none did in the
    // saved layout); where each window is.
    std::map<std::string, QRect> expect_on_the_screen(const QString& shot) {
        grab_screen("small_screen_png/" + shot + ".png");
        std::map<std::string, QRect> at;
        for (const saved_window& w : saved_windows) {
            QWidget* form = w.form();
            at[w.key] = x_geometry(form);
            EXPECT_TRUE(screen.contains(at[w.key])) << w.key << " at " << testing::PrintToString(at[w.key]);
            EXPECT_TRUE(screen.contains(form->frameGeometry()))
                << w.key << " framed at " << testing::PrintToString(form->frameGeometry());
        }
        for (const saved_window& a : saved_windows)
            for (const saved_window& b : saved_windows)
                if (a.tool && b.tool && &a < &b) {
                    EXPECT_FALSE(a.form()->frameGeometry().intersects(b.form()->frameGeometry()))
                        << a.key << " and " << b.key << " overlap";
                }
        return at;
    }

    void SetUp() override {
        WindowTest::SetUp();
        screen = QGuiApplication::primaryScreen()->geometry();
    }

    QRect screen;
};

// The window manager's frame may be thinner than the room the program
// leaves for it before it has seen one.
const int frame_slack = 8;

TEST_F(SmallScreen, ALayoutSavedOnALargerScreenComesOntoTheScreen) {
    std::ofstream(config_path) << large_screen_layout;
    start_managed();
    std::map<std::string, QRect> at = expect_on_the_screen("restored");
    // Sizes kept where they fit: the Hierarchy View's and the Sequence
    // Processor's height; the main window and the Sequence Processor, wider
    // than the screen, as wide as it is with their frames.
    EXPECT_EQ(at["Hierarchy window"].size(), QSize(220, 380));
    EXPECT_EQ(at["Sequence Processor module"].height(), 220);
    EXPECT_GE(SeqAnalyser->frameGeometry().width(), screen.width() - frame_slack);
    EXPECT_GE(ZelWindow->frameGeometry().width(), screen.width() - frame_slack);
    // The Hierarchy View and the Chain Builder stay side by side.
    EXPECT_LT(at["Hierarchy window"].right(), at["Chain builder"].left());
    EXPECT_EQ(at["Hierarchy window"].top(), at["Chain builder"].top());

    // The places saved at exit are those the windows have on this screen.
    WindowTest::choose(ZelWindow->menuBar(), {"&File", "E&xit"}, x_click);
    ASSERT_TRUE(QTest::qWaitFor([] { return !ZelWindow->isVisible(); })) << "File > Exit did not close";
    std::map<std::string, int> saved = config_numbers(config_path);
    for (const saved_window& w : saved_windows) {
        std::string key = w.key;
        EXPECT_EQ(QPoint(saved[key + " left"], saved[key + " top"]), at[key].topLeft()) << key << " saved elsewhere";
    }
}

// Without a saved layout the tool windows, put around the main window, come
// onto the screen too, none over another.
TEST_F(SmallScreen, AFirstStartPutsEveryWindowOnTheScreen) {
    start_managed();
    expect_on_the_screen("first_start");
}

}  // namespace
