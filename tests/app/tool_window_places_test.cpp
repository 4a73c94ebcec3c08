// The tool windows under a real window manager (openbox), worked with input
// sent through the X server: the title-bar buttons and actions the window
// manager gives them, a click inside that still makes them active, their
// places, which minimising and restoring the main window, closing and
// showing a window again and restarting the program keep to the pixel, the
// main window's place and size, which full screen and back keep, and the
// keyboard, which a window opened from a menu takes at once.
// Screenshots go to places_png/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/window_forms.h"
#include "sequence/SeqWindow.h"
#include "tests/app/window_fixture.h"
#include "tests/app/window_manager.h"
#include "tools/AnimCtrl.h"
#include "tools/ChainBuild.h"
#include "tools/HierarchyForm.h"
#include "tools/Mouse.h"
#include "tools/PeriodicTable.h"
#include "tools/SetupDlg.h"
#include "tools/Verify.h"

void PrintTo(const QPoint& p, std::ostream* out) { *out << "(" << p.x() << ", " << p.y() << ")"; }
void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
}

namespace {

QImage screen_shot(const QString& name) { return WindowTest::grab_screen("places_png/" + name + ".png"); }

void choose_main(std::initializer_list<const char*> path) { WindowTest::choose(ZelWindow->menuBar(), path, x_click); }

// A window of the saved layout: how the configuration names it, and how a
// user closes it and shows it again.
struct layout_window {
    const char* key;  // "<key> left", "<key> top" in zel.cfg
    std::function<QWidget*()> form;
    std::function<void()> close, show;
};

const std::vector<layout_window>& layout_windows() {
    static const std::vector<layout_window> windows = {
        {"Main module", [] { return (QWidget*)ZelWindow; }, nullptr, nullptr},
        {"Sequence Processor module", [] { return (QWidget*)SeqAnalyser; },
         [] { WindowTest::choose(SeqAnalyser->menuBar(), {"&File", "&Close Sequence Processor"}, x_click); },
         [] { choose_main({"&Window", "&Sequence Processor"}); }},
        {"Hierarchy window", [] { return (QWidget*)Hierarchy; }, [] { x_click_title_button(Hierarchy, 0); },
         [] { choose_main({"&Window", "&Hierarchy Window"}); }},
        {"Chain builder", [] { return (QWidget*)ChainBuilder; }, [] { x_click_title_button(ChainBuilder, 0); },
         [] { choose_main({"&Window", "&Chain Builder"}); }},
        {"Animation Control Panel", [] { return (QWidget*)AnimationCtrl; },
         [] { WindowTest::choose(AnimationCtrl->findChild<QMenuBar*>(), {"&File", "&Close"}, x_click); },
         [] { choose_main({"&Window", "&Animation Control Panel"}); }},
    };
    return windows;
}

// Where each window's own area (inside the window manager's frame) lies.
std::map<std::string, QPoint> places() {
    std::map<std::string, QPoint> at;
    for (const layout_window& w : layout_windows()) at[w.key] = w.form()->geometry().topLeft();
    return at;
}

// The places that a zel.cfg holds.
std::map<std::string, QPoint> saved_places(const std::string& config) {
    std::map<std::string, int> values = config_numbers(config);
    std::map<std::string, QPoint> at;
    for (const layout_window& w : layout_windows()) {
        std::string key = w.key;
        if (values.count(key + " left") && values.count(key + " top"))
            at[key] = QPoint(values[key + " left"], values[key + " top"]);
    }
    return at;
}

void expect_places(const std::map<std::string, QPoint>& now, const std::map<std::string, QPoint>& before,
                   const std::string& when) {
    for (const auto& [key, at] : before) {
        auto it = now.find(key);
        ASSERT_NE(it, now.end()) << key << ": no place " << when;
        EXPECT_EQ(it->second, at) << key << " moved by " << (it->second - at).x() << "," << (it->second - at).y()
                                  << " " << when;
    }
}

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

class ToolWindowPlaces : public WindowTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(start_window_manager()) << "openbox did not start"; }
    static void TearDownTestSuite() { stop_window_manager(); }

    // Starts the program with the configuration as it is and waits until
    // the window manager has placed every window of the layout.
    void start_managed() {
        start(data("1ubq.pdb"));
        for (const layout_window& w : layout_windows()) ASSERT_TRUE(wait_for_stacking(w.form())) << w.key;
        QTest::qWait(300);
    }
};

