// The chain builder, chain verification, CASP TS export and hierarchy
// windows under a real X server (Xvfb): real clicks and key presses, with
// screenshots of what the user sees written beside the test program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <cstdlib>
#include <string>

#include "app/GLView.h"
#include "app/MainWindow.h"
#include "app/commands.h"
#include "app/mouse_gestures.h"
#include "app/window_forms.h"
#include "core/config.h"
#include "model/backbone.h"
#include "model/records.h"
#include "tests/app/window_fixture.h"
#include "tests/support/fixtures.h"
#include "tools/ChainBuild.h"
#include "tools/ExportCASP.h"
#include "tools/HierarchyForm.h"
#include "tools/Renumber.h"
#include "tools/Verify.h"

namespace {

// Distinct colours in a picture: a blank window has one or two.
int colours(const QImage& img) {
    // Samples every second pixel in each direction, so about a quarter of the picture is read;
    // that is enough to tell a painted window from a blank one.
    QSet<QRgb> seen;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) seen.insert(img.pixel(x, y));
    return seen.size();
}

// Looks the button up by object name. A missing name is recorded as a non-fatal failure that
// carries the name, and null is returned.
QPushButton* child_button(QWidget* w, const char* name) {
    auto* b = w->findChild<QPushButton*>(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
}

// Builds the text the main window should show from the same globals the window reads, so a test
// can compare against the live model rather than fixed numbers.
QString world_line() {
    return QString::asprintf("World %d of %d: %d molecule(s), %d atom(s).", cur_world->number, world_count,
                             cur_world->nmols, cur_world->natoms);
}

// ---- Chain builder -----------------------------------------------------------

TEST_F(WindowTest, ChainBuilderButtonsAppendResiduesAndTheWorldLineCountsThem) {
    start("");
    ASSERT_TRUE(ChainBuilder->isVisible()) << "shown at start-up by default";
    EXPECT_EQ(ChainBuilder->windowTitle().toStdString(), "Chain Builder");
    // The tool window opens at a fixed size; a layout change that resizes it fails here.
    EXPECT_EQ(ChainBuilder->size(), QSize(241, 275));
    // Above the main window as its tool window, not above everything: the
    // dialogs open over it.
    EXPECT_EQ(ChainBuilder->windowHandle()->transientParent(), ZelWindow->windowHandle());
    EXPECT_FALSE(ChainBuilder->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(ChainBuilder->RadioButton1->isChecked());
    EXPECT_EQ(ChainBuilder->ComboBox1->currentText().toStdString(), "Alpha helix");
    const char* captions[] = {"GLY", "ALA", "SER", "CYS", "VAL", "THR", "ILE", "PRO", "MET", "ASP",
                              "ASN", "LEU", "LYS", "GLU", "GLN", "ARG", "HIS", "PHE", "TYR", "TRP"};
    // Buttons[k] holds the caption at position k, and the object names used below count from one:
    // Button1 is GLY, Button16 is ARG and Button20 is TRP.
    for (int k = 0; k < 20; k++) EXPECT_EQ(ChainBuilder->Buttons[k]->text().toStdString(), captions[k]);

    QTest::mouseClick(child_button(ChainBuilder, "Button20"), Qt::LeftButton);  // TRP
    // One TRP press adds 11 atoms to the empty world; later presses add 1 for GLY, 8 for ARG and 2
    // for ALA.
    EXPECT_EQ(cur_world->natoms, 11);
    EXPECT_EQ(ZelWindow->worldLine(), world_line());
    EXPECT_EQ(ZelWindow->worldLine().toStdString(), "World 1 of 1: 1 molecule(s), 11 atom(s).");
    QTest::mouseClick(child_button(ChainBuilder, "Button1"), Qt::LeftButton);  // GLY
    QTest::mouseClick(child_button(ChainBuilder, "Button16"), Qt::LeftButton);  // ARG
    // Appending GLY and then ARG gives 11 + 1 + 8 = 20 atoms, the count the world line must show
    // next.
    EXPECT_EQ(cur_world->natoms, 11 + 1 + 8);
    EXPECT_EQ(ZelWindow->worldLine().toStdString(), "World 1 of 1: 1 molecule(s), 20 atom(s).");
    residuum* last = last_residuum(cur_world->molecules->residua);
    EXPECT_STREQ(last->name, "ARG");
    EXPECT_EQ(last->number, 3);
    // Residues are laid 3.81 apart along y, so the third one, ARG number 3, has its first atom's
    // frame at y = 2 × 3.81 = 7.62.
    EXPECT_FLOAT_EQ(last->atoms->frame->y, 2 * 3.81f);

    // The view is fitted first so that the built atoms fall inside the grabbed picture; the short
    // wait lets the repaint happen before the grab.
    trigger({"&View", "&Fit to window"});
    QTest::qWait(100);
    QImage view = ZelWindow->view()->grab_view();
    view.save("chain_builder_view.png");
    EXPECT_GT(drawn_pixels(view), 50) << "the new side chains are drawn";
    // More than ten colours means the builder window was really painted, not left blank.
    EXPECT_GT(colours(grab_screen("chain_builder.png", ChainBuilder->frameGeometry())), 10);

    // Each click on the check box toggles the global freehand flag, from 0 to 1 and back.
    QTest::mouseClick(ChainBuilder->CheckBox1, Qt::LeftButton);
    EXPECT_EQ(chain_freehand_mode, 1);
    QTest::mouseClick(ChainBuilder->CheckBox1, Qt::LeftButton);
    EXPECT_EQ(chain_freehand_mode, 0);
}

TEST_F(WindowTest, ChainBuilderExtendsALoadedStructure) {
    start(data("1ubq.pdb"));
    molecule* m = last_molecule(cur_world->molecules);
    // The last residue is kept so the test can prove that a new record was appended to this
    // molecule, not to a new chain.
    residuum* before = last_residuum(m->residua);
    int natoms = cur_world->natoms;
    QTest::mouseClick(child_button(ChainBuilder, "Button2"), Qt::LeftButton);  // ALA
    residuum* r = last_residuum(m->residua);
    ASSERT_NE(r, before);
    EXPECT_EQ(r->number, before->number + 1);
    // ALA adds 2 atoms to the loaded chain, and its number follows on from the last residue
    // already there.
    EXPECT_EQ(cur_world->natoms, natoms + 2);
    EXPECT_EQ(ZelWindow->worldLine(), world_line());
}

TEST_F(WindowTest, ChainBuilderIsShownFromTheWindowMenu) {
    start("");
    ChainBuilder->hide();
    trigger({"&Window", "&Chain Builder"});
    EXPECT_TRUE(ChainBuilder->isVisible());
}

// ---- Verify ------------------------------------------------------------------

TEST_F(WindowTest, VerifyWritesTheReportIntoTheMemo) {
    start(data("1ubq.pdb"));
    trigger({"&Build", "&Verify protein chain..."});
    ASSERT_TRUE(VerifyForm->isVisible());
    // The form is not modal, so the user can go on working while it is open.
    EXPECT_FALSE(VerifyForm->isModal());
    EXPECT_EQ(VerifyForm->windowTitle().toStdString(), "Verify Protein Chain");
    EXPECT_TRUE(VerifyForm->Memo1->toPlainText().isEmpty());
    QTest::mouseClick(VerifyForm->Button1, Qt::LeftButton);
    QStringList lines = VerifyForm->Memo1->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith("Molecule 1:")) << lines[0].toStdString();
    EXPECT_EQ(lines.back().toStdString(), "Done.");
    // The residue count stands on a line of its own with a leading space; the loaded file has 76
    // residues.
    EXPECT_TRUE(lines.contains(" 76 residues"));
    // Pressing again gives the same report, not a second one after it.
    QTest::mouseClick(VerifyForm->Button1, Qt::LeftButton);
    // Comparing the whole list shows that the memo is cleared before each report rather than
    // appended to.
    EXPECT_EQ(VerifyForm->Memo1->toPlainText().split('\n'), lines);
    EXPECT_GT(colours(grab_screen("verify.png", VerifyForm->frameGeometry())), 10);
    QTest::mouseClick(VerifyForm->Button2, Qt::LeftButton);
    EXPECT_FALSE(VerifyForm->isVisible());
}

// A report longer than any screen keeps every warning.
TEST_F(WindowTest, VerifyKeepsEveryLineOfALongReport) {
    start("");
    const int n = 400;
    // Each GLY press adds a residue with a single atom, so every residue's first atom is its only
    // one.
    for (int i = 0; i < n; i++) QTest::mouseClick(child_button(ChainBuilder, "Button1"), Qt::LeftButton);
    // Built C-alpha atoms carry no trace flag; give them one so every gap
    // is a trace pair, and stretch the chain so each is suspicious.
    int i = 0;
    for (residuum* r = cur_world->molecules->residua; r; r = r->next, i++) {
        r->atoms->flag |= ATOM_TRACE;
        // Setting y to 7 × i puts consecutive atoms 7.0 apart, well above the 3.81 the builder
        // uses, so every one of the 399 gaps draws a warning.
        r->atoms->pos[1] = 7.0f * (float)i;
    }
    build_backbone(cur_world->molecules);
    VerifyForm->show();
    QTest::mouseClick(VerifyForm->Button1, Qt::LeftButton);
    QStringList lines = VerifyForm->Memo1->toPlainText().split('\n');
    // Three opening lines, one warning per gap (n − 1 = 399) and two closing lines give 404 lines
    // in all; the last closing line is "Done.", as in the test above.
    EXPECT_EQ(lines.size(), 3 + (n - 1) + 2);
    // The last warning sits just before the two closing lines and names residues 399 and 400,
    // which are 7 apart.
    EXPECT_EQ(lines[lines.size() - 3].toStdString(), "Warning: Suspicious CA-CA distance: GLY[399] - GLY[400] : 7");
}

// ---- CASP TS export -----------------------------------------------------------

TEST_F(WindowTest, SavingAsCaspTsHandsThePathToTheExportDialog) {
    start(data("1ubq.pdb"));
    std::string dir = make_temp_dir();
    QString out = QString::fromStdString(dir + "/model1.pdb");
    bool checked = false;
    // The handler runs while the export dialog waits in its own event loop. checked is set only
    // after the ASSERT, because a failed ASSERT returns from the lambda alone, and the check after
    // SaveTo then catches it.
    on_next_modal([&](QWidget* w) {
        ASSERT_EQ(w, static_cast<QWidget*>(ExportCASPDialog));
        checked = true;
        EXPECT_EQ(ExportCASPDialog->OutputFileName, out);
        EXPECT_EQ(w->windowTitle().toStdString(), "Export CASP Format File (Tertiary Structure prediction)");
        EXPECT_EQ(ExportCASPDialog->Edit4->text().toStdString(), "T0129");
        EXPECT_EQ(ExportCASPDialog->Edit1->value(), 1);
        EXPECT_EQ(ExportCASPDialog->Edit2->text().toStdString(), "N/A");
        EXPECT_EQ(ExportCASPDialog->Edit3->text().toStdString(), "5.0");
        EXPECT_EQ(ExportCASPDialog->Edit5->text().toStdString(), "XXXX-XXXX-XXXX");
        EXPECT_TRUE(ExportCASPDialog->RadioButton1->isChecked());
        EXPECT_TRUE(ExportCASPDialog->CheckBox1->isChecked());
        // The model number stops at 5.
        for (int i = 0; i < 7; i++) QTest::keyClick(ExportCASPDialog->Edit1, Qt::Key_Up);
        EXPECT_EQ(ExportCASPDialog->Edit1->value(), 5);
        QTest::keyClick(ExportCASPDialog->Edit1, Qt::Key_Down);
        QTest::keyClick(ExportCASPDialog->Edit1, Qt::Key_Down);
        // Choosing the second radio button is what turns the MODEL line into "UNREFINED".
        QTest::mouseClick(ExportCASPDialog->RadioButton2, Qt::LeftButton);
        ExportCASPDialog->Memo1->setFocus();
        QTest::keyClicks(ExportCASPDialog->Memo1, "Threading");
        // The two Returns leave an empty line between the texts; the file holds only two REMARK
        // lines, so empty memo lines are not written.
        QTest::keyClick(ExportCASPDialog->Memo1, Qt::Key_Return);
        QTest::keyClick(ExportCASPDialog->Memo1, Qt::Key_Return);
        QTest::keyClicks(ExportCASPDialog->Memo1, "by hand");
        EXPECT_GT(colours(grab_screen("casp_export.png", w->frameGeometry())), 10);
        QTest::mouseClick(ExportCASPDialog->Button1, Qt::LeftButton);
    });
    ZelWindow->SaveTo(out, 3);
    EXPECT_TRUE(checked);
    // A result of 1 is QDialog::Accepted, the result of pressing Export.
    EXPECT_EQ(ExportCASPDialog->result(), 1);
    EXPECT_FALSE(ExportCASPDialog->isVisible());
    QStringList lines = QString::fromLocal8Bit(read_file(out.toStdString()).c_str()).split('\n');
    ASSERT_GT(lines.size(), 8);
    EXPECT_EQ(lines.mid(0, 6), (QStringList{"PFRMAT TS", "TARGET T0129", "MODEL  3 UNREFINED", "AUTHOR XXXX-XXXX-XXXX",
                                            "REMARK Threading", "REMARK by hand"}));
    EXPECT_TRUE(lines[6].startsWith("ATOM  "));
    // In PDB ATOM records, columns 55 to 66 hold occupancy and temperature factor. The "5.0" from
    // Edit3 appears there as 5.00.
    EXPECT_EQ(lines[6].mid(54, 12).toStdString(), "  1.00  5.00");
    EXPECT_TRUE(errors.empty());
}

// A text that is no number, or a file that cannot be made, is reported
// before anything is written, and the dialog stays open with its fields.
TEST_F(WindowTest, CaspExportReportsBadInputAndStaysOpen) {
    start(data("1ubq.pdb"));
    std::string dir = make_temp_dir();
    std::string out = dir + "/m.pdb";
    ExportCASPDialog->OutputFileName = QString::fromStdString(out);
    bool checked = false;
    on_next_modal([&](QWidget* w) {
        checked = true;
        // "5,O" holds a comma and a letter O, so it does not parse as a number.
        ExportCASPDialog->Edit3->setText("5,O");
        QTest::mouseClick(ExportCASPDialog->Button1, Qt::LeftButton);
        // Exactly one error is recorded, and the dialog is still open to correct it.
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(out))) << "nothing is created for a bad number";
        ExportCASPDialog->Edit3->setText("2.5");
        // A path inside a folder that does not exist makes the second press fail on opening the
        // file.
        ExportCASPDialog->OutputFileName = QString::fromStdString(dir + "/missing/m.pdb");
        QTest::mouseClick(ExportCASPDialog->Button1, Qt::LeftButton);
        ASSERT_EQ(errors.size(), 2u);
        // The message names the folder that is missing, not the file.
        EXPECT_EQ(errors[1], "Can't open output file!\n" + dir + "/missing: no such folder.\n");
        EXPECT_TRUE(w->isVisible());
        ExportCASPDialog->OutputFileName = QString::fromStdString(out);
        // With a good number and path, the third press writes the file and closes the dialog.
        QTest::mouseClick(ExportCASPDialog->Button1, Qt::LeftButton);
        EXPECT_FALSE(w->isVisible());
    });
    trigger({"&File", "Export &CASP TS file..."});
    EXPECT_TRUE(checked);
    EXPECT_EQ(ExportCASPDialog->result(), 1);
    // The 2.5 typed before the failed attempts is kept and written as 2.50.
    EXPECT_NE(read_file(out).find("  1.00  2.50"), std::string::npos);
}

