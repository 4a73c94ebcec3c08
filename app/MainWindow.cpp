#include "app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "app/GLView.h"
#include "core/config.h"
#include "app/anim_timer.h"
#include "core/hooks.h"
#include "app/window_hooks.h"
#include "app/window_forms.h"
#include "app/screen_fit.h"
#include "files/open_driver.h"
#include "model/colors.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "model/transform.h"
#include "platform/paths.h"
#include "render/context.h"
#include "render/scene.h"
#include "tools/AnimCtrl.h"
#include "tools/HierarchyForm.h"
#include "tools/tinker.h"

void install_window_input();

TZelWindow* ZelWindow = nullptr;
static void place_window(QWidget* w, int left, int top, int width, int height, bool sized);
// Room for the frame a window manager adds around a client area, until it
// has framed the main window: a title bar above, a border on each side and
// a grip below.
static const int frame_room = 30;
static const QMargins frame_estimate(4, frame_room, 4, 8);
QString cmdline_file;

TZelWindow::TZelWindow(QWidget* parent) : QMainWindow(parent) {
    ZelWindow = this;
    setWindowTitle("Zelmoranthe");
    setMinimumSize(200, 200);
    resize(751, 560);
    // The engine owns the model from here on; the window reports for it.
    install_window_hooks();
    memdebug_init();
    reset_config_defaults();
    executable_dir(program_dir, sizeof program_dir);
    init_data_model();
    read_config();
    first_start = main_width <= 0 || main_height <= 0;
    // Placed before the first show, so the window manager maps the window
    // where it was saved instead of choosing a place of its own, and the
    // tool windows laid out around it later find it there.
    place_window(this, main_left, main_top, main_width, main_height, true);
    select_first_world_with_defaults();
    reset_view();
    make_color_ramp(1);
    FullScreen = false;

    gl_view = new TGLView(this, TGLView::opengl_usable());
    BuildStatusBar();
    BuildMenus();
    BuildToolbars();
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    // 15 ms is the tick a desktop timer delivers when asked for 1 ms, and
    // every speed users know (rotation per tick, animation steps) is set
    // for that tick.
    Timer1->setInterval(15);
    connect(Timer1, &QTimer::timeout, this, &TZelWindow::Timer1Timer);
    install_window_input();
    HaveFun1Action->setVisible(opt_use_toys != 0);
    N33->setVisible(opt_use_toys != 0);
}

TZelWindow::~TZelWindow() {
    FormDestroy();
    if (!gl_view->parentWidget()) delete gl_view;
    if (ZelWindow == this) ZelWindow = nullptr;
}

void TZelWindow::BuildStatusBar() {
    // The client area: the view, and below it the command panel, whose box
    // takes the panel's whole width; the status bar comes last.
    auto* client = new QWidget(this);
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (gl_view->parentWidget()) {
        column->addWidget(gl_view, 1);
    } else {
        // An OpenGL widget inside a window on a screen without OpenGL takes
        // the window down with it: a black panel stands in for the view,
        // and the view's show steps report the missing context once the
        // window is shown.
        auto* stand_in = new QWidget(client);
        stand_in->setStyleSheet("background: black");
        column->addWidget(stand_in, 1);
        QTimer::singleShot(0, gl_view, &TGLView::check_context);
    }
    auto* panel = new QFrame(client);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2 = panel;
    Panel2->setObjectName("Panel2");
    ComboBox1 = new QComboBox(Panel2);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->installEventFilter(this);
    // The panel is as high as the box; Panel2Resize gives the box its width.
    Panel2->setFixedHeight(ComboBox1->sizeHint().height() + 2 * panel->frameWidth());
    Panel2->installEventFilter(this);
    column->addWidget(Panel2);
    setCentralWidget(client);
    status_panel0 = new QLabel(this);
    status_panel1 = new QLabel(this);
    statusBar()->addWidget(status_panel0);
    statusBar()->addPermanentWidget(status_panel1, 1);
    statusBar()->setSizeGripEnabled(true);
}

// ---- View geometry -------------------------------------------------------------

void TZelWindow::GetViewSize(float* width, float* height) {
    int w = 0, h = 0;
    gl_view->device_size(&w, &h);
    *width = (float)w;
    *height = (float)h;
}

int TZelWindow::GetViewHeight() {
    int w = 0, h = 0;
    gl_view->device_size(&w, &h);
    return h;
}

// The view is a widget of its own, so its bottom edge is its own origin.
int TZelWindow::GetViewBottom() { return 0; }

// ---- Show, resize, paint, close -------------------------------------------------

