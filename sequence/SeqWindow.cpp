/*
 * Implements the sequence window: a name column and a residue grid side by side in a splitter,
 * with menus, a status bar and a caret-blink timer. The grids hold no data. They call back into
 * this class, which asks the row model (build_seq_rows, seq_grid_cell, seq_row_name) what to draw
 * and passes clicks, drags and keys to the model's editing functions. When the model reports a
 * change, rows are rebuilt and the grids repainted. Geometry, font, block width and auto update
 * are kept in seqproc_* settings, read on creation and on show and written back on resize, move
 * and font choice.
 */
#include "sequence/SeqWindow.h"

#include <QShowEvent>
#include <QHideEvent>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>

#include "app/modal_dialog.h"
#include "app/window_forms.h"
#include "core/config.h"
#include "core/hooks.h"
#include "model/selection.h"
#include "sequence/SeqEdit.h"
#include "sequence/SeqGrid.h"
#include "sequence/gathering.h"
#include "sequence/grid_edit.h"
#include "sequence/seq_rows.h"
#include "sequence/seq_text.h"
#include "tools/tool_window.h"

namespace {

// The low byte is red, the next byte green and the third byte blue. For example, 0x00FF8040 gives
// red 0x40, green 0x80 and blue 0xFF.
QColor packed(u32 c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

const QColor silver = packed(SEQ_SILVER);

// Walks the global sequence list to confirm that a pointer is still listed before it is used.
bool in_list(const sequence* s) {
    for (sequence* x = seq_list; x; x = x->next)
        if (x == s) return true;
    return false;
}

}  // namespace

TSeqAnalyser::TSeqAnalyser(QWidget* owner) : QMainWindow(owner) {
    make_tool_window(this, title_buttons::none);
    setObjectName("SeqAnalyser");
    setWindowTitle("Protein Sequence Processor");
    resize(640, 300);

    StatusPanel0 = new QLabel("Hello!", this);
    StatusPanel0->setMinimumWidth(150);
    StatusPanel1 = new QLabel(this);
    StatusPanel1->setMinimumWidth(50);
    statusBar()->addWidget(StatusPanel0);
    statusBar()->addWidget(StatusPanel1, 1);

    Splitter2 = new QSplitter(Qt::Horizontal, this);
    // Both grids are created without a parent and are reparented when added to the splitter.
    StringGrid1 = new TSeqGrid(this, nullptr);
    NameWindow = new TNameGrid(this, StringGrid1, nullptr);
    Splitter2->addWidget(NameWindow);
    Splitter2->addWidget(StringGrid1);
    Splitter2->setStretchFactor(1, 1);
    Splitter2->setChildrenCollapsible(false);
    Splitter2->setSizes({120, 520});
    setCentralWidget(Splitter2);
    // The name column has no scroll bar, so every change of the grid's top row repaints it.
    connect(StringGrid1->verticalScrollBar(), &QScrollBar::valueChanged, NameWindow, [this] { NameWindow->update(); });

    SeqTimer = new QTimer(this);
    // When blinking is on, each tick flips the caret, so it shows and hides every 250 ms.
    SeqTimer->setInterval(250);
    connect(SeqTimer, &QTimer::timeout, this, [this] { SeqTimerTimer(); });

    // Our own dialog rather than the desktop's, which may offer proportional
    // fonts too: the grids line letters up in columns.
    FontDialog1 = new QFontDialog(this);
    FontDialog1->setWindowTitle("Font");
    FontDialog1->setOptions(QFontDialog::MonospacedFonts | QFontDialog::DontUseNativeDialog);

    BuildMenus();
    FormCreate();
    StringGrid1->setFocus();
}

TSeqAnalyser::~TSeqAnalyser() {
    FormDestroy();
    // The engine's sequence-window calls must not reach a window that is gone.
    if (SeqAnalyser == this) SeqAnalyser = nullptr;
}

void TSeqAnalyser::CallByName(const char* handler) {
    // The handler is looked up as "name()" first, so a name with no matching invokable method on
    // this class does nothing.
    QByteArray signature = QByteArray(handler) + "()";
    if (metaObject()->indexOfMethod(signature.constData()) >= 0) QMetaObject::invokeMethod(this, handler);
}

void TSeqAnalyser::BuildMenus() {
    QMenuBar* bar = menuBar();
    // An item with a null handler is added but not connected, so choosing it does nothing; Remove
    // selected blocks is one such item.
    auto item = [this](QMenu* menu, const char* caption, void (TSeqAnalyser::*handler)()) {
        QAction* a = menu->addAction(caption);
        if (handler) connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    // Items whose handlers live with the alignment, file and search sources.
    auto by_name = [this](QMenu* menu, const char* caption, const char* handler) {
        QAction* a = menu->addAction(caption);
        connect(a, &QAction::triggered, this, [this, handler] { CallByName(handler); });
        return a;
    };
    File1 = bar->addMenu("&File");
    Open1 = by_name(File1, "&Open sequence or alignment file...", "Open1Click");
    Save1 = by_name(File1, "&Save sequence or alignment file...", "Save1Click");
    Close1 = item(File1, "&Close Sequence Processor", &TSeqAnalyser::Close1Click);

    Edit1 = bar->addMenu("&Edit");
    Removeselectedblocks1 = item(Edit1, "Remove selected &blocks", nullptr);
    Removegaps1 = item(Edit1, "Remove &gaps", &TSeqAnalyser::Removegaps1Click);
    N7 = Edit1->addMenu("&Fill");
    withgaps1 = item(N7, "With &Gaps", &TSeqAnalyser::withgaps1Click);

    Sequences1 = bar->addMenu("Se&quences");
    Gatherseqeunces1 = item(Sequences1, "&Gather seqeunces from the main window", &TSeqAnalyser::Gatherseqeunces1Click);
    Removesequences1 = item(Sequences1, "&Remove selected sequences", &TSeqAnalyser::Removesequences1Click);
    AllSequences1 = item(Sequences1, "Select &All sequences", &TSeqAnalyser::AllSequences1Click);
    Invertsequenceselection1 =
        item(Sequences1, "&Invert sequence selection", &TSeqAnalyser::Invertsequenceselection1Click);
    Unselectallseqeunces1 = item(Sequences1, "&Unselect all seqeunces", &TSeqAnalyser::Unselectallseqeunces1Click);
    Assignsequencestomainwindow1 = item(Sequences1, "&Assign sequences to the main window structures",
                                        &TSeqAnalyser::Assignsequencestomainwindow1Click);
    Createsequence1 = item(Sequences1, "&Create a sequence", &TSeqAnalyser::Createsequence1Click);
    Editasequence1 = item(Sequences1, "&Edit a sequence", &TSeqAnalyser::Editasequence1Click);

    Select1 = bar->addMenu("&Select");
    Selectall1 = item(Select1, "&Select all", &TSeqAnalyser::Selectall1Click);
    Invertselection1 = item(Select1, "&Invert selection", &TSeqAnalyser::Invertselection1Click);
    Unselectall1 = item(Select1, "&Unselect all", &TSeqAnalyser::Unselectall1Click);
    Identities1 = item(Select1, "&Identities", &TSeqAnalyser::Identities1Click);
    Blocks1 = item(Select1, "Aligned &Blocks", &TSeqAnalyser::Blocks1Click);

    Align1 = bar->addMenu("&Align");
    Alignselectedsequences1 = by_name(Align1, "&Align selected sequences", "Alignselectedsequences1Click");
    Alignmentpreferences1 = by_name(Align1, "Alignment &preferences...", "Alignmentpreferences1Click");
    Editalignment1 = item(Align1, "&Edit alignment", &TSeqAnalyser::Editalignment1Click);
    Editalignment1->setCheckable(true);

    Search1 = bar->addMenu("Sea&rch");
    RunPSIBLASTsearch1 = by_name(Search1, "Run PSI-BLAST search", "RunPSIBLASTsearch1Click");

    Color1 = bar->addMenu("&Color");
    None1 = item(Color1, "&None", &TSeqAnalyser::None1Click);
    Aminoacidtype1 = item(Color1, "&Residuum type", &TSeqAnalyser::Aminoacidtype1Click);
    Aminoacidhydrophobicity1 = item(Color1, "Amino acid &hydrophobicity", &TSeqAnalyser::Aminoacidhydrophobicity1Click);
    Aminoacidisoelectricpoint1 =
        item(Color1, "Amino acid &isoelectric point", &TSeqAnalyser::Aminoacidisoelectricpoint1Click);

    Options1 = bar->addMenu("&Options");
    Font1 = item(Options1, "&Font...", &TSeqAnalyser::Font1Click);
    Autoupdate1 = item(Options1, "&Auto update", &TSeqAnalyser::Autoupdate1Click);
    Autoupdate1->setCheckable(true);
}

// ---- Life cycle ----------------------------------------------------------------------------

void TSeqAnalyser::FormCreate() {
    seq_block_width = seqproc_width;
    // The grid gets five columns beyond the block width.
    StringGrid1->SetColCount(seq_block_width + 5);
    BuildRows();
    RepaintGrids();
    QFont font(QString::fromLocal8Bit(seqproc_font_name), seqproc_font_size);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    SetGridFont(font);
    // Matrix loading goes through CallByName, so it is skipped if no such method exists.
    CallByName("LoadAlignmentMatrices");
    // The blink timer starts only after rows and font are set up.
    SeqTimer->start();
}

void TSeqAnalyser::FormDestroy() {
    // Runs at most once per window.
    if (destroyed) return;
    destroyed = true;
    SeqTimer->stop();
    clear_sequences_and_rows();
    CallByName("FreeAlignmentMatrices");
}

void TSeqAnalyser::showEvent(QShowEvent* e) {
    // The saved geometry is restored only when both stored sizes are positive. A spontaneous show
    // from the window system keeps the current placement.
    if (seqproc_win_width > 0 && seqproc_win_height > 0 && !e->spontaneous())
        setGeometry(seqproc_win_left, seqproc_win_top, seqproc_win_width, seqproc_win_height);
    seqproc_visible = 1;
    // The column count and the Auto update check mark are set again from the current values on
    // every show.
    StringGrid1->SetColCount(seq_block_width + 5);
    Autoupdate1->setChecked(seqproc_autoupdate != 0);
    QMainWindow::showEvent(e);
}

void TSeqAnalyser::hideEvent(QHideEvent* e) {
    // A spontaneous hide from the window system, such as minimizing, leaves seqproc_visible set.
    if (!e->spontaneous()) seqproc_visible = 0;
    QMainWindow::hideEvent(e);
}

void TSeqAnalyser::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    FormResize();
}

void TSeqAnalyser::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    FormResize();
}

