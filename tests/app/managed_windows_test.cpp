// The windows under a real window manager (openbox), worked with input sent
// through the X server: which window covers which, in the window manager's
// own order (_NET_CLIENT_LIST_STACKING); the titles it draws; where dialogs
// open again; the file dialogs' completion lists; the animation panel's
// Delay slider. Screenshots go to managed_png/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenuBar>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "app/GLView.h"
#include "app/MainWindow.h"
#include "app/window_forms.h"
#include "app/window_hooks.h"
#include "core/config.h"
#include "core/hooks.h"
#include "sequence/SeqWindow.h"
#include "tests/app/window_fixture.h"
#include "tests/app/window_manager.h"
#include "tests/tools/fake_midi.h"
#include "tools/AnimCtrl.h"
#include "tools/ChainBuild.h"
#include "tools/HierarchyForm.h"
#include "tools/Mouse.h"
#include "tools/PMusic.h"
#include "tools/PeriodicTable.h"
#include "tools/Verify.h"

void PrintTo(const QPoint& p, std::ostream* out) { *out << "(" << p.x() << ", " << p.y() << ")"; }

namespace {

// What the X server's screen shows, saved as managed_png/<name>.png for a
// person to look at.
QImage screen_shot(const QString& name) { return WindowTest::grab_screen("managed_png/" + name + ".png"); }

// ---- The title bar as the window manager draws it ----------------------------

// How many bright pixels (an active title's text, the bar's icon and
// buttons) each column of a window's title bar holds.
std::vector<int> title_bar_columns(const QImage& screen, QWidget* w) {
    QRect frame = w->frameGeometry(), client = w->geometry();
    std::vector<int> columns(frame.width(), 0);
    for (int x = 0; x < frame.width(); x++)
        for (int y = frame.top(); y < client.top(); y++) {
            QRgb p = screen.pixel(frame.left() + x, y);
            if (qRed(p) > 215 && qGreen(p) > 215 && qBlue(p) > 215) columns[x]++;
        }
    return columns;
}

// Where the title's text lies in a bar far wider than the title: between
// the two widest runs of dark columns, which part it from the icon on the
// left and from the buttons on the right.
struct title_text {
    int from_left = 0, from_right = 0;  // of the bar's edges to the text's room
    int pixels = 0;
};

title_text find_title_text(const std::vector<int>& columns) {
    struct run {
        int start, length;
    };
    std::vector<run> gaps;
    for (int x = 0; x < (int)columns.size(); x++) {
        if (columns[x]) continue;
        if (!gaps.empty() && gaps.back().start + gaps.back().length == x)
            gaps.back().length++;
        else
            gaps.push_back({x, 1});
    }
    std::sort(gaps.begin(), gaps.end(), [](const run& a, const run& b) { return a.length > b.length; });
    title_text t;
    if (gaps.size() < 2) return t;
    run left = std::min(gaps[0], gaps[1], [](const run& a, const run& b) { return a.start < b.start; });
    run right = std::max(gaps[0], gaps[1], [](const run& a, const run& b) { return a.start < b.start; });
    t.from_left = left.start;
    t.from_right = (int)columns.size() - (right.start + right.length);
    for (int x = left.start + left.length; x < right.start; x++) t.pixels += columns[x];
    return t;
}

// The title's text as the window manager draws it in a dialog far wider than
// the title, active, for comparing with what a dialog of the program shows.
title_text whole_title(const QString& title) {
    QDialog reference(ZelWindow);
    reference.setWindowTitle(title);
    reference.resize(1000, 120);
    reference.show();
    title_text t;
    if (!wait_for_stacking(&reference) || !QTest::qWaitFor([&] { return reference.isActiveWindow(); })) return t;
    QTest::qWait(200);
    QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    t = find_title_text(title_bar_columns(screen, &reference));
    reference.hide();
    QTest::qWait(100);
    return t;
}

// ---- Input and order -----------------------------------------------------------

// The tool windows that stay above the main window.
std::vector<QWidget*> stay_on_top_windows() { return {AnimationCtrl, Hierarchy, ChainBuilder}; }

// A click in the middle of a window's title bar, which the window manager
// takes.
void x_click_title(QWidget* w) {
    QRect frame = w->frameGeometry();
    x_click(QPoint(frame.center().x(), (frame.top() + w->geometry().top()) / 2));
}

// Menu items chosen with the X server's pointer, as a user does.
void choose_main(std::initializer_list<const char*> path) { WindowTest::choose(ZelWindow->menuBar(), path, x_click); }
void choose_sequence(std::initializer_list<const char*> path) {
    WindowTest::choose(SeqAnalyser->menuBar(), path, x_click);
}

// The dialog stands above each tool window, and each tool window above the
// main window, in the window manager's order.
void expect_above_tool_windows(QWidget* dialog, const QString& shot) {
    ASSERT_TRUE(wait_for_stacking(dialog)) << "never settled in the window manager's order";
    screen_shot(shot);
    int main = stacking_place(ZelWindow);
    for (QWidget* t : stay_on_top_windows()) {
        int tool = stacking_place(t);
        ASSERT_GE(tool, 0) << t->windowTitle().toStdString() << " is not managed";
        EXPECT_GT(stacking_place(dialog), tool) << "under " << t->windowTitle().toStdString();
        EXPECT_GT(tool, main) << t->windowTitle().toStdString() << " under the main window";
    }
}

class ManagedWindowTest : public WindowTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(start_window_manager()) << "openbox did not start"; }
    static void TearDownTestSuite() { stop_window_manager(); }

    void start_with(const std::string& settings, const std::string& file) {
        std::ofstream(config_path) << settings;
        start(file);
        for (QWidget* t : stay_on_top_windows()) ASSERT_TRUE(wait_for_stacking(t));
    }

    fake_midi_output midi;
};

