// The main window: the OpenGL view of the current world with the menus, the
// toolbars, the command box and the status bar around it. It carries the
// window side of the engine hooks.
#pragma once
#include <QMainWindow>
#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;
class TGLView;
struct world;

class TZelWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TZelWindow(QWidget* parent = nullptr);
    ~TZelWindow() override;

    // Engine-hook side.
    void GetViewSize(float* width, float* height);
    int GetViewHeight();
    int GetViewBottom();
    void UpdateWorldStatus();
    void SyncUiWithState();
    // Cut and Copy while the world holds a molecule, Paste while the
    // clipboard does: brought up to date with every world line, so they
    // follow each change of the world's contents (a chain built residue by
    // residue, atoms added or deleted) and not only a change of world.
    void SyncClipboardItems();
    void ApplyWindowLayout();
    // Takes the windows' places, sizes and visibility into the layout
    // settings, as Save Configuration writes them and ApplyWindowLayout
    // puts the windows back.
    void RecordWindowLayout();
    void SetStatusText(const char* text);

    // Steps of the first show, run once the view's OpenGL context exists.
    void FormShow();
    // The first show's start-up steps, after the window is on the screen.
    void StartUp();
    void FormPaint();
    void SaveConfiguration1Click();

    // File commands. OpenFiles and SaveTo are the open and save commands
    // after their dialogs: the chosen files in the dialog's order, or the
    // chosen name with the filter (1 PDB, 2 world dump, 3 CASP TS).
    void Openmolecules1Click();
    void Savemolecules1Click();
    void TBItem1Click();
    void TBItem2Click();
    void TBItem3Click();
    void ZelmorantheHomePage1Click();
    void CheckforUpdates1Click();
    void OpenMolecules();
    void OpenFiles(const QStringList& files);
    void SaveMolecules();
    void SaveTo(const QString& file, int filter);
    void LoadPrevMol(const QString& path);
    void LoadCmdline(const QString& path);
    void Outputbitmapfile1Click();
    void Outputpostscriptfile1Click();
    void Raytrace1Click();

    // Files handed over by later copies of the program: each opens as
    // OpenFiles opens it, once the window is free to (no dialog open, no
    // file being read or written, start-up done), in the order they came.
    void QueueOpenRequest(const QString& path);
    void OpenQueuedFiles();
    bool FreeToOpen() const;

    void Fullscreen1Click();

    // Mouse handlers of the view (positions in device pixels of the view).
    void FormMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void FormMouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void FormMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    // The timer's switches in the current view: each flips its switch and
    // starts the timer when it is now on.
    void AutoRotate1Click();
    void MotionBlur1Click();
    void Rollercoaster1Click();
    // Switches the timer on (animation, auto-rotation, blur, camera).
    void EnableTimer();
    bool IsFullScreen() const { return FullScreen; }

    TGLView* view() const { return gl_view; }
    QComboBox* commandBox() const { return ComboBox1; }
    QStringList reopenList() const;
    // The text of status panel 1 (the world line) and panel 0.
    QString worldLine() const;
    QString statusText() const;
    // Brings the window back from minimised and raises it (a later copy of
    // the program asked for it).
    void BringToFront();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormClose(QCloseEvent* e);
    void FormResize();
    void Panel2Resize();
    void FormDestroy();
    void Timer1Timer();
    void ComboBox1KeyDown();
    void FormKeyDown(QKeyEvent* e);
    void RestoreWorldOfEntry();
    // After full screen: lays the windows out again once the window manager
    // has taken the main window out of full screen (or no longer answers).
    void WindowManagerStateChanged();
    void PutBackAfterFullScreen();
    // The main window's place and size are the user's: not in full screen,
    // nor on the way back from it.
    bool HasOwnGeometry() const { return !FullScreen && !fs_put_back_pending; }
    void BuildMenus();
    void BuildStyleMenu(QMenuBar* bar);
    void BuildOptionsMenu(QMenuBar* bar);
    void FitView();
    void FitToWindow();
    void Clearworld1Click();
    void Deleteselectedatoms1Click();
    void About1Click();
    void Setasdefaults1Click();
    void StyleCommand(bool atoms, const char* argument);
    void TinkerToolClick(QAction* sender);
    void SetManipulationMode(int mode);
    void SetPickupMode(int mode);
    void BuildToolbars();
    void BuildStatusBar();
    void RunCompute(int which);
    void SetWorldNameFromPath(const QString& path);
    QAction* Item(QMenu* menu, const QString& caption, void (TZelWindow::*handler)());
    template <typename F>
    QAction* ItemF(QMenu* menu, const QString& caption, F handler);

    // Components.
    TGLView* gl_view = nullptr;
    QLabel* status_panel0 = nullptr;
    QLabel* status_panel1 = nullptr;
    QWidget* Panel2 = nullptr;  // the command panel above the status bar
    QComboBox* ComboBox1 = nullptr;
    QToolBar* TBToolbar1 = nullptr;
    QToolBar* TBToolbar3 = nullptr;
    QTimer* Timer1 = nullptr;
    QMenu* Reopen1 = nullptr;
    QMenu* Tinker1 = nullptr;
    QMenu* HaveFun1 = nullptr;
    QAction* HaveFun1Action = nullptr;
    QAction* N33 = nullptr;
    QAction* Tinker1Action = nullptr;
    QToolButton* TBSubmenuItem1 = nullptr;
    QToolButton* TBSubmenuItem2 = nullptr;
    QToolButton* TBSubmenuItem3 = nullptr;
    // Check marks and enabled states that follow the model.
    QAction *Antialiasing1 = nullptr, *AutoRotate1 = nullptr, *MotionBlur1 = nullptr, *Depthcueing1 = nullptr,
            *Showaxes1 = nullptr, *Stereoview1 = nullptr, *Perspectiveview1 = nullptr,
            *RedBlueGlassesView1 = nullptr, *Shading1 = nullptr, *Fastmanipulation1 = nullptr,
            *DisplayHydrogens1 = nullptr, *EnableEditmode1 = nullptr, *Sequenceanalyser1 = nullptr,
            *Paste1 = nullptr, *Copy1 = nullptr, *Cut1 = nullptr, *SingleAtoms1 = nullptr,
            *Wholeresidues1 = nullptr, *WholeMolecules1 = nullptr, *SingleMolecule1 = nullptr,
            *Selectedfragmets1 = nullptr, *WholeWorld1 = nullptr, *TBItem8 = nullptr, *TBItem9 = nullptr,
            *TBItem10 = nullptr, *TBItem11 = nullptr, *TBItem12 = nullptr, *TBItem13 = nullptr,
            *Fullscreen1 = nullptr, *Appendmodels1 = nullptr, *Hidegraphs1 = nullptr,
            *ExcludedVolume1 = nullptr, *Rollercoaster1 = nullptr;
    QMenuBar* saved_menu = nullptr;

    bool FullScreen = false;
    bool layout_busy = false;
    // No main-window size was saved: the tool windows get a first layout.
    bool first_start = false;
    bool first_show_done = false;
    // The first show's start-up steps have run.
    bool started_up = false;
    QStringList queued_files;
    QTimer* queue_timer = nullptr;
    bool destroyed_model = false;
    // Saved at the entry into full screen.
    world* fs_world = nullptr;
    Qt::WindowStates fs_state;
    int fs_display_toolbar = 1;
    bool fs_anim_visible = false;
    // The window manager took the window into full screen, so it answers
    // the leave too; the layout waits for that answer, at most as long as
    // the timer runs.
    bool fs_wm_answered = false;
    bool fs_put_back_pending = false;
    QTimer* fs_put_back_timer = nullptr;
};

// The main window (null before it is made and after it is gone).
extern TZelWindow* ZelWindow;
// The program's home page and its download page.
extern char home_page_address[];
extern char download_page_address[];
// The file named on the command line, opened after start-up.
extern QString cmdline_file;
