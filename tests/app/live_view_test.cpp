// What the user sees in the main window's view: each test acts through real
// input events (mouse clicks on the menus, keys in the command box, drags
// and clicks in the view) with the event loop running, then compares what
// the X server shows on its screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <string>

#include "app/GLView.h"
#include "app/MainWindow.h"
#include "core/config.h"
#include "model/monitors.h"
#include "model/records.h"
#include "tests/app/window_fixture.h"

namespace {

// Screenshots for a person to look at.
void keep(const QImage& img, const char* name) {
    QDir().mkpath("live_view_png");
    img.save(QString("live_view_png/%1.png").arg(name));
}

// Centre of the pixels that differ from the background.
QPointF drawn_centre(const QImage& img) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) {
            // The background may be a gradient from top to bottom.
            QRgb bg = img.pixel(0, y), p = img.pixel(x, y);
            if (qAbs(qRed(p) - qRed(bg)) + qAbs(qGreen(p) - qGreen(bg)) + qAbs(qBlue(p) - qBlue(bg)) > 60) {
                sx += x;
                sy += y;
                n++;
            }
        }
    return n ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
}

class LiveViewTest : public WindowTest {
protected:
    void start_1ubq() {
        start(data("1ubq.pdb"));
        before = screen_view();
        keep(before, "start");
        ASSERT_GT(drawn_pixels(before), 500) << "the molecule is not on the screen after start-up";
    }
    // Types a command into the command box and presses Enter.
    void type_command(const char* text) {
        QLineEdit* edit = ZelWindow->commandBox()->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // A drag across the view, one move event at a time.
    void drag(QPoint from, QPoint by, int steps = 10, Qt::MouseButton button = Qt::LeftButton) {
        TGLView* v = ZelWindow->view();
        QTest::mousePress(v, button, Qt::NoModifier, from);
        for (int i = 1; i <= steps; i++) QTest::mouseMove(v, from + by * i / steps, 20);
        QTest::mouseRelease(v, button, Qt::NoModifier, from + by, 20);
    }
    QPoint centre() { return ZelWindow->view()->rect().center(); }

    QImage before;
};

TEST_F(LiveViewTest, TheMoleculeIsOnTheScreenAfterStartUp) {
    start_1ubq();
    // What the screen shows is the frame the view drew.
    QImage frame = ZelWindow->view()->grab_view().convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(differing_pixels(screen_view(), frame), 50);
}

// Every style, chosen by command, is drawn and reaches the screen.
TEST_F(LiveViewTest, EveryStyleTypedInTheCommandBoxReachesTheScreen) {
    start_1ubq();
    const char* atom_styles[] = {"wire", "cylinder", "cylinder_cap", "points", "spheres", "balls_sticks", "polygon"};
    for (const char* s : atom_styles) {
        type_command((std::string("set_atom_style ") + s).c_str());
        QImage img = screen_view();
        keep(img, (std::string("atom_") + s).c_str());
        EXPECT_GT(drawn_pixels(img), 300) << s;
    }
    type_command("set_atom_style none");
    const char* bb_styles[] = {"wire",          "cylinder",     "spline", "strands", "flat_ribbon", "zigzag_ribbon",
                               "solid_ribbon", "tube",         "spring", "cartoon", "ladder"};
    for (const char* s : bb_styles) {
        type_command((std::string("set_bb_style ") + s).c_str());
        QImage img = screen_view();
        keep(img, (std::string("backbone_") + s).c_str());
        EXPECT_GT(drawn_pixels(img), 200) << s;
    }
}

TEST_F(LiveViewTest, AStyleChosenInTheMenuReachesTheScreen) {
    start_1ubq();
    choose({"S&tyle", "&Atom style", "&Spheres"});
    QImage img = screen_view();
    keep(img, "menu_spheres");
    EXPECT_GT(drawn_pixels(img), 2 * drawn_pixels(before)) << "spheres cover more than wire";
}

TEST_F(LiveViewTest, ADragTurnsTheMoleculeOnTheScreen) {
    start_1ubq();
    drag(centre() - QPoint(60, 0), QPoint(120, 40));
    QImage img = screen_view();
    keep(img, "after_drag");
    EXPECT_GT(drawn_pixels(img), 500) << "black after the drag";
    EXPECT_GT(differing_pixels(img, before), 300) << "the picture did not turn";
}

// Each move of a drag shows on the screen while the button is still held.
TEST_F(LiveViewTest, TheScreenFollowsEveryMoveOfADrag) {
    start_1ubq();
    TGLView* v = ZelWindow->view();
    QPoint c = centre();
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, c);
    QImage last = screen_view(100);
    for (int i = 1; i <= 3; i++) {
        QTest::mouseMove(v, c + QPoint(30 * i, 0));
        QImage now = screen_view(150);
        EXPECT_GT(drawn_pixels(now), 500) << "move " << i;
        EXPECT_GT(differing_pixels(now, last), 100) << "move " << i << " did not reach the screen";
        last = now;
    }
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, c + QPoint(90, 0));
}