// ---- Dialogs and message boxes against the tool windows --------------------------

// A dialog or message box of the program, the input that opens it and the
// title it has.
struct dialog_case {
    const char* name;
    const char* title;
    std::string settings, file;  // the configuration and the file at start-up
    std::function<void()> open;
    std::function<QWidget*()> modeless;  // the window of a modeless dialog; none for a modal one
    bool program_boxes = false;          // the program's message boxes instead of the fixture's recorders
    const char* modal_class = "QDialog";  // of the modal window to look at, when it follows others
};

void PrintTo(const dialog_case& c, std::ostream* out) { *out << c.name; }

class EveryDialog : public ManagedWindowTest, public ::testing::WithParamInterface<dialog_case> {};

// The file that the open dialog is given, which no reader recognises: the
// file-type chooser asks for its type.
std::string mystery_file() {
    std::string path = QDir::current().absoluteFilePath("mystery.dat").toStdString();
    std::ofstream(path) << "no structure here\n";
    return path;
}

const dialog_case dialog_cases[] = {
    {"casp", "Export CASP Format File (Tertiary Structure prediction)", "", "1ubq.pdb",
     [] { choose_main({"&File", "Export &CASP TS file..."}); }, nullptr},
    {"verify", "Verify Protein Chain", "", "1ubq.pdb", [] { choose_main({"&Build", "&Verify protein chain..."}); },
     [] { return (QWidget*)VerifyForm; }},
    {"periodic_table", "Periodic System", "", "1ubq.pdb", [] { choose_main({"&Window", "&Periodic Table"}); },
     [] { return (QWidget*)PeriodicSystem; }},
    {"mouse_help", "Mouse commands reference", "", "1ubq.pdb",
     [] { choose_main({"&Help", "&Mouse commands reference"}); }, [] { return (QWidget*)MouseBox; }},
    {"sequence_open", "Open", "", "1ubq.pdb", [] { choose_sequence({"&File", "&Open sequence or alignment file..."}); },
     nullptr},
    {"sequence_save", "Save As", "", "1ubq.pdb",
     [] { choose_sequence({"&File", "&Save sequence or alignment file..."}); }, nullptr},
    {"sequence_font", "Font", "", "1ubq.pdb", [] { choose_sequence({"&Options", "&Font..."}); }, nullptr},
    {"colour", "Select Color", "", "1ubq.pdb", [] { choose_main({"S&tyle", "Atom c&olor", "C&ustom..."}); }, nullptr},
    {"gradient_editor", "Gradient Editor", "", "1ubq.pdb", [] { choose_main({"S&tyle", "&Color map", "&Custom..."}); },
     nullptr},
    {"protein_music", "Protein Music", "Use toys: 1\n", "1ubq.pdb",
     [] { choose_main({"&Help", "Have &Fun!", "Protein &Music"}); }, nullptr},
    {"renumber", "Renumber Atoms", "", "1ubq.pdb", [] { choose_main({"&Build", "R&enumber atoms..."}); }, nullptr},
    {"get_pdb", "Get PDB File", "", "1ubq.pdb", [] { choose_main({"&File", "&Get PDB file..."}); }, nullptr},
    // The program's own message boxes, as the engine raises them.
    {"question", "Zelmoranthe Question", "Confirm exit: 1\n", "1ubq.pdb", [] { choose_main({"&File", "E&xit"}); },
     nullptr, true},
    {"error", "Zelmoranthe Error", "", "", [] { choose_sequence({"Sea&rch", "Run PSI-BLAST search"}); }, nullptr,
     true},
    // A file that no reader recognises, typed into the open dialog.
    {"file_type", "Choose a file type", "", "1ubq.pdb",
     [] {
         std::string path = mystery_file();
         WindowTest::on_modal(
             [path](QWidget* w) {
                 ASSERT_TRUE(QTest::qWaitFor([w] { return w->isActiveWindow(); }));
                 x_type(path.c_str());
                 x_key("Return");
             },
             "QFileDialog");
         choose_main({"&File", "&Open molecules..."});
     },
     nullptr, false, "TFileChooser"},
};

