// The two grids of the sequence window, painted by their owner cell by cell:
// the residue grid (`StringGrid1`) scrolls by whole cells and paints only the
// cells in view, and the name column (`NameWindow`) follows its rows.
#pragma once
#include <QAbstractScrollArea>
#include <QWidget>

class TSeqAnalyser;

class TSeqGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    TSeqGrid(TSeqAnalyser* owner, QWidget* parent);

    int DefaultColWidth = 12;
    int DefaultRowHeight = 16;
    void SetColCount(int n);
    void SetRowCount(int n);
    int ColCount() const { return col_count; }
    int RowCount() const { return row_count; }
    int LeftCol() const;
    int TopRow() const;
    void SetTopRow(int row);
    // The cell's rectangle in the viewport (it may lie outside it).
    QRect CellRect(int col, int row) const;
    // Repaints one cell now.
    void RedrawCell(int col, int row);
    // Scrolls so that the cell is in view.
    void ShowCell(int col, int row);
    void SetCellSize(int width, int height);

    // The band outline in viewport pixels; no band while corner.x() < 0.
    QPoint band_origin, band_corner{-1, -1};
    QRect BandRect() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    TSeqAnalyser* owner;
    int col_count = 0, row_count = 0;
    void UpdateScrollRanges();
};

class TNameGrid : public QWidget {
    Q_OBJECT
public:
    TNameGrid(TSeqAnalyser* owner, TSeqGrid* grid, QWidget* parent);
    int DefaultRowHeight = 16;
    int TopRow() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    TSeqAnalyser* owner;
    TSeqGrid* grid;
    // The release that ends a double click delivers no second click.
    bool in_double_click = false;
};