void TZelWindow::FormShow() {
    // Runs whenever the view gets a new OpenGL context, and once after the
    // first show when it got none (gl_init then reports it).
    gl_init();
    if (first_show_done) {
        gl_rebuild_scene(nullptr);
        gl_render_frame();
        return;
    }
    first_show_done = true;
    // The start-up steps may raise dialogs (the file-type chooser, an error
    // box): they run once the window is shown, never inside the show, which
    // is still walking the window's children.
    QTimer::singleShot(0, this, &TZelWindow::StartUp);
}

void TZelWindow::StartUp() {
    gl_rebuild_scene(nullptr);
    set_status_text("Ready.");
    ApplyWindowLayout();
    SyncUiWithState();
    char path[CFG_TEXT_MAX + 16];
    join_path(path, sizeof path, program_dir, "default.zel");
    if (open_structure_file(path, program_dir, 1) == 0) {
        gl_rebuild_scene(nullptr);
        update_world_status();
    } else {
        set_status_text("Ready.");
    }
    LoadCmdline(cmdline_file);
    close_splash();
    timer_ticks = 0;
    UpdateWorldStatus();
    render_frame();
    started_up = true;
    OpenQueuedFiles();
}

void TZelWindow::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    FormResize();
}

void TZelWindow::FormResize() {
    for (QToolBar* t : {TBToolbar1, TBToolbar3})
        if (t) t->setVisible(opt_display_toolbar != 0 && !FullScreen);
    int w = width();
    status_panel0->setMinimumWidth(w > 500 ? w - 350 : w / 2);
    if (isVisible() && !layout_busy) render_frame();
}

void TZelWindow::FormPaint() {
    if (HasOwnGeometry() && isVisible() && !layout_busy) {
        if (isMaximized()) {
            main_maximized = 1;
        } else {
            main_left = geometry().x();
            main_top = geometry().y();
            main_width = width();
            main_height = height();
        }
    }
    gl_render_frame();
}

