// Every box that takes a number, in every window, under one rule: a number
// outside the range the program can use is refused with a message naming
// the range and nothing changes, a number inside it is taken. Each case
// opens its window from the program's menu, types into the box with key
// events and ends the typing as a user does (Enter, or the window's button).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/MainWindow.h"
#include "app/window_forms.h"
#include "core/config.h"
#include "core/hooks.h"
#include "model/records.h"
#include "sequence/SeqWindow.h"
#include "sequence/matrices.h"
#include "tests/app/window_fixture.h"
#include "tests/support/fixtures.h"
#include "tools/AnimCtrl.h"
#include "tools/ExportCASP.h"
#include "tools/Renumber.h"
#include "tools/SetupDlg.h"

namespace {

std::string case_dir;  // a directory of the running case's own
int tra_length = 0;    // the sequence length handed to the import dialog

std::string casp_file() { return case_dir + "/model.pdb"; }
std::string povray_ran() { return case_dir + "/ran"; }

// ---- The windows, opened from the program's menus -------------------------------

// A window as the user opens it: an item of the main window's menus or of
// the sequence window's, after `before` set up what the window works on.
// `modeless` gives the window that stays open; a modal one has run when
// open() returns.
struct opener {
    bool sequence_window;
    const char* menu;
    const char* item;
    void (*before)();
    QWidget* (*modeless)();
};

QWidget* open(const opener& o) {
    if (o.before) o.before();
    if (!o.menu) return nullptr;
    QMenuBar* bar = o.sequence_window ? SeqAnalyser->menuBar() : ZelWindow->menuBar();
    if (QAction* a = WindowTest::item(bar, {o.menu, o.item}))
        a->trigger();
    else
        ADD_FAILURE() << "no menu item " << o.item;
    return o.modeless ? o.modeless() : nullptr;
}

void casp_file_given() { ExportCASPDialog->OutputFileName = QString::fromStdString(casp_file()); }

// A stand-in ray tracer that only notes that it ran.
void fake_povray() {
    std::string fake = case_dir + "/fake-povray";
    std::ofstream(fake) << "#!/bin/sh\ntouch '" << povray_ran() << "'\n";
    chmod(fake.c_str(), 0755);
    snprintf(povray_path, CFG_TEXT_MAX, "%s", fake.c_str());
}

const opener PREFERENCES = {false, "&Options", "Pre&ferences...", nullptr, [] { return (QWidget*)SetupDialog; }};
const opener ANIMATION_PANEL = {false, "&Window", "&Animation Control Panel", nullptr,
                                [] { return (QWidget*)AnimationCtrl; }};
const opener ALIGNMENT_PREFERENCES = {true, "&Align", "Alignment &preferences...", nullptr, nullptr};
const opener PSIBLAST = {true, "Sea&rch", "Run PSI-BLAST search", nullptr, nullptr};
const opener CASP_EXPORT = {false, "&File", "Export &CASP TS file...", casp_file_given, nullptr};
const opener RAYTRACE = {false, "&File", "&Raytrace...", fake_povray, nullptr};
const opener RENUMBERING = {false, "&Build", "R&enumber atoms...", nullptr, nullptr};

// The import options as a MONSSTER trajectory asks for them: no menu item
// but the reader's question.
void ask_trajectory_options() {
    tra_length = 76;
    show_tra_import_dialog(&tra_header, &tra_size, &tra_length, 0);
}
const opener TRAJECTORY_IMPORT = {false, nullptr, nullptr, ask_trajectory_options, nullptr};

// ---- What the boxes edit ---------------------------------------------------------------

double neighbourhood() { return neighborhood_size; }
double strands() { return cur_world->view->ns; }
double speed() { return anim_speed; }
double skip() { return anim_frame_skip; }
double opening() { return gap_open; }
double extension() { return gap_extend; }
double evalue() { return blast_evalue; }
double iterations() { return blast_iterations; }
double model_number() { return ExportCASPDialog->Edit1->value(); }
double header() { return tra_header; }
double lattice() { return tra_size; }
double length() { return tra_length; }
double atom_start() { return renumber_atom_start; }
double residue_step() { return renumber_res_step; }
double ray_tracer_started() { return access(povray_ran().c_str(), F_OK) == 0; }

// The temperature factor of the first atom record written, -1 with no file.
double written_estimate() {
    std::ifstream in(casp_file());
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("ATOM  ", 0) == 0 && line.size() >= 66) return atof(line.substr(60, 6).c_str());
    return -1;
}

