/*
 * Gives the window tests one QApplication for the whole run, and for each test a main window whose
 * message boxes and scene rebuilds are routed into static recorders. SetUp clears the recorders
 * and removes the configuration file next to the executable. start() builds the forms, installs an
 * engine sink that points at the recorders, and shows the window. Menu and toolbar helpers find
 * actions by their exact captions and click them through a click_at function. Modal windows are
 * handled by timers; the repeating on_modal watches share one parent object, which TearDown
 * deletes. Screen helpers grab the X root window and compare pictures by summed channel
 * differences.
 */
#include "tests/app/window_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QPixmap>
#include <QPointer>
#include <QSurfaceFormat>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <clocale>

#include "app/GLView.h"
#include "app/MainWindow.h"
#include "app/window_hooks.h"
#include "core/hooks.h"
#include "app/window_forms.h"
#include "model/records.h"
#include "platform/paths.h"
#include "tests/support/external_tool.h"
#include "tests/support/fixtures.h"

// These are static because the sink holds plain function pointers, and the free recorder functions
// below can reach only statics; SetUp empties them.
std::vector<std::string> WindowTest::errors;
std::vector<std::string> WindowTest::warnings;
std::vector<std::string> WindowTest::questions;
int WindowTest::answer = 1;
int WindowTest::rebuilds = 0;

namespace {

// The sink's own rebuild_scene, saved by start() before it is replaced, so that count_rebuild can
// still rebuild after counting.
void (*window_rebuild_scene)(molecule*) = nullptr;

// The parent of the running test's modal watches, which end with the test.
QObject* modal_watches = nullptr;

// A null text is recorded as an empty string, because building a std::string from a null pointer
// is undefined.
void record_error(const char* text) { WindowTest::errors.push_back(text ? text : ""); }
void record_warning(const char* text) { WindowTest::warnings.push_back(text ? text : ""); }

// Stands in for the user's choice: every question gets WindowTest::answer, which SetUp resets to 1
// (Yes).
int record_question(const char* text) {
    WindowTest::questions.push_back(text ? text : "");
    return WindowTest::answer;
}

void count_rebuild(molecule* m) {
    WindowTest::rebuilds++;
    if (window_rebuild_scene) window_rebuild_scene(m);
}

// argc and argv are static because QApplication keeps references to them for as long as it lives.
// On Unix, QApplication sets the locale from the environment, so LC_NUMERIC is put back to "C"
// afterwards to keep '.' as the decimal point.
QApplication* app() {
    static int argc = 1;
    static char name[] = "window_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = nullptr;
    if (!a) {
        TGLView::use_view_format();
        a = new QApplication(argc, argv);
        setlocale(LC_NUMERIC, "C");
    }
    return a;
}

// Compares the whole caption, including any '&' mnemonic, and returns the first match or null.
QAction* find_in(const QList<QAction*>& actions, const char* caption) {
    for (QAction* a : actions)
        if (a->text() == QString::fromUtf8(caption)) return a;
    return nullptr;
}

}  // namespace

// Each test starts with empty recorders and no saved configuration, so a size or setting left by
// an earlier test cannot leak in.
void WindowTest::SetUp() {
    app();
    errors.clear();
    warnings.clear();
    questions.clear();
    answer = 1;
    rebuilds = 0;
    char dir[4096];
    executable_dir(dir, sizeof dir);
    config_path = std::string(dir) + "/zel.cfg";
    default_path = std::string(dir) + "/default.zel";
    unlink(config_path.c_str());
}

void WindowTest::TearDown() {
    // Deleting the parent also deletes every on_modal timer, so none of them fires during the next
    // test.
    delete modal_watches;
    modal_watches = nullptr;
    if (ZelWindow) close_window();
    unlink(config_path.c_str());
    unlink(default_path.c_str());
    cmdline_file.clear();
    // PATH is restored only when stub_url_opener changed it.
    if (!saved_path.empty()) setenv("PATH", saved_path.c_str(), 1);
    saved_path.clear();
}