void TSeqAnalyser::FormResize() {
    // Moves and resizes while hidden are not stored, so the saved geometry stays that of the last
    // visible placement.
    if (!isVisible()) return;
    // The window's own area, as the layout places it: x() and y() would be
    // its frame's.
    seqproc_win_left = geometry().x();
    seqproc_win_top = geometry().y();
    seqproc_win_width = width();
    seqproc_win_height = height();
}

void TSeqAnalyser::Close1Click() { close(); }

// ---- Rows, painting and status --------------------------------------------------------

void TSeqAnalyser::BuildRows() {
    build_seq_rows();
    // The grid's row count follows the model's after each rebuild, which keeps the scroll range
    // and painting bounds current.
    StringGrid1->SetRowCount(seq_row_count);
    NameWindow->update();
}

void TSeqAnalyser::EnsureRows() {
    // Rebuilds only when the model reports stale rows. Paints and input handlers call this first.
    if (seq_rows_stale()) BuildRows();
}

void TSeqAnalyser::RepaintGrids() {
    EnsureRows();
    // Both widgets repaint synchronously, unlike update, which waits for the event loop.
    StringGrid1->viewport()->repaint();
    NameWindow->repaint();
}

void TSeqAnalyser::Refresh() {
    BuildRows();
    RepaintGrids();
    SetStatusText("");
}