// Every dialog and message box opens above each tool window, which stays
// above the main window, and the window manager shows its whole title.
TEST_P(EveryDialog, OpensAboveEachToolWindowWithItsWholeTitle) {
    const dialog_case& c = GetParam();
    start_with(c.settings, c.file.empty() ? "" : data(c.file.c_str()));
    // The program's own boxes where the case shows one, and the recorders
    // again at the end: closing the windows may ask or tell something.
    struct own_boxes {
        engine_sink recorders = current_engine_sink();
        explicit own_boxes(bool wanted) {
            if (wanted) install_window_hooks();
        }
        ~own_boxes() { install_engine_sink(&recorders); }
    } boxes(c.program_boxes);
    midi.devices = {"Synth"};
    ProteinMusic->UseOutput(midi);
    title_text whole = whole_title(c.title);
    ASSERT_GT(whole.pixels, 0) << "no title text found in a wide window";

    bool checked = false;
    auto check = [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle().toStdString(), c.title);
        expect_above_tool_windows(w, c.name);
        // The title is compared in its active colours: a window the window
        // manager did not activate (a tool window) is clicked.
        if (!w->isActiveWindow()) x_click_title(w);
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->isActiveWindow(); })) << "the dialog never became active";
        // The toolkit learns the frame's margins from the window manager
        // some time after the window is shown; until then the frame is the
        // window itself and there is no title bar to measure.
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->frameGeometry().top() < w->geometry().top(); }))
            << "the window manager's frame never became known";
        QTest::qWait(200);
        QImage screen = screen_shot(QString(c.name) + "_title");
        std::vector<int> bar = title_bar_columns(screen, w);
        int shown = 0;
        for (int x = whole.from_left; x < (int)bar.size() - whole.from_right; x++) shown += bar[x];
        // A title cut short loses its middle: a good part of its pixels.
        EXPECT_GE(shown, whole.pixels * 9 / 10) << "title cut: " << shown << " of " << whole.pixels << " pixels; frame at "
                                                << w->frameGeometry().top() << ", window at " << w->geometry().top();
        EXPECT_LE(shown, whole.pixels * 11 / 10) << "more than the title in its place";
        checked = true;
    };
    if (!c.modeless) on_modal(check, c.modal_class);
    c.open();
    if (c.modeless) {
        QWidget* w = c.modeless();
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->isVisible(); }));
        check(w);
        w->close();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return checked; })) << "the dialog was not shown";
}

INSTANTIATE_TEST_SUITE_P(Managed, EveryDialog, ::testing::ValuesIn(dialog_cases),
                         [](const ::testing::TestParamInfo<dialog_case>& info) { return std::string(info.param.name); });

