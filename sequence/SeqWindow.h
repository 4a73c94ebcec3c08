// "Protein Sequence Processor": the sequence list as a grid of one-letter
// codes wrapped into blocks with a ruler above each, the names on the left,
// and the menus that work on the list. The list, the rows and the grid logic
// are the toolkit-free sources beside this one; this window draws them and
// turns events into their calls.
#pragma once
#include <QMainWindow>

class QAction;
class QFileDialog;
class QFontDialog;
class QLabel;
class QMenu;
class QPainter;
class QSplitter;
class QTimer;
class TSeqGrid;
class TNameGrid;

class TSeqAnalyser : public QMainWindow {
    Q_OBJECT
public:
    explicit TSeqAnalyser(QWidget* owner);
    ~TSeqAnalyser() override;

    // Components.
    QLabel *StatusPanel0, *StatusPanel1;  // StatusBar1's two panels
    TNameGrid* NameWindow;
    QSplitter* Splitter2;
    TSeqGrid* StringGrid1;
    QTimer* SeqTimer;
    // The grids' font: effects shown, fixed-pitch fonts only.
    QFontDialog* FontDialog1;
    QMenu *File1, *Edit1, *N7, *Sequences1, *Select1, *Align1, *Search1, *Color1, *Options1;
    QAction *Open1, *Save1, *Close1;
    QAction *Removeselectedblocks1, *Removegaps1, *withgaps1;
    QAction *Gatherseqeunces1, *Removesequences1, *AllSequences1, *Invertsequenceselection1, *Unselectallseqeunces1,
        *Assignsequencestomainwindow1, *Createsequence1, *Editasequence1;
    QAction *Selectall1, *Invertselection1, *Unselectall1, *Identities1, *Blocks1;
    QAction *Alignselectedsequences1, *Alignmentpreferences1, *Editalignment1;
    QAction* RunPSIBLASTsearch1;
    QAction *None1, *Aminoacidtype1, *Aminoacidhydrophobicity1, *Aminoacidisoelectricpoint1;
    QAction *Font1, *Autoupdate1;

    // Interfaces of the window.
    void AutoUpdateView();
    void GatherSequences();
    void BuildRows();
    void RepaintGrids();
    // Rows, repaint, empty status panel 0.
    void Refresh();
    void SetGridFont(const QFont& font);
    void SetColourMode(int mode);
    // Builds the rows again when the list changed under them (the model freed
    // what a sequence held): nothing reads a row of a sequence that is gone.
    void EnsureRows();
    void SetStatusText(const QString& text);
    QString StatusText() const;

    // Window events.
    void FormCreate();
    void FormDestroy();
    bool edit_alignment() const { return seq_edit_alignment; }

    // Menu handlers.
    void Close1Click();
    void Removegaps1Click();
    void withgaps1Click();
    void Gatherseqeunces1Click();
    void Removesequences1Click();
    void AllSequences1Click();
    void Invertsequenceselection1Click();
    void Unselectallseqeunces1Click();
    void Assignsequencestomainwindow1Click();
    void Createsequence1Click();
    void Editasequence1Click();
    void Selectall1Click();
    void Invertselection1Click();
    void Unselectall1Click();
    void Identities1Click();
    void Blocks1Click();
    void Editalignment1Click();
    void None1Click();
    void Aminoacidtype1Click();
    void Aminoacidhydrophobicity1Click();
    void Aminoacidisoelectricpoint1Click();
    void Font1Click();
    void Autoupdate1Click();

    // Grid events.
    void StringGrid1DrawCell(QPainter& p, int ACol, int ARow, const QRect& R);
    void NameWindowDrawCell(QPainter& p, int ARow, const QRect& R);
    void StringGrid1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint at);
    void StringGrid1MouseMove(Qt::KeyboardModifiers shift, QPoint at);
    void StringGrid1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint at);
    void StringGrid1TopLeftChanged();
    // True when the key was one of the caret's; other keys go to the grid.
    bool StringGrid1KeyDown(int key, Qt::KeyboardModifiers shift);
    void SeqTimerTimer();
    void NameWindowMouseDown(QPoint at);
    void NameWindowClick();
    void NameWindowDblClick();

    // ---- Alignment, sequence files and PSI-BLAST -------------------------------------
    // Handlers of the File, Align and Search menus and the matrices' part of
    // the window's life, in their own sources. The menu items call them by
    // name (Open1Click, Save1Click, Alignselectedsequences1Click,
    // Alignmentpreferences1Click, RunPSIBLASTsearch1Click); FormCreate calls
    // LoadAlignmentMatrices and FormDestroy FreeAlignmentMatrices, each when
    // declared here as Q_INVOKABLE.
    QFileDialog *OpenSeqFile = nullptr, *SaveDialog1 = nullptr;
    Q_INVOKABLE void Open1Click();
    Q_INVOKABLE void Save1Click();
    Q_INVOKABLE void Alignselectedsequences1Click();
    Q_INVOKABLE void Alignmentpreferences1Click();
    Q_INVOKABLE void RunPSIBLASTsearch1Click();
    Q_INVOKABLE void LoadAlignmentMatrices();
    Q_INVOKABLE void FreeAlignmentMatrices();
    // ---- end of alignment, files and PSI-BLAST ------------------------------------------

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    bool seq_edit_alignment = false;
    bool seq_dragging = false;
    int name_row = -1;
    int last_left_col = 0, last_top_row = 0;
    bool destroyed = false;
    void BuildMenus();
    void CallByName(const char* handler);
    void FormResize();
    void AfterCaretKey(int old_col, int old_row);
    void PutBackBand();
    void SelectionChanged();
};