void TSeqAnalyser::SetStatusText(const QString& text) { StatusPanel0->setText(text); }
QString TSeqAnalyser::StatusText() const { return StatusPanel0->text(); }

void TSeqAnalyser::StringGrid1DrawCell(QPainter& p, int ACol, int ARow, const QRect& R) {
    // The caret is drawn on its cell even where the model draws nothing, white when shown and
    // silver otherwise, so it can blink past the end of a row.
    bool caret_here = ACol == seq_caret_col && ARow == seq_caret_row;
    bool caret_shown = caret_here && seq_caret_shown;
    seq_cell cell = seq_grid_cell(ACol, ARow);
    if (!cell.drawn) {
        if (caret_here) p.fillRect(R, caret_shown ? Qt::white : silver);
        return;
    }
    // White for a shown caret takes precedence over yellow for a selected residue, which takes
    // precedence over silver.
    QColor brush = caret_shown ? QColor(Qt::white) : cell.selected ? packed(SEQ_YELLOW) : silver;
    p.fillRect(R, brush);
    p.setPen(packed(cell.color));
    p.drawText(R, Qt::AlignLeft | Qt::AlignTop, QString(QChar(cell.c)));
}

void TSeqAnalyser::NameWindowDrawCell(QPainter& p, int ARow, const QRect& R) {
    // Rows outside the model are left as the background fill.
    if (ARow < 0 || ARow >= seq_row_count) return;
    const seq_row& row = seq_rows[ARow];
    // Only sequence rows can be marked, so other rows are never drawn in aqua.
    bool marked = row.kind == SEQ_ROW_SEQUENCE && row.seq->selected;
    p.fillRect(R, marked ? packed(SEQ_AQUA) : silver);
    char text[1100];
    seq_row_name(ARow, text, sizeof text);
    if (!text[0]) return;
    p.setPen(Qt::black);
    p.drawText(R, Qt::AlignLeft | Qt::AlignTop, QString::fromLocal8Bit(text));
}

