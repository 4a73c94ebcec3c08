// The main window's commands under a real X server (Xvfb): the four small
// dialogs, menu items with their check marks, radio groups and questions,
// the Compute messages, full screen, the command box and its history, and
// the file commands after their dialogs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <string>

#include "app/MainWindow.h"
#include "app/commands.h"
#include "core/config.h"
#include "core/hooks.h"
#include "app/window_forms.h"
#include "model/records.h"
#include "tests/app/window_fixture.h"
#include "tests/support/fixtures.h"
#include "tools/AnimCtrl.h"
#include "tools/FileChooserForm.h"
#include "tools/GetPDB.h"
#include "tools/RaySetupDlg.h"
#include "tools/Renumber.h"
#include "tools/TraSetup.h"

namespace {

// Looks up a push button by its object name ("ok", "cancel"), not its text, and clicks it. A
// missing dialog or button fails the test, but the ASSERT returns only from this helper, so the
// caller carries on.
void press(QWidget* dialog, const char* button) {
    auto* b = dialog ? dialog->findChild<QPushButton*>(button) : nullptr;
    ASSERT_NE(b, nullptr) << "no button " << button;
    b->click();
}

// Selects all first so the typed text replaces the old content. The text goes in as key presses,
// so the box's own input filtering applies, unlike setText; see the "1x.5" case below.
void retype(QLineEdit* box, const char* text) {
    box->selectAll();
    QTest::keyClicks(box, text);
}

// Follows the first molecule, its first residue and that residue's first atom, so it needs a world
// with at least one of each loaded.
atom* first_atom() { return cur_world->molecules->residua->atoms; }

// Removes any old target first because QFile::copy will not overwrite an existing file. A failed
// copy is only an EXPECT, and the target path is returned either way.
QString copy_to(const std::string& dir, const std::string& from, const char* name) {
    QString to = QString::fromStdString(dir + "/" + name);
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(QString::fromStdString(from), to));
    return to;
}

