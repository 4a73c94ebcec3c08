// The sequence window under a real X server: a loaded protein's sequence on
// the screen, the band and the keys selecting residues of the 3D view, a pick
// in the view shown in the grid, deleting in the view while sequences point
// at the residues, the sequence editor, and the structural alignment of two
// haemoglobin chains imported as an aligned pair.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QListView>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <fstream>
#include <sstream>

#include "app/GLView.h"
#include "app/MainWindow.h"
#include "app/window_forms.h"
#include "core/config.h"
#include "core/hooks.h"
#include <QPushButton>
#include "model/records.h"
#include "sequence/SeqEdit.h"
#include "sequence/SeqGrid.h"
#include "sequence/SeqWindow.h"
#include "sequence/grid_edit.h"
#include "sequence/seq_rows.h"
#include "sequence/seq_text.h"
#include "tests/app/window_fixture.h"
#include "tests/support/fixtures.h"

namespace {

// Fixture for the sequence window. Its helpers open the window beside the main one, grab pixels
// from the screen, classify colours, drag over cells and build a two-chain input file.
class SeqWindowTest : public WindowTest {
protected:
    // Loads the file, then gives the sequence window a fixed place and size and raises it; the
    // wait lets the window be mapped and painted before any test grabs pixels.
    void start_with(const std::string& file) {
        start(file);
        SeqAnalyser->show();
        SeqAnalyser->move(700, 0);
        SeqAnalyser->resize(560, 400);
        SeqAnalyser->raise();
        QTest::qWait(200);
    }
    TSeqGrid* grid() { return SeqAnalyser->StringGrid1; }
    // The sequence window's menu item by its menu's and its own caption.
    static QAction* seq_item(const char* menu, const char* caption) {
        return item(SeqAnalyser->menuBar(), {menu, caption});
    }
    // The grid's viewport as it is on the X server's screen.
    QImage grab_grid(const char* png) {
        QWidget* v = grid()->viewport();
        return grab_screen(png, QRect(v->mapToGlobal(QPoint(0, 0)), v->size()));
    }
    // The whole window as a person sees it: names beside the rows.
    static void grab_window(const char* png) {
        grab_screen(png, QRect(SeqAnalyser->mapToGlobal(QPoint(0, 0)), SeqAnalyser->size()));
    }
    // Pixels of a cell of a kind of colour; letters are drawn smoothed, so
    // their pixels are told by their hue rather than matched exactly.
    enum tone { DARK, RED, YELLOW, SILVER, WHITE };
    // DARK counts any pixel whose channels sum below 300, so the grey smoothed edges of letters
    // count too, while SILVER must match 0xC0 exactly, the flat cell background. For example,
    // (100,90,80) is DARK, and (192,192,192) is SILVER but not DARK.
    static bool is(QColor p, tone t) {
        int r = p.red(), g = p.green(), b = p.blue();
        switch (t) {
        case DARK: return r + g + b < 300;
        case RED: return r > 150 && g < 120 && b < 120;
        case YELLOW: return r > 220 && g > 220 && b < 60;
        case SILVER: return r == 0xC0 && g == 0xC0 && b == 0xC0;
        case WHITE: return r > 250 && g > 250 && b > 250;
        }
        return false;
    }
    // Pixels outside the image are skipped, so a cell partly off the grabbed area counts only its
    // visible part.
    int pixels_of(const QImage& img, QRect cell, tone t) {
        int n = 0;
        for (int y = cell.top(); y <= cell.bottom(); y++)
            for (int x = cell.left(); x <= cell.right(); x++)
                if (img.rect().contains(x, y) && is(img.pixelColor(x, y), t)) n++;
        return n;
    }
    // A left-button drag over the grid from one cell's centre to another's.
    void drag_cells(int col0, int row0, int col1, int row1) {
        QWidget* v = grid()->viewport();
        // Both ends are cell centres in viewport coordinates, as CellRect gives them.
        QPoint from = grid()->CellRect(col0, row0).center(), to = grid()->CellRect(col1, row1).center();
        QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, from);
        // Four moves with the button held bring the pointer to the end cell in steps, so the grid
        // sees it pass through the cells between; a press and a release alone are a click, which
        // selects nothing.
        for (int i = 1; i <= 4; i++) {
            QPointF p = from + (to - from) * i / 4;
            // The event is built by hand so that it carries Qt::LeftButton as the held button.
            QMouseEvent move(QEvent::MouseMove, p, v->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(v, &move);
        }
        QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, to);
        QTest::qWait(50);
    }
    // n counts from 0, so n=0 gives the first residuum; an n past the end gives null.
    static residuum* nth_residuum(molecule* m, int n) {
        residuum* r = m->residua;
        while (r && n--) r = r->next;
        return r;
    }
    // Only the residua's own flags are counted; atom flags are not looked at.
    static int selected_residua(molecule* m) {
        int n = 0;
        for (residuum* r = m->residua; r; r = r->next) n += (r->flag & FLAG_SELECTED) != 0;
        return n;
    }
    // Chains A and B of haemoglobin as two molecules of one file.
    std::string haemoglobin_pair() {
        // Only ATOM records are kept, split by the chain identifier in column 22 (index 21), so
        // heteroatoms and other chains are dropped.
        std::ifstream in(data("2hhb.ent"));
        std::ostringstream a, b;
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("ATOM  ", 0) == 0 && line.size() > 21) {
                if (line[21] == 'A') a << line << "\n";
                if (line[21] == 'B') b << line << "\n";
            }
        std::string path = make_temp_dir() + "/alpha_beta.pdb";
        // Chain A, then TER, then chain B loads as two molecules, which the alignment test checks
        // through nmols.
        std::ofstream(path) << a.str() << "TER\n" << b.str() << "END\n";
        return path;
    }
};