void TSeqAnalyser::SetGridFont(const QFont& font) {
    QFontMetrics fm(font);
    // The widest character the grids draw: a font's overall maximum also
    // counts glyphs far wider than any letter or digit shown here.
    int width = 0, height = fm.height();
    for (const char* c = "GASCVTIPMDNLKEQRHFYWX0123456789-*"; *c; c++)
        width = std::max(width, fm.horizontalAdvance(QChar(*c)));
    StringGrid1->setFont(font);
    StringGrid1->SetCellSize(width + 1, height);
    NameWindow->setFont(font);
    NameWindow->DefaultRowHeight = height;
    QByteArray name = font.family().toLocal8Bit();
    snprintf(seqproc_font_name, sizeof seqproc_font_name, "%s", name.constData());
    // A font sized in pixels reports a point size of -1. In that case the stored size is left as
    // it was.
    seqproc_font_size = font.pointSize() > 0 ? font.pointSize() : seqproc_font_size;
    // Refresh rebuilds rows and repaints with the new cell sizes.
    Refresh();
}

void TSeqAnalyser::Font1Click() {
    FontDialog1->setCurrentFont(StringGrid1->font());
    // The font changes only when the dialog is accepted.
    if (FontDialog1->exec() == QDialog::Accepted) SetGridFont(FontDialog1->selectedFont());
}

void TSeqAnalyser::SetColourMode(int mode) {
    // The modes follow the Color menu: 0 none, 1 residue type, 2 hydrophobicity and 3 isoelectric
    // point.
    set_seq_colour_mode(mode);
    RepaintGrids();
}

void TSeqAnalyser::None1Click() { SetColourMode(0); }
void TSeqAnalyser::Aminoacidtype1Click() { SetColourMode(1); }
void TSeqAnalyser::Aminoacidhydrophobicity1Click() { SetColourMode(2); }
void TSeqAnalyser::Aminoacidisoelectricpoint1Click() { SetColourMode(3); }

// ---- Sequences and Edit menus -------------------------------------------------------

void TSeqAnalyser::AutoUpdateView() {
    // The view is cleared first, and then sequences are gathered again.
    seqview_clear();
    GatherSequences();
}