TEST_F(LiveViewTest, APickShowsTheSelectionOnTheScreen) {
    start_1ubq();
    type_command("set_atom_style spheres");
    QImage spheres = screen_view();
    pickup_mode = 3;
    QTest::mouseClick(ZelWindow->view(), Qt::MiddleButton, Qt::NoModifier, centre());
    QImage img = screen_view();
    keep(img, "after_pick");
    pickup_mode = 2;
    EXPECT_EQ(cur_world->nsel, cur_world->natoms) << "the whole molecule under the cursor is selected";
    EXPECT_GT(drawn_pixels(img), 500);
    EXPECT_GT(differing_pixels(img, spheres), 300) << "the selection colour is not on the screen";
}

TEST_F(LiveViewTest, FitBringsAMovedMoleculeBackToTheMiddle) {
    start_1ubq();
    // A right drag moves the whole world toward the upper left.
    QPoint c = centre();
    drag(c, QPoint(-160, -96), 8, Qt::RightButton);
    QImage moved = screen_view();
    keep(moved, "moved");
    QPointF m = drawn_centre(moved);
    EXPECT_LT(m.x(), c.x() - 60) << "the world did not move";
    QToolBar* bar = nullptr;
    for (QToolBar* t : ZelWindow->findChildren<QToolBar*>())
        if (t->windowTitle() == "Main") bar = t;
    ASSERT_NE(bar, nullptr);
    QAction* fit = tool_item("Fit");
    ASSERT_NE(fit, nullptr);
    QTest::mouseClick(bar->widgetForAction(fit), Qt::LeftButton);
    QImage img = screen_view();
    keep(img, "after_fit");
    QPointF f = drawn_centre(img);
    EXPECT_NEAR(f.x(), c.x(), 40);
    EXPECT_NEAR(f.y(), c.y(), 40);
}

// Auto rotation continues the last drag on the screen, tick after tick.
TEST_F(LiveViewTest, AutoRotationKeepsTurningOnTheScreen) {
    start_1ubq();
    drag(centre() - QPoint(60, 0), QPoint(60, 0), 6);
    choose({"&Options", "&Rendering", "Auto &Rotate"});
    ASSERT_EQ(cur_world->view->mv, 1);
    QImage first = screen_view();
    QImage later = screen_view();
    keep(later, "auto_rotate");
    choose({"&Options", "&Rendering", "Auto &Rotate"});
    EXPECT_GT(drawn_pixels(first), 500);
    EXPECT_GT(drawn_pixels(later), 500);
    EXPECT_GT(differing_pixels(first, later), 300) << "the molecule does not turn on the screen";
}

TEST_F(LiveViewTest, MotionBlurShowsTheMoleculeWhileItTurns) {
    start_1ubq();
    choose({"&Options", "&Rendering", "Motion &Blur"});
    ASSERT_EQ(cur_world->view->mb, 1);
    drag(centre() - QPoint(60, 0), QPoint(120, 0));
    QImage img = screen_view(500);
    keep(img, "motion_blur");
    EXPECT_GT(drawn_pixels(img), 500) << "black under motion blur";
    choose({"&Options", "&Rendering", "Motion &Blur"});
}

// Side by side: each half of the screen shows one eye, as the frame drawn
// off the screen does.
TEST_F(LiveViewTest, StereoShowsBothEyesOnTheScreen) {
    start_1ubq();
    choose({"&Options", "&Rendering", "&Stereo view"});
    ASSERT_EQ(cur_world->view->stereo, 1);
    QImage img = screen_view();
    keep(img, "stereo");
    int half = img.width() / 2;
    EXPECT_GT(drawn_pixels(img.copy(0, 0, half, img.height())), 200) << "left eye";
    EXPECT_GT(drawn_pixels(img.copy(half, 0, img.width() - half, img.height())), 200) << "right eye";
    EXPECT_GT(differing_pixels(img, before), 200);
    QImage frame = ZelWindow->view()->grab_view().convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(differing_pixels(screen_view(), frame), 50);
}

TEST_F(LiveViewTest, TheDistanceMapIsDrawnInColour) {
    start_1ubq();
    choose({"&View", "&Graphs", "Distance &Map"});
    ASSERT_NE(cur_world->graphs, nullptr);
    QImage img = screen_view();
    keep(img, "distance_map");
    // The map's cells take the colours of the ramp: many distinct colours.
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++) {
            QRgb p = img.pixel(x, y);
            if (qRed(p) + qGreen(p) + qBlue(p) > 60) colours.insert(p & 0xf0f0f0);
        }
    EXPECT_GT(colours.size(), 40) << "the map is not coloured";
    QImage frame = ZelWindow->view()->grab_view().convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(differing_pixels(screen_view(), frame), 50);
}

}  // namespace