static QRect screen_area(const QWidget* w) {
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The room the window manager's frame takes around a window's own area:
// the main window's frame once the window manager has framed it.
static QMargins frame_margins(const QWidget* main) {
    QRect outer = main->frameGeometry(), inner = main->geometry();
    if (outer == inner) return frame_estimate;
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// A saved geometry is applied only when it is usable: a first start (sizes
// of 0) keeps the default size, and the window, its title bar included,
// stays on the screen. Positions are those of the client area, as they are
// saved: the frame the window manager adds lies outside it.
static void place_window(QWidget* w, int left, int top, int width, int height, bool sized) {
    QSize size = sized && width > 0 && height > 0 ? QSize(width, height) : w->size();
    w->setGeometry(keep_on_screen(QRect(QPoint(left, top), size), screen_area(w), frame_margins(ZelWindow)));
}

// Without a saved layout every tool window would open at the screen's
// corner, over the view: the first start puts them around the main window
// instead, the sequence processor and the animation panel below it, the
// hierarchy tree and the chain builder to its right.
static QPoint first_start_spot(const tool_window& t, const QRect& main) {
    const int gap = frame_room;
    if (t.visible == &seqproc_visible) return QPoint(main.left(), main.bottom() + gap);
    if (t.visible == &hierarchy_visible) return QPoint(main.right() + gap, main.top());
    if (t.visible == &chainbuilder_visible)
        return QPoint(main.right() + 2 * gap + (Hierarchy ? Hierarchy->width() : 0), main.top());
    return QPoint(main.right() + gap, main.bottom() + gap);
}

// The size a tool window takes when it is shown: the saved one where the
// layout keeps a size, else its own, which is at least what its contents
// need (a window never shown yet has no size of its own).
static QSize layout_size(const tool_window& t) {
    if (t.width && t.height && *t.width > 0 && *t.height > 0) return QSize(*t.width, *t.height);
    return t.form->size().expandedTo(t.form->minimumSizeHint());
}

void TZelWindow::ApplyWindowLayout() {
    if (FullScreen) return;
    layout_busy = true;
    place_window(this, main_left, main_top, main_width, main_height, true);
    if (main_maximized) showMaximized();
    std::vector<tool_window> tools;
    for (const tool_window& t : tool_windows())
        if (t.form) tools.push_back(t);
    if (first_start) {
        for (const tool_window& t : tools) {
            QPoint at = first_start_spot(t, geometry());
            *t.left = at.x();
            *t.top = at.y();
            if (t.width) *t.width = t.visible == &seqproc_visible ? width() : t.form->width();
            if (t.height) *t.height = t.fixed_height ? t.fixed_height : t.form->height();
        }
    }
    // A layout saved on a larger screen comes onto this one. The layout
    // keys follow the windows, so that a window shown later (which takes
    // its saved place again) and the configuration saved at exit have the
    // places the windows have here.
    std::vector<QRect> saved;
    for (const tool_window& t : tools) saved.push_back(QRect(QPoint(*t.left, *t.top), layout_size(t)));
    std::vector<QRect> fitted = fit_layout(saved, screen_area(this), frame_margins(this));
    for (size_t i = 0; i < tools.size(); i++) {
        const tool_window& t = tools[i];
        const QRect& at = fitted[i];
        *t.left = at.left();
        *t.top = at.top();
        if (t.width && t.height) {
            *t.width = at.width();
            *t.height = at.height();
        }
        t.form->setGeometry(at.left(), at.top(), at.width(), t.fixed_height ? t.fixed_height : at.height());
        if (*t.visible) t.form->show();
    }
    first_start = false;
    show();
    layout_busy = false;
}

void TZelWindow::RecordWindowLayout() {
    // In full screen, and until the window is back from it, the window's
    // geometry from before it is the one kept; in full screen the animation
    // panel's visibility from before it as well.
    if (HasOwnGeometry()) {
        main_maximized = isMaximized() ? 1 : 0;
        if (!main_maximized) {
            main_left = geometry().x();
            main_top = geometry().y();
            main_width = width();
            main_height = height();
        }
    }
    for (const tool_window& t : tool_windows()) {
        if (!t.form) continue;
        *t.left = t.form->geometry().x();
        *t.top = t.form->geometry().y();
        if (t.width) *t.width = t.form->width();
        if (t.height) *t.height = t.form->height();
        bool hidden_by_full_screen = FullScreen && t.form == static_cast<QWidget*>(AnimationCtrl);
        *t.visible = (hidden_by_full_screen ? fs_anim_visible : t.form->isVisible()) ? 1 : 0;
    }
}

void TZelWindow::SaveConfiguration1Click() {
    RecordWindowLayout();
    // In full screen the toolbar setting from before it is the one kept.
    if (FullScreen) opt_display_toolbar = fs_display_toolbar;
    write_config();
    read_config();
    if (FullScreen) opt_display_toolbar = 0;
}

void TZelWindow::closeEvent(QCloseEvent* e) { FormClose(e); }

void TZelWindow::FormClose(QCloseEvent* e) {
    if (opt_confirm_exit && !question_box("Do you really want to quit?")) {
        e->ignore();
        return;
    }
    if (FullScreen) Fullscreen1Click();
    if (save_setup_on_exit()) SaveConfiguration1Click();
    e->accept();
    FormDestroy();
}

void TZelWindow::FormDestroy() {
    if (destroyed_model) return;
    destroyed_model = true;
    Timer1->stop();
    // A window that closed on its way back from full screen is not shown
    // again.
    fs_put_back_pending = false;
    if (fs_put_back_timer) fs_put_back_timer->stop();
    // Whatever points into the model goes before the model does.
    clear_model_views();
    destroy_all();
    if (gl_view->context()) {
        gl_view->makeCurrent();
        gl_done();
        gl_view->doneCurrent();
    }
    view_surface = nullptr;
    tinker_free_modules();
    memdebug_report();
}

// ---- World line and check marks ---------------------------------------------------

void TZelWindow::UpdateWorldStatus() {
    if (!cur_world) return;
    status_panel1->setText(QString::asprintf("World %d of %d: %d molecule(s), %d atom(s).", cur_world->number,
                                             world_count, cur_world->nmols, cur_world->natoms));
    animation_panel_show_world(cur_world->number, world_count);
    // A world whose ride is on is current again: the ride goes on instead
    // of standing on the close-up its world's first frame drew.
    const ::view* v = cur_world->view;
    if (v->mv || v->mb || v->rc) EnableTimer();
    setWindowTitle(cur_world->name ? QString("Zelmoranthe - ") + QString::fromLocal8Bit(cur_world->name)
                                   : QString("Zelmoranthe"));
    SyncClipboardItems();
    refresh_model_views();
}

void TZelWindow::SetStatusText(const char* text) {
    // The panel is one line high: a line break (the PostScript export's
    // message ends with one) would make the status bar taller and the view
    // above it shorter, and every picture taken after it smaller.
    QString line = QString::fromLocal8Bit(text ? text : "");
    line.replace('\r', ' ').replace('\n', ' ');
    while (line.endsWith(' ')) line.chop(1);
    status_panel0->setText(line);
    status_panel0->repaint();
}

QString TZelWindow::worldLine() const { return status_panel1->text(); }
QString TZelWindow::statusText() const { return status_panel0->text(); }

void TZelWindow::BringToFront() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    // A box or dialog that waits for the user stays in front of the window.
    if (QWidget* waiting = QApplication::activeModalWidget()) {
        waiting->raise();
        waiting->activateWindow();
    }
}

void TZelWindow::EnableTimer() {
    if (!Timer1->isActive()) Timer1->start();
}