// Gives an empty array when the file cannot be opened, so a content check fails instead of
// stopping the test.
QByteArray file_text(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Finds a toolbar drop-down button of the main window by object name, or null.
QToolButton* dropdown(const char* name) { return ZelWindow->findChild<QToolButton*>(name); }

// ---- File-type chooser ------------------------------------------------------

struct ChooserCase {
    // Suffix used to name the test instance.
    const char* name;
    // Type passed to choose_file_type.
    int asked;
    // Text of the radio button expected to be checked when the chooser opens.
    const char* shown;
    // Object name of the button pressed to close the chooser.
    const char* button;
    // Value choose_file_type is expected to return.
    int returned;
};

class ChooserTest : public WindowTest, public ::testing::WithParamInterface<ChooserCase> {};

TEST_P(ChooserTest, ShowsTheTypeAskedAboutAndReturnsTheChoice) {
    start("");
    const ChooserCase c = GetParam();
    // The handler gets the chooser while choose_file_type is still waiting on it. It checks that
    // the chooser is the shared FileChooser, finds the one checked radio button and closes the
    // chooser with the case's button.
    on_next_modal([&c](QWidget* w) {
        ASSERT_EQ(w, static_cast<QWidget*>(FileChooser));
        EXPECT_EQ(w->windowTitle().toStdString(), "Choose a file type");
        QRadioButton* checked = nullptr;
        for (QRadioButton* b : w->findChildren<QRadioButton*>())
            if (b->isChecked()) checked = b;
        ASSERT_NE(checked, nullptr);
        EXPECT_EQ(checked->text().toStdString(), c.shown);
        press(w, c.button);
    });
    EXPECT_EQ(choose_file_type(c.asked), c.returned);
}

// For example, AlchemyCancel asks for 3, expects "Alchemy ALC" checked, presses cancel and expects
// 666. UnknownShowsZel shows that an unlisted 666 falls back to the ZEL choice, and OK then
// returns 6.
INSTANTIATE_TEST_SUITE_P(Window, ChooserTest,
                         ::testing::Values(ChooserCase{"UnknownShowsZel", 666, "Zelmoranthe ZEL", "ok", 6},
                                           ChooserCase{"NoneShowsZel", 0, "Zelmoranthe ZEL", "ok", 6},
                                           ChooserCase{"AlchemyOk", 3, "Alchemy ALC", "ok", 3},
                                           ChooserCase{"AlchemyCancel", 3, "Alchemy ALC", "cancel", 666},
                                           ChooserCase{"ChainOk", 8, "MONSSTER CHAIN", "ok", 8}),
                         [](const ::testing::TestParamInfo<ChooserCase>& i) { return std::string(i.param.name); });

TEST_F(WindowTest, ChooserClosedByItsTitleBarOrEscIsCancel) {
    start("");
    // The chooser is preset to 2, then radio 1 is checked while it is open. The chooser still
    // returns 2 after closing, although chosen_type followed the radio to 1. So exec gives the
    // dialog's result code (2 for a close, as for Esc), not the type.
    FileChooser->chosen_type = 2;
    on_next_modal([](QWidget* w) {
        ASSERT_NE(w, nullptr);
        FileChooser->choice(1)->setChecked(true);
        w->close();
    });
    EXPECT_EQ(FileChooser->exec(), 2);
    EXPECT_EQ(FileChooser->chosen_type, 1) << "checking a choice sets the type";
    on_next_modal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(FileChooser->exec(), 2);
    on_next_modal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    // Through choose_file_type, Esc gives the same 666 as the cancel button.
    EXPECT_EQ(choose_file_type(4), 666);
}

// ---- Trajectory import options ----------------------------------------------

struct tra_values {
    // Matches the three out-parameters of show_tra_import_dialog, in order.
    int header;
    float unit;
    int length;
};

class TrajectoryDialogTest : public WindowTest {
protected:
    // Opens the options dialog in the given mode, lets `act` work on it while
    // it is shown, and returns the dialog's answer; `v` holds what it left.
    static int run_dialog(tra_values& v, int chain_mode, std::function<void(TTraImport*)> act) {
        // The handler is registered before the call because show_tra_import_dialog does not return
        // until the dialog closes. It checks that the shown widget really is the import dialog
        // before handing it to act.
        on_next_modal([act](QWidget* w) {
            auto* d = dynamic_cast<TTraImport*>(w);
            ASSERT_NE(d, nullptr);
            act(d);
        });
        // Passes the fields by address. The dialog reads them as its starting text and writes back
        // whatever it accepts.
        return show_tra_import_dialog(&v.header, &v.unit, &v.length, chain_mode);
    }
};

// EXPECT_FLOAT_EQ for the unit, so values such as 3.8f that float cannot hold exactly still
// compare equal.
void expect_tra_values(const tra_values& v, int header, float unit, int length) {
    EXPECT_EQ(v.header, header);
    EXPECT_FLOAT_EQ(v.unit, unit);
    EXPECT_EQ(v.length, length);
}

// In chain mode 1 only Edit2 and its "Lattice unit:" label are enabled. Edit1 and Edit3 are filled
// by setText while disabled, and OK still returns all three: 12, 3.8 and 99.
TEST_F(TrajectoryDialogTest, InChainModeReturnsAllThreeValues) {
    start("");
    tra_values v = {10, 1.45f, 76};
    int answer = run_dialog(v, 1, [](TTraImport* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Chain file setup");
        EXPECT_FALSE(d->Edit1->isEnabled());
        EXPECT_TRUE(d->Edit2->isEnabled());
        EXPECT_FALSE(d->Edit3->isEnabled());
        for (QLabel* l : d->findChildren<QLabel*>())
            EXPECT_EQ(l->isEnabled(), l->text() == "Lattice unit:") << l->text().toStdString();
        EXPECT_EQ(d->Edit1->text().toStdString(), "10");
        EXPECT_EQ(d->Edit2->text().toStdString(), "1.45");
        EXPECT_EQ(d->Edit3->text().toStdString(), "76");
        d->Edit1->setText("12");
        retype(d->Edit2, "3.8");
        d->Edit3->setText("99");
        press(d, "ok");
    });
    EXPECT_EQ(answer, 1);
    expect_tra_values(v, 12, 3.8f, 99);
    EXPECT_TRUE(errors.empty());
}

// In mode 0 the unit 12.5 is shown with two decimals as "12.50". Cancel returns 0 and leaves all
// three values as they were.
TEST_F(TrajectoryDialogTest, ShowsTwoDecimalsAndCancelKeepsTheValues) {
    start("");
    tra_values v = {0, 12.5f, 5};
    int answer = run_dialog(v, 0, [](TTraImport* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Trajectory setup");
        EXPECT_TRUE(d->Edit1->isEnabled());
        EXPECT_TRUE(d->Edit3->isEnabled());
        EXPECT_EQ(d->Edit2->text().toStdString(), "12.50");
        press(d, "cancel");
    });
    EXPECT_EQ(answer, 0);
    expect_tra_values(v, 0, 12.5f, 5);
}

// A box that holds no number is reported and keeps the dialog open; the
// values read before it are kept even when the dialog is then cancelled.
TEST_F(TrajectoryDialogTest, ReportsABadBoxAndStaysOpen) {
    start("");
    tra_values v = {1, 2.0f, 3};
    int answer = run_dialog(v, 0, [](TTraImport* d) {
        // The 'x' keystroke is refused, so "1x.5" arrives as "1.5".
        retype(d->Edit2, "1x.5");
        EXPECT_EQ(d->Edit2->text().toStdString(), "1.5") << "a letter cannot be typed into a number box";
        d->Edit1->setText("7");
        // setText goes around the key filtering, so "abc" reaches the check made on OK.
        d->Edit2->setText("abc");
        press(d, "ok");
        EXPECT_TRUE(d->isVisible());
        // Exactly one message is reported for the bad box, and the dialog is not closed by OK.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "'abc' is not a valid floating point value.");
        press(d, "cancel");
    });
    EXPECT_EQ(answer, 0);
    expect_tra_values(v, 7, 2.0f, 3);
}

// ---- Renumbering ------------------------------------------------------------

class RenumberTest : public WindowTest {
protected:
    // The six renumber values outlive the dialog, as the reopening test shows. Each is set back to
    // 1 here so the next test starts from the defaults.
    void TearDown() override {
        renumber_atom_start = renumber_atom_step = renumber_res_start = renumber_res_step = renumber_mol_start =
            renumber_mol_step = 1;
        WindowTest::TearDown();
    }
};

// Boxes pair as start/step: Edit1/Edit4 for atoms, Edit2/Edit5 for residues and Edit3/Edit6 for
// molecules. They are typed in that mixed order to check each box reaches its own value.
TEST_F(RenumberTest, ValuesSurviveReopeningAndRenumberUsesAllSix) {
    start(data("1ubq.pdb"));
    on_next_modal([](QWidget* w) {
        auto* d = dynamic_cast<TRenumberForm*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle().toStdString(), "Renumber Atoms");
        for (QLineEdit* e : {d->Edit1, d->Edit2, d->Edit3, d->Edit4, d->Edit5, d->Edit6})
            EXPECT_EQ(e->text().toStdString(), "1");
        retype(d->Edit1, "10");
        retype(d->Edit4, "2");
        retype(d->Edit2, "5");
        retype(d->Edit5, "3");
        retype(d->Edit3, "7");
        retype(d->Edit6, "4");
        press(d, "ok");
    });
    // Zeroed so the count below holds only redraws caused by this command.
    rebuilds = 0;
    trigger({"&Build", "R&enumber atoms..."});
    EXPECT_EQ(RenumberForm->result(), 1);
    EXPECT_GT(rebuilds, 0) << "the command redraws";
    // Starts 10, 5 and 7 with steps 2, 3 and 4 give atoms 10 then 12, residues 5 then 8, and
    // molecule 7.
    molecule* m = cur_world->molecules;
    EXPECT_EQ(m->number, 7);
    EXPECT_EQ(m->residua->number, 5);
    EXPECT_EQ(m->residua->next->number, 8);
    EXPECT_EQ(m->residua->atoms->number, 10);
    EXPECT_EQ(m->residua->atoms->next->number, 12);

    on_next_modal([](QWidget* w) {
        auto* d = dynamic_cast<TRenumberForm*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Edit1->text().toStdString(), "10");
        EXPECT_EQ(d->Edit4->text().toStdString(), "2");
        EXPECT_EQ(d->Edit2->text().toStdString(), "5");
        EXPECT_EQ(d->Edit5->text().toStdString(), "3");
        EXPECT_EQ(d->Edit3->text().toStdString(), "7");
        EXPECT_EQ(d->Edit6->text().toStdString(), "4");
        retype(d->Edit1, "-");  // unfinished: the value stays
        press(d, "cancel");
    });
    trigger({"&Build", "R&enumber atoms..."});
    // The cancel result is 2, against 1 for OK. The stored atom start is still the earlier 10.
    EXPECT_EQ(RenumberForm->result(), 2);
    EXPECT_EQ(renumber_atom_start, 10);
    EXPECT_EQ(m->residua->atoms->number, 10) << "Cancel renumbers nothing";
}