// ---- Preparing a window before typing ---------------------------------------------

// The ray tracer takes the size from its boxes only with the view's size
// unticked.
void own_picture_size(QWidget* w) {
    auto* preserve = w->findChild<QCheckBox*>("CheckBox5");
    QTest::mouseClick(preserve, Qt::LeftButton);
}

// ---- The cases -------------------------------------------------------------------------

// How the typing ends: Enter or Tab in the box, a click on the window's
// button of that object name, or nothing for a box that reads every key.
const char* const ENTER = "\n";
const char* const TAB = "\t";
const char* const EACH_KEY = "";

struct box_case {
    const char* name;
    const opener* window;
    const char* box;  // the box's object name
    const char* typed;
    const char* end;
    // A box read at every keystroke takes the numbers on the way; "nothing
    // changes" is then measured against the value before the last key.
    bool each_key;
    const char* message;  // null when the number is taken
    double (*value)();    // what the box changes
    double taken;         // the value after a taken number
    void (*prepare)(QWidget* window);
};

const box_case cases[] = {
    // Preferences window.
    {"NeighbourhoodAbove", &PREFERENCES, "Edit1", "100.5", TAB, false,
     "'100.5' is out of range; enter a number from 0 to 100.", neighbourhood, 0, nullptr},
    {"NeighbourhoodNegative", &PREFERENCES, "Edit1", "-3", TAB, false,
     "'-3' is out of range; enter a number from 0 to 100.", neighbourhood, 0, nullptr},
    {"NeighbourhoodTop", &PREFERENCES, "Edit1", "100", TAB, false, nullptr, neighbourhood, 100, nullptr},
    {"NeighbourhoodNoNumber", &PREFERENCES, "Edit1", "4,5", TAB, false,
     "'4,5' is not a valid floating point value.", neighbourhood, 0, nullptr},
    {"StrandsAbove", &PREFERENCES, "UpDown1", "101", ENTER, false,
     "'101' is out of range; enter a number from 0 to 100.", strands, 0, nullptr},
    {"StrandsAboveLeftByTab", &PREFERENCES, "UpDown1", "555", TAB, false,
     "'555' is out of range; enter a number from 0 to 100.", strands, 0, nullptr},
    {"StrandsTyped", &PREFERENCES, "UpDown1", "7", TAB, false, nullptr, strands, 3, nullptr},
    // Animation panel.
    {"DelayAbove", &ANIMATION_PANEL, "UpDown1", "30000", ENTER, false,
     "'30000' is out of range; enter a number from 1 to 1024.", speed, 0, nullptr},
    {"DelayZero", &ANIMATION_PANEL, "UpDown1", "0", ENTER, false,
     "'0' is out of range; enter a number from 1 to 1024.", speed, 0, nullptr},
    {"DelayTop", &ANIMATION_PANEL, "UpDown1", "1024", ENTER, false, nullptr, speed, 1024, nullptr},
    {"SkipAbove", &ANIMATION_PANEL, "UpDown2", "256", ENTER, false,
     "'256' is out of range; enter a number from 0 to 255.", skip, 0, nullptr},
    {"SkipNegative", &ANIMATION_PANEL, "UpDown2", "-1", TAB, false,
     "'-1' is out of range; enter a number from 0 to 255.", skip, 0, nullptr},
    // Alignment preferences.
    {"GapOpeningHuge", &ALIGNMENT_PREFERENCES, "Edit1", "99999999999999999999999", "ok", false,
     "'99999999999999999999999' is out of range; enter a number from -1000 to 0.", opening, 0, nullptr},
    {"GapOpeningPositive", &ALIGNMENT_PREFERENCES, "Edit1", "5", "ok", false,
     "'5' is out of range; enter a number from -1000 to 0.", opening, 0, nullptr},
    {"GapExtensionBelow", &ALIGNMENT_PREFERENCES, "Edit2", "-1000.5", "ok", false,
     "'-1000.5' is out of range; enter a number from -1000 to 0.", extension, 0, nullptr},
    {"GapOpeningBottom", &ALIGNMENT_PREFERENCES, "Edit1", "-1000", "ok", false, nullptr, opening, -1000,
     nullptr},
    // PSI-BLAST search.
    {"ExpectationZero", &PSIBLAST, "Edit5", "0", "BitBtn1", true,
     "'0' is out of range; enter a number from 1e-14 to 1000.", evalue, 0, nullptr},
    {"ExpectationAbove", &PSIBLAST, "Edit5", "1e30", "BitBtn1", true,
     "'1e30' is out of range; enter a number from 1e-14 to 1000.", evalue, 0, nullptr},
    {"IterationsAbove", &PSIBLAST, "UpDown1", "11", ENTER, false,
     "'11' is out of range; enter a number from 1 to 10.", iterations, 0, nullptr},
    {"IterationsTyped", &PSIBLAST, "UpDown1", "10", TAB, false, nullptr, iterations, 10, nullptr},
    // CASP TS export.
    {"EstimateAboveColumn", &CASP_EXPORT, "Edit3", "1e30", "Button1", false,
     "'1e30' is out of range; enter a number from -99.99 to 999.99.", written_estimate, 0, nullptr},
    {"EstimateFarAboveColumn", &CASP_EXPORT, "Edit3", "1e300", "Button1", false,
     "'1e300' is out of range; enter a number from -99.99 to 999.99.", written_estimate, 0, nullptr},
    {"EstimateBelowColumn", &CASP_EXPORT, "Edit3", "-100", "Button1", false,
     "'-100' is out of range; enter a number from -99.99 to 999.99.", written_estimate, 0, nullptr},
    {"EstimateColumnTop", &CASP_EXPORT, "Edit3", "999.99", "Button1", false, nullptr, written_estimate, 999.99,
     nullptr},
    {"ModelAbove", &CASP_EXPORT, "Edit1", "9", ENTER, false, "'9' is out of range; enter a number from 1 to 5.",
     model_number, 0, nullptr},
    // POV-Ray setup.
    {"WidthZero", &RAYTRACE, "Edit2", "0", "Button2", false,
     "'0' is out of range; enter a number from 1 to 2147483647.", ray_tracer_started, 0, own_picture_size},
    {"HeightHuge", &RAYTRACE, "Edit3", "99999999999", "Button2", false,
     "'99999999999' is out of range; enter a number from 1 to 2147483647.", ray_tracer_started, 0,
     own_picture_size},
    // Renumbering.
    {"AtomStartBeyondInt", &RENUMBERING, "Edit1", "2147483648", EACH_KEY, true,
     "'2147483648' is out of range; enter a number from -2147483648 to 2147483647.", atom_start, 0, nullptr},
    {"ResidueStepBelowInt", &RENUMBERING, "Edit5", "-2147483649", EACH_KEY, true,
     "'-2147483649' is out of range; enter a number from -2147483648 to 2147483647.", residue_step, 0, nullptr},
    // Trajectory import options.
    {"HeaderAbove", &TRAJECTORY_IMPORT, "Edit1", "257", "ok", false,
     "'257' is out of range; enter a number from 0 to 256.", header, 0, nullptr},
    {"LatticeAbove", &TRAJECTORY_IMPORT, "Edit2", "100.01", "ok", false,
     "'100.01' is out of range; enter a number from 0 to 100.", lattice, 0, nullptr},
    {"LengthZero", &TRAJECTORY_IMPORT, "Edit3", "0", "ok", false,
     "'0' is out of range; enter a number from 1 to 2147483647.", length, 0, nullptr},
    {"LengthTaken", &TRAJECTORY_IMPORT, "Edit3", "120", "ok", false, nullptr, length, 120, nullptr},
};

