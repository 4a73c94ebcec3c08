// The main window's mouse handlers and timer: the window hands its events to
// the gesture and timer logic and answers what only it knows.
#include <QApplication>
#include <QCursor>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "app/GLView.h"
#include "app/MainWindow.h"
#include "app/anim_timer.h"
#include "core/config.h"
#include "core/hooks.h"
#include "app/mouse_gestures.h"
#include "model/records.h"
#include "render/overlays.h"
#include "render/picking.h"
#include "render/scene.h"
#include "tools/AnimCtrl.h"
#include "app/window_forms.h"

namespace {

// Made on first use: a cursor built before the application exists has no
// shape to read, and a click without a move restores before any save.
QCursor& saved_cursor() {
    static QCursor cursor(Qt::CrossCursor);
    return cursor;
}
bool cursor_is_hidden = false;

// The view is a widget of its own: there are no bars inside it, so the
// gestures see the view as the whole client area.
int view_height() { return ZelWindow->GetViewHeight(); }
int view_bottom() { return ZelWindow->GetViewBottom(); }
int full_screen() { return ZelWindow->IsFullScreen() ? 1 : 0; }
int cursor_hidden() { return cursor_is_hidden ? 1 : 0; }
void save_cursor() { saved_cursor() = ZelWindow->view()->cursor(); }
void hide_cursor() {
    ZelWindow->view()->setCursor(Qt::BlankCursor);
    cursor_is_hidden = true;
}
void restore_cursor() {
    const QCursor& saved = saved_cursor();
    ZelWindow->view()->setCursor(saved.shape() == Qt::BlankCursor ? QCursor(Qt::CrossCursor) : saved);
    cursor_is_hidden = false;
}
pick_record* pick(int x, int y) {
    ZelWindow->view()->makeCurrent();
    return pick_object(x, y);
}

void show_frame_number(int frame) {
    if (AnimationCtrl) AnimationCtrl->ShowNumber(frame);
}
void show_play_image() {
    if (AnimationCtrl) AnimationCtrl->ShowStopped();
}

void enable_timer(int on) {
    if (on)
        ZelWindow->EnableTimer();
    else
        ZelWindow->findChild<QTimer*>("Timer1")->stop();
}

int buttons_of(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return MOUSE_LEFT;
    case Qt::RightButton: return MOUSE_RIGHT;
    case Qt::MiddleButton: return MOUSE_MIDDLE;
    default: return 0;
    }
}

int shift_of(Qt::KeyboardModifiers m) {
    int r = 0;
    if (m & Qt::ShiftModifier) r |= SHIFT_SHIFT;
    if (m & Qt::ControlModifier) r |= SHIFT_CTRL;
    if (m & Qt::AltModifier) r |= SHIFT_ALT;
    return r;
}

}  // namespace

void install_window_input() {
    mouse_window m = {};
    m.get_view_height = view_height;
    m.get_view_bottom = view_bottom;
    m.client_height = view_height;
    m.full_screen = full_screen;
    m.cursor_hidden = cursor_hidden;
    m.save_cursor = save_cursor;
    m.hide_cursor = hide_cursor;
    m.restore_cursor = restore_cursor;
    m.pick_object = pick;
    m.set_temp_line = set_temp_line;
    m.manipulating = &manipulating;
    m.single_atom_mode = &single_atom_mode;
    install_mouse_window(&m);
    timer_window t = {};
    t.enable_timer = enable_timer;
    t.show_frame_number = show_frame_number;
    t.show_play_image = show_play_image;
    install_timer_window(&t);
    reset_mouse_state();
}

void TZelWindow::FormMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (int b = buttons_of(button)) ::FormMouseDown(b, shift_of(shift), x, y);
}

void TZelWindow::FormMouseMove(Qt::KeyboardModifiers shift, int x, int y) { ::FormMouseMove(shift_of(shift), x, y); }

void TZelWindow::FormMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (int b = buttons_of(button)) ::FormMouseUp(b, shift_of(shift), x, y);
}

void TZelWindow::Timer1Timer() { ::Timer1Timer(); }

namespace {

// Flips a switch of the current view; true when it is now on.
bool flip_switch(u8 view::*field) {
    u8& value = cur_world->view->*field;
    value = value ? 0 : 1;
    return value != 0;
}

}  // namespace

void TZelWindow::AutoRotate1Click() {
    if (flip_switch(&view::mv)) EnableTimer();
}

void TZelWindow::MotionBlur1Click() {
    if (flip_switch(&view::mb)) EnableTimer();
}

// Switched off, the ride's last close-up would stay on the screen until
// something else drew the view: the normal view is drawn at once.
void TZelWindow::Rollercoaster1Click() {
    if (flip_switch(&view::rc))
        EnableTimer();
    else
        render_frame();
}