// ---- Get PDB file -------------------------------------------------------------

class GetPdbTest : public WindowTest {
protected:
    // Keeps the global PDB directory so TearDown can put it back. It then copies 1ubq.pdb into a
    // fresh temporary directory that the tests point the dialog at.
    void SetUp() override {
        WindowTest::SetUp();
        snprintf(saved_path, sizeof saved_path, "%s", pdb_files_path);
        dir = make_temp_dir();
        copy_to(dir, data("1ubq.pdb"), "1ubq.pdb");
    }
    void TearDown() override {
        // Restores the global directory with a bounded copy, so changes made by the dialog do not
        // reach other tests.
        snprintf(pdb_files_path, sizeof pdb_files_path, "%s", saved_path);
        WindowTest::TearDown();
    }
    // Holds the directory saved in SetUp.
    char saved_path[CFG_TEXT_MAX];
    // Temporary directory that holds the copy of 1ubq.pdb.
    std::string dir;
};

// With the two-character code "1u", OK closes the dialog and stores the typed directory in
// pdb_files_path but loads no atoms. On the second showing, the code box starts empty again. "1ub"
// is then looked up in the stored directory and loads 602 atoms.
TEST_F(GetPdbTest, AThreeCharacterCodeIsLoadedATwoCharacterOneOnlyStoresTheDirectory) {
    start("");
    snprintf(pdb_files_path, sizeof pdb_files_path, "/nowhere");
    // Copied into a local because the handler captures by value.
    std::string d = dir;
    on_next_modal([d](QWidget* w) {
        auto* g = dynamic_cast<TGetPDBForm*>(w);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->windowTitle().toStdString(), "Get PDB File");
        EXPECT_TRUE(g->Edit1->text().isEmpty());
        EXPECT_EQ(g->Edit2->text().toStdString(), "/nowhere");
        EXPECT_TRUE(g->RadioButton1->isChecked());
        g->Edit1->setText("1u");
        g->Edit2->setText(QString::fromStdString(d));
        press(g, "ok");
        EXPECT_FALSE(g->isVisible());
    });
    trigger({"&File", "&Get PDB file..."});
    EXPECT_EQ(GetPDBForm->result(), 1);
    EXPECT_EQ(std::string(pdb_files_path), dir);
    EXPECT_EQ(cur_world->natoms, 0);

    on_next_modal([](QWidget* w) {
        auto* g = dynamic_cast<TGetPDBForm*>(w);
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(g->Edit1->text().isEmpty()) << "showing empties the code";
        g->Edit1->setText("1ub");
        press(g, "ok");
    });
    trigger({"&File", "&Get PDB file..."});
    EXPECT_EQ(GetPDBForm->result(), 1);
    EXPECT_EQ(cur_world->natoms, 602);
}

// With RadioButton2 checked, OK leaves the dialog open. After switching back to RadioButton1,
// Return in the code box closes it with result 1. The 602 atoms show that the file was loaded
// once, not once for Return and once more for a default button.
TEST_F(GetPdbTest, EnterInTheCodeBoxLoadsOnceAndTheRemoteChoiceStaysOpen) {
    start("");
    snprintf(pdb_files_path, sizeof pdb_files_path, "%s", dir.c_str());
    on_next_modal([](QWidget* w) {
        auto* g = dynamic_cast<TGetPDBForm*>(w);
        ASSERT_NE(g, nullptr);
        g->RadioButton2->setChecked(true);
        g->Edit1->setText("1ubq");
        press(g, "ok");
        EXPECT_TRUE(g->isVisible());
        g->RadioButton1->setChecked(true);
        g->Edit1->setFocus();
        QTest::keyClick(g->Edit1, Qt::Key_Return);
    });
    GetPDBForm->exec();
    EXPECT_EQ(GetPDBForm->result(), 1);
    EXPECT_EQ(cur_world->natoms, 602);
}

// ---- Menu items ---------------------------------------------------------------