void PrintTo(const box_case& c, std::ostream* out) { *out << c.name; }

// The windows started with 1ubq, and a directory of the case's own.
class BoxWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        case_dir = make_temp_dir();
        start(data("1ubq.pdb"));
    }
    void TearDown() override {
        ExportCASPDialog->OutputFileName.clear();
        WindowTest::TearDown();
    }
};

class NumberBoxTest : public BoxWindowTest, public ::testing::WithParamInterface<box_case> {
protected:
    void SetUp() override {
        BoxWindowTest::SetUp();
        SeqAnalyser->show();
        QTest::qWait(100);
    }
    void TearDown() override {
        renumber_atom_start = renumber_atom_step = renumber_res_start = renumber_res_step = renumber_mol_start =
            renumber_mol_step = 1;
        gap_open = -1.0f;
        gap_extend = -0.1f;
        BoxWindowTest::TearDown();
    }
};

// Brings the pages that hold the box to the front, as clicks on their tabs
// do, so the user can see it.
void bring_to_front(QWidget* box) {
    for (QWidget* w = box; w; w = w->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        if (!stack) continue;
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
            tabs->setCurrentWidget(w);
        else
            stack->setCurrentWidget(w);
    }
}

// Types over the box's text as a user does: the focus, Ctrl+A, the keys.
void type_over(QWidget* box, const std::string& text) {
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QString::fromStdString(text));
}

