/*
 * Starts openbox as a child process and gives the tests both the window manager's view of their
 * windows and input that goes through the X server. One XInput connection, made on first use by
 * input(), serves every helper here. wm_pid holds the child, so stopping, pausing and resuming act
 * on it and do nothing when none was started. The input helpers each wait afterwards with the
 * event loop running, so the application has handled the events before a test looks.
 */
#include "tests/app/window_manager.h"

#include <QRect>
#include <QTest>
#include <QWidget>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/app/x_input.h"

namespace {

// 0 while no window manager runs; negative after a failed fork; reset to 0 once the child is
// reaped.
pid_t wm_pid = 0;

// A function-local static, so the display is opened once, on first use, and shared by all helpers.
XInput& input() {
    static XInput x;
    return x;
}

// openbox sets this root property once it manages windows. An empty list means not yet, or no
// display at all, since root_windows returns nothing then.
bool manager_runs() { return !input().root_windows("_NET_SUPPORTING_WM_CHECK").empty(); }

}  // namespace

bool start_window_manager() {
    if (!input().ok()) return false;
    wm_pid = fork();
    // In the child. _exit with 127 on a failed exec leaves the parent's atexit handlers and stdio
    // buffers alone.
    if (wm_pid == 0) {
        char* argv[] = {const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"), nullptr};
        execvp(argv[0], argv);
        _exit(127);
    }
    if (wm_pid < 0) return false;
    // Polls every 25 ms, up to 200 times, so it gives up after about 5 seconds.
    for (int i = 0; i < 200 && !manager_runs(); i++) usleep(25000);
    return manager_runs();
}

void stop_window_manager() {
    if (wm_pid <= 0) return;
    kill(wm_pid, SIGTERM);
    // Reaps the child so it does not linger as a zombie.
    waitpid(wm_pid, nullptr, 0);
    wm_pid = 0;
}

void pause_window_manager() {
    if (wm_pid > 0) kill(wm_pid, SIGSTOP);
}

void resume_window_manager() {
    if (wm_pid > 0) kill(wm_pid, SIGCONT);
}

std::vector<unsigned long> stacking_order() { return input().root_windows("_NET_CLIENT_LIST_STACKING"); }

int stacking_place(QWidget* window) {
    std::vector<unsigned long> order = stacking_order();
    for (size_t i = 0; i < order.size(); i++)
        if (order[i] == window->winId()) return int(i);
    return -1;
}

bool wait_for_stacking(QWidget* window) {
    std::vector<unsigned long> last;
    int unchanged = 0;
    // Reads the order every 50 ms for at most 100 rounds. It is settled after 4 rounds in a row
    // that match the round before and list the window; any change, or a missing window, starts the
    // count again.
    for (int i = 0; i < 100 && unchanged < 4; i++) {
        QTest::qWait(50);
        std::vector<unsigned long> now = stacking_order();
        unchanged = now == last && stacking_place(window) >= 0 ? unchanged + 1 : 0;
        last = now;
    }
    return unchanged >= 4;
}

void x_activate(QWidget* window) { input().activate(window->winId()); }

std::vector<unsigned long> window_numbers(QWidget* window, const char* property) {
    return input().property(window->winId(), property);
}

std::vector<std::string> window_atoms(QWidget* window, const char* property) {
    std::vector<std::string> names;
    for (unsigned long atom : window_numbers(window, property)) names.push_back(input().atom_name(atom));
    return names;
}

bool minimized_by_manager(QWidget* window) {
    // In ICCCM, the first item of WM_STATE is the state, and 3 means Iconic.
    const unsigned long iconic = 3;
    std::vector<unsigned long> state = window_numbers(window, "WM_STATE");
    return !state.empty() && state[0] == iconic;
}

bool active_for_manager(QWidget* window) {
    std::vector<unsigned long> active = input().root_windows("_NET_ACTIVE_WINDOW");
    return !active.empty() && active[0] == window->winId();
}

QRect x_geometry(QWidget* window) {
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
    if (!input().geometry(window->winId(), &x, &y, &width, &height)) return QRect();
    return QRect(x, y, int(width), int(height));
}

void x_click(QPoint global) {
    input().move_pointer(global.x(), global.y());
    input().click_left();
    QTest::qWait(150);
}

void x_click(QWidget* w, QPoint at) { x_click(w->mapToGlobal(at)); }

void x_drag(QPoint from, QPoint to, const char* modifier) {
    input().move_pointer(from.x(), from.y());
    if (modifier) {
        input().key_down(modifier);
        QTest::qWait(50);
    }
    input().press_left();
    QTest::qWait(100);
    const int steps = 8;
    for (int i = 1; i <= steps; i++) {
        // Each step moves an eighth of the way. From (0,0) to (80,40), step 1 is (10,5) and step 8
        // lands exactly on the end point.
        QPoint at = from + (to - from) * i / steps;
        input().move_pointer(at.x(), at.y());
        QTest::qWait(30);
    }
    input().release_left();
    if (modifier) {
        QTest::qWait(50);
        input().key_up(modifier);
    }
    QTest::qWait(200);
}

// Openbox's default theme draws the title bar's buttons 16 pixels apart,
// the rightmost one's middle 11 pixels inside the frame's right edge.
void x_click_title_button(QWidget* w, int from_right) {
    QRect frame = w->frameGeometry();
    // The x is 11 pixels in from the frame's right edge for button 0, and 27 for button 1. The y
    // is halfway between the frame's top and the client area's top, which is the middle of the
    // title bar.
    x_click(QPoint(frame.right() - 11 - 16 * from_right, (frame.top() + w->geometry().top()) / 2));
}

void x_key(const char* name) {
    input().chord({name}, 0);
    QTest::qWait(30);
}

void x_chord(const char* modifier, const char* name, unsigned long gap) {
    input().chord({modifier, name}, gap);
    // The chord sends four events, two presses and two releases, each delayed by gap. A gap of 100
    // ms thus waits 430 ms.
    QTest::qWait(30 + 4 * int(gap));
}

// A character of a path with the key that gives it, and whether Shift is
// held for it (on the X server's US keyboard).
static const char* key_of(char c, bool* shifted) {
    // Static, so the returned pointer only holds until the next call; x_type uses it before
    // calling again.
    static char letter[2];
    *shifted = (c >= 'A' && c <= 'Z') || c == '_';
    switch (c) {
    case '.': return "period";
    case '/': return "slash";
    case '-': return "minus";
    case '_': return "minus";
    }
    // Keysym names of letters are lower case, and Shift gives the capital: 'Q' becomes "q" with
    // shifted true. Digits are their own names.
    letter[0] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    letter[1] = 0;
    return letter;
}

void x_type(const char* text) {
    for (const char* c = text; *c; c++) {
        bool shifted;
        const char* key = key_of(*c, &shifted);
        if (shifted)
            x_chord("Shift_L", key);
        else
            x_key(key);
    }
}