void TSeqAnalyser::GatherSequences() {
    gather_sequences();
    Refresh();
}

void TSeqAnalyser::Gatherseqeunces1Click() { GatherSequences(); }

void TSeqAnalyser::Removesequences1Click() {
    remove_marked_sequences();
    Refresh();
}

void TSeqAnalyser::AllSequences1Click() {
    mark_all_sequences();
    // Marks are shown only in the name column, so only that widget repaints.
    NameWindow->repaint();
}

void TSeqAnalyser::Invertsequenceselection1Click() {
    invert_sequence_marks();
    NameWindow->repaint();
}

void TSeqAnalyser::Unselectallseqeunces1Click() {
    unmark_all_sequences();
    NameWindow->repaint();
}

void TSeqAnalyser::Assignsequencestomainwindow1Click() {
    // Nothing happens unless a current world with molecules exists.
    if (!cur_world || !cur_world->molecules) return;
    assign_sequences();
    Refresh();
}

void TSeqAnalyser::Createsequence1Click() {
    SeqEditor->SetSequenceName("New Sequence");
    if (SeqEditor->exec() == TModalDialog::RESULT_OK) {
        QByteArray text = SeqEditor->GetSequenceText();
        // Text that is empty after OK creates no sequence, and the grids are refreshed either way.
        if (!text.isEmpty()) create_sequence(SeqEditor->NameBuffer(), text.constData());
    }
    Refresh();
}

void TSeqAnalyser::Editasequence1Click() {
    // Only the first marked sequence is edited. If no sequence is marked, the editor does not
    // open.
    sequence* s = first_marked_sequence();
    if (!s) return;
    SeqEditor->SetSequenceText(sequence_text(s).c_str());
    SeqEditor->SetSequenceName(s->name);
    bool ok = SeqEditor->exec() == TModalDialog::RESULT_OK;
    // The model may have dropped the sequence while the editor was open.
    if (ok && in_list(s)) edit_sequence(s, SeqEditor->NameBuffer(), SeqEditor->GetSequenceText().constData());
    Refresh();
}

void TSeqAnalyser::withgaps1Click() {
    // Filling leaves the row layout alone, so a repaint is enough and rows are rebuilt only if the
    // model reports them stale.
    fill_selected_with_gaps();
    RepaintGrids();
}

void TSeqAnalyser::Removegaps1Click() {
    strip_all_gaps();
    Refresh();
}

void TSeqAnalyser::Autoupdate1Click() {
    // Turning auto update on gathers at once; turning it off only clears the flag.
    if (Autoupdate1->isChecked()) {
        seqproc_autoupdate = 1;
        AutoUpdateView();
    } else {
        seqproc_autoupdate = 0;
    }
}

// ---- Select and Align menus -------------------------------------------------------------

void TSeqAnalyser::Selectall1Click() {
    select_considered(SEQ_SELECT);
    RepaintGrids();
}

void TSeqAnalyser::Invertselection1Click() {
    select_considered(SEQ_INVERT);
    RepaintGrids();
}

void TSeqAnalyser::Unselectall1Click() {
    select_considered(SEQ_UNSELECT);
    RepaintGrids();
}

void TSeqAnalyser::Identities1Click() {
    // Passing false selects identities, while Blocks1Click passes true. The status text changes
    // only when at least one identity is found.
    identity_result r = select_identities(false);
    RepaintGrids();
    if (r.identical > 0) {
        char text[64];
        identity_text(r, text, sizeof text);
        SetStatusText(text);
    }
}

void TSeqAnalyser::Blocks1Click() {
    select_identities(true);
    RepaintGrids();
}

void TSeqAnalyser::Editalignment1Click() {
    seq_edit_alignment = !seq_edit_alignment;
    // The check mark is set from the flag, so the two stay in step.
    Editalignment1->setChecked(seq_edit_alignment);
}

// ---- Mouse in the grids -------------------------------------------------------------------