// ---- Title-bar buttons ----------------------------------------------------------------

// _MOTIF_WM_HINTS: flags, functions, decorations.
const unsigned long hint_functions = 1, hint_decorations = 2;
const unsigned long function_all = 1, function_minimize = 8, function_maximize = 16, function_close = 32;
const unsigned long decoration_all = 1, decoration_minimize = 32, decoration_maximize = 64;

struct buttons_case {
    const char* name;
    std::function<QWidget*()> form;
    std::function<void()> show;  // none: the layout shows it
    bool close_box;
};

void PrintTo(const buttons_case& c, std::ostream* out) { *out << c.name; }

class ToolWindowButtons : public ToolWindowPlaces, public ::testing::WithParamInterface<buttons_case> {};

// The window manager offers no way to minimise or maximise a tool window,
// which would take the main window and all its windows with it; the window
// asks for no function but closing where it has a close box, for none where
// it has not, and the main window keeps its own.
TEST_P(ToolWindowButtons, OfferNoMinimiseOrMaximise) {
    const buttons_case& c = GetParam();
    start_managed();
    if (c.show) c.show();
    QWidget* w = c.form();
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->isVisible(); }));
    ASSERT_TRUE(wait_for_stacking(w));
    screen_shot(QString("buttons_") + c.name);

    std::vector<std::string> actions = window_atoms(w, "_NET_WM_ALLOWED_ACTIONS");
    ASSERT_TRUE(has(actions, "_NET_WM_ACTION_MOVE")) << "the window manager lists no actions";
    EXPECT_FALSE(has(actions, "_NET_WM_ACTION_MINIMIZE"));
    EXPECT_FALSE(has(actions, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_FALSE(has(actions, "_NET_WM_ACTION_MAXIMIZE_VERT"));

    // What other window managers go by: the Motif hints list the functions
    // the window allows and the decorations it wants.
    std::vector<unsigned long> motif = window_numbers(w, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3u) << "no Motif hints";
    ASSERT_TRUE(motif[0] & hint_functions) << "every function left to the window manager";
    EXPECT_EQ(motif[1] & (function_all | function_minimize | function_maximize), 0u) << "functions " << motif[1];
    EXPECT_EQ((motif[1] & function_close) != 0, c.close_box) << "functions " << motif[1];
    if (motif[0] & hint_decorations) {
        EXPECT_EQ(motif[2] & (decoration_all | decoration_minimize | decoration_maximize), 0u)
            << "decorations " << motif[2];
    }

    std::vector<std::string> main_actions = window_atoms(ZelWindow, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_TRUE(has(main_actions, "_NET_WM_ACTION_MINIMIZE")) << "the main window lost its minimise";
    EXPECT_TRUE(has(main_actions, "_NET_WM_ACTION_MAXIMIZE_HORZ")) << "the main window lost its maximise";
}

const buttons_case buttons_cases[] = {
    {"sequence_processor", [] { return (QWidget*)SeqAnalyser; }, nullptr, false},
    {"hierarchy", [] { return (QWidget*)Hierarchy; }, nullptr, true},
    {"chain_builder", [] { return (QWidget*)ChainBuilder; }, nullptr, true},
    {"animation_panel", [] { return (QWidget*)AnimationCtrl; }, nullptr, true},
    {"periodic_table", [] { return (QWidget*)PeriodicSystem; }, [] { choose_main({"&Window", "&Periodic Table"}); },
     true},
    {"mouse_help", [] { return (QWidget*)MouseBox; }, [] { choose_main({"&Help", "&Mouse commands reference"}); },
     true},
    {"preferences", [] { return (QWidget*)SetupDialog; }, [] { choose_main({"&Options", "Pre&ferences..."}); }, true},
};

INSTANTIATE_TEST_SUITE_P(Managed, ToolWindowButtons, ::testing::ValuesIn(buttons_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Activation -------------------------------------------------------------------------

struct click_case {
    const char* name;
    std::function<QWidget*()> form;
    std::function<QWidget*()> target;  // clicked in its middle
    bool opens_list;                   // the click opens a drop-down list, closed with Escape
};

void PrintTo(const click_case& c, std::ostream* out) { *out << c.name; }

class ToolWindowClick : public ToolWindowPlaces, public ::testing::WithParamInterface<click_case> {};

// A tool window that no longer offers to minimise still becomes the active
// window when the user clicks inside it while the main window is active,
// for the window manager and for the program alike, also when the click
// opens a list; after the list the window stays active.
TEST_P(ToolWindowClick, AClickInsideMakesItTheActiveWindow) {
    const click_case& c = GetParam();
    start_managed();
    QWidget* w = c.form();
    QRect frame = ZelWindow->frameGeometry();
    x_click(QPoint(frame.left() + 60, (frame.top() + ZelWindow->geometry().top()) / 2));
    ASSERT_TRUE(QTest::qWaitFor([] { return ZelWindow->isActiveWindow() && active_for_manager(ZelWindow); }));
    QWidget* target = c.target();
    ASSERT_NE(target, nullptr);
    x_click(target, target->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([w] { return w->isActiveWindow() && active_for_manager(w); }))
        << "active for the program " << w->isActiveWindow() << ", for the window manager " << active_for_manager(w);
    screen_shot(QString("clicked_") + c.name);
    if (c.opens_list) {
        x_key("Escape");
        QTest::qWait(500);
        EXPECT_TRUE(w->isActiveWindow() && active_for_manager(w)) << "not active once the list closed";
    }
}

const click_case click_cases[] = {
    {"sequence_processor", [] { return (QWidget*)SeqAnalyser; }, [] { return SeqAnalyser->centralWidget(); },
     false},
    {"hierarchy", [] { return (QWidget*)Hierarchy; }, [] { return Hierarchy->findChild<QWidget*>("TreeView1"); },
     false},
    {"animation_panel", [] { return (QWidget*)AnimationCtrl; },
     [] { return AnimationCtrl->findChild<QWidget*>("MaskEdit1"); }, false},
    {"chain_builder_list", [] { return (QWidget*)ChainBuilder; },
     [] { return (QWidget*)ChainBuilder->findChild<QComboBox*>(); }, true},
};

INSTANTIATE_TEST_SUITE_P(Managed, ToolWindowClick, ::testing::ValuesIn(click_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Places -----------------------------------------------------------------------------

// The main window minimised with its title-bar button, which takes its tool
// windows with it, and brought back with Alt+Tab, the one way back without
// a task bar.
void minimise_and_restore(const QString& shots) {
    x_click_title_button(ZelWindow, 2);
    ASSERT_TRUE(QTest::qWaitFor([] {
        for (const layout_window& w : layout_windows())
            if (!minimized_by_manager(w.form())) return false;
        return true;
    })) << "not every window was minimised";
    screen_shot(shots + "_minimised");
    x_chord("Alt_L", "Tab", 300);
    ASSERT_TRUE(QTest::qWaitFor([] {
        for (const layout_window& w : layout_windows())
            if (minimized_by_manager(w.form()) || !w.form()->isVisible()) return false;
        return true;
    })) << "Alt+Tab did not bring the windows back";
    for (const layout_window& w : layout_windows()) ASSERT_TRUE(wait_for_stacking(w.form()));
    QTest::qWait(300);
    screen_shot(shots + "_restored");
}

// Every window comes back where it was, each time.
TEST_F(ToolWindowPlaces, MinimisingAndRestoringTheMainWindowLeavesEveryWindowInPlace) {
    start_managed();
    std::map<std::string, QPoint> before = places();
    screen_shot("before_minimise");
    for (int round = 1; round <= 3; round++) {
        minimise_and_restore(QString("round_%1").arg(round));
        expect_places(places(), before, "after restore " + std::to_string(round));
    }
}

// Drags the window by its title bar, as a user moves it; openbox holds a
// dragged edge at the screen's and other windows' edges for a while, so a
// drag goes far enough to leave them.
void drag_title_bar(QWidget* form, QPoint by) {
    QRect frame = form->frameGeometry();
    QPoint grip(frame.left() + 60, (frame.top() + form->geometry().top()) / 2);
    x_drag(grip, grip + by);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->frameGeometry().topLeft() != frame.topLeft(); }))
        << form->windowTitle().toStdString() << " was not dragged";
}

// Closes a tool window (by its close box or its menu) and shows it again
// from the main window's menu.
void close_and_show(const layout_window& w, const QString& shot) {
    w.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form()->isVisible(); })) << w.key << " did not close";
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form()->isVisible(); })) << w.key << " was not shown";
    ASSERT_TRUE(wait_for_stacking(w.form()));
    QTest::qWait(200);
    screen_shot(shot);
}