// The four small dialogs (file-type chooser, trajectory options, renumbering,
// PDB entry) first open in the middle of the screen, as the window manager
// frames them; the trajectory dialog is the one the open driver asks for.
struct centred_case {
    const char* name;
    std::function<void()> open;
};

void PrintTo(const centred_case& c, std::ostream* out) { *out << c.name; }

class SmallDialog : public ManagedWindowTest, public ::testing::WithParamInterface<centred_case> {};

TEST_P(SmallDialog, FirstOpensInTheMiddleOfTheScreen) {
    start_with("", data("1ubq.pdb"));
    bool checked = false;
    on_modal([&](QWidget* w) {
        ASSERT_TRUE(wait_for_stacking(w)) << "never managed";
        QTest::qWait(200);
        screen_shot(QString("centred_") + GetParam().name);
        // The frame is not known before the first showing: its place may be
        // off by half a title bar.
        QPoint off = w->frameGeometry().center() - w->screen()->availableGeometry().center();
        EXPECT_LE(off.manhattanLength(), 12) << "off the middle by " << off.x() << "," << off.y();
        checked = true;
    });
    GetParam().open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return checked && !QApplication::activeModalWidget(); }));
}

const centred_case centred_cases[] = {
    {"file_type", [] { ZelWindow->OpenFiles({QString::fromStdString(mystery_file())}); }},
    {"trajectory", [] {
         int header = 0, length = 1;
         float unit = 1.45f;
         show_tra_import_dialog(&header, &unit, &length, 0);
     }},
    {"renumber", [] { choose_main({"&Build", "R&enumber atoms..."}); }},
    {"get_pdb", [] { choose_main({"&File", "&Get PDB file..."}); }},
};

INSTANTIATE_TEST_SUITE_P(Managed, SmallDialog, ::testing::ValuesIn(centred_cases),
                         [](const ::testing::TestParamInfo<centred_case>& info) { return std::string(info.param.name); });

// A click on a tool window while a modal dialog is up does not bring the
// tool window over the dialog: the hierarchy window, which the CASP dialog
// overlaps, is clicked on its title bar and inside.
TEST_F(ManagedWindowTest, AClickOnAToolWindowLeavesTheModalDialogAboveIt) {
    start_with("", data("1ubq.pdb"));
    bool checked = false;
    on_modal([&](QWidget* w) {
        expect_above_tool_windows(w, "casp_open");
        ASSERT_TRUE(w->frameGeometry().intersects(Hierarchy->frameGeometry())) << "nothing to cover";
        x_click_title(Hierarchy);
        expect_above_tool_windows(w, "casp_after_title_click");
        QPoint inside(Hierarchy->width() / 2, 20);
        ASSERT_FALSE(w->frameGeometry().contains(Hierarchy->mapToGlobal(inside))) << "the point is covered";
        x_click(Hierarchy, inside);
        expect_above_tool_windows(w, "casp_after_click_inside");
        checked = true;
    });
    choose_main({"&File", "Export &CASP TS file..."});
    EXPECT_TRUE(QTest::qWaitFor([&] { return checked; }));
}

// The tool windows stay above the main window when the user works in it,
// and a modeless dialog stays above them, also when the user works in a
// tool window.
TEST_F(ManagedWindowTest, WorkInTheMainWindowLeavesToolWindowsAboveItAndTheDialogAboveThem) {
    start_with("", data("1ubq.pdb"));
    choose_main({"&Build", "&Verify protein chain..."});
    ASSERT_TRUE(QTest::qWaitFor([] { return VerifyForm->isVisible(); }));
    expect_above_tool_windows(VerifyForm, "verify_open");
    x_click(ZelWindow->view(), QPoint(20, 20));
    expect_above_tool_windows(VerifyForm, "after_view_click");
    x_click_title(ZelWindow);
    expect_above_tool_windows(VerifyForm, "after_main_title_click");
    x_click_title(Hierarchy);
    ASSERT_TRUE(QTest::qWaitFor([] { return Hierarchy->isActiveWindow(); })) << "the hierarchy window was not activated";
    expect_above_tool_windows(VerifyForm, "after_tool_title_click");
    x_click(ChainBuilder, QPoint(ChainBuilder->width() / 2, ChainBuilder->height() - 10));
    ASSERT_TRUE(QTest::qWaitFor([] { return ChainBuilder->isActiveWindow(); })) << "the chain builder was not activated";
    expect_above_tool_windows(VerifyForm, "after_tool_click_inside");
}

