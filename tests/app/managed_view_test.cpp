// The main window's view after a turn and Fit, and at the end of a ride of
// the roller-coaster camera, under a real window manager (openbox) with
// input sent through the X server, as a user works them. Screenshots go to
// managed_view_png/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <string>

#include "app/GLView.h"
#include "app/MainWindow.h"
#include "app/window_forms.h"
#include "model/records.h"
#include "tests/app/window_fixture.h"
#include "tests/app/window_manager.h"

namespace {

QImage keep(const QImage& img, const QString& name) {
    WindowTest::save_png(img, "managed_view_png/" + name + ".png");
    return img;
}

void choose_main(std::initializer_list<const char*> path) { WindowTest::choose(ZelWindow->menuBar(), path, x_click); }

void x_click_tool(const char* caption) { WindowTest::click_tool(caption, x_click); }

QPoint view_centre() {
    TGLView* v = ZelWindow->view();
    return v->mapToGlobal(v->rect().center());
}

class ManagedViewTest : public WindowTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(start_window_manager()) << "openbox did not start"; }
    static void TearDownTestSuite() { stop_window_manager(); }

    // Starts the windows with only the main window in sight.
    void start_alone(const std::string& file) {
        start(file);
        hide_tool_windows();
        ASSERT_TRUE(wait_for_stacking(ZelWindow));
    }
    static void hide_tool_windows() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != ZelWindow && w->isWindow() && !w->inherits("QMenu")) w->hide();
    }
};

// Pixels of the band `width` pixels wide along the picture's four edges that
// differ from the same pixels of `empty`.
int drawn_along_edges(const QImage& img, const QImage& empty, int width) {
    int n = 0;
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++) {
            bool edge = x < width || y < width || x >= img.width() - width || y >= img.height() - width;
            if (edge && colour_distance(img.pixel(x, y), empty.pixel(x, y)) > 60) n++;
        }
    return n;
}

// Three entries in one world of a tall, narrow window, turned by a drag:
// the toolbar's Fit keeps every part of them away from the view's edges, by
// the margin it leaves a world seen along its axes (a twentieth of the
// view's shorter side; a few pixels less for the lines' width).
TEST_F(ManagedViewTest, FitKeepsATurnedWorldInsideATallNarrowView) {
    first_size = QSize(500, 900);
    start_alone("");
    if (HasFatalFailure()) return;
    const QImage empty = keep(screen_view(), "empty_view");
    int w = 0, h = 0;
    ZelWindow->view()->device_size(&w, &h);
    ASSERT_GT(h, 600) << "the view is not tall";
    ASSERT_LT(w, h);
    ZelWindow->OpenFiles({QString::fromStdString(data("2hhb.ent")), QString::fromStdString(data("1hel.pdb")),
                          QString::fromStdString(data("1ubq.pdb"))});
    ASSERT_TRUE(QTest::qWaitFor([] { return cur_world->nmols >= 3; })) << "the entries were not opened";
    hide_tool_windows();  // the sequence window shows their chains
    keep(screen_view(), "three_entries");

    const QPoint c = view_centre();
    x_drag(c - QPoint(40, 30), c + QPoint(40, 30));
    keep(screen_view(), "three_entries_turned");
    x_click_tool("Fit");
    const QImage fitted = keep(screen_view(), "three_entries_turned_fitted");
    ASSERT_EQ(fitted.size(), empty.size());
    EXPECT_GT(drawn_pixels(fitted), 2000) << "the world is not on the screen";
    const int margin = std::min(w, h) / 20 - 4;
    EXPECT_EQ(drawn_along_edges(fitted, empty, margin), 0) << "drawn within " << margin << " pixels of an edge";
}

// Help > Have Fun! > Roller coaster a second time ends the ride, and the
// normal view is on the screen at once, and stays.
TEST_F(ManagedViewTest, TheNormalViewComesBackWhenTheRideEnds) {
    std::ofstream(config_path) << "Use toys: 1\n";
    start_alone(data("1ubq.pdb"));
    if (HasFatalFailure()) return;
    const QImage normal = keep(screen_view(), "before_the_ride");
    ASSERT_GT(drawn_pixels(normal), 500);

    choose_main({"&Help", "Have &Fun!", "&Roller coaster"});
    ASSERT_EQ(cur_world->view->rc, 1);
    const QImage ride = keep(screen_view(), "during_the_ride");
    ASSERT_GT(differing_pixels(ride, normal), 300) << "the ride shows the normal view";
    // The keyboard is in the command box, as after a command typed there:
    // the view does not get it back when the menu closes.
    QLineEdit* command = ZelWindow->commandBox()->lineEdit();
    x_click(command, command->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([command] { return command->hasFocus(); }));

    choose_main({"&Help", "Have &Fun!", "&Roller coaster"});
    ASSERT_EQ(cur_world->view->rc, 0);
    const QImage after = keep(screen_view(100), "right_after_the_ride");
    const QImage later = keep(screen_view(1000), "a_second_after_the_ride");
    EXPECT_LT(differing_pixels(after, normal), 30) << "the ride's last frame stayed on the screen";
    EXPECT_GT(differing_pixels(after, ride), 300);
    EXPECT_LT(differing_pixels(later, normal), 30);
}

// A ride goes on when its world is current again: it is not left standing
// on one close-up.
TEST_F(ManagedViewTest, TheRideGoesOnWhenItsWorldComesBack) {
    std::ofstream(config_path) << "Use toys: 1\n";
    start_alone(data("1ubq.pdb"));
    if (HasFatalFailure()) return;
    const QImage normal = screen_view();
    choose_main({"&Help", "Have &Fun!", "&Roller coaster"});
    ASSERT_EQ(cur_world->view->rc, 1);
    x_click_tool("New");
    ASSERT_EQ(world_count, 2);
    keep(screen_view(), "ride_world_left");
    x_click_tool("Prev");
    ASSERT_EQ(cur_world->number, 1);
    ASSERT_EQ(cur_world->view->rc, 1);
    const QImage back = keep(screen_view(100), "ride_world_back");
    QTest::qWait(1000);
    const QImage on = keep(screen_view(100), "ride_world_a_second_later");
    EXPECT_GT(differing_pixels(back, normal), 300) << "the ride's world shows the normal view";
    EXPECT_GT(differing_pixels(on, back), 300) << "the ride stands still";
    choose_main({"&Help", "Have &Fun!", "&Roller coaster"});
    EXPECT_LT(differing_pixels(screen_view(), normal), 30);
}

}  // namespace