// A tool window shown again opens where it was, each time.
TEST_F(ToolWindowPlaces, AToolWindowClosedAndShownAgainIsWhereItWas) {
    start_managed();
    std::map<std::string, QPoint> before = places();
    for (const layout_window& w : layout_windows()) {
        if (!w.close) continue;
        for (int round = 1; round <= 2; round++) {
            close_and_show(w, QString("shown_again_%1_%2").arg(QString(w.key).replace(' ', '_')).arg(round));
            expect_places(places(), before, std::string("after ") + w.key + " was shown again");
        }
    }
}

// Windows dragged by their title bars; then, in each of three sittings, the
// main window minimised and restored, the animation panel closed and shown
// again, and File > Exit: the configuration keeps each window's own
// top-left, and the next start puts every window there to the pixel.
TEST_F(ToolWindowPlaces, EveryWindowKeepsItsPlaceOverThreeRestarts) {
    start_managed();
    int step = 0;
    for (const layout_window& w : layout_windows()) {
        drag_title_bar(w.form(), QPoint(45 + 7 * step, 35 + 5 * step));
        step++;
    }
    QTest::qWait(300);
    std::map<std::string, QPoint> before = places();
    screen_shot("dragged");
    auto panel = std::find_if(layout_windows().begin(), layout_windows().end(),
                              [](const layout_window& w) { return w.form() == (QWidget*)AnimationCtrl; });
    for (int run = 1; run <= 3; run++) {
        std::string sitting = " in sitting " + std::to_string(run);
        minimise_and_restore(QString("sitting_%1").arg(run));
        close_and_show(*panel, QString("sitting_%1_panel_shown_again").arg(run));
        expect_places(places(), before, sitting);
        choose_main({"&File", "E&xit"});
        ASSERT_TRUE(QTest::qWaitFor([] { return !ZelWindow->isVisible(); })) << "File > Exit did not close";
        expect_places(saved_places(config_path), before, "in zel.cfg on exit" + sitting);
        delete ZelWindow;
        destroy_forms();
        QApplication::processEvents();
        start_managed();
        screen_shot(QString("restarted_%1").arg(run));
        expect_places(places(), before, "after restart " + std::to_string(run));
    }
}


