// A number refused by a box never stays in it: under a real window manager
// (openbox), with keys and clicks sent through the X server, each kind of
// box that takes a number is typed into, the typing ended as a user ends
// it, and after the message the box shows its last valid value again.
// Screenshots go to managed_png/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "app/MainWindow.h"
#include "app/window_forms.h"
#include "core/config.h"
#include "sequence/SeqWindow.h"
#include "tests/app/window_fixture.h"
#include "tests/app/window_manager.h"
#include "tests/support/fixtures.h"
#include "tools/AnimCtrl.h"
#include "tools/ExportCASP.h"
#include "tools/SetupDlg.h"

namespace {

void x_click_centre(QWidget* w) { x_click(w, w->rect().center()); }

// A window as the user opens it: a menu item of the main window or of the
// sequence window, chosen with clicks. `modeless` gives the window that
// stays open; a modal one is worked on while it runs.
struct opener {
    bool sequence_window;
    std::initializer_list<const char*> path;
    QWidget* (*modeless)();
};

void open(const opener& o) {
    WindowTest::choose(o.sequence_window ? SeqAnalyser->menuBar() : ZelWindow->menuBar(), o.path, x_click);
}

const opener PREFERENCES = {false, {"&Options", "Pre&ferences..."}, [] { return (QWidget*)SetupDialog; }};
const opener ANIMATION_PANEL = {false, {"&Window", "&Animation Control Panel"},
                                [] { return (QWidget*)AnimationCtrl; }};
const opener ALIGNMENT_PREFERENCES = {true, {"&Align", "Alignment &preferences..."}, nullptr};
const opener PSIBLAST = {true, {"Sea&rch", "Run PSI-BLAST search"}, nullptr};
const opener CASP_EXPORT = {false, {"&File", "Export &CASP TS file..."}, nullptr};
const opener RAYTRACE = {false, {"&File", "&Raytrace..."}, nullptr};
const opener RENUMBERING = {false, {"&Build", "R&enumber atoms..."}, nullptr};

// The ray tracer takes the size from its boxes only with the view's size
// unticked: a click on the box's tick.
void own_picture_size(QWidget* w) {
    QWidget* preserve = w->findChild<QWidget*>("CheckBox5");
    x_click(preserve, QPoint(8, preserve->height() / 2));
}

// Clicks the tabs that bring the box's pages to the front, the outer first.
void show_pages_of(QWidget* box) {
    std::vector<std::pair<QTabWidget*, QWidget*>> tabs;
    for (QWidget* w = box; w; w = w->parentWidget())
        if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget()))
            if (auto* t = qobject_cast<QTabWidget*>(stack->parentWidget())) tabs.push_back({t, w});
    for (auto t = tabs.rbegin(); t != tabs.rend(); ++t) {
        QTabBar* bar = t->first->tabBar();
        x_click(bar, bar->tabRect(t->first->indexOf(t->second)).center());
    }
}

QString shown_text(QWidget* box) {
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(box)) return spin->text();
    return qobject_cast<QLineEdit*>(box)->text();
}

// How the typing ends: a key, or a click on the window's button of that
// object name.
struct box_case {
    const char* name;
    const opener* window;
    const char* box;
    const char* typed;
    const char* end_key;     // "Return", "Tab", or null
    const char* end_button;  // with no key
    const char* message;
    // What the box shows after the message: what a read at every key took
    // on the way, or (null) what it showed before the typing.
    const char* shown;
    void (*prepare)(QWidget* window);
};

void PrintTo(const box_case& c, std::ostream* out) { *out << c.name; }

