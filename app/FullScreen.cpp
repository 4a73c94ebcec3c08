// Full screen and the command box of the main window.
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include "app/MainWindow.h"
#include "app/commands.h"
#include "core/config.h"
#include "core/hooks.h"
#include "app/window_forms.h"
#include "model/records.h"
#include "tools/AnimCtrl.h"

// How long the windows wait, after leaving full screen, for a window
// manager that took the main window into it to take it out again.
static const int wm_answer_wait_ms = 2000;

void TZelWindow::Fullscreen1Click() {
    if (!FullScreen) {
        // Leaving full screen lays the windows out again: where the user
        // has them now, not where they were at start-up (on the way back
        // from an earlier full screen, where they were before that).
        RecordWindowLayout();
        if (!fs_put_back_timer) {
            fs_put_back_timer = new QTimer(this);
            fs_put_back_timer->setSingleShot(true);
            fs_put_back_timer->setInterval(wm_answer_wait_ms);
            connect(fs_put_back_timer, &QTimer::timeout, this, &TZelWindow::PutBackAfterFullScreen);
        }
        fs_put_back_pending = false;
        fs_put_back_timer->stop();
        fs_wm_answered = false;
        // The window manager's answers to the window's states arrive at the
        // window that carries the widget.
        if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
        Fullscreen1->setChecked(true);
        fs_world = cur_world;
        fs_state = windowState();
        fs_display_toolbar = opt_display_toolbar;
        fs_anim_visible = AnimationCtrl && AnimationCtrl->isVisible();
        FullScreen = true;
        opt_display_toolbar = 0;
        if (AnimationCtrl) AnimationCtrl->hide();
        Panel2->hide();
        statusBar()->hide();
        menuBar()->hide();
        showFullScreen();
        FormResize();
    } else {
        Fullscreen1->setChecked(false);
        menuBar()->show();
        opt_display_toolbar = fs_display_toolbar;
        statusBar()->show();
        Panel2->show();
        // A window that was maximised comes back at its own place and size
        // first, which the window manager then keeps for when the user
        // restores it, and the layout maximises it again.
        setWindowState(fs_state & ~Qt::WindowMaximized);
        if (fs_anim_visible && AnimationCtrl) AnimationCtrl->show();
        // A window manager answers the state by giving the window a place
        // and size of its own (where it had it before, or the whole screen),
        // which would undo a layout applied before it; the layout waits for
        // that answer. Without a window manager that took the window into
        // full screen no answer comes.
        fs_put_back_pending = true;
        FullScreen = false;
        FormResize();
        if (fs_wm_answered)
            fs_put_back_timer->start();
        else
            PutBackAfterFullScreen();
        RestoreWorldOfEntry();
    }
    rebuild_scene(nullptr);
    render_frame();
}

// A state the window manager gave the main window: into full screen, or
// out of it after the leave.
void TZelWindow::WindowManagerStateChanged() {
    bool full = windowHandle()->windowStates() & Qt::WindowFullScreen;
    if (FullScreen && full) fs_wm_answered = true;
    if (!FullScreen && !full) PutBackAfterFullScreen();
}

void TZelWindow::PutBackAfterFullScreen() {
    if (!fs_put_back_pending) return;
    fs_put_back_pending = false;
    fs_put_back_timer->stop();
    ApplyWindowLayout();
    render_frame();
}

// The world current at the entry comes back when it is still in the list;
// the world line and the check marks then follow it.
void TZelWindow::RestoreWorldOfEntry() {
    for (world* w = world_list; w; w = w->next) {
        if (w != fs_world || w == cur_world) continue;
        cur_world = w;
        UpdateWorldStatus();
        SyncUiWithState();
    }
}

void TZelWindow::keyPressEvent(QKeyEvent* e) {
    FormKeyDown(e);
    QMainWindow::keyPressEvent(e);
}

void TZelWindow::FormKeyDown(QKeyEvent* e) {
    if (!FullScreen) return;
    if (e->key() == Qt::Key_Escape) {
        Fullscreen1Click();
    } else if (e->key() == Qt::Key_M && (e->modifiers() & Qt::ControlModifier)) {
        menuBar()->setVisible(!menuBar()->isVisible());
        show();
        rebuild_scene(nullptr);
        render_frame();
    }
}

void TZelWindow::Panel2Resize() {
    QRect inside = Panel2->contentsRect();
    ComboBox1->setGeometry(inside.x(), inside.y(), inside.width(), inside.height());
}

bool TZelWindow::eventFilter(QObject* watched, QEvent* e) {
    // Spontaneous state changes are the window manager's, not the program's.
    if (watched == windowHandle() && e->type() == QEvent::WindowStateChange && e->spontaneous())
        WindowManagerStateChanged();
    if (watched == Panel2 && e->type() == QEvent::Resize) Panel2Resize();
    if (watched == ComboBox1 && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            ComboBox1KeyDown();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

namespace {

QByteArray strip_blanks(const QByteArray& s) {
    int begin = 0, end = s.size();
    while (begin < end && s[begin] == ' ') begin++;
    while (end > begin && s[end - 1] == ' ') end--;
    return s.mid(begin, end - begin);
}

// The command word is the first run of characters other than blanks; the
// argument is the rest without the blanks around it, and a text has no
// length limit. Returns the interpreter's result.
int run_typed_command(const QString& text) {
    QByteArray line = strip_blanks(text.toLocal8Bit());
    int cut = line.indexOf(' ');
    QByteArray word = cut < 0 ? line : line.left(cut);
    QByteArray arg = cut < 0 ? QByteArray() : strip_blanks(line.mid(cut));
    return exec_command(word.isEmpty() ? nullptr : word.constData(), arg.isEmpty() ? nullptr : arg.constData());
}

}  // namespace

// The text runs unless it is empty or already in the history; it is kept
// when the interpreter knew its word (or found none).
void TZelWindow::ComboBox1KeyDown() {
    QString text = ComboBox1->currentText();
    if (!text.isEmpty() && ComboBox1->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0 &&
        run_typed_command(text) != 0)
        ComboBox1->addItem(text);
    // In every case the box is emptied; the first entry of the history
    // would otherwise have become its text.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(QString());
}