TEST_F(WindowTest, CaspCancelRenumberAndWebPage) {
    std::string dir = make_temp_dir();
    // Creates a log file that the stubbed URL opener writes to, so the test can see which page was
    // asked for without opening a browser.
    std::string log = stub_url_opener();
    start(data("1ubq.pdb"));
    bool renumbered = false;
    on_next_modal([&](QWidget* w) {
        QTest::mouseClick(ExportCASPDialog->Button3, Qt::LeftButton);
        // The inner handler is armed only after Button3 is pressed, so the modal it catches is the
        // one Button4 opens; Escape closes the renumber form.
        on_next_modal([&](QWidget* inner) {
            renumbered = inner == static_cast<QWidget*>(RenumberForm);
            QTest::keyClick(inner, Qt::Key_Escape);
        });
        QTest::mouseClick(ExportCASPDialog->Button4, Qt::LeftButton);
        EXPECT_TRUE(w->isVisible()) << "the dialog stays open after renumbering";
        // Button2 ends the export with code 2, and no file is written.
        QTest::mouseClick(ExportCASPDialog->Button2, Qt::LeftButton);
    });
    ExportCASPDialog->OutputFileName = QString::fromStdString(dir + "/never.pdb");
    EXPECT_EQ(ExportCASPDialog->exec(), 2);
    EXPECT_TRUE(renumbered);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/never.pdb")));
    // The opener's log may be written after a delay, so it is polled up to 50 times at 100 ms,
    // five seconds in all.
    for (int i = 0; i < 50 && read_file(log).empty(); i++) QTest::qWait(100);
    EXPECT_EQ(read_file(log), std::string("1\n") + casp_page_address + "\n");
}