struct relayout_case {
    const char* name;
    std::function<void()> act;  // the user's steps, which lay the windows out again
};

void PrintTo(const relayout_case& c, std::ostream* out) { *out << c.name; }

class LaidOutAgain : public ToolWindowPlaces, public ::testing::WithParamInterface<relayout_case> {};

// The Sequence Processor closed and brought back from the Window menu
// shows itself only, and leaving full screen lays the windows out where
// they were when it was entered: the Hierarchy View and the Chain Builder,
// which the user dragged, stay where they were put, on the X server and in
// the configuration saved at exit.
TEST_P(LaidOutAgain, TheWindowsTheUserMovedStayWhereTheyWerePut) {
    start_managed();
    drag_title_bar(Hierarchy, QPoint(70, 45));
    drag_title_bar(ChainBuilder, QPoint(-90, 120));
    QTest::qWait(300);
    const QRect hierarchy = x_geometry(Hierarchy), chain_builder = x_geometry(ChainBuilder);
    ASSERT_EQ(hierarchy, Hierarchy->geometry());
    ASSERT_EQ(chain_builder, ChainBuilder->geometry());
    screen_shot(QString("dragged_before_%1").arg(GetParam().name));
    GetParam().act();
    QTest::qWait(300);
    screen_shot(QString("after_%1").arg(GetParam().name));
    EXPECT_EQ(x_geometry(Hierarchy).topLeft(), hierarchy.topLeft());
    EXPECT_EQ(x_geometry(ChainBuilder).topLeft(), chain_builder.topLeft());
    EXPECT_EQ(x_geometry(Hierarchy).size(), hierarchy.size());

    choose_main({"&File", "E&xit"});
    ASSERT_TRUE(QTest::qWaitFor([] { return !ZelWindow->isVisible(); })) << "File > Exit did not close";
    std::map<std::string, QPoint> saved = saved_places(config_path);
    EXPECT_EQ(saved["Hierarchy window"], hierarchy.topLeft());
    EXPECT_EQ(saved["Chain builder"], chain_builder.topLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LaidOutAgain,
    ::testing::Values(
        relayout_case{"sequence_processor_from_menu",
                      [] { close_and_show(layout_windows()[1], "sequence_processor_from_menu"); }},
        relayout_case{"full_screen_left", [] {
                          choose_main({"&Options", "&Rendering", "Full &screen"});
                          ASSERT_TRUE(QTest::qWaitFor([] { return ZelWindow->isFullScreen(); }));
                          QTest::qWait(300);
                          x_key("Escape");
                          ASSERT_TRUE(QTest::qWaitFor([] { return !ZelWindow->isFullScreen(); }))
                              << "Escape did not leave full screen";
                      }}),
    [](const ::testing::TestParamInfo<relayout_case>& info) { return std::string(info.param.name); });

// ---- Full screen and back ---------------------------------------------------------------

// Waits with the event loop running until the window's own area on the X
// server has stayed the same for a while; returns that area.
QRect settled_geometry(QWidget* w) {
    QRect last = x_geometry(w);
    for (int i = 0, unchanged = 0; i < 100 && unchanged < 6; i++) {
        QTest::qWait(50);
        QRect now = x_geometry(w);
        unchanged = now == last ? unchanged + 1 : 0;
        last = now;
    }
    return last;
}

bool maximised_by_manager(QWidget* w) {
    std::vector<std::string> state = window_atoms(w, "_NET_WM_STATE");
    return has(state, "_NET_WM_STATE_MAXIMIZED_VERT") && has(state, "_NET_WM_STATE_MAXIMIZED_HORZ");
}

struct full_screen_case {
    const char* name;
    std::function<void()> arrange;  // the user's steps before full screen
    bool maximised;
};

void PrintTo(const full_screen_case& c, std::ostream* out) { *out << c.name; }

class FullScreenLeft : public ToolWindowPlaces, public ::testing::WithParamInterface<full_screen_case> {};

// Takes the main window into full screen from the menu; false when it never
// fills the screen.
bool into_full_screen() {
    choose_main({"&Options", "&Rendering", "Full &screen"});
    const QRect screen = ZelWindow->screen()->geometry();
    if (!QTest::qWaitFor([&] { return ZelWindow->isFullScreen() && x_geometry(ZelWindow) == screen; })) return false;
    QTest::qWait(300);
    return true;
}

// Takes the main window into full screen and out of it with Esc; returns
// its area on the X server once it has settled after that.
QRect full_screen_and_back(const QString& shots) {
    if (!into_full_screen()) {
        ADD_FAILURE() << "full screen never filled the screen";
        return QRect();
    }
    screen_shot("full_screen_" + shots);
    x_key("Escape");
    if (!QTest::qWaitFor([] { return !ZelWindow->isFullScreen(); })) {
        ADD_FAILURE() << "Escape did not leave full screen";
        return QRect();
    }
    QRect after = settled_geometry(ZelWindow);
    screen_shot("full_screen_left_" + shots);
    return after;
}

// Full screen from the menu and Esc bring the main window back where and
// as large as it was, a maximised one maximised, on the X server, for the
// window manager and for the program; the configuration saved at exit
// holds that place and size, a maximised window's from before it was
// maximised.
TEST_P(FullScreenLeft, TheMainWindowComesBackWhereAndAsLargeAsItWas) {
    const full_screen_case& c = GetParam();
    first_size = QSize();  // the program's own size at a first start
    start_managed();
    const QRect normal_before = settled_geometry(ZelWindow);
    c.arrange();
    const QRect before = settled_geometry(ZelWindow);
    ASSERT_EQ(maximised_by_manager(ZelWindow), c.maximised);
    const QRect normal = c.maximised ? normal_before : before;
    screen_shot(QString("before_full_screen_%1").arg(c.name));

    const QRect after = full_screen_and_back(c.name);
    EXPECT_EQ(after, before);
    EXPECT_EQ(ZelWindow->geometry(), before);
    EXPECT_EQ(ZelWindow->isMaximized(), c.maximised);
    EXPECT_EQ(maximised_by_manager(ZelWindow), c.maximised);

    choose_main({"&File", "E&xit"});
    ASSERT_TRUE(QTest::qWaitFor([] { return !ZelWindow->isVisible(); })) << "File > Exit did not close";
    std::map<std::string, int> saved = config_numbers(config_path);
    EXPECT_EQ(QRect(saved["Main module left"], saved["Main module top"], saved["Main module width"],
                    saved["Main module height"]),
              normal);
    EXPECT_EQ(saved["Main module maximized"], c.maximised ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Managed, FullScreenLeft,
    ::testing::Values(full_screen_case{"default", [] {}, false},
                      full_screen_case{"resized",
                                       [] {
                                           // The grip at the frame's lower right corner.
                                           QPoint corner = ZelWindow->frameGeometry().bottomRight() - QPoint(3, 3);
                                           x_drag(corner, corner + QPoint(151, 158));
                                           ASSERT_TRUE(QTest::qWaitFor([] { return ZelWindow->width() > 800; }))
                                               << "not resized";
                                       },
                                       false},
                      full_screen_case{"moved", [] { drag_title_bar(ZelWindow, QPoint(180, 170)); }, false},
                      full_screen_case{"maximised",
                                       [] {
                                           x_click_title_button(ZelWindow, 1);
                                           ASSERT_TRUE(QTest::qWaitFor([] { return ZelWindow->isMaximized(); }))
                                               << "not maximised";
                                       },
                                       true}),
    [](const auto& info) { return std::string(info.param.name); });

// A window maximised before full screen keeps, back from it, the place and
// size it had before it was maximised: the maximise button, pressed again,
// gives them.
TEST_F(ToolWindowPlaces, AWindowMaximisedBeforeFullScreenIsRestoredToItsOwnPlaceAndSize) {
    first_size = QSize();
    start_managed();
    // Down, where no tool window covers its title bar's buttons.
    drag_title_bar(ZelWindow, QPoint(10, 150));
    const QRect normal = settled_geometry(ZelWindow);
    x_click_title_button(ZelWindow, 1);
    ASSERT_TRUE(QTest::qWaitFor([] { return maximised_by_manager(ZelWindow) && ZelWindow->isMaximized(); }))
        << "not maximised";
    const QRect maximised = settled_geometry(ZelWindow);
    EXPECT_EQ(full_screen_and_back("maximised_then_restored"), maximised);
    x_click_title_button(ZelWindow, 1);
    ASSERT_TRUE(QTest::qWaitFor([] { return !maximised_by_manager(ZelWindow); })) << "still maximised";
    EXPECT_EQ(settled_geometry(ZelWindow), normal);
    EXPECT_FALSE(ZelWindow->isMaximized());
    screen_shot("full_screen_left_maximised_then_restored");
}

// File > Exit in full screen (its menu brought back with Ctrl+M) saves the
// place and size the main window had before full screen.
TEST_F(ToolWindowPlaces, ExitInFullScreenSavesThePlaceAndSizeFromBefore) {
    first_size = QSize();
    start_managed();
    drag_title_bar(ZelWindow, QPoint(10, 150));
    const QRect before = settled_geometry(ZelWindow);
    ASSERT_TRUE(into_full_screen()) << "full screen never filled the screen";
    x_chord("Control_L", "m");
    ASSERT_TRUE(QTest::qWaitFor([] { return ZelWindow->menuBar()->isVisible(); }));
    screen_shot("full_screen_exit");
    choose_main({"&File", "E&xit"});
    ASSERT_TRUE(QTest::qWaitFor([] { return !ZelWindow->isVisible(); })) << "File > Exit did not close";
    std::map<std::string, int> saved = config_numbers(config_path);
    EXPECT_EQ(QRect(saved["Main module left"], saved["Main module top"], saved["Main module width"],
                    saved["Main module height"]),
              before);
    EXPECT_EQ(saved["Main module maximized"], 0);
}

// A window manager that took the main window into full screen and does not
// answer the leave (here: stopped) does not keep the windows waiting: a
// moment later the main window has its place and size again, which the
// window manager gives it once it goes on.
TEST_F(ToolWindowPlaces, AWindowManagerThatDoesNotAnswerTheLeaveKeepsNothingWaiting) {
    first_size = QSize();
    start_managed();
    drag_title_bar(ZelWindow, QPoint(10, 150));
    const QRect before = settled_geometry(ZelWindow);
    ASSERT_TRUE(into_full_screen()) << "full screen never filled the screen";
    const QRect screen = ZelWindow->screen()->geometry();
    pause_window_manager();
    x_key("Escape");
    bool laid_out = QTest::qWaitFor([&] { return ZelWindow->geometry() == before; }, 5000);
    bool unanswered = x_geometry(ZelWindow) == screen;
    resume_window_manager();
    EXPECT_TRUE(unanswered) << "the window manager answered while stopped";
    EXPECT_TRUE(laid_out) << "laid out at " << ::testing::PrintToString(ZelWindow->geometry()) << " instead of "
                          << ::testing::PrintToString(before);
    EXPECT_EQ(settled_geometry(ZelWindow), before);
    screen_shot("full_screen_left_unanswered");
    std::vector<std::string> state = window_atoms(ZelWindow, "_NET_WM_STATE");
    EXPECT_FALSE(has(state, "_NET_WM_STATE_FULLSCREEN"));
}

// ---- Windows opened from a menu ---------------------------------------------------------

// The top-level windows that key presses reach while it lives.
class KeyRecorder : public QObject {
public:
    KeyRecorder() { qApp->installEventFilter(this); }
    ~KeyRecorder() override { qApp->removeEventFilter(this); }
    std::vector<QPointer<QWidget>> windows;

    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (e->type() == QEvent::KeyPress && w) windows.push_back(w->window());
        return false;
    }
};

struct opened_case {
    const char* name;
    std::function<QWidget*()> form;
    std::function<void()> open;  // the user's clicks on the menu
};

void PrintTo(const opened_case& c, std::ostream* out) { *out << c.name; }

class OpenedFromAMenu : public ToolWindowPlaces, public ::testing::WithParamInterface<opened_case> {};

// A click on the main window's title bar, which makes it the active window.
void activate_main_window() {
    QRect frame = ZelWindow->frameGeometry();
    x_click(QPoint(frame.left() + 60, (frame.top() + ZelWindow->geometry().top()) / 2));
    ASSERT_TRUE(QTest::qWaitFor([] { return ZelWindow->isActiveWindow() && active_for_manager(ZelWindow); }))
        << "the main window did not become active";
}

// A window the user opens from a menu, while working in the main window,
// takes the keyboard at once: what is typed right after the click on the
// menu item reaches that window, not the main window, and it is the active
// window for the program and the window manager. The same when the window
// was open already, behind the main window's work.
TEST_P(OpenedFromAMenu, TakesTheKeysTypedAtOnce) {
    const opened_case& c = GetParam();
    start_managed();
    QWidget* w = c.form();
    w->hide();
    for (const char* round : {"closed", "open"}) {
        SCOPED_TRACE(round);
        activate_main_window();
        KeyRecorder keys;
        c.open();
        x_type("ab");
        ASSERT_TRUE(QTest::qWaitFor([&] { return keys.windows.size() >= 2; })) << "no keys arrived";
        screen_shot(QString("opened_%1_%2").arg(c.name, round));
        for (const QPointer<QWidget>& to : keys.windows)
            EXPECT_EQ(to.data(), w) << "a key went to " << (to ? to->windowTitle().toStdString() : "a closed window");
        EXPECT_TRUE(w->isActiveWindow() && active_for_manager(w))
            << "active for the program " << w->isActiveWindow() << ", for the window manager "
            << active_for_manager(w);
    }
}

const opened_case opened_cases[] = {
    {"preferences", [] { return (QWidget*)SetupDialog; }, [] { choose_main({"&Options", "Pre&ferences..."}); }},
    {"hierarchy", [] { return (QWidget*)Hierarchy; }, [] { choose_main({"&Window", "&Hierarchy Window"}); }},
    {"chain_builder", [] { return (QWidget*)ChainBuilder; }, [] { choose_main({"&Window", "&Chain Builder"}); }},
    {"periodic_table", [] { return (QWidget*)PeriodicSystem; }, [] { choose_main({"&Window", "&Periodic Table"}); }},
    {"sequence_processor", [] { return (QWidget*)SeqAnalyser; },
     [] { choose_main({"&Window", "&Sequence Processor"}); }},
    {"animation_panel", [] { return (QWidget*)AnimationCtrl; },
     [] { choose_main({"&Window", "&Animation Control Panel"}); }},
    {"mouse_help", [] { return (QWidget*)MouseBox; }, [] { choose_main({"&Help", "&Mouse commands reference"}); }},
    {"verify_chain", [] { return (QWidget*)VerifyForm; }, [] { choose_main({"&Build", "&Verify protein chain..."}); }},
};

INSTANTIATE_TEST_SUITE_P(Managed, OpenedFromAMenu, ::testing::ValuesIn(opened_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