void end_typing(QWidget* window, QWidget* box, const char* end) {
    if (end == ENTER)
        QTest::keyClick(box, Qt::Key_Return);
    else if (end == TAB)
        QTest::keyClick(box, Qt::Key_Tab);
    else if (*end)
        QTest::mouseClick(window->findChild<QPushButton*>(end), Qt::LeftButton);
    QTest::qWait(100);
}

// What a line edit or a spin box shows.
QString shown_text(QWidget* box) {
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(box)) return spin->text();
    return qobject_cast<QLineEdit*>(box)->text();
}

// Types into the box and ends the typing; `before` is what the box's value
// was before the keys that are to be refused or taken. A refused number
// gives way to what the box showed before those keys.
void work(const box_case& c, QWidget* window, double* before) {
    ASSERT_NE(window, nullptr);
    window->raise();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    if (c.prepare) c.prepare(window);
    QWidget* box = window->findChild<QWidget*>(c.box);
    ASSERT_NE(box, nullptr) << "no box " << c.box;
    bring_to_front(box);
    box->setFocus(Qt::MouseFocusReason);
    QTest::qWait(50);
    std::string typed = c.typed;
    if (c.each_key) {
        type_over(box, typed.substr(0, typed.size() - 1));
        typed = typed.substr(typed.size() - 1);
    } else {
        type_over(box, "");
    }
    *before = c.value();
    std::string valid = shown_text(box).toStdString();
    ASSERT_TRUE(WindowTest::errors.empty()) << WindowTest::errors[0];
    QTest::keyClicks(box, QString::fromStdString(typed));
    end_typing(window, box, c.end);
    if (c.message) {
        EXPECT_EQ(WindowTest::errors, std::vector<std::string>{c.message});
        EXPECT_EQ(c.value(), *before) << "the value changed";
        EXPECT_EQ(shown_text(box).toStdString(), valid) << "the refused number stayed in the box";
        EXPECT_TRUE(window->isVisible()) << "the window closed";
        WindowTest::grab_screen(QString(ZEL_NUMBER_BOX_PNG_DIR "/%1.png").arg(c.name), window->frameGeometry());
    } else {
        EXPECT_TRUE(WindowTest::errors.empty()) << WindowTest::errors[0];
    }
}