TEST_F(WindowTest, MenuBarShortcutsAndRadioGroups) {
    start("");
    QStringList titles;
    for (QAction* a : ZelWindow->menuBar()->actions())
        if (a->isVisible()) titles << a->text();
    // The Tinker menu appears among the visible titles only when opt_use_tinker is set; everything
    // else is the same in both lists.
    EXPECT_EQ(titles.join('|').toStdString(),
              opt_use_tinker ? "&File|&Edit|&View|&Build|&Select|&Compute|S&tyle|&Options|&Tinker|&Window|&Help"
                             : "&File|&Edit|&View|&Build|&Select|&Compute|S&tyle|&Options|&Window|&Help");
    // Each entry names a menu, an item caption and the shortcut text that QKeySequence parses for
    // comparison.
    const struct {
        const char* menu;
        const char* caption;
        const char* key;
    } keys[] = {{"&Edit", "Delete &Selected atoms", "Del"}, {"&Edit", "&First world", "Ctrl+F"},
                {"&Edit", "&Previous world", "Ctrl+P"},     {"&Edit", "&Next world", "Ctrl+N"},
                {"&Edit", "&Last world", "Ctrl+L"},         {"&Select", "&Invert selection", "Ctrl+I"},
                {"&Select", "Select &All", "Ctrl+A"},       {"&Select", "&Unselect all", "Ctrl+U"}};
    for (const auto& k : keys) {
        QAction* a = item({k.menu, k.caption});
        ASSERT_NE(a, nullptr) << k.caption;
        EXPECT_EQ(a->shortcut(), QKeySequence(k.key)) << k.caption;
    }
    EXPECT_FALSE(item({"&Edit", "&Undo"})->isEnabled());
    EXPECT_FALSE(item({"&Help", "&Contents"})->isEnabled());

    // The three color maps share one action group, with Blue-Green-Red checked at start.
    // Triggering White checks it and unchecks Blue-Green-Red, so the group allows one choice.
    QAction* bgr = item({"S&tyle", "&Color map", "&Blue - Green - Red"});
    QAction* white = item({"S&tyle", "&Color map", "W&hite - Black"});
    QAction* custom = item({"S&tyle", "&Color map", "&Custom..."});
    ASSERT_TRUE(bgr && white && custom);
    EXPECT_TRUE(bgr->isChecked());
    ASSERT_NE(bgr->actionGroup(), nullptr);
    EXPECT_EQ(white->actionGroup(), bgr->actionGroup());
    EXPECT_EQ(custom->actionGroup(), bgr->actionGroup());
    white->trigger();
    EXPECT_TRUE(white->isChecked());
    EXPECT_FALSE(bgr->isChecked());
    // Residues is the pickup mode checked at start. The pickup items and both toolbar drop-downs
    // also sit in action groups.
    EXPECT_TRUE(item({"&Options", "&Pickup Mode", "&Residues"})->isChecked());
    EXPECT_NE(item({"&Options", "&Pickup Mode", "&Atoms"})->actionGroup(), nullptr);
    EXPECT_NE(tool_item("Atoms", "TBSubmenuItem2")->actionGroup(), nullptr);
    EXPECT_NE(tool_item("Selected", "TBSubmenuItem1")->actionGroup(), nullptr);
}

// With Append models off, a style replaces the old one: Spheres then Wire leaves STYLE_WIRE. With
// it on, styles are ORed into the atom, and backbone styles add up the same way. None still clears
// everything. Once append is off again, Polygon replaces Capped cylinders.
TEST_F(WindowTest, AppendModelsAddsStylesOtherwiseTheyReplace) {
    start(data("1ubq.pdb"));
    trigger({"S&tyle", "&Atom style", "&Spheres"});
    trigger({"S&tyle", "&Atom style", "&Wire"});
    EXPECT_EQ(first_atom()->style, STYLE_WIRE);
    QAction* append = item({"S&tyle", "A&ppend models"});
    append->trigger();
    EXPECT_TRUE(append->isChecked());
    trigger({"S&tyle", "&Atom style", "&Spheres"});
    EXPECT_EQ(first_atom()->style, STYLE_WIRE | STYLE_SPHERES);
    trigger({"S&tyle", "&Backbone style", "&Tube"});
    trigger({"S&tyle", "&Backbone style", "&Cartoon"});
    EXPECT_EQ(first_atom()->bb_style & (BB_TUBE | BB_CARTOON), BB_TUBE | BB_CARTOON);
    trigger({"S&tyle", "&Atom style", "&None"});
    EXPECT_EQ(first_atom()->style, STYLE_NONE) << "None always sets";
    append->trigger();
    EXPECT_FALSE(append->isChecked());
    trigger({"S&tyle", "&Atom style", "C&apped cylinders"});
    trigger({"S&tyle", "&Atom style", "Po&lygon"});
    EXPECT_EQ(first_atom()->style, STYLE_POLYGON);
}

TEST_F(WindowTest, PerspectiveOnAndOffReturnsTheScale) {
    start(data("1ubq.pdb"));
    // fov is forced to 100 and restored at the end, so the perspective factor is known and no
    // other test sees the change.
    f32 saved_fov = fov;
    fov = 100;
    struct view* v = cur_world->view;
    v->pe = 0;
    // Perspective is turned off in the view and the UI is brought in line first, so the first
    // trigger turns it on.
    ZelWindow->SyncUiWithState();
    f32 scale = v->sc;
    QAction* perspective = item({"&Options", "&Rendering", "&Perspective view"});
    perspective->trigger();
    EXPECT_EQ(v->pe, 1);
    EXPECT_TRUE(perspective->isChecked());
    // Turning perspective on multiplies the scale by fov/33, here 100/33 (about 3.03). Turning it
    // off divides the factor back out.
    EXPECT_FLOAT_EQ(v->sc, scale * (100.0f / 33.0f));
    perspective->trigger();
    EXPECT_EQ(v->pe, 0);
    EXPECT_FALSE(perspective->isChecked());
    EXPECT_FLOAT_EQ(v->sc, scale);
    fov = saved_fov;
}