void TSeqAnalyser::StringGrid1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, QPoint at) {
    EnsureRows();
    int col, row;
    // The press point is turned into a cell using the current cell size and scroll position.
    seq_cell_at(at.x(), at.y(), StringGrid1->DefaultColWidth, StringGrid1->DefaultRowHeight, StringGrid1->LeftCol(),
                StringGrid1->TopRow(), &col, &row);
    seq_drag_press(col, row);
    seq_dragging = true;
    QPoint origin = StringGrid1->CellRect(col, row).topLeft();
    // The band starts one pixel left of the cell, clamped at 0. It has no corner yet, so nothing
    // is outlined until the pointer moves.
    StringGrid1->band_origin = QPoint(std::max(origin.x() - 1, 0), origin.y());
    StringGrid1->band_corner = QPoint(-1, -1);
    // The scroll position is saved so that StringGrid1TopLeftChanged can shift the band origin by
    // the distance scrolled.
    last_left_col = StringGrid1->LeftCol();
    last_top_row = StringGrid1->TopRow();
}

void TSeqAnalyser::StringGrid1MouseMove(Qt::KeyboardModifiers, QPoint at) {
    EnsureRows();
    int col, row;
    seq_cell_at(at.x(), at.y(), StringGrid1->DefaultColWidth, StringGrid1->DefaultRowHeight, StringGrid1->LeftCol(),
                StringGrid1->TopRow(), &col, &row);
    seq_cell cell = seq_grid_cell(col, row);
    // Over a residue the status shows its name followed by its number in brackets, and over any
    // other cell it is empty. Mouse tracking makes this work without a button held.
    StatusPanel1->setText(cell.res ? QString("%1[%2]").arg(QString::fromLocal8Bit(cell.res->name ? cell.res->name : ""))
                                         .arg(cell.res->number)
                                   : QString());
    if (!seq_dragging) return;
    // In alignment editing a drag moves residues through the model instead of drawing a band. Rows
    // are rebuilt only when the model reports a change.
    if (seq_edit_alignment) {
        if (seq_drag_enter(col, row)) {
            BuildRows();
            RepaintGrids();
        }
        return;
    }
    if (at == StringGrid1->band_corner) return;
    // The old and new band rectangles, each grown by one pixel for the outline pen, are both
    // invalidated. The old outline is erased and the new one drawn, and an empty old rectangle
    // adds nothing.
    QRect old = StringGrid1->band_corner.x() >= 0 ? StringGrid1->BandRect() : QRect();
    StringGrid1->band_corner = at;
    StringGrid1->viewport()->update(old.adjusted(-1, -1, 1, 1));
    StringGrid1->viewport()->update(StringGrid1->BandRect().adjusted(-1, -1, 1, 1));
}

void TSeqAnalyser::PutBackBand() {
    // Clears the corner, which hides the band, and repaints the area the outline covered.
    QRect old = StringGrid1->BandRect();
    StringGrid1->band_corner = QPoint(-1, -1);
    StringGrid1->viewport()->update(old.adjusted(-1, -1, 1, 1));
}

void TSeqAnalyser::StringGrid1MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
    EnsureRows();
    bool toggled = false;
    if (seq_dragging && StringGrid1->band_corner.x() >= 0) {
        QRect band = StringGrid1->BandRect();
        PutBackBand();
        int c0, r0, c1, r1;
        const int w = StringGrid1->DefaultColWidth, h = StringGrid1->DefaultRowHeight;
        // The band corners become cells. The left edge is moved back by the origin's one-pixel
        // shift, and the right edge is kept inside the last cell. For example, with 12-pixel cells
        // and left column 0, a band begun on column 3 starts at x 35, and 35 + 1 = 36 falls in
        // column 3.
        seq_cell_at(band.left() + 1, band.top(), w, h, StringGrid1->LeftCol(), StringGrid1->TopRow(), &c0, &r0);
        seq_cell_at(band.right() - 1, band.bottom(), w, h, StringGrid1->LeftCol(), StringGrid1->TopRow(), &c1, &r1);
        toggled = toggle_grid_cells(c0, r0, c1, r1);
        recount_selection_message();
        StringGrid1->viewport()->repaint();
    }
    seq_dragging = false;
    if (toggled) {
        // The scene is rebuilt and a frame rendered only when cells were actually toggled.
        rebuild_scene(nullptr);
        render_frame();
    }
    // The model is told the drag ended on every release, whether or not a band was drawn.
    seq_drag_release();
}