// Full screen hides the animation panel only: the other tool windows stay
// above the view, and a dialog opens above them.
TEST_F(ManagedWindowTest, InFullScreenTheToolWindowsStayAboveTheViewAndDialogsAboveThem) {
    start_with("", data("1ubq.pdb"));
    choose_main({"&Options", "&Rendering", "Full &screen"});
    ASSERT_TRUE(QTest::qWaitFor([] { return ZelWindow->isFullScreen() && !AnimationCtrl->isVisible(); }));
    QTest::qWait(300);
    int main = stacking_place(ZelWindow);
    for (QWidget* t : {(QWidget*)Hierarchy, (QWidget*)ChainBuilder}) {
        ASSERT_TRUE(t->isVisible());
        EXPECT_GT(stacking_place(t), main) << t->windowTitle().toStdString() << " under the full-screen view";
    }
    // Ctrl+M brings the menu back in full screen.
    x_chord("Control_L", "m");
    ASSERT_TRUE(QTest::qWaitFor([] { return ZelWindow->menuBar()->isVisible(); }));
    choose_main({"&Build", "&Verify protein chain..."});
    ASSERT_TRUE(QTest::qWaitFor([] { return VerifyForm->isVisible(); }));
    ASSERT_TRUE(wait_for_stacking(VerifyForm));
    screen_shot("full_screen_verify");
    main = stacking_place(ZelWindow);
    for (QWidget* t : {(QWidget*)Hierarchy, (QWidget*)ChainBuilder}) {
        EXPECT_GT(stacking_place(VerifyForm), stacking_place(t)) << "under " << t->windowTitle().toStdString();
        EXPECT_GT(stacking_place(t), main) << t->windowTitle().toStdString() << " under the full-screen view";
    }
}

// ---- Where a dialog opens again ---------------------------------------------------

struct reopen_case {
    const char* name;
    const char *menu, *item;  // of the sequence window
};

void PrintTo(const reopen_case& c, std::ostream* out) { *out << c.name; }

class ReopenedDialog : public ManagedWindowTest, public ::testing::WithParamInterface<reopen_case> {
protected:
    // Opens the dialog, runs what it is given and closes the dialog; returns
    // the place of the dialog's frame as it opened.
    QPoint open_and(const std::function<void(QWidget*)>& work) {
        QPoint at(-1, -1);
        on_modal([&](QWidget* w) {
            if (!wait_for_stacking(w)) ADD_FAILURE() << "never managed";
            at = w->frameGeometry().topLeft();
            work(w);
        });
        choose_sequence({GetParam().menu, GetParam().item});
        (void)QTest::qWaitFor([&] { return at != QPoint(-1, -1) && !QApplication::activeModalWidget(); });
        return at;
    }
};

// A dialog shown again opens where it was when it closed: where it first
// opened, and where the user then dragged it.
TEST_P(ReopenedDialog, OpensWhereItWasLast) {
    start_with("", data("1ubq.pdb"));
    // A marked sequence for the PSI-BLAST search.
    choose_sequence({"Se&quences", "Select &All sequences"});
    QPoint first = open_and([](QWidget*) {});
    ASSERT_NE(first, QPoint(-1, -1)) << "the dialog did not open";
    QPoint dragged;
    QPoint second = open_and([&](QWidget* w) {
        screen_shot(QString(GetParam().name) + "_second");
        QRect frame = w->frameGeometry();
        QPoint grip(frame.left() + 60, (frame.top() + w->geometry().top()) / 2);
        x_drag(grip, grip + QPoint(40, 30));
        (void)QTest::qWaitFor([&] { return w->frameGeometry().topLeft() != frame.topLeft(); });
        QTest::qWait(200);
        dragged = w->frameGeometry().topLeft();
    });
    EXPECT_EQ(second, first) << "moved by " << (second - first).x() << "," << (second - first).y();
    EXPECT_EQ(dragged, first + QPoint(40, 30)) << "the window manager did not move it";
    QPoint third = open_and([](QWidget*) {});
    EXPECT_EQ(third, dragged);
}