// Turning on one of stereo and red/blue clears the other, both in the view's flags and in the menu
// check marks.
TEST_F(WindowTest, StereoAndAnaglyphAreNeverOnTogether) {
    start(data("1ubq.pdb"));
    struct view* v = cur_world->view;
    QAction* stereo = item({"&Options", "&Rendering", "&Stereo view"});
    QAction* anaglyph = item({"&Options", "&Rendering", "Red/Blue Glasses View"});
    anaglyph->trigger();
    EXPECT_EQ(v->rb, 1);
    EXPECT_TRUE(anaglyph->isChecked());
    stereo->trigger();
    EXPECT_EQ(v->stereo, 1);
    EXPECT_EQ(v->rb, 0);
    EXPECT_TRUE(stereo->isChecked());
    EXPECT_FALSE(anaglyph->isChecked());
    anaglyph->trigger();
    EXPECT_EQ(v->rb, 1);
    EXPECT_EQ(v->stereo, 0);
    EXPECT_FALSE(stereo->isChecked());
    EXPECT_TRUE(anaglyph->isChecked());
}

struct DestroyCase {
    // Suffix used to name the test instance.
    const char* name;
    // Value written to opt_confirm_destroy.
    int confirm;
    // Reply the fixture gives to any question asked.
    int answer;
    // Whether each command is expected to ask its question.
    bool asked;
    // Whether each command is expected to really remove or clear.
    bool done;
};

class ConfirmDestroyTest : public WindowTest, public ::testing::WithParamInterface<DestroyCase> {
protected:
    void TearDown() override {
        opt_confirm_destroy = saved;
        WindowTest::TearDown();
    }
    // Taken from the global when the fixture is built, before the test changes it, and written
    // back in TearDown.
    int saved = opt_confirm_destroy;
};

TEST_P(ConfirmDestroyTest, RemoveWorldAndClearWorldAskOnlyWhenConfirmDestroyIsOn) {
    const DestroyCase c = GetParam();
    start(data("1ubq.pdb"));
    opt_confirm_destroy = c.confirm;
    answer = c.answer;
    // A second, empty world is added, and it becomes the one Remove acts on.
    trigger({"&Edit", "&Add new world"});
    ASSERT_EQ(world_count, 2);
    trigger({"&Edit", "&Remove current world"});
    EXPECT_EQ(world_count, c.done ? 1 : 2);
    EXPECT_EQ(questions, c.asked ? std::vector<std::string>{"Do you really want to remove this world?"}
                                 : std::vector<std::string>{});
    questions.clear();
    // Going back to the first world makes Clear act on the loaded 1ubq world in every case, even
    // when the removal was refused and the empty world is still current.
    exec_command("first_world", nullptr);
    trigger({"&Edit", "&Clear world"});
    EXPECT_EQ(cur_world->natoms, c.done ? 0 : 602);
    EXPECT_EQ(questions, c.asked ? std::vector<std::string>{"Do you really want to clear this world?"}
                                 : std::vector<std::string>{});
}

// NoConfirm never asks and does both. ConfirmAnsweredNo asks both questions but keeps 2 worlds and
// 602 atoms. ConfirmAnsweredYes asks and does both.
INSTANTIATE_TEST_SUITE_P(Window, ConfirmDestroyTest,
                         ::testing::Values(DestroyCase{"NoConfirm", 0, 0, false, true},
                                           DestroyCase{"ConfirmAnsweredNo", 1, 0, true, false},
                                           DestroyCase{"ConfirmAnsweredYes", 1, 1, true, true}),
                         [](const ::testing::TestParamInfo<DestroyCase>& i) { return std::string(i.param.name); });

// Manipulation mode 2 goes with the Molecules choices and 1 with Whole World/Everything; pickup
// mode 1 is Atoms and 2 is Residues. A choice from the menu or the toolbar checks the matching
// item in the other. The drop-down's text joins its verb with the chosen mode, for example "Move
// Everything".
TEST_F(WindowTest, WholeWorldAlsoChecksTheToolbarAndNamesTheMode) {
    start(data("1ubq.pdb"));
    QToolButton* move = dropdown("TBSubmenuItem1");
    ASSERT_NE(move, nullptr);
    tool_item("Molecules", "TBSubmenuItem1")->trigger();
    EXPECT_EQ(manipulation_mode, 2);
    EXPECT_EQ(move->text().toStdString(), "Move Molecules");
    EXPECT_TRUE(item({"&Options", "&Manipulation mode", "Single &Molecule"})->isChecked());
    trigger({"&Options", "&Manipulation mode", "Whole &World"});
    EXPECT_EQ(manipulation_mode, 1);
    EXPECT_TRUE(tool_item("Everything", "TBSubmenuItem1")->isChecked());
    EXPECT_FALSE(tool_item("Molecules", "TBSubmenuItem1")->isChecked());
    EXPECT_TRUE(item({"&Options", "&Manipulation mode", "Whole &World"})->isChecked());
    EXPECT_FALSE(item({"&Options", "&Manipulation mode", "Single &Molecule"})->isChecked());
    EXPECT_EQ(move->text().toStdString(), "Move Everything");
    tool_item("Atoms", "TBSubmenuItem2")->trigger();
    EXPECT_EQ(pickup_mode, 1);
    EXPECT_EQ(dropdown("TBSubmenuItem2")->text().toStdString(), "Pick Atoms");
    EXPECT_TRUE(item({"&Options", "&Pickup Mode", "&Atoms"})->isChecked());
    trigger({"&Options", "&Pickup Mode", "&Residues"});
    EXPECT_EQ(pickup_mode, 2);
}

