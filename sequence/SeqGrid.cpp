/*
 * Implements the two grid widgets of the sequence window. All drawing, mouse and key handling is
 * passed to the owning TSeqAnalyser. The residue grid's scroll bars count whole cells, not pixels:
 * the horizontal value is the left column and the vertical value is the top row, so a cell's pixel
 * position is its offset from the first visible cell times the cell size. Each paint first lets
 * the owner rebuild stale rows and then draws only the cells the damaged area touches. The name
 * column has no scroll bar; it takes its top row from the residue grid and sends wheel events
 * there.
 */
#include "sequence/SeqGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include "sequence/SeqWindow.h"
#include "sequence/grid_edit.h"

TSeqGrid::TSeqGrid(TSeqAnalyser* owner, QWidget* parent) : QAbstractScrollArea(parent), owner(owner) {
    setObjectName("StringGrid1");
    setFocusPolicy(Qt::StrongFocus);
    // No frame, so the rows line up with the name column's.
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::CrossCursor);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Scroll values are cell indices, so they give the first visible column and row directly.
int TSeqGrid::LeftCol() const { return horizontalScrollBar()->value(); }
int TSeqGrid::TopRow() const { return verticalScrollBar()->value(); }
void TSeqGrid::SetTopRow(int row) { verticalScrollBar()->setValue(row); }

void TSeqGrid::SetColCount(int n) {
    col_count = n;
    UpdateScrollRanges();
    viewport()->update();
}

void TSeqGrid::SetRowCount(int n) {
    row_count = n;
    UpdateScrollRanges();
    viewport()->update();
}

void TSeqGrid::SetCellSize(int width, int height) {
    // Both sizes are kept at 1 pixel or more because they divide viewport sizes and positions in
    // the code below.
    DefaultColWidth = std::max(width, 1);
    DefaultRowHeight = std::max(height, 1);
    UpdateScrollRanges();
    viewport()->update();
}

void TSeqGrid::UpdateScrollRanges() {
    // Only whole cells count as in view, and the scroll range ends where the last cell is the last
    // fully visible one. For example, 105 columns, a 600-pixel viewport and 12-pixel cells give 50
    // columns in view and a range of 0 to 55.
    int cols_in_view = std::max(1, viewport()->width() / DefaultColWidth);
    int rows_in_view = std::max(1, viewport()->height() / DefaultRowHeight);
    horizontalScrollBar()->setRange(0, std::max(0, col_count - cols_in_view));
    horizontalScrollBar()->setPageStep(cols_in_view);
    verticalScrollBar()->setRange(0, std::max(0, row_count - rows_in_view));
    verticalScrollBar()->setPageStep(rows_in_view);
}

QRect TSeqGrid::CellRect(int col, int row) const {
    // For example, with left column 8, top row 1 and 12×16 cells, cell (10, 3) gives the rectangle
    // (24, 32, 12, 16).
    return QRect((col - LeftCol()) * DefaultColWidth, (row - TopRow()) * DefaultRowHeight, DefaultColWidth,
                 DefaultRowHeight);
}

// Paints synchronously rather than queuing an update, so a caret change shows at once.
void TSeqGrid::RedrawCell(int col, int row) { viewport()->repaint(CellRect(col, row)); }

void TSeqGrid::ShowCell(int col, int row) {
    // Scrolls as little as possible. A cell before the view becomes the first visible one, and a
    // cell past it becomes the last fully visible one. For example, with 50 columns in view and
    // left column 0, column 60 sets the left column to 11.
    int cols_in_view = std::max(1, viewport()->width() / DefaultColWidth);
    int rows_in_view = std::max(1, viewport()->height() / DefaultRowHeight);
    if (col < LeftCol()) horizontalScrollBar()->setValue(col);
    if (col >= LeftCol() + cols_in_view) horizontalScrollBar()->setValue(col - cols_in_view + 1);
    if (row < TopRow()) verticalScrollBar()->setValue(row);
    if (row >= TopRow() + rows_in_view) verticalScrollBar()->setValue(row - rows_in_view + 1);
}

QRect TSeqGrid::BandRect() const {
    return QRect(band_origin, band_corner).normalized();
}

