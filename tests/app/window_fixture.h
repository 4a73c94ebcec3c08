// The fixture of the window tests: one application for the whole run, the
// windows made and shown for each test under a real X server (Xvfb), and
// the boxes that would wait for a user replaced by recorders.
#pragma once
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "core/hooks.h"

class QAction;
class QFileDialog;
class QMenu;
class QMenuBar;
class QTimer;
class QWidget;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the windows with a file on the command line and waits until the
    // view has drawn (unless it is not to wait).
    void start(const std::string& file, bool wait = true);
    void wait_for_view();
    bool gl_started();
    void close_window();
    // Pixels of the view that differ from the background's column colour.
    int drawn_pixels(const QImage& img, QPoint* where = nullptr);
    // Puts a stub URL opener ("xdg-open") first on PATH for this test; it
    // writes its argument count and arguments, one a line, to the file whose
    // path is returned.
    std::string stub_url_opener();

public:
    // The helpers below serve a test's free functions too.
    // What the X server shows where the view is, once the event loop has run
    // for `settle` ms (frames reach the screen through it) and the picture
    // has stopped changing.
    static QImage screen_view(int settle = 300);
    // How a menu is clicked at a point of a widget (the menu bar or a menu):
    // by Qt's test events, or through the X server (x_click).
    using click_at = void (*)(QWidget* w, QPoint at);
    static void event_click(QWidget* w, QPoint at);
    // Shows the menu under the menu bar's caption with a click on the
    // caption, as a user does, and waits until it is shown; null when the bar
    // has no such menu.
    static QMenu* show_menu(QMenuBar* bar, const char* caption, click_at click = event_click);
    // Chooses a menu item as a user does: a click on the menu bar's caption,
    // on each submenu and on the item.
    static void choose(std::initializer_list<const char*> path);
    // The same in another window's menu bar, or with other clicks.
    static void choose(QMenuBar* bar, std::initializer_list<const char*> path, click_at click = event_click);
    // What the X server's screen shows of `area` (in screen coordinates; the
    // whole screen when null) once the pending events were handled, saved as
    // the PNG file `png` for a person to look at.
    static QImage grab_screen(const QString& png, QRect area = QRect());
    // Saves a picture as the PNG file `png`, making its folder.
    static void save_png(const QImage& img, const QString& png);

    // A file of the test data.
    static std::string data(const char* name);
    // The menu item reached through the captions of the menu bar's menus,
    // their submenus and the item, as they are written ("&File", ...).
    static QAction* item(std::initializer_list<const char*> path);
    // The same in another window's menu bar.
    static QAction* item(QMenuBar* bar, std::initializer_list<const char*> path);
    static void trigger(std::initializer_list<const char*> path);
    // The toolbar button with this caption, or the item of the drop-down
    // of that object name ("TBSubmenuItem1" ...).
    static QAction* tool_item(const char* caption, const char* dropdown = nullptr);
    // Clicks the toolbar button with this caption in its middle.
    static void click_tool(const char* caption, click_at click = event_click);
    // Runs check with the modal window that the next modal loop shows (null
    // when none is); the check ends that window itself.
    static void on_next_modal(std::function<void(QWidget*)> check);
    // Runs check once a modal window of the class `kind` is up (the event
    // loop of that window running), and with each later one while the test
    // runs when `every` is set; the window is closed after the check unless
    // the check ended it. The returned watch ends with the test, or sooner
    // when deleted.
    static QTimer* on_modal(std::function<void(QWidget*)> check, const char* kind = "QDialog", bool every = false);

    // What the error, warning and question boxes were told; the answer to
    // questions (1 Yes, 0 No); how often the scene was rebuilt.
    static std::vector<std::string> errors;
    static std::vector<std::string> warnings;
    static std::vector<std::string> questions;
    static int answer;
    static int rebuilds;

protected:
    std::string config_path, default_path;
    // The size start() gives the main window before it is shown; an empty
    // size keeps the one the configuration saved.
    QSize first_size = QSize(640, 520);
    std::string saved_path;  // PATH before stub_url_opener, restored after the test
};

// The program's own message boxes while this lives, instead of the
// recorders: each is answered by a click on its first button once the screen
// shows it, and what it said is kept; the screen with the first one is saved
// as the PNG file `png`.
class RealMessages {
public:
    explicit RealMessages(const QString& png, WindowTest::click_at click = WindowTest::event_click);
    ~RealMessages();
    std::vector<std::string> texts;

private:
    engine_sink saved;
    QPointer<QTimer> watch;
};

// What the X server shows of `area` (screen coordinates) once the event loop
// has run for `settle` ms and the picture has stopped changing (a picture
// that keeps changing is taken after two seconds).
QImage settled_screen(const QRect& area, int settle = 300);
// The whole-number settings that a zel.cfg holds, by key ("Hierarchy window
// left"); empty when there is no such file.
std::map<std::string, int> config_numbers(const std::string& config);
// How far apart two colours are: the sum of the channels' differences.
int colour_distance(QRgb p, QRgb q);
// Pixels that differ clearly between two pictures of the same size, counted
// on every second row and column; every pixel when the sizes differ.
int differing_pixels(const QImage& a, const QImage& b);
// Chooses `path` in the file dialog as a user does: goes to its folder,
// types its name into the name box and presses Return. True once the dialog
// took the name and closed; a dialog that took nothing is rejected, so that
// it does not wait for a user.
bool type_file_name(QFileDialog* dialog, const QString& path);
// What ghostscript draws of the EPS file `eps` at 72 dots per inch, cropped
// to its bounding box, kept as the PNG `png`; a null picture when
// ghostscript fails on the file.
QImage ghostscript_picture(const QString& eps, const QString& png);
// Pixels clearly apart from white (what a page shows of a picture).
int coloured_pixels(const QImage& page);
