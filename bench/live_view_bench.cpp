// What a user feels while dragging: the time from a mouse move, sent to the
// X server as a real input event (XTest), to the new frame on the server's
// screen (the damage the program's next flush reports on its window). The
// program's windows run in this process with their event loop; a second
// thread, on a connection of its own, moves the pointer and waits for the
// screen. Run under an X server:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench/live_view_bench
// Cases: 1ubq and 100,000 atoms tiled from it, in wire, balls and sticks,
// spheres and cartoon (and wire without line smoothing), with the default settings (line smoothing on) and
// with Fast manipulation; per case the median and the slowest of 30 moves,
// and the part of the median spent drawing the frame (the rest is the way
// from the event to the program and from the finished frame to the screen).
#include <poll.h>

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/GLView.h"
#include "app/MainWindow.h"
#include "app/commands.h"
#include "app/window_forms.h"
#include "bench/tiled_entry.h"
#include "core/config.h"
#include "core/hooks.h"
#include "files/open_driver.h"
#include "model/records.h"
#include "model/transform.h"
#include "render/context.h"

// Xlib's macros (None, Bool, Status, ...) clash with Qt's names: it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

namespace {

using clock_type = std::chrono::steady_clock;
const int kMoves = 30;

double ms_since(clock_type::time_point t) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

// Frame drawing time, measured around the renderer's frame hook.
void (*renderer_frame)() = nullptr;
double frame_ms = 0;
int frames = 0;

void timed_frame() {
    auto t = clock_type::now();
    renderer_frame();
    frame_ms += ms_since(t);
    frames++;
}

// Runs f on the user-interface thread and waits for it.
void on_ui(const std::function<void()>& f) {
    QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
}

struct style_case {
    const char* name;
    const char* atom_style;
    const char* bb_style;
    u8 smoothing;
};
// The last case shows what line smoothing costs.
const style_case kStyles[] = {{"wire", "wire", "none", 1},
                              {"balls and sticks", "balls_sticks", "none", 1},
                              {"spheres", "spheres", "none", 1},
                              {"cartoon", "none", "cartoon", 1},
                              {"wire, no smoothing", "wire", "none", 0}};

class Driver {
public:
    Driver(Display* d, Window w) : d_(d), w_(w) {
        int error_base;
        XDamageQueryExtension(d_, &damage_event_, &error_base);
        damage_ = XDamageCreate(d_, w_, XDamageReportNonEmpty);
        XSync(d_, False);
    }

    // Waits for the screen to change; returns false after `ms`.
    bool wait_for_damage(int ms) {
        auto t = clock_type::now();
        for (;;) {
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type == damage_event_ + XDamageNotify) {
                    XDamageSubtract(d_, damage_, None, None);
                    XFlush(d_);
                    return true;
                }
            }
            double left = ms - ms_since(t);
            if (left <= 0) return false;
            pollfd p = {ConnectionNumber(d_), POLLIN, 0};
            poll(&p, 1, int(left) + 1);
        }
    }

    // Lets the screen settle: no damage for `quiet` ms.
    void settle(int quiet) {
        while (wait_for_damage(quiet)) {
        }
    }

    void move(int x, int y) {
        XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
        XFlush(d_);
    }

    void button(bool down) {
        XTestFakeButtonEvent(d_, 1, down ? True : False, CurrentTime);
        XFlush(d_);
    }

private:
    Display* d_;
    Window w_;
    Damage damage_;
    int damage_event_ = 0;
};

struct result {
    double median, worst, drawing;
    int missed;
};

// One drag of kMoves moves across the view's centre, each move waiting for
// its frame on the screen.
result drag(Driver& x, int cx, int cy) {
    x.move(cx - 150, cy);
    x.settle(300);
    x.button(true);
    x.settle(300);
    std::vector<double> times;
    double drawing = 0;
    int missed = 0;
    for (int i = 1; i <= kMoves; i++) {
        on_ui([] {
            frame_ms = 0;
            frames = 0;
        });
        auto t = clock_type::now();
        x.move(cx - 150 + 10 * i, cy + (i % 2 ? 3 : -3));
        if (!x.wait_for_damage(5000)) {
            missed++;
            continue;
        }
        times.push_back(ms_since(t));
        double drawn = 0;
        on_ui([&drawn] { drawn = frames ? frame_ms / frames : 0; });
        drawing += drawn;
        x.settle(30);
    }
    x.button(false);
    x.settle(500);
    std::sort(times.begin(), times.end());
    if (times.empty()) return {0, 0, 0, missed};
    return {times[times.size() / 2], times.back(), drawing / double(times.size()), missed};
}

void run_cases(const std::vector<std::string>& files) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        fprintf(stderr, "no X display\n");
        return;
    }
    Window w = 0;
    int cx = 0, cy = 0;
    on_ui([&] {
        w = ZelWindow->winId();
        TGLView* v = ZelWindow->view();
        QPoint c = v->mapToGlobal(v->rect().center());
        cx = c.x();
        cy = c.y();
    });
    Driver x(d, w);
    printf("%-22s %-17s %-6s %10s %10s %12s %8s\n", "structure", "style", "fast", "median ms", "worst ms",
           "drawing ms", "fps");
    for (const std::string& file : files) {
        int natoms = 0;
        on_ui([&] {
            clear_world();
            open_structure_file(file.c_str(), "", 1);
            natoms = cur_world->natoms;
            ZelWindow->UpdateWorldStatus();
        });
        for (const style_case& s : kStyles)
            for (int fast = 0; fast < 2; fast++) {
                on_ui([&] {
                    opt_fast_manipulation = u8(fast);
                    exec_command("set_atom_style", s.atom_style);
                    exec_command("set_bb_style", s.bb_style);
                    reset_view();
                    cur_world->view->aa = s.smoothing;
                    f32 width, height;
                    get_view_size(&width, &height);
                    center_world();
                    fit_to_window(width, height);
                    rebuild_scene(nullptr);
                    render_frame();
                });
                result r = drag(x, cx, cy);
                char structure[40];
                snprintf(structure, sizeof structure, "%d atoms", natoms);
                printf("%-22s %-17s %-6s %10.1f %10.1f %12.1f %8.1f%s\n", structure, s.name, fast ? "yes" : "no",
                       r.median, r.worst, r.drawing, r.median > 0 ? 1000.0 / r.median : 0.0,
                       r.missed ? " (moves without a frame)" : "");
                fflush(stdout);
            }
    }
    XCloseDisplay(d);
}

}  // namespace

int main(int argc, char** argv) {
    // The driving thread has an X connection of its own.
    XInitThreads();
    TGLView::use_view_format();
    QApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    create_forms();
    engine_sink timed = current_engine_sink();
    renderer_frame = timed.render_frame;
    timed.render_frame = timed_frame;
    install_engine_sink(&timed);
    ZelWindow->setGeometry(0, 0, 800, 600);
    ZelWindow->show();
    std::vector<std::string> files = {ZEL_BENCH_ENTRY,
                                      tiled_entry_file(ZEL_BENCH_ENTRY, 100000, "tiled_live_view.pdb")};
    QThread* worker = QThread::create([&files] {
        QThread::msleep(2000);
        run_cases(files);
        QMetaObject::invokeMethod(qApp, [] { QApplication::exit(0); }, Qt::QueuedConnection);
    });
    worker->start();
    int rc = app.exec();
    worker->wait();
    delete worker;
    delete ZelWindow;
    destroy_forms();
    return rc;
}