std::string WindowTest::stub_url_opener() {
    std::string dir = make_temp_dir();
    std::string log = dir + "/args";
    std::string stub = dir + "/xdg-open";
    if (FILE* f = fopen(stub.c_str(), "w")) {
        fprintf(f, "#!/bin/sh\nprintf '%%s\\n' \"$#\" \"$@\" > '%s'\n", log.c_str());
        fclose(f);
    }
    chmod(stub.c_str(), 0755);
    // Only the first call saves PATH, so several calls in one test still restore the PATH the test
    // started with.
    if (saved_path.empty()) saved_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir + ":" + saved_path).c_str(), 1);
    return log;
}

void WindowTest::start(const std::string& file, bool wait) {
    cmdline_file = QString::fromStdString(file);
    create_forms();
    // Starting from a copy of the current sink keeps its other members; only the boxes and the
    // rebuild are replaced.
    engine_sink quiet = current_engine_sink();
    quiet.error_box = record_error;
    quiet.warning_box = record_warning;
    quiet.question_box = record_question;
    window_rebuild_scene = quiet.rebuild_scene;
    quiet.rebuild_scene = count_rebuild;
    install_engine_sink(&quiet);
    // The resize happens before show(), so the first frame already has this size.
    if (!first_size.isEmpty()) ZelWindow->resize(first_size);
    ZelWindow->show();
    if (wait) wait_for_view();
}

void WindowTest::wait_for_view() {
    // A failed ASSERT returns only from this function, not from its caller. qWaitFor gives up
    // after its default 5 s, and the extra 100 ms lets the first frame settle.
    ASSERT_TRUE(QTest::qWaitFor([this] { return gl_started(); })) << "the view never drew";
    QTest::qWait(100);
}

bool WindowTest::gl_started() { return ZelWindow && ZelWindow->view()->isValid() && cur_world; }

void WindowTest::close_window() {
    ZelWindow->close();
    delete ZelWindow;
    destroy_forms();
    QApplication::processEvents();
}

// Each pixel is compared with the pixel in column 0 of the same row, so a background that changes
// from row to row still counts as background. Only every second row and column is sampled.
// Example: (100,100,100) against a background of (120,120,125) differs by 65, which is over 60, so
// it counts. `where` gets the first hit in row order.
int WindowTest::drawn_pixels(const QImage& img, QPoint* where) {
    int n = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) {
            QRgb background = img.pixel(0, y);
            QRgb p = img.pixel(x, y);
            if (qAbs(qRed(p) - qRed(background)) + qAbs(qGreen(p) - qGreen(background)) +
                    qAbs(qBlue(p) - qBlue(background)) > 60) {
                if (where && !n) *where = QPoint(x, y);
                n++;
            }
        }
    return n;
}

std::string WindowTest::data(const char* name) { return std::string(ZEL_TEST_DATA) + "/" + name; }

QImage WindowTest::grab_screen(const QString& png, QRect area) {
    // Handling the pending events and waiting 150 ms lets the paints reach the X server. Window 0
    // is the root window.
    QApplication::processEvents();
    QTest::qWait(150);
    QScreen* screen = QGuiApplication::primaryScreen();
    QPixmap shot = area.isNull() ? screen->grabWindow(0)
                                 : screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    QImage img = shot.toImage();
    save_png(img, png);
    return img;
}

void WindowTest::save_png(const QImage& img, const QString& png) {
    QDir().mkpath(QFileInfo(png).absolutePath());
    img.save(png);
}

QAction* WindowTest::item(std::initializer_list<const char*> path) { return item(ZelWindow->menuBar(), path); }

// Each caption is looked up only among the items of the level before it. An item without a submenu
// leaves an empty level, so any caption after it yields null.
QAction* WindowTest::item(QMenuBar* bar, std::initializer_list<const char*> path) {
    QList<QAction*> level = bar->actions();
    QAction* found = nullptr;
    for (const char* caption : path) {
        found = find_in(level, caption);
        if (!found) return nullptr;
        level = found->menu() ? found->menu()->actions() : QList<QAction*>();
    }
    return found;
}

void WindowTest::trigger(std::initializer_list<const char*> path) {
    QAction* a = item(path);
    ASSERT_NE(a, nullptr) << "no menu item " << *(path.end() - 1);
    a->trigger();
}