TEST_F(SeqWindowTest, ShowsTheSequenceOfALoadedProtein) {
    start_with(data("1ubq.pdb"));
    ASSERT_TRUE(SeqAnalyser->isVisible());
    ASSERT_NE(seq_list, nullptr);
    // The first sequence is the one gathered from the loaded molecule.
    EXPECT_EQ(seq_list->source, cur_world->molecules);
    EXPECT_EQ(sequence_text(seq_list).substr(0, 20), "MQIFVKTLTGKTITLEVEPS");
    // Row 0 of the grid is the ruler, so the first sequence's letters are on row 1.
    EXPECT_EQ(seq_rows[0].kind, SEQ_ROW_RULER);
    QImage img = grab_grid("seqwindow_1ubq.png");
    // Letters are drawn in black on silver; the caret's cell is white.
    QRect second = grid()->CellRect(1, 1);
    EXPECT_GT(pixels_of(img, second, DARK), 3);
    EXPECT_GT(pixels_of(img, second, SILVER), 20);
    // The ruler's first cell is a red digit.
    EXPECT_GT(pixels_of(img, grid()->CellRect(0, 0), RED), 2);
    // The letter cell must hold no red, so the red found in the ruler cell does not come from
    // letters.
    EXPECT_EQ(pixels_of(img, grid()->CellRect(1, 1), RED), 0);
    EXPECT_EQ(SeqAnalyser->windowTitle().toStdString(), "Protein Sequence Processor");
    grab_window("seqwindow_whole.png");
    // The name column's rows must line up with the grid's.
    EXPECT_EQ(SeqAnalyser->NameWindow->DefaultRowHeight, grid()->DefaultRowHeight);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SeqWindowTest, ABandInTheGridSelectsTheResiduesInTheView) {
    start_with(data("1ubq.pdb"));
    molecule* m = cur_world->molecules;
    // The view is grabbed before the drag, so a change of the 3D picture can be checked at the
    // end.
    QImage view_before = ZelWindow->view()->grab_view();
    int rebuilds_before = rebuilds;
    // The drag spans columns 2 to 5 of row 1: four slots, which are the third to sixth residua
    // (nth_residuum 2..5).
    drag_cells(2, 1, 5, 1);
    EXPECT_EQ(selected_residua(m), 4);
    for (int k = 2; k <= 5; k++) {
        residuum* r = nth_residuum(m, k);
        EXPECT_TRUE(r->flag & FLAG_SELECTED) << k;
        // The selection also reaches each residuum's first atom.
        EXPECT_TRUE(r->atoms->flag & FLAG_SELECTED) << k;
    }
    EXPECT_GT(cur_world->nsel, 4);
    // The whole band causes exactly one rebuild, not one per cell entered.
    EXPECT_EQ(rebuilds, rebuilds_before + 1);
    QImage img = grab_grid("seqwindow_band.png");
    // Column 3 lies inside the band and column 7 outside it.
    EXPECT_GT(pixels_of(img, grid()->CellRect(3, 1), YELLOW), 20);
    EXPECT_EQ(pixels_of(img, grid()->CellRect(7, 1), YELLOW), 0);
    // The wait gives the 3D view time to repaint before it is compared.
    QTest::qWait(100);
    EXPECT_NE(ZelWindow->view()->grab_view(), view_before) << "the view shows no selection";
}