// From its own menu item, before any file name was given, Export asks for
// one with the save dialog: cancelling it writes nothing and keeps the
// export dialog open; the name chosen is written and kept, so a later use
// writes there again without asking.
TEST_F(WindowTest, CaspExportFromItsMenuAsksForTheFileOnce) {
    start(data("1ubq.pdb"));
    std::string out = make_temp_dir() + "/prediction.pdb";
    // Counts every save dialog that appears, both the ones answered on purpose and any caught by
    // the guard below.
    int asked = 0;
    auto answer_save_dialog = [&](bool choose) {
        // choose is captured by value because the handler runs after answer_save_dialog has
        // returned; the other captures are test locals that outlive it.
        on_next_modal([&, choose](QWidget* save) {
            auto* files = qobject_cast<QFileDialog*>(save);
            ASSERT_NE(files, nullptr) << "no save dialog";
            asked++;
            EXPECT_EQ(files->nameFilters(), QStringList{"CASP TS files (*.pdb *.PDB)"});
            if (choose) files->selectFile(QString::fromStdString(out));
            // The slot is called by name, since the same line must either accept or reject.
            QMetaObject::invokeMethod(files, choose ? "accept" : "reject");
        });
    };
    on_next_modal([&](QWidget* w) {
        // The first press is answered with Cancel, which must leave the export dialog open and the
        // file unwritten.
        answer_save_dialog(false);
        QTest::mouseClick(ExportCASPDialog->Button1, Qt::LeftButton);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(w->isVisible()) << "cancelling the file closed the export";
        EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
        answer_save_dialog(true);
        QTest::mouseClick(ExportCASPDialog->Button1, Qt::LeftButton);
    });
    trigger({"&File", "Export &CASP TS file..."});
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(ExportCASPDialog->result(), 1);
    EXPECT_EQ(ExportCASPDialog->OutputFileName.toStdString(), out);
    QStringList lines = QString::fromLocal8Bit(read_file(out).c_str()).split('\n');
    ASSERT_GT(lines.size(), 6);
    EXPECT_EQ(lines[0].toStdString(), "PFRMAT TS");
    // With no remarks the header is four lines, so the first ATOM record is lines[4].
    EXPECT_EQ(lines[4].mid(54, 12).toStdString(), "  1.00  5.00");

    // The next use writes to the same file; a save dialog would be a fault.
    QTimer guard;
    // If a save dialog wrongly opens during the second use, the timer counts it and rejects it
    // after 1.5 seconds, so the test fails instead of hanging.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            asked++;
            files->reject();
        }
    });
    guard.start(1500);
    on_next_modal([&](QWidget*) {
        // Selecting all first makes the typed text replace "5.0" instead of adding to it.
        ExportCASPDialog->Edit3->selectAll();
        QTest::keyClicks(ExportCASPDialog->Edit3, "7.25");
        QTest::mouseClick(ExportCASPDialog->Button1, Qt::LeftButton);
    });
    trigger({"&File", "Export &CASP TS file..."});
    EXPECT_EQ(asked, 2) << "the second use asked for a file again";
    EXPECT_EQ(ExportCASPDialog->result(), 1);
    EXPECT_NE(read_file(out).find("  1.00  7.25"), std::string::npos);
    // The streamed errors[0] is evaluated only when the expectation fails, and errors is not empty
    // then.
    EXPECT_TRUE(errors.empty()) << errors[0];
}