void TSeqGrid::paintEvent(QPaintEvent* e) {
    // If the rows are stale, they are rebuilt before painting, which can change row_count through
    // SetRowCount before the loop bounds are read.
    owner->EnsureRows();
    QPainter p(viewport());
    p.fillRect(e->rect(), QColor(0xC0, 0xC0, 0xC0));
    p.setFont(font());
    // Only the cells that meet the damaged area are drawn.
    QRect area = e->rect();
    // For example, a damaged span from x 30 to x 70 with 12-pixel cells and left column 5 covers
    // columns 7 to 10. The last column and row are clamped to the counts.
    int first_col = LeftCol() + area.left() / DefaultColWidth;
    int last_col = std::min(col_count - 1, LeftCol() + area.right() / DefaultColWidth);
    int first_row = TopRow() + area.top() / DefaultRowHeight;
    int last_row = std::min(row_count - 1, TopRow() + area.bottom() / DefaultRowHeight);
    for (int row = first_row; row <= last_row; row++)
        for (int col = first_col; col <= last_col; col++) owner->StringGrid1DrawCell(p, col, row, CellRect(col, row));
    // The caret may stand on a row past the rows in use.
    if (seq_caret_row >= row_count && seq_caret_row >= first_row &&
        seq_caret_row <= TopRow() + area.bottom() / DefaultRowHeight)
        owner->StringGrid1DrawCell(p, seq_caret_col, seq_caret_row, CellRect(seq_caret_col, seq_caret_row));
    // The band outline is drawn last, over the cells.
    if (band_corner.x() >= 0) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(BandRect());
    }
}

void TSeqGrid::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollRanges();
}

// The scroll bars move by cells, so nothing is scrolled pixel-wise. The owner shifts any band in
// progress, and the whole viewport is repainted.
void TSeqGrid::scrollContentsBy(int, int) {
    owner->StringGrid1TopLeftChanged();
    viewport()->update();
}

void TSeqGrid::mousePressEvent(QMouseEvent* e) {
    // Clicking takes focus so that later keys reach keyPressEvent.
    setFocus();
    owner->StringGrid1MouseDown(e->button(), e->modifiers(), e->position().toPoint());
}

void TSeqGrid::mouseMoveEvent(QMouseEvent* e) { owner->StringGrid1MouseMove(e->modifiers(), e->position().toPoint()); }

void TSeqGrid::mouseReleaseEvent(QMouseEvent* e) {
    owner->StringGrid1MouseUp(e->button(), e->modifiers(), e->position().toPoint());
}

void TSeqGrid::keyPressEvent(QKeyEvent* e) {
    // Keys the owner handles stop here. Other keys get the scroll area's default handling.
    if (!owner->StringGrid1KeyDown(e->key(), e->modifiers())) QAbstractScrollArea::keyPressEvent(e);
}

// ---- Name column -------------------------------------------------------------------------

TNameGrid::TNameGrid(TSeqAnalyser* owner, TSeqGrid* grid, QWidget* parent)
    : QWidget(parent), owner(owner), grid(grid) {
    setObjectName("NameWindow");
    setMinimumWidth(50);
}

int TNameGrid::TopRow() const { return grid->TopRow(); }

void TNameGrid::paintEvent(QPaintEvent* e) {
    owner->EnsureRows();
    QPainter p(this);
    p.fillRect(e->rect(), QColor(0xC0, 0xC0, 0xC0));
    p.setFont(font());
    // Rows here are not clamped to the row count; NameWindowDrawCell skips rows outside the range.
    int first = TopRow() + e->rect().top() / DefaultRowHeight;
    int last = TopRow() + e->rect().bottom() / DefaultRowHeight;
    for (int row = first; row <= last; row++)
        owner->NameWindowDrawCell(p, row, QRect(0, (row - TopRow()) * DefaultRowHeight, width(), DefaultRowHeight));
}

void TNameGrid::mousePressEvent(QMouseEvent* e) {
    // Each new press starts an ordinary click.
    in_double_click = false;
    owner->NameWindowMouseDown(e->position().toPoint());
}

void TNameGrid::mouseReleaseEvent(QMouseEvent* e) {
    // Only a release inside the widget counts as a click.
    if (!in_double_click && rect().contains(e->position().toPoint())) owner->NameWindowClick();
    in_double_click = false;
}

void TNameGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    in_double_click = true;
    // The row under the pointer is recorded again before the owner's double-click handler reads
    // it.
    owner->NameWindowMouseDown(e->position().toPoint());
    owner->NameWindowDblClick();
}

// The event goes to the residue grid's vertical scroll bar. Any change of its value then repaints
// this column through the connection the owner makes.
void TNameGrid::wheelEvent(QWheelEvent* e) { QApplication::sendEvent(grid->verticalScrollBar(), e); }