// The caption can differ from the item text: "Bond angle" shows "Bond Angle". The list ends on
// RMSD, so the drop-down's last caption is RMSD.
TEST_F(WindowTest, TheMonitorCaptionNamesEveryKind) {
    start(data("1ubq.pdb"));
    const struct {
        const char* item;
        const char* caption;
    } kinds[] = {{"RMSD (no fit)", "RMSD (no fit)"}, {"DRMSD", "DRMSD"}, {"Bond angle", "Bond Angle"},
                 {"RMSD", "RMSD"}};
    for (const auto& k : kinds) {
        tool_item(k.item, "TBSubmenuItem3")->trigger();
        EXPECT_EQ(dropdown("TBSubmenuItem3")->text().toStdString(), k.caption);
    }
}

// Three molecules: every Compute item says why it cannot run and nothing is
// redrawn.
TEST_F(WindowTest, ComputeWithThreeMoleculesGivesItsMessageAndNoRedraw) {
    start(data("1ubq.pdb"));
    // Opening the same file twice more into the current world gives it three molecules.
    ZelWindow->OpenFiles({QString::fromStdString(data("1ubq.pdb")), QString::fromStdString(data("1ubq.pdb"))});
    ASSERT_EQ(cur_world->nmols, 3);
    const struct {
        const char* item;
        const char* message;
    } cases[] = {
        {"&Superimposition", "Exactly two molecules are required for RMSD calculation.\n"},
        {"Coordinate R&MSD", "Exactly two molecules are required for RMSD calculation.\n"},
        {"Coordinate &RMSD (no superimposition)", "Exactly two molecules are required for RMSD calculation.\n"},
        {"&Distance RMSD", "Exactly two molecules are required for DRMSD calculation.\n"},
        {"S&tructural alignment", "Exactly two molecules are required for structural alignment.\n"},
    };
    for (const auto& c : cases) {
        // Both records are cleared for each item, so every message and redraw count belongs to
        // that item alone. Each expected message ends in a newline.
        errors.clear();
        rebuilds = 0;
        trigger({"&Compute", c.item});
        EXPECT_EQ(errors, std::vector<std::string>{c.message}) << c.item;
        EXPECT_EQ(rebuilds, 0) << c.item;
    }
}

TEST_F(WindowTest, SequenceProcessorIsShownAndStaysMarkedVisible) {
    start("");
    QAction* seq = item({"&Window", "&Sequence Processor"});
    // The item is triggered twice, and both times the window is visible and the item checked, so
    // triggering shows the window rather than toggling it.
    for (int click = 0; click < 2; click++) {
        seq->trigger();
        EXPECT_EQ(seqproc_visible, 1);
        EXPECT_TRUE(seq->isChecked());
    }
}

TEST_F(WindowTest, RaytraceShowsTheSetupDialogModallyAndDestroysIt) {
    start("");
    on_next_modal([](QWidget* w) {
        ASSERT_NE(dynamic_cast<TRaySetup*>(w), nullptr);
        EXPECT_EQ(w->windowTitle().toStdString(), "Raytracing Setup");
        // The dialog is parented to the main window. The loop after the command then finds no such
        // child left.
        EXPECT_EQ(w->parentWidget(), static_cast<QWidget*>(ZelWindow));
        w->close();
    });
    trigger({"&File", "&Raytrace..."});
    for (QWidget* w : ZelWindow->findChildren<QWidget*>()) EXPECT_EQ(dynamic_cast<TRaySetup*>(w), nullptr);
    EXPECT_TRUE(errors.empty());
}

// ---- Full screen ----------------------------------------------------------------

bool toolbars_visible() {
    // Returns false as soon as any toolbar is hidden, and true when there are none at all. So "not
    // visible" below means at least one toolbar is hidden.
    for (QToolBar* t : ZelWindow->findChildren<QToolBar*>())
        if (!t->isVisible()) return false;
    return true;
}

TEST_F(WindowTest, FullScreenThenEscRestoresTheWindowAndTheWorldOfEntry) {
    start(data("1ubq.pdb"));
    // A second world is added and the first made current, so that world is the one full screen is
    // entered from.
    exec_command("add_new_world", nullptr);
    exec_command("first_world", nullptr);
    world* entry = cur_world;
    AnimationCtrl->show();
    Qt::WindowStates state = ZelWindow->windowState();
    ASSERT_TRUE(toolbars_visible());
    QAction* full = item({"&Options", "&Rendering", "Full &screen"});
    full->trigger();
    // The short wait lets the window-state change reach the window before visibility is checked.
    QTest::qWait(50);
    EXPECT_TRUE(ZelWindow->IsFullScreen());
    EXPECT_TRUE(full->isChecked());
    EXPECT_FALSE(ZelWindow->menuBar()->isVisible());
    EXPECT_FALSE(ZelWindow->statusBar()->isVisible());
    EXPECT_FALSE(ZelWindow->commandBox()->isVisible());
    EXPECT_FALSE(AnimationCtrl->isVisible());
    EXPECT_FALSE(toolbars_visible());
    // Moving to another world during full screen. After Esc the entry world must come back, and
    // the world line must read "World 1 of 2".
    exec_command("next_world", nullptr);
    ASSERT_NE(cur_world, entry);

    QTest::keyClick(ZelWindow, Qt::Key_Escape);
    QTest::qWait(50);
    EXPECT_FALSE(ZelWindow->IsFullScreen());
    EXPECT_FALSE(full->isChecked());
    EXPECT_TRUE(ZelWindow->menuBar()->isVisible());
    EXPECT_TRUE(ZelWindow->statusBar()->isVisible());
    EXPECT_TRUE(ZelWindow->commandBox()->isVisible());
    EXPECT_TRUE(AnimationCtrl->isVisible());
    EXPECT_TRUE(toolbars_visible());
    // Esc restores the window state from before, along with the menu bar, status bar, command box,
    // animation panel and toolbars.
    EXPECT_EQ(ZelWindow->windowState(), state);
    EXPECT_EQ(cur_world, entry);
    EXPECT_EQ(ZelWindow->worldLine().left(12).toStdString(), "World 1 of 2");
}