// ---- Hierarchy -----------------------------------------------------------------

// Opens a node as the user does: a click on its expand button.
void click_expander(QTreeWidget* tree, QTreeWidgetItem* node) {
    // The item is scrolled into view first so that its visual rect is valid on the viewport.
    tree->scrollToItem(node);
    QRect r = tree->visualItemRect(node);
    int indent = tree->indentation();
    // Half an indentation left of the item's rect is where the tree draws the expand arrow for
    // that row.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() - indent / 2, r.center().y()));
    QTest::qWait(20);
}

TEST_F(WindowTest, HierarchyShowsWorldsAndBuildsBranchesWhenOpened) {
    start(data("1ubq.pdb"));
    exec_command("add_new_world", nullptr);
    exec_command("add_new_world", nullptr);
    exec_command("first_world", nullptr);
    trigger({"&Window", "&Hierarchy Window"});
    QTreeWidget* tree = Hierarchy->TreeView1;
    ASSERT_TRUE(Hierarchy->isVisible());
    EXPECT_EQ(Hierarchy->windowTitle().toStdString(), "Hierarchy View");
    // The loaded world plus the two added ones give three top-level nodes.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(1)->text(0).toStdString(), "World 2");
    QTreeWidgetItem* w1 = tree->topLevelItem(0);
    EXPECT_EQ(w1->childCount(), 0) << "children are made when the node is opened";
    // A world with molecules shows an expand arrow before any child exists; the new, empty third
    // world shows none.
    EXPECT_EQ(w1->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(tree->topLevelItem(2)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);

    click_expander(tree, w1);
    ASSERT_TRUE(w1->isExpanded());
    ASSERT_EQ(w1->childCount(), cur_world->nmols);
    QTreeWidgetItem* mol = w1->child(0);
    EXPECT_EQ(mol->text(0).toStdString(), "Molecule 1");
    click_expander(tree, mol);
    // Opening the molecule makes one child per residue, 76 for this file.
    ASSERT_EQ(mol->childCount(), 76);
    QTreeWidgetItem* met = mol->child(0);
    EXPECT_EQ(met->text(0).toStdString(), "MET 1");
    click_expander(tree, met);
    // The first residue, MET 1, gets one leaf per atom, 8 here; each label is the atom name, a
    // space and the atom number.
    ASSERT_EQ(met->childCount(), 8);
    atom* n = cur_world->molecules->residua->atoms;
    EXPECT_EQ(met->child(0)->text(0).toStdString(), std::string(n->name) + " " + std::to_string(n->number));
    EXPECT_EQ(met->child(0)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
    ChainBuilder->hide();  // both stay on top; this one would cover the tree
    EXPECT_GT(colours(grab_screen("hierarchy.png", Hierarchy->frameGeometry())), 5);

    // Closing drops the branch; opening again builds the same list afresh.
    click_expander(tree, mol);
    EXPECT_FALSE(mol->isExpanded());
    // Closing removes the children but keeps the arrow, so the branch can be opened again.
    EXPECT_EQ(mol->childCount(), 0);
    EXPECT_EQ(mol->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    click_expander(tree, mol);
    EXPECT_EQ(mol->childCount(), 76);
    // The rebuilt list ends at index 75 with the 76th residue.
    EXPECT_EQ(mol->child(75)->text(0).toStdString(), "GLY 76");
}

// Selecting a world's node makes it current, redraws and updates the world
// line; the tree keeps its open branches and its selection.
TEST_F(WindowTest, SelectingAWorldNodeMakesItCurrent) {
    start(data("1ubq.pdb"));
    exec_command("add_new_world", nullptr);
    Hierarchy->show();
    QTreeWidget* tree = Hierarchy->TreeView1;
    QTreeWidgetItem* w1 = tree->topLevelItem(0);
    click_expander(tree, w1);
    ASSERT_GT(w1->childCount(), 0);
    // Adding a world makes it current, so the click below has to move the current world back to
    // the first.
    ASSERT_EQ(cur_world->number, 2);
    // rebuilds counts redraws, so comparing it before and after a click shows whether the view was
    // redrawn.
    int redraws = rebuilds;
    QRect r = tree->visualItemRect(w1);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::qWait(150);  // the selection takes effect after a short delay
    // world_list is the head of the list, the first world.
    EXPECT_EQ(cur_world, world_list);
    EXPECT_GT(rebuilds, redraws);
    EXPECT_EQ(ZelWindow->worldLine(), world_line());
    EXPECT_TRUE(w1->isExpanded());
    EXPECT_EQ(tree->currentItem(), w1);
    // Molecules, residua and atoms change nothing.
    QRect m = tree->visualItemRect(w1->child(0));
    redraws = rebuilds;
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, m.center());
    QTest::qWait(150);
    EXPECT_EQ(cur_world, world_list);
    EXPECT_EQ(rebuilds, redraws);
}

// The tree follows the model: a change while the window is hidden shows when
// it is shown again, and a removal it was not told about is never followed
// through a stale pointer (the sanitizer would see that).
TEST_F(WindowTest, HierarchyNeverFollowsARemovedRecord) {
    start(data("1ubq.pdb"));
    Hierarchy->show();
    QTreeWidget* tree = Hierarchy->TreeView1;
    QTreeWidgetItem* w1 = tree->topLevelItem(0);
    click_expander(tree, w1);
    QTreeWidgetItem* mol = w1->child(0);
    ASSERT_NE(mol, nullptr);
    // Freed behind the window's back: no world-status update follows.
    delete_molecule(cur_world->molecules);
    click_expander(tree, mol);
    QTest::qWait(50);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // Opening the stale node rebuilds the tree from the model: one world, now closed and with no
    // children.
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0) << "rebuilt, all closed";

    Hierarchy->hide();
    // A world added while the window is hidden must be in the tree once it is shown again.
    exec_command("add_new_world", nullptr);
    Hierarchy->show();
    QTest::qWait(50);
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    // Everything goes: the tree is emptied before the model is.
    exec_command("destroy_all", nullptr);
    QTest::qWait(50);
    // After everything is destroyed, the tree holds as many nodes as worlds remain.
    EXPECT_EQ(tree->topLevelItemCount(), world_count);
}

}  // namespace