TEST_F(SeqWindowTest, AClickWithoutMovingSelectsNothing) {
    start_with(data("1ubq.pdb"));
    // A press and release at one point, with no move between them, must select no residuum.
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, grid()->CellRect(3, 1).center());
    EXPECT_EQ(selected_residua(cur_world->molecules), 0);
}

TEST_F(SeqWindowTest, ShiftRightTogglesTheCellTheCaretLeaves) {
    start_with(data("1ubq.pdb"));
    grid()->setFocus();
    // The caret is placed directly through the shared globals, not by clicking.
    seq_caret_col = 3;
    seq_caret_row = 1;
    QTest::keyClick(grid(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(seq_caret_col, 4);
    // The cell the caret leaves is column 3, the residuum at index 3. Only that one is selected,
    // not the one the caret lands on.
    EXPECT_TRUE(nth_residuum(cur_world->molecules, 3)->flag & FLAG_SELECTED);
    EXPECT_EQ(selected_residua(cur_world->molecules), 1);
}

TEST_F(SeqWindowTest, APickInTheViewHighlightsTheCell) {
    start_with(data("1ubq.pdb"));
    pickup_mode = 2;
    QPoint where;
    // Any drawn pixel of the view gives a place to click; the test stops if nothing is drawn.
    ASSERT_GT(drawn_pixels(ZelWindow->view()->grab_view(), &where), 0);
    QTest::mouseClick(ZelWindow->view(), Qt::MiddleButton, Qt::NoModifier, where);
    QTest::qWait(100);
    pickup_mode = 2;
    sequence* s = seq_list;
    int slot = -1;
    for (int k = 0; k < s->length; k++)
        if (s->residua[k]->flag & FLAG_SELECTED) slot = k;
    ASSERT_GE(slot, 0) << "the pick selected no residue";
    // Each block of seq_block_width slots takes three grid rows, with the residues on the middle
    // one. For example, with width 80, slot 85 is column 5, row 4.
    int col = slot % seq_block_width, row = 1 + (slot / seq_block_width) * 3;
    // Scrolls the cell into view so that it is on the grabbed image.
    grid()->ShowCell(col, row);
    QImage img = grab_grid("seqwindow_pick.png");
    EXPECT_GT(pixels_of(img, grid()->CellRect(col, row), YELLOW), 20);
}

// One parameter of the deletion test: a label that names the test case, and the auto update state
// to set.
struct delete_case {
    const char* label;
    int autoupdate;
};

class DeleteInTheView : public SeqWindowTest, public ::testing::WithParamInterface<delete_case> {};

TEST_P(DeleteInTheView, LeavesTheWindowConsistent) {
    start_with(data("1ubq.pdb"));
    QAction* autoupdate = seq_item("&Options", "&Auto update");
    ASSERT_NE(autoupdate, nullptr);
    // The menu item is toggled only when its check state differs from the wanted one, and the
    // shared flag must follow it.
    if (autoupdate->isChecked() != (GetParam().autoupdate != 0)) autoupdate->trigger();
    EXPECT_EQ(seqproc_autoupdate, GetParam().autoupdate);
    molecule* m = cur_world->molecules;
    // A copy of the chain in the list that holds the model's residua too.
    std::vector<atom*> atoms;
    // The first ten residua's first atoms serve for both rows of the imported pair, so both of its
    // sequences point at the model's residua.
    for (residuum* r = m->residua; r && atoms.size() < 10; r = r->next) atoms.push_back(r->atoms);
    seqview_add_alignment_pair("++++++++++", 10, atoms.data(), atoms.data());
    // Length of the gathered sequence before the deletion.
    int length = seq_list->length;
    // The band selects slots 2 to 5, four residua, which the menu command then deletes from the
    // model.
    drag_cells(2, 1, 5, 1);
    trigger({"&Edit", "Delete &Selected atoms"});
    QTest::qWait(100);
    SeqAnalyser->RepaintGrids();
    grab_grid("seqwindow_after_delete.png");
    // The imported pair keeps its letters; the gathered sequence is the
    // chain as it is now, or gone until the next gather.
    std::string names;
    // Names joined with ';' for the failure message and for the comparison without auto update.
    for (sequence* s = seq_list; s; s = s->next) names += std::string(s->name ? s->name : "") + ";";
    if (GetParam().autoupdate) {
        // With auto update the gathered sequence is rebuilt at once, four slots shorter, and it is
        // the only sequence left in the list.
        EXPECT_EQ(seq_list->length, length - 4);
        EXPECT_EQ(seq_list->next, nullptr) << names;
    } else {
        // Without auto update only the pair named 1 and 2 is left, and it still shows the first
        // ten letters.
        EXPECT_EQ(names, "1;2;");
        EXPECT_EQ(sequence_text(seq_list), "MQIFVKTLTG");
        SeqAnalyser->Gatherseqeunces1Click();
        // Gathering again appends the chain after the pair, now four residues shorter.
        EXPECT_EQ(seq_list->next->next->length, length - 4);
    }
    // Every cell of every row is asked for its contents; any error collected meanwhile fails the
    // test below.
    for (int row = 0; row < seq_row_count; row++)
        for (int col = 0; col < seq_block_width; col++) seq_grid_cell(col, row);
    EXPECT_TRUE(errors.empty());
}

// The label becomes the case's name suffix, giving the cases on and off.
INSTANTIATE_TEST_SUITE_P(AutoUpdate, DeleteInTheView,
                         ::testing::Values(delete_case{"on", 1}, delete_case{"off", 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SeqWindowTest, StructuralAlignmentOfHaemoglobinChainsFillsTheWindow) {
    start_with(haemoglobin_pair());
    ASSERT_EQ(cur_world->nmols, 2);
    // Sets 1 as the reply to the question the alignment asks; the test then checks that exactly
    // one question was asked.
    answer = 1;
    trigger({"&Compute", "S&tructural alignment"});
    QTest::qWait(100);
    ASSERT_EQ(questions.size(), 1u);
    sequence* one = nullptr;
    // The imported pair is found by its name "1", and the sequence after it must be "2".
    for (sequence* s = seq_list; s; s = s->next)
        if (s->name && std::string(s->name) == "1") one = s;
    ASSERT_NE(one, nullptr) << "no aligned pair in the list";
    sequence* two = one->next;
    ASSERT_NE(two, nullptr);
    EXPECT_STREQ(two->name, "2");
    // Aligned rows have the same number of slots, gaps included.
    EXPECT_EQ(one->length, two->length);
    int named_one = 0, named_two = 0, pairs = 0;
    for (int k = 0; k < one->length; k++) {
        // Non-gap slots are counted per row, and counted as a pair where both rows hold a residue;
        // each residue must belong to its own chain's molecule.
        bool a = !seq_is_gap(one->residua[k]), b = !seq_is_gap(two->residua[k]);
        named_one += a;
        named_two += b;
        pairs += a && b;
        if (a) {
            EXPECT_EQ(one->residua[k]->molecule, cur_world->molecules);
        }
        if (b) {
            EXPECT_EQ(two->residua[k]->molecule, cur_world->molecules->next);
        }
    }
    // The non-gap counts must equal the two chains' lengths, 141 and 146.
    EXPECT_EQ(named_one, 141);
    EXPECT_EQ(named_two, 146);
    EXPECT_GT(pairs, 100);
    // The pair is on the screen: the grid's first rows hold it after the
    // gathered chains.
    SeqAnalyser->RepaintGrids();
    grab_window("seqwindow_alignment.png");
    EXPECT_TRUE(errors.empty());
}

TEST_F(SeqWindowTest, TheEditorCreatesASequenceFromTypedText) {
    start_with(data("1ubq.pdb"));
    // The callback runs when the editor opens modally; it types the text, names the sequence and
    // presses Button1.
    on_next_modal([](QWidget* w) {
        auto* editor = dynamic_cast<TSeqEditor*>(w);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->windowTitle().toStdString(), "Sequence Editor");
        EXPECT_EQ(editor->Edit1->text().toStdString(), "New Sequence");
        editor->AA3AA11->trigger();
        // The characters a, c, d, - and x take positions 1 to 5, and the line break is removed
        // before counting, so E gets number 6. Only ACDE are kept as letters, and 9 adds nothing.
        QTest::keyClicks(editor->Memo1, "acd-x");
        QTest::keyClick(editor->Memo1, Qt::Key_Return);
        QTest::keyClicks(editor->Memo1, "E9");
        editor->Edit1->setText("typed");
        QTest::mouseClick(editor->Button1, Qt::LeftButton);
    });
    // The new sequence is appended to the end of the list, so the test walks to the last one.
    seq_item("Se&quences", "&Create a sequence")->trigger();
    sequence* s = seq_list;
    while (s && s->next) s = s->next;
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "typed");
    EXPECT_EQ(sequence_text(s), "ACDE");
    // The line break vanished before the letters were counted.
    EXPECT_EQ(s->residua[3]->number, 6);
}

TEST_F(SeqWindowTest, CancelledNameStaysInTheEditorOnly) {
    start_with(data("1ubq.pdb"));
    // The first sequence is marked, so the editor opens with its letters.
    seq_list->selected = 1;
    seq_recount_selected();
    on_next_modal([](QWidget* w) {
        auto* editor = dynamic_cast<TSeqEditor*>(w);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->GetSequenceText().left(5).toStdString(), "MQIFV");
        editor->Edit1->setText("renamed");
        // Button2 closes without applying: the typed name stays in the editor's buffer, but the
        // sequence keeps its name and letters.
        QTest::mouseClick(editor->Button2, Qt::LeftButton);
    });
    std::string before = sequence_text(seq_list);
    seq_item("Se&quences", "&Edit a sequence")->trigger();
    EXPECT_STREQ(SeqEditor->NameBuffer(), "renamed");
    EXPECT_NE(std::string(seq_list->name ? seq_list->name : ""), "renamed");
    EXPECT_EQ(sequence_text(seq_list), before);
}

TEST_F(SeqWindowTest, SpaceAndBackspaceInsertAndRemoveAGap) {
    start_with(data("1ubq.pdb"));
    QAction* autoupdate = seq_item("&Options", "&Auto update");
    // Editing runs with auto update off, since with it on a gathered sequence is rebuilt from the
    // model.
    if (autoupdate->isChecked()) autoupdate->trigger();
    grid()->setFocus();
    // The caret is at column 2 of row 1, before the third residue.
    seq_caret_col = 2;
    seq_caret_row = 1;
    int length = seq_list->length;
    QTest::keyClick(grid(), Qt::Key_Space);
    EXPECT_EQ(seq_list->length, length + 1);
    // Space inserts a gap at the caret's slot, shifting the rest right: MQI becomes MQ-I.
    EXPECT_EQ(sequence_text(seq_list).substr(0, 4), "MQ-I");
    QImage img = grab_grid("seqwindow_gap.png");
    // Column 3 now holds the shifted I, drawn dark.
    EXPECT_GT(pixels_of(img, grid()->CellRect(3, 1), DARK), 1);
    // Backspace removes the gap again; the length and the caret return to their values from before
    // the space.
    QTest::keyClick(grid(), Qt::Key_Backspace);
    EXPECT_EQ(seq_list->length, length);
    EXPECT_EQ(seq_caret_col, 2);
}

TEST_F(SeqWindowTest, NameColumnMarksAndDoubleClickInvertsTheResidues) {
    start_with(data("1ubq.pdb"));
    QWidget* names = SeqAnalyser->NameWindow;
    // The middle of the name column's row 1, which is the first sequence because row 0 is the
    // ruler.
    QPoint row1(10, SeqAnalyser->NameWindow->DefaultRowHeight * 3 / 2);
    QTest::mouseClick(names, Qt::LeftButton, Qt::NoModifier, row1);
    EXPECT_EQ(seq_list->selected, 1);
    EXPECT_EQ(seq_selected_count, 1);
    // A double click as the X server delivers it: a click, then a press with
    // the double click, then a release.
    QTest::mouseClick(names, Qt::LeftButton, Qt::NoModifier, row1);
    QTest::mousePress(names, Qt::LeftButton, Qt::NoModifier, row1);
    QTest::mouseDClick(names, Qt::LeftButton, Qt::NoModifier, row1);
    QTest::mouseRelease(names, Qt::LeftButton, Qt::NoModifier, row1);
    QTest::qWait(50);
    EXPECT_EQ(seq_list->selected, 1) << "the click and the double click flip the mark twice";
    grab_window("seqwindow_marked.png");
    // The double click inverts the residua's selection from none selected, which leaves as many
    // residua selected as the sequence has slots.
    EXPECT_EQ(selected_residua(cur_world->molecules), seq_list->length);
}

TEST_F(SeqWindowTest, IdentitiesShowTheirShareInTheStatusBar) {
    start_with(data("1ubq.pdb"));
    seq_item("&Select", "&Identities")->trigger();
    // With the single gathered sequence the status reads 100.00 %; the text is matched character
    // for character.
    EXPECT_EQ(SeqAnalyser->StatusText().toStdString(), "Seqeunce identity: 100.00 %");
}

TEST_F(SeqWindowTest, DraggingInEditAlignmentModeInsertsAGapPerCellEntered) {
    start_with(data("1ubq.pdb"));
    QAction* autoupdate = seq_item("&Options", "&Auto update");
    if (autoupdate->isChecked()) autoupdate->trigger();
    QAction* edit = seq_item("&Align", "&Edit alignment");
    // Edit alignment is a checkable action, so one trigger turns the mode on and a second turns it
    // off.
    edit->trigger();
    EXPECT_TRUE(edit->isChecked());
    // In this mode the drag inserts gaps instead of selecting: entering columns 3, 4 and 5 gives
    // three gaps after MQI, and no residuum is selected.
    drag_cells(2, 1, 5, 1);
    EXPECT_EQ(sequence_text(seq_list).substr(0, 8), "MQI---FV");
    EXPECT_EQ(selected_residua(cur_world->molecules), 0);
    edit->trigger();
    EXPECT_FALSE(edit->isChecked());
}

TEST_F(SeqWindowTest, ColourByResidueTypeColoursTheLetters) {
    start_with(data("1ubq.pdb"));
    seq_item("&Color", "&Residuum type")->trigger();
    // Q (glutamine) has a light colour of its own; black letters are gone.
    residuum* q = seq_list->residua[1];
    EXPECT_EQ((u32)q->seq_color, seq_type_color(q->type));
    QImage img = grab_grid("seqwindow_colours.png");
    // Once letters take their residue colour, no dark pixels remain in Q's cell.
    EXPECT_EQ(pixels_of(img, grid()->CellRect(1, 1), DARK), 0);
    seq_item("&Color", "&None")->trigger();
    // None sets the record's colour back to 0.
    EXPECT_EQ(q->seq_color, 0);
}

TEST_F(SeqWindowTest, AFontTwiceAsHighDoublesTheRowsOfBothGrids) {
    start_with(data("1ubq.pdb"));
    QFont small(grid()->font());
    // Both sizes are applied through SetGridFont, so the row height is measured for the same
    // family at 8 and at 16 points.
    small.setPointSize(8);
    SeqAnalyser->SetGridFont(small);
    int height = grid()->DefaultRowHeight;
    QFont big(small);
    big.setPointSize(16);
    SeqAnalyser->SetGridFont(big);
    // The check allows 3 pixels of slack, since row height does not scale exactly with point size.
    EXPECT_NEAR(grid()->DefaultRowHeight, 2 * height, 3);
    EXPECT_EQ(SeqAnalyser->NameWindow->DefaultRowHeight, grid()->DefaultRowHeight);
    EXPECT_EQ(seqproc_font_size, 16);
    // The chosen family is stored in the shared settings along with the size.
    EXPECT_EQ(QString::fromLocal8Bit(seqproc_font_name), big.family());
}

// Options > Font... shows the window's font dialog with the grids' font:
// fixed-pitch families only, the effects offered; OK applies the choice.
TEST_F(SeqWindowTest, FontDialogOffersFixedPitchFontsAndAppliesTheChoice) {
    start_with(data("1ubq.pdb"));
    QString family;
    // Takes the first family that is both fixed-pitch and smoothly scalable, so that sizes 8 and
    // 16 both exist.
    for (const QString& f : QFontDatabase::families())
        if (family.isEmpty() && QFontDatabase::isFixedPitch(f) && QFontDatabase::isSmoothlyScalable(f)) family = f;
    ASSERT_FALSE(family.isEmpty()) << "no scalable fixed-pitch font is installed";
    SeqAnalyser->SetGridFont(QFont(family, 8));
    int height = grid()->DefaultRowHeight;
    // The callback captures family by value because it runs later, when the dialog is shown
    // modally.
    on_next_modal([family](QWidget* w) {
        QFontDialog* dialog = SeqAnalyser->FontDialog1;
        ASSERT_EQ(w, dialog);
        EXPECT_EQ(dialog->currentFont().family(), family);
        EXPECT_EQ(dialog->currentFont().pointSize(), 8);
        // Waits for the dialog to paint before grabbing it from the screen.
        QTest::qWait(200);
        grab_screen("seqwindow_font_dialog.png", w->frameGeometry());
        // The family list is the one that shows the current family.
        QStringList families;
        // Each list view is read through its model; the one whose rows contain the current family
        // is taken as the family list.
        for (QListView* list : w->findChildren<QListView*>()) {
            QStringList rows;
            for (int r = 0; r < list->model()->rowCount(); r++) rows << list->model()->index(r, 0).data().toString();
            if (rows.contains(dialog->currentFont().family())) families = rows;
        }
        EXPECT_FALSE(families.isEmpty());
        // Every family offered must be fixed-pitch.
        for (const QString& family : families)
            EXPECT_TRUE(QFontDatabase::isFixedPitch(family)) << family.toStdString();
        QStringList effects;
        for (QCheckBox* box : w->findChildren<QCheckBox*>())
            if (box->isVisible()) effects << box->text();
        EXPECT_TRUE(effects.contains("Stri&keout") && effects.contains("&Underline"))
            << effects.join(",").toStdString();
        QFont big = dialog->currentFont();
        big.setPointSize(16);
        dialog->setCurrentFont(big);
        QDialogButtonBox* buttons = w->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        // OK applies the 16-point font, and the row height doubles as in the previous test.
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    item(SeqAnalyser->menuBar(), {"&Options", "&Font..."})->trigger();
    EXPECT_NEAR(grid()->DefaultRowHeight, 2 * height, 3);
    EXPECT_EQ(seqproc_font_size, 16);
}

// Edit > Fill is the submenu N7; its With Gaps turns selected residues into gaps.
TEST_F(SeqWindowTest, FillSubmenuHoldsWithGaps) {
    start_with(data("1ubq.pdb"));
    EXPECT_EQ(SeqAnalyser->N7->title().toStdString(), "&Fill");
    // The submenu hangs under the Edit menu through its menu action.
    EXPECT_TRUE(SeqAnalyser->Edit1->actions().contains(SeqAnalyser->N7->menuAction()));
    QAction* with_gaps = item(SeqAnalyser->menuBar(), {"&Edit", "&Fill", "With &Gaps"});
    EXPECT_EQ(with_gaps, SeqAnalyser->withgaps1);
    // Slot 2 is selected directly through its flag, without the grid.
    seq_list->residua[2]->flag |= FLAG_SELECTED;
    with_gaps->trigger();
    // The selected residue becomes a gap in place: the F after it stays at index 3.
    EXPECT_EQ(sequence_text(seq_list).substr(0, 4), "MQ-F");
}

}  // namespace