const reopen_case reopen_cases[] = {
    {"sequence_editor", "Se&quences", "&Create a sequence"},
    {"alignment_preferences", "&Align", "Alignment &preferences..."},
    {"psi_blast", "Sea&rch", "Run PSI-BLAST search"},
};

INSTANTIATE_TEST_SUITE_P(Managed, ReopenedDialog, ::testing::ValuesIn(reopen_cases),
                         [](const ::testing::TestParamInfo<reopen_case>& info) { return std::string(info.param.name); });

// ---- The file dialogs' completion lists --------------------------------------------

// The item of the sequence window's File menu, and a file that the dialog's
// first filter lists.
struct file_dialog_case {
    const char *name, *item, *file;
};

void PrintTo(const file_dialog_case& c, std::ostream* out) { *out << c.name; }

class SequenceFileDialog : public ManagedWindowTest, public ::testing::WithParamInterface<file_dialog_case> {};

// A file name typed into a file dialog of the sequence window shows the
// matching files in a list below the box; Return takes the name and closes
// the dialog, and the list goes with it.
TEST_P(SequenceFileDialog, TakesTheTypedNameAndLeavesNoCompletionList) {
    start_with("", data("1ubq.pdb"));
    const file_dialog_case& c = GetParam();
    // The whole path: the dialog opens where the last file dialog was left.
    std::string path = QDir::current().absoluteFilePath(c.file).toStdString();
    std::ofstream(path) << ">alpha\nMKTAYIAKQR\n";
    auto completion_list = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("QAbstractItemView")) return w;
        return (QWidget*)nullptr;
    };
    bool typed = false;
    QFileDialog* dialog = nullptr;
    on_modal(
        [&](QWidget* w) {
            dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(QTest::qWaitFor([w] { return w->isActiveWindow(); }));
            x_type(path.c_str());
            ASSERT_TRUE(QTest::qWaitFor([&] { return completion_list() != nullptr; })) << "no completion list shown";
            screen_shot(QString(c.name) + "_completion_list");
            x_key("Return");
            typed = true;
        },
        "QFileDialog");
    choose_sequence({"&File", c.item});
    ASSERT_TRUE(QTest::qWaitFor([&] { return typed && !QApplication::activeModalWidget(); }));
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->selectedFiles().value(0).toStdString(), path);
    QTest::qWait(500);
    screen_shot(QString(c.name) + "_completion_after");
    QWidget* left = completion_list();
    EXPECT_EQ(left, nullptr) << "a completion list stayed open";
    if (left) left->hide();
}

const file_dialog_case file_dialog_cases[] = {
    {"open", "&Open sequence or alignment file...", "seqalpha.fasta"},
    {"save", "&Save sequence or alignment file...", "seqalpha.html"},
};

INSTANTIATE_TEST_SUITE_P(Managed, SequenceFileDialog, ::testing::ValuesIn(file_dialog_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The animation panel ------------------------------------------------------------

// The Delay slider is wide enough to drag: its handle moved to the right with
// the pointer raises the delay.
TEST_F(ManagedWindowTest, TheDelaySliderCanBeDragged) {
    start_with("", data("1ubq.pdb"));
    auto* slider = AnimationCtrl->findChild<QSlider*>("TrackBar4");
    ASSERT_NE(slider, nullptr);
    screen_shot("animation_panel");
    EXPECT_GE(slider->width(), 100);
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = opt.sliderValue = slider->value();
    QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
    int before = anim_speed;
    QPoint grip = slider->mapToGlobal(handle.center());
    x_drag(grip, grip + QPoint(slider->width() / 2, 0));
    EXPECT_GT(anim_speed, before + 200) << "the handle did not follow the pointer";
    auto* delay = AnimationCtrl->findChild<QSpinBox*>("UpDown1");
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(delay->value(), anim_speed);
}

}  // namespace