// A modal window is ended with Esc once the box is done; the value is
// checked when the window has gone, as its caller sees it.
TEST_P(NumberBoxTest, RefusesANumberOutOfRangeAndTakesOneInside) {
    const box_case& c = GetParam();
    double before = 0;
    if (!c.window->modeless) {
        bool seen = false;
        on_next_modal([&](QWidget* w) {
            seen = true;
            work(c, w, &before);
            if (w && w->isVisible()) QTest::keyClick(w, Qt::Key_Escape);
        });
        open(*c.window);
        ASSERT_TRUE(seen);
    } else {
        QWidget* window = open(*c.window);
        work(c, window, &before);
        if (window) window->close();
    }
    if (c.message)
        EXPECT_EQ(c.value(), before) << "the value changed";
    else
        EXPECT_NEAR(c.value(), c.taken, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Boxes, NumberBoxTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<box_case>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// ---- The message as the user sees it ------------------------------------------------

QString png_of(const char* name) { return QString(ZEL_NUMBER_BOX_PNG_DIR "/%1.png").arg(name); }

class RealMessageTest : public BoxWindowTest {};

struct leave_case {
    const char* name;
    const opener* window;
    const char* box;
    const char* typed;
    const char* message;
    double (*value)();
};

void PrintTo(const leave_case& c, std::ostream* out) { *out << c.name; }

class LeavingABox : public RealMessageTest, public ::testing::WithParamInterface<leave_case> {};

// Leaving a box for the next control with Tab shows the message once (the
// message taking the focus from the box does not raise it again), and the
// value did not change.
TEST_P(LeavingABox, SaysSoOnce) {
    const leave_case& c = GetParam();
    QWidget* window = open(*c.window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget* box = window->findChild<QWidget*>(c.box);
    bring_to_front(box);
    box->setFocus(Qt::MouseFocusReason);
    double before = c.value();
    RealMessages shown(png_of(c.name));
    type_over(box, c.typed);
    QTest::keyClick(box, Qt::Key_Tab);
    QTest::qWait(500);
    EXPECT_EQ(shown.texts, std::vector<std::string>{c.message});
    EXPECT_EQ(c.value(), before);
    window->close();
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, LeavingABox,
    ::testing::Values(leave_case{"real_message_delay", &ANIMATION_PANEL, "UpDown1", "5000",
                                 "'5000' is out of range; enter a number from 1 to 1024.", speed},
                      leave_case{"real_message_neighbourhood", &PREFERENCES, "Edit1", "200",
                                 "'200' is out of range; enter a number from 0 to 100.", neighbourhood}),
    [](const ::testing::TestParamInfo<leave_case>& info) { return std::string(info.param.name); });

// A click on Export while the model number holds a refused number: the
// message comes once and nothing is written.
TEST_F(RealMessageTest, ExportClickedAfterARefusedNumberWritesNothing) {
    std::vector<std::string> texts;
    on_next_modal([&](QWidget* w) {
        auto* model = w->findChild<QSpinBox*>("Edit1");
        model->setFocus(Qt::MouseFocusReason);
        RealMessages shown(png_of("real_message_model"));
        type_over(model, "9");
        QTest::mouseClick(w->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        QTest::qWait(500);
        texts = shown.texts;
        if (w->isVisible()) QTest::keyClick(w, Qt::Key_Escape);
    });
    open(CASP_EXPORT);
    EXPECT_EQ(texts, std::vector<std::string>{"'9' is out of range; enter a number from 1 to 5."});
    EXPECT_EQ(written_estimate(), -1) << "a file was written";
}

}  // namespace