QAction* WindowTest::tool_item(const char* caption, const char* dropdown) {
    if (dropdown) {
        // With a dropdown name, only the menu of the tool button with that object name is
        // searched.
        auto* b = ZelWindow->findChild<QToolButton*>(dropdown);
        return b && b->menu() ? find_in(b->menu()->actions(), caption) : nullptr;
    }
    for (QToolBar* bar : ZelWindow->findChildren<QToolBar*>())
        if (QAction* a = find_in(bar->actions(), caption)) return a;
    return nullptr;
}

void WindowTest::click_tool(const char* caption, click_at click) {
    QAction* a = tool_item(caption);
    ASSERT_NE(a, nullptr) << caption;
    // Every toolbar that shows the action gets a click on the action's widget.
    for (QToolBar* bar : ZelWindow->findChildren<QToolBar*>())
        if (QWidget* b = bar->widgetForAction(a)) click(b, b->rect().center());
}

void WindowTest::on_next_modal(std::function<void(QWidget*)> check) {
    // A zero timer fires once control is back in an event loop, which is the loop the modal
    // window's exec() runs.
    QTimer::singleShot(0, [check] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) ADD_FAILURE() << "no modal window was shown";
        check(w);
        // The check ends the window itself; after a failed one it would wait
        // for a user, so it is closed here.
        if (w && w->isVisible() && ::testing::Test::HasFailure()) w->close();
    });
}

QTimer* WindowTest::on_modal(std::function<void(QWidget*)> check, const char* kind, bool every) {
    if (!modal_watches) modal_watches = new QObject;
    // The timer is a child of modal_watches, so TearDown ends it even when the test never deletes
    // it.
    auto* poll = new QTimer(modal_watches);
    QObject::connect(poll, &QTimer::timeout, [poll, check, kind, every] {
        QWidget* w = QApplication::activeModalWidget();
        // inherits() tests the class name through the meta-object, so subclasses of `kind` match
        // too.
        if (!w || !w->inherits(kind)) return;
        // The check may run the event loop: the window is not looked at twice.
        poll->stop();
        // The QPointer turns null if the check deletes this timer, for example through the handle
        // on_modal returned.
        QPointer<QTimer> watch(poll);
        check(w);
        if (w->isVisible()) w->close();
        if (!watch) return;  // the check ended the watch
        if (every)
            poll->start();
        else
            poll->deleteLater();
    });
    poll->start(50);
    return poll;
}

// The sink in place before install_window_hooks is kept, so that the destructor can put it back.
RealMessages::RealMessages(const QString& png, WindowTest::click_at click) : saved(current_engine_sink()) {
    install_window_hooks();
    watch = WindowTest::on_modal(
        [this, png, click](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            (void)QTest::qWaitForWindowActive(box);
            texts.push_back(box->text().toStdString());
            if (texts.size() == 1) WindowTest::grab_screen(png);
            // Answers with the first entry of buttons(), whatever its role.
            QWidget* answer = box->buttons().first();
            click(answer, answer->rect().center());
        },
        "QMessageBox", true);
}

RealMessages::~RealMessages() {
    // Deleting through the QPointer does nothing when TearDown has already deleted the timer with
    // modal_watches.
    delete watch;
    install_engine_sink(&saved);
}

namespace {

// Window 0 is the root window: the picture is the X server's, not ours. A
// slow machine may still be drawing: the picture is taken once it stays the
// same.
QImage settled(const std::function<QRect()>& area, int settle) {
    app();
    auto grab = [&area] {
        QRect r = area();
        return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    };
    QTest::qWait(settle);
    QImage img = grab();
    // Up to 20 more grabs, 100 ms apart, stop at the first one equal to the last. A picture that
    // keeps changing is returned as it was after about 2 s. The area is worked out again at each
    // grab.
    for (int i = 0; i < 20; i++) {
        QTest::qWait(100);
        QImage next = grab();
        if (next == img) break;
        img = next;
    }
    return img;
}

}  // namespace

QImage WindowTest::screen_view(int settle) {
    QWidget* v = ZelWindow->view();
    // The view's place is taken at each grab: a window manager moves the
    // window after a change of state (full screen and back) a while later.
    return settled([v] { return QRect(v->mapToGlobal(QPoint(0, 0)), v->size()); }, settle);
}