void TSeqAnalyser::StringGrid1TopLeftChanged() {
    int left = StringGrid1->LeftCol(), top = StringGrid1->TopRow();
    if (seq_dragging && StringGrid1->band_corner.x() >= 0) {
        // Scrolling during a band drag shifts the origin by the scrolled distance so it stays on
        // the same cell. For example, scrolling down 2 rows with 16-pixel rows moves it up 32
        // pixels.
        StringGrid1->band_origin += QPoint((last_left_col - left) * StringGrid1->DefaultColWidth,
                                           (last_top_row - top) * StringGrid1->DefaultRowHeight);
    }
    last_left_col = left;
    last_top_row = top;
    NameWindow->update();
}

void TSeqAnalyser::NameWindowMouseDown(QPoint at) {
    // The row is the pointer's y divided by the row height, plus the top row, and the height is
    // taken as at least 1. The row is stored for the click handlers that follow.
    name_row = at.y() / std::max(NameWindow->DefaultRowHeight, 1) + NameWindow->TopRow();
}

void TSeqAnalyser::NameWindowClick() {
    EnsureRows();
    // Repaints only when the model reports that the click changed something.
    if (seq_name_click(name_row)) NameWindow->repaint();
}

void TSeqAnalyser::NameWindowDblClick() {
    EnsureRows();
    if (!seq_name_double_click(name_row)) return;
    NameWindow->repaint();
    RepaintGrids();
}

// ---- Caret and keys ----------------------------------------------------------------------

void TSeqAnalyser::SeqTimerTimer() {
    // While the window is hidden, the caret is neither redrawn nor flipped.
    if (!isVisible()) return;
    // The cell is painted in its current state, and then the state flips for the next tick.
    StringGrid1->RedrawCell(seq_caret_col, seq_caret_row);
    if (seq_caret_blink) seq_caret_shown = !seq_caret_shown;
}

bool TSeqAnalyser::StringGrid1KeyDown(int key, Qt::KeyboardModifiers shift) {
    static const struct {
        int qt;
        seq_key key;
    } keys[] = {{Qt::Key_Backspace, SEQ_KEY_BACKSPACE}, {Qt::Key_Space, SEQ_KEY_SPACE},
                {Qt::Key_PageUp, SEQ_KEY_PAGE_UP},     {Qt::Key_PageDown, SEQ_KEY_PAGE_DOWN},
                {Qt::Key_End, SEQ_KEY_END},            {Qt::Key_Home, SEQ_KEY_HOME},
                {Qt::Key_Left, SEQ_KEY_LEFT},          {Qt::Key_Right, SEQ_KEY_RIGHT},
                {Qt::Key_Up, SEQ_KEY_UP},              {Qt::Key_Down, SEQ_KEY_DOWN}};
    // Only the keys in the table are handled here. Any other key returns false and goes to the
    // grid's default handling.
    for (const auto& k : keys) {
        if (k.qt != key) continue;
        EnsureRows();
        int old_col = seq_caret_col, old_row = seq_caret_row;
        // The caret is hidden and its old cell repainted before it moves, so no copy is left
        // behind. It reappears on a later timer tick.
        seq_caret_shown = 0;
        StringGrid1->RedrawCell(old_col, old_row);
        seq_key_result r = seq_caret_key(k.key, shift & Qt::ShiftModifier);
        // Rows are rebuilt first, so the scroll range already covers the caret's new row when
        // ShowCell scrolls to it.
        if (r.rows_changed) BuildRows();
        StringGrid1->ShowCell(seq_caret_col, seq_caret_row);
        // A change of rows or selection repaints everything; otherwise only the caret's new cell
        // is redrawn.
        if (r.rows_changed || r.selection_changed)
            RepaintGrids();
        else
            StringGrid1->RedrawCell(seq_caret_col, seq_caret_row);
        return true;
    }
    return false;
}