const box_case cases[] = {
    // Line edits read by the window's button, when left, at every key, and
    // taken at every key but refused by the button.
    {"LineEditReadByTheButton", &CASP_EXPORT, "Edit3", "1e30", nullptr, "Button1",
     "'1e30' is out of range; enter a number from -99.99 to 999.99.", nullptr, nullptr},
    {"LineEditLeftWithTab", &PREFERENCES, "Edit1", "200", "Tab", nullptr,
     "'200' is out of range; enter a number from 0 to 100.", nullptr, nullptr},
    {"LineEditReadAtEveryKey", &RENUMBERING, "Edit1", "2147483648", nullptr, nullptr,
     "'2147483648' is out of range; enter a number from -2147483648 to 2147483647.", "214748364", nullptr},
    {"LineEditTakenAtEveryKeyRefusedByTheButton", &PSIBLAST, "Edit5", "1e30", nullptr, "BitBtn1",
     "'1e30' is out of range; enter a number from 1e-14 to 1000.", "1e3", nullptr},
    {"LineEditOfGroupedNumbers", &ALIGNMENT_PREFERENCES, "Edit1", "5", nullptr, "ok",
     "'5' is out of range; enter a number from -1000 to 0.", nullptr, nullptr},
    {"LineEditOfAPictureSize", &RAYTRACE, "Edit2", "0", nullptr, "Button2",
     "'0' is out of range; enter a number from 1 to 2147483647.", nullptr, own_picture_size},
    // Spin boxes ended with Enter, left with Tab, and read by the button.
    {"SpinBoxEndedWithEnter", &ANIMATION_PANEL, "UpDown1", "30000", "Return", nullptr,
     "'30000' is out of range; enter a number from 1 to 1024.", nullptr, nullptr},
    {"SpinBoxLeftWithTab", &PREFERENCES, "UpDown1", "555", "Tab", nullptr,
     "'555' is out of range; enter a number from 0 to 100.", nullptr, nullptr},
    {"SpinBoxReadByTheButton", &CASP_EXPORT, "Edit1", "9", nullptr, "Button1",
     "'9' is out of range; enter a number from 1 to 5.", nullptr, nullptr},
};

class ManagedNumberBox : public WindowTest, public ::testing::WithParamInterface<box_case> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(start_window_manager()) << "openbox did not start"; }
    static void TearDownTestSuite() { stop_window_manager(); }
};

// A click into the box, Ctrl+A and the keys; then the typing ended. The
// program's own message box says why, and a click on its button closes it.
void work(const box_case& c, QWidget* window) {
    ASSERT_TRUE(wait_for_stacking(window));
    if (!window->isActiveWindow()) x_activate(window);
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->isActiveWindow(); })) << "never active";
    if (c.prepare) c.prepare(window);
    QWidget* box = window->findChild<QWidget*>(c.box);
    ASSERT_NE(box, nullptr) << "no box " << c.box;
    show_pages_of(box);
    x_click_centre(box);
    ASSERT_TRUE(QTest::qWaitFor([box] { return box->hasFocus(); })) << "the click did not reach the box";
    std::string before = shown_text(box).toStdString();
    RealMessages shown(QString("managed_png/number_box_%1_message.png").arg(c.name), x_click);
    x_chord("Control_L", "a");
    x_type(c.typed);
    if (c.end_key) x_key(c.end_key);
    if (c.end_button) x_click_centre(window->findChild<QWidget*>(c.end_button));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.texts.empty(); })) << "no message";
    QTest::qWait(300);
    EXPECT_EQ(shown.texts, std::vector<std::string>{c.message});
    EXPECT_EQ(shown_text(box).toStdString(), c.shown ? c.shown : before) << "the refused number stayed in the box";
    WindowTest::grab_screen(QString("managed_png/number_box_%1.png").arg(c.name), window->frameGeometry());
}

TEST_P(ManagedNumberBox, ShowsItsLastValidValueAfterARefusedNumber) {
    const box_case& c = GetParam();
    start(data("1ubq.pdb"));
    // A ray tracer that cannot start, and a file for the CASP export: a
    // number that gets through says so, or writes the file.
    snprintf(povray_path, CFG_TEXT_MAX, "%s", "/nonexistent/povray");
    std::string export_file = make_temp_dir() + "/model.pdb";
    ExportCASPDialog->OutputFileName = QString::fromStdString(export_file);
    SeqAnalyser->show();
    // A marked sequence for the PSI-BLAST search.
    choose(SeqAnalyser->menuBar(), {"Se&quences", "Select &All sequences"}, x_click);
    if (c.window->modeless) {
        open(*c.window);
        QWidget* window = c.window->modeless();
        ASSERT_TRUE(QTest::qWaitFor([window] { return window->isVisible(); }));
        work(c, window);
        window->close();
    } else {
        bool worked = false;
        on_modal([&](QWidget* w) {
            work(c, w);
            worked = true;
            if (w->isVisible()) x_key("Escape");
        });
        open(*c.window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return worked && !QApplication::activeModalWidget(); }));
    }
    EXPECT_NE(access(export_file.c_str(), F_OK), 0) << "exported after the refusal";
    ExportCASPDialog->OutputFileName.clear();
}

INSTANTIATE_TEST_SUITE_P(Managed, ManagedNumberBox, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<box_case>& info) { return std::string(info.param.name); });

}  // namespace