QImage settled_screen(const QRect& area, int settle) {
    return settled([area] { return area; }, settle);
}

// Example: "Hierarchy window left: 120" gives that key the value 120. Lines whose ": " is missing
// or at the very start are skipped, a value that is not a number reads as 0, and a repeated key
// keeps its last value.
std::map<std::string, int> config_numbers(const std::string& config) {
    std::map<std::string, int> values;
    QFile f(QString::fromStdString(config));
    if (!f.open(QIODevice::ReadOnly)) return values;
    for (const QByteArray& line : f.readAll().split('\n')) {
        int colon = line.indexOf(": ");
        if (colon > 0) values[line.left(colon).toStdString()] = line.mid(colon + 2).trimmed().toInt();
    }
    return values;
}

// Ranges from 0 to 765.
int colour_distance(QRgb p, QRgb q) {
    return qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
}

int differing_pixels(const QImage& a, const QImage& b) {
    // When the sizes differ, the count covers every pixel, not only the sampled ones.
    if (a.size() != b.size()) return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2)
            if (colour_distance(a.pixel(x, y), b.pixel(x, y)) > 30) n++;
    return n;
}

void WindowTest::event_click(QWidget* w, QPoint at) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at); }

namespace {

// Waits up to qWaitFor's default 5 s.
bool shown(QMenu* menu) {
    return QTest::qWaitFor([menu] { return menu->isVisible(); });
}

}  // namespace

QMenu* WindowTest::show_menu(QMenuBar* bar, const char* caption, click_at click) {
    QAction* top = find_in(bar->actions(), caption);
    if (!top || !top->menu()) return nullptr;
    // Clicks the middle of the caption on the bar. The menu is returned even if it never showed.
    click(bar, bar->actionGeometry(top).center());
    shown(top->menu());
    return top->menu();
}

void WindowTest::choose(std::initializer_list<const char*> path) { choose(ZelWindow->menuBar(), path); }

void WindowTest::choose(QMenuBar* bar, std::initializer_list<const char*> path, click_at click) {
    QMenu* menu = show_menu(bar, *path.begin(), click);
    ASSERT_NE(menu, nullptr) << "no menu " << *path.begin();
    for (auto it = path.begin() + 1; it != path.end(); ++it) {
        ASSERT_TRUE(shown(menu)) << "menu not shown before " << *it;
        QAction* a = find_in(menu->actions(), *it);
        ASSERT_NE(a, nullptr) << "no menu item " << *it;
        // For the last item a->menu() is null, which ends the walk. The 50 ms wait afterwards lets
        // the chosen action start.
        click(menu, menu->actionGeometry(a).center());
        menu = a->menu();
    }
    QTest::qWait(50);
}

bool type_file_name(QFileDialog* dialog, const QString& path) {
    // The edit is looked up by the object name of Qt's own file dialog; when it is not found, the
    // dialog is rejected so the test does not hang.
    QLineEdit* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (!edit) {
        dialog->reject();
        return false;
    }
    // In the file's folder only the name is typed: a whole path would open
    // the completion list over the dialog, which takes the Return key.
    QFileInfo file(path);
    dialog->setDirectory(file.absolutePath());
    // The wait lets the dialog load the new folder before the name is typed.
    QTest::qWait(300);
    QTest::keyClicks(edit, file.fileName());
    QTest::keyClick(edit, Qt::Key_Return);
    if (!dialog->isVisible()) return true;
    dialog->reject();
    return false;
}

QImage ghostscript_picture(const QString& eps, const QString& png) {
    bool ok = false;
    // -dBATCH and -dNOPAUSE make ghostscript exit without prompting; png16m writes 24-bit colour.
    run_program({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16m", "-r72",
                 "-sOutputFile=" + png.toStdString(), eps.toStdString()},
                &ok);
    return ok ? QImage(png) : QImage();
}

int coloured_pixels(const QImage& page) {
    int n = 0;
    // Unlike the other counts, every pixel is checked, with the same threshold of 60.
    for (int y = 0; y < page.height(); y++)
        for (int x = 0; x < page.width(); x++) n += colour_distance(page.pixel(x, y), qRgb(255, 255, 255)) > 60;
    return n;
}