TEST_F(WindowTest, CtrlMShowsThenRemovesTheMenuOnlyInFullScreen) {
    start("");
    // Outside full screen, Ctrl+M leaves the menu bar as it is and Esc changes nothing. In full
    // screen, Ctrl+M shows the menu bar and then hides it, and the window stays full screen
    // throughout.
    QTest::keyClick(ZelWindow, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(ZelWindow->menuBar()->isVisible()) << "ignored outside full screen";
    QTest::keyClick(ZelWindow, Qt::Key_Escape);
    EXPECT_FALSE(ZelWindow->IsFullScreen());
    ZelWindow->Fullscreen1Click();
    QTest::keyClick(ZelWindow, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(ZelWindow->menuBar()->isVisible());
    EXPECT_TRUE(ZelWindow->IsFullScreen());
    QTest::keyClick(ZelWindow, Qt::Key_M, Qt::ControlModifier);
    EXPECT_FALSE(ZelWindow->menuBar()->isVisible());
    EXPECT_TRUE(ZelWindow->IsFullScreen());
    EXPECT_TRUE(ZelWindow->windowState() & Qt::WindowFullScreen);
    QTest::keyClick(ZelWindow, Qt::Key_Escape);
    EXPECT_TRUE(ZelWindow->menuBar()->isVisible());
}

TEST_F(WindowTest, SavingTheConfigurationInFullScreenKeepsTheLayoutFromBefore) {
    start("");
    AnimationCtrl->show();
    QTest::qWait(50);
    // Size taken before full screen. The saved configuration must hold it, not the full-screen
    // size.
    int width = ZelWindow->width(), height = ZelWindow->height();
    opt_display_toolbar = 1;
    ZelWindow->Fullscreen1Click();
    QTest::qWait(50);
    ZelWindow->SaveConfiguration1Click();
    EXPECT_EQ(main_width, width);
    EXPECT_EQ(main_height, height);
    EXPECT_EQ(main_maximized, 0);
    EXPECT_EQ(animpanel_visible, 1);
    // The live toolbar option is 0 while in full screen. The file still records "Display toolbar:
    // 1" from before, and leaving full screen brings the 1 back.
    EXPECT_EQ(opt_display_toolbar, 0) << "still in full screen";
    EXPECT_NE(file_text(QString::fromStdString(config_path)).indexOf("Display toolbar: 1\n"), -1);
    ZelWindow->Fullscreen1Click();
    EXPECT_EQ(opt_display_toolbar, 1);
}

// ---- Command box -------------------------------------------------------------------

TEST_F(WindowTest, CommandBoxSplitsTheTextAndKeepsItsHistory) {
    start(data("1ubq.pdb"));
    // 1500 spaces between the two words check that splitting still finds both words across a long
    // gap.
    std::string long_text = "set_atom_style" + std::string(1500, ' ') + "points";
    // Each step gives the text typed, the expected number of history entries after Return, and the
    // first atom's style.
    const struct {
        std::string typed;
        int history;
        i32 style;
    } steps[] = {
        {"set_atom_style wire", 1, STYLE_WIRE},
        {"  set_atom_style   spheres  ", 2, STYLE_SPHERES},
        {"set_atom_style wire", 2, STYLE_SPHERES},  // in the history: not run again
        {"Set_atom_style wire", 2, STYLE_SPHERES},  // an unknown word is not kept
        {"", 2, STYLE_SPHERES},
        {"   ", 3, STYLE_SPHERES},  // no word: kept as typed
        {long_text, 4, STYLE_POINTS},
        {"select_all   ", 5, STYLE_POINTS},
    };
    QComboBox* box = ZelWindow->commandBox();
    for (const auto& s : steps) {
        // After every Return the edit text is cleared. Text that runs a command is stored
        // unchanged, extra spaces included, which itemText checks below.
        box->setEditText(QString::fromStdString(s.typed));
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(box->currentText().isEmpty()) << s.typed;
        EXPECT_EQ(box->count(), s.history) << s.typed;
        EXPECT_EQ(first_atom()->style, s.style) << s.typed;
    }
    EXPECT_EQ(box->itemText(0).toStdString(), "set_atom_style wire");
    EXPECT_EQ(box->itemText(1).toStdString(), "  set_atom_style   spheres  ");
    EXPECT_EQ(box->itemText(2).toStdString(), "   ");
    EXPECT_EQ(box->itemText(3).toStdString(), long_text);
    // The last step, select_all with trailing spaces, selects every atom.
    EXPECT_EQ(cur_world->nsel, cur_world->natoms);
}

TEST_F(WindowTest, TheCommandBoxTakesTheWidthOfTheBottomPanel) {
    start("");
    // Two widths check that the bottom panel follows a resize. Across that panel's contents the
    // command box is laid out in full, and the panel ends above the status bar.
    for (int width : {800, 500}) {
        ZelWindow->resize(width, 500);
        // Waits for the resize and the layout to settle before geometry is read.
        QTest::qWait(100);
        QWidget* panel = ZelWindow->findChild<QWidget*>("Panel2");
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->width(), ZelWindow->width());
        EXPECT_EQ(ZelWindow->commandBox()->width(), panel->contentsRect().width());
        EXPECT_LT(panel->geometry().bottom(), ZelWindow->statusBar()->geometry().top());
    }
}

// ---- File commands ----------------------------------------------------------------

TEST_F(WindowTest, OpeningThreeFilesNamesTheWorldAfterTheFirst) {
    start("");
    QStringList files = {QString::fromStdString(data("133d.pdb")), QString::fromStdString(data("1ubq.pdb")),
                         QString::fromStdString(data("1d3z.pdb"))};
    // Each file is first loaded into its own new world to count its atoms. Opening all three into
    // the first world must then give the sum.
    int natoms = 0;
    for (const QString& f : files) {
        exec_command("add_new_world", nullptr);
        ZelWindow->LoadPrevMol(f);
        natoms += cur_world->natoms;
    }
    exec_command("first_world", nullptr);
    ZelWindow->OpenFiles(files);
    EXPECT_EQ(cur_world->natoms, natoms);
    // The world and window title take the first file's name; the reopen list keeps the three in
    // the order opened; and the molecule directory becomes the files' directory.
    EXPECT_STREQ(cur_world->name, "133d.pdb");
    EXPECT_EQ(ZelWindow->windowTitle().toStdString(), "Zelmoranthe - 133d.pdb");
    EXPECT_EQ(ZelWindow->reopenList(), files);
    EXPECT_TRUE(item({"&File", "R&eopen"})->isEnabled());
    EXPECT_EQ(std::string(molecule_files_path), std::string(ZEL_TEST_DATA));
}

TEST_F(WindowTest, ReopenListHoldsEachOpenedFileOnce) {
    start("");
    // The '&' in the directory name checks that the reopen menu text doubles it; otherwise Qt
    // would take it as a shortcut marker.
    std::string dir = make_temp_dir() + "/a&b";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    QString file = copy_to(dir, data("1ubq.pdb"), "1ubq.pdb");
    EXPECT_FALSE(item({"&File", "R&eopen"})->isEnabled());
    ZelWindow->OpenFiles({QString::fromStdString(dir + "/missing.pdb")});
    // The missing file is not listed and leaves the world unnamed.
    EXPECT_TRUE(ZelWindow->reopenList().isEmpty()) << "a file that failed is not listed";
    EXPECT_EQ(cur_world->name, nullptr);
    ZelWindow->OpenFiles({file});
    // Opening the same file twice loads it twice but lists it once. The reopen item then loads a
    // third copy, so the world ends with 3 × 602 atoms.
    ZelWindow->OpenFiles({file});
    EXPECT_EQ(ZelWindow->reopenList(), QStringList{file});
    QAction* reopen = item({"&File", "R&eopen"})->menu()->actions().value(0);
    ASSERT_NE(reopen, nullptr);
    EXPECT_EQ(reopen->text(), QString(file).replace("&", "&&"));
    // The directory is changed before reopening, to check that reopening does not set it.
    snprintf(molecule_files_path, sizeof molecule_files_path, "/elsewhere");
    reopen->trigger();
    EXPECT_EQ(cur_world->natoms, 3 * 602);
    EXPECT_STREQ(molecule_files_path, "/elsewhere") << "reopening keeps the directory";
}

TEST_F(WindowTest, TheCommandLineFileNamesTheWorldAndTheOpenDirectory) {
    start("");
    std::string dir = make_temp_dir();
    QString file = copy_to(dir, data("1ubq.pdb"), "1ubq.pdb");
    snprintf(molecule_files_path, sizeof molecule_files_path, "/before");
    // A missing command-line file leaves the world unnamed and the directory unchanged, and shows
    // the status message. An empty name also leaves the directory alone. A good file names the
    // world and sets the directory to its folder.
    ZelWindow->LoadCmdline(QString::fromStdString(dir + "/missing.pdb"));
    EXPECT_EQ(cur_world->name, nullptr);
    EXPECT_STREQ(molecule_files_path, "/before");
    EXPECT_EQ(ZelWindow->statusText().toStdString(), "Can't open input file.");
    ZelWindow->LoadCmdline("");
    EXPECT_STREQ(molecule_files_path, "/before");
    ZelWindow->LoadCmdline(file);
    EXPECT_STREQ(cur_world->name, "1ubq.pdb");
    EXPECT_EQ(std::string(molecule_files_path), dir);
    EXPECT_EQ(cur_world->natoms, 602);
}

TEST_F(WindowTest, SavingAsksBeforeOverwritingAndWritesByFilter) {
    start(data("1ubq.pdb"));
    std::string dir = make_temp_dir();
    QString out = QString::fromStdString(dir + "/out.pdb");
    // Filter 1 writes text containing ATOM lines. No question is asked while the file is absent,
    // and the directory becomes the output folder.
    ZelWindow->SaveTo(out, 1);
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(file_text(out).contains("ATOM"));
    EXPECT_EQ(std::string(molecule_files_path), dir);

    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
    f.close();
    answer = 0;
    // The second name has no extension and no file of that name exists. Because the question is
    // still asked and out.pdb keeps "keep", the name is completed to out.pdb before the existence
    // check.
    for (const QString& name : {out, QString::fromStdString(dir + "/out")}) {
        questions.clear();
        ZelWindow->SaveTo(name, 1);
        EXPECT_EQ(questions, std::vector<std::string>{"Output file already exists. Do you wish to overwrite it?"});
        EXPECT_EQ(ZelWindow->statusText().toStdString(), "Saving cancelled.");
        EXPECT_EQ(file_text(out), QByteArray("keep"));
    }
    answer = 1;
    ZelWindow->SaveTo(out, 1);
    EXPECT_TRUE(file_text(out).contains("ATOM"));

    QString dump = QString::fromStdString(dir + "/dump.pdb");
    // Filter 2 writes a file with the checked header bytes, even though the name ends in .pdb.
    ZelWindow->SaveTo(dump, 2);
    EXPECT_TRUE(file_text(dump).startsWith("\x1f\x8b")) << "a world dump whatever the extension";
    exec_command("add_new_world", nullptr);
    // Loading the overwritten out.pdb into a new world gives 602 atoms, so the confirmed save
    // wrote the whole model.
    ZelWindow->LoadPrevMol(out);
    EXPECT_EQ(cur_world->natoms, 602);
}

}  // namespace
