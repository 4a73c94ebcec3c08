// What the user sees in the main window's view: each test acts through real
// input events (mouse clicks on the menus, keys in the command box, drags
// and clicks in the view) with the event loop running, then compares what
// the X server shows on its screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <functional>
#include <string>

#include "app/GLView.h"
#include "app/MainWindow.h"
#include "app/window_forms.h"
#include "core/config.h"
#include "core/hooks.h"
#include "model/monitors.h"
#include "model/records.h"
#include "tests/app/window_fixture.h"
#include "tests/support/fixtures.h"

namespace {

// Screenshots for a person to look at.
void keep(const QImage& img, const QString& name) { WindowTest::save_png(img, "live_view_png/" + name + ".png"); }

// Centre of the pixels that differ from the background.
QPointF drawn_centre(const QImage& img) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) {
            // The background may be a gradient from top to bottom.
            if (colour_distance(img.pixel(x, y), img.pixel(0, y)) > 60) {
                sx += x;
                sy += y;
                n++;
            }
        }
    return n ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
}

class LiveViewTest : public WindowTest {
public:
    using WindowTest::choose;
    using WindowTest::screen_view;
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
    // A middle click on a drawn atom well away from the middle of the view,
    // which selects its residue.
    void pick_off_centre() {
        QImage img = screen_view();
        QPoint c = centre(), hit(-1, -1);
        for (int y = 0; y < img.height() && hit.x() < 0; y += 2)
            for (int x = 0; x < img.width() && hit.x() < 0; x += 2) {
                QRgb p = img.pixel(x, y);
                bool away = (QPoint(x, y) - c).manhattanLength() > 80;
                if (away && qRed(p) + qGreen(p) + qBlue(p) > 200) hit = QPoint(x, y);
            }
        ASSERT_GE(hit.x(), 0) << "nothing drawn away from the middle";
        QTest::mouseClick(ZelWindow->view(), Qt::MiddleButton, Qt::NoModifier, hit);
        ASSERT_GT(cur_world->nsel, 0) << "the click picked nothing";
        ASSERT_LT(cur_world->nsel, cur_world->natoms);
    }

    // Saves through the file dialog that `open` raises: the path typed into
    // its name box, then Return. True once the dialog took it.
    static bool save_through_dialog(const std::function<void()>& open, const std::string& path) {
        bool taken = false;
        on_next_modal([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr) << "no file dialog";
            taken = type_file_name(dialog, QString::fromStdString(path));
        });
        open();
        return taken;
    }
    // Toolbar Shot, saving a bitmap: the picture it wrote.
    QImage shot(const std::string& path) {
        EXPECT_TRUE(save_through_dialog([this] { click_tool("Shot"); }, path)) << "the Shot dialog took no name";
        return QImage(QString::fromStdString(path), "BMP");
    }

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
        keep(img, QString("atom_") + s);
        EXPECT_GT(drawn_pixels(img), 300) << s;
    }
    type_command("set_atom_style none");
    const char* bb_styles[] = {"wire",          "cylinder",     "spline", "strands", "flat_ribbon", "zigzag_ribbon",
                               "solid_ribbon", "tube",         "spring", "cartoon", "ladder"};
    for (const char* s : bb_styles) {
        type_command((std::string("set_bb_style ") + s).c_str());
        QImage img = screen_view();
        keep(img, QString("backbone_") + s);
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
    click_tool("Fit");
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

// ---- Commands that move or rescale the view ----------------------------------

// Each command shows its result in the frame that follows it: the screen
// right after it is what a full redraw of the scene then shows (a command
// that moves the molecules' shifts without recording the scene again would
// show its result only at some later, unrelated rebuild).
struct ViewCommandCase {
    const char* name;
    const char* file;
    void (*prepare)(LiveViewTest* t);
    void (*command)(LiveViewTest* t);
    int full_screen = -1;  // the full-screen state the command leaves; -1: not looked at
};

void PrintTo(const ViewCommandCase& c, std::ostream* os) { *os << c.name; }

class ViewCommandTest : public LiveViewTest, public ::testing::WithParamInterface<ViewCommandCase> {};

TEST_P(ViewCommandTest, ShowsItsResultAtOnce) {
    const ViewCommandCase& c = GetParam();
    start(data(c.file));
    ASSERT_GT(drawn_pixels(screen_view()), 500) << "the molecule is not on the screen after start-up";
    if (c.prepare) c.prepare(this);
    if (HasFatalFailure()) return;
    QImage earlier = screen_view();
    c.command(this);
    if (HasFatalFailure()) return;
    if (c.full_screen >= 0) {
        EXPECT_EQ(ZelWindow->IsFullScreen(), c.full_screen == 1);
    }
    QImage shown = screen_view();
    keep(shown, QString("command_") + c.name);
    EXPECT_GT(drawn_pixels(shown), 100) << "the molecule left the screen";
    EXPECT_GT(differing_pixels(shown, earlier), 100) << "the command changed nothing on the screen";
    rebuild_scene(nullptr);
    render_frame();
    QImage redrawn = screen_view();
    keep(redrawn, QString("command_") + c.name + "_redrawn");
    EXPECT_LT(differing_pixels(shown, redrawn), 30) << "the screen showed the result only at the next rebuild";
}

void pick(LiveViewTest* t) { t->pick_off_centre(); }

void pick_and_resize(LiveViewTest* t) {
    t->pick_off_centre();
    ZelWindow->resize(ZelWindow->width() + 120, ZelWindow->height() + 60);
    LiveViewTest::screen_view();
}

void turn(LiveViewTest* t) { t->drag(t->centre() - QPoint(60, 0), QPoint(120, 40)); }

void pick_and_fit(LiveViewTest* t) {
    t->pick_off_centre();
    t->click_tool("Fit");
}

void new_world(LiveViewTest* t) { t->type_command("add_new_world"); }

void pick_and_full_screen(LiveViewTest* t) {
    t->pick_off_centre();
    LiveViewTest::choose({"&Options", "&Rendering", "Full &screen"});
    ASSERT_TRUE(ZelWindow->IsFullScreen());
    LiveViewTest::screen_view();
}

INSTANTIATE_TEST_SUITE_P(
    LiveView, ViewCommandTest,
    ::testing::Values(
        ViewCommandCase{"FitButtonAfterAPick", "1hel.pdb", pick, [](LiveViewTest* t) { t->click_tool("Fit"); }},
        ViewCommandCase{"FitMenuAfterAPickAndAResize", "1hel.pdb", pick_and_resize,
                        [](LiveViewTest*) { LiveViewTest::choose({"&View", "&Fit to window"}); }},
        ViewCommandCase{"CenterViewAfterAPick", "1hel.pdb", pick,
                        [](LiveViewTest*) { LiveViewTest::choose({"&View", "&Center view"}); }},
        ViewCommandCase{"CenterAllMolecules", "2hhb.ent", nullptr,
                        [](LiveViewTest*) { LiveViewTest::choose({"&View", "Center &All molecules"}); }},
        ViewCommandCase{"ResetViewAfterADrag", "1hel.pdb", turn,
                        [](LiveViewTest*) { LiveViewTest::choose({"&View", "Reset &View"}); }},
        ViewCommandCase{"PerspectiveView", "1hel.pdb", nullptr,
                        [](LiveViewTest*) { LiveViewTest::choose({"&Options", "&Rendering", "&Perspective view"}); }},
        ViewCommandCase{"PreviousWorldTyped", "1hel.pdb", new_world,
                        [](LiveViewTest* t) { t->type_command("previous_world"); }},
        ViewCommandCase{"FullScreenAfterAPickAndFit", "1hel.pdb", pick_and_fit,
                        [](LiveViewTest*) { LiveViewTest::choose({"&Options", "&Rendering", "Full &screen"}); }, 1},
        ViewCommandCase{"EscLeavesFullScreen", "1hel.pdb", pick_and_full_screen,
                        [](LiveViewTest*) { QTest::keyClick(ZelWindow, Qt::Key_Escape); }, 0}),
    [](const ::testing::TestParamInfo<ViewCommandCase>& i) { return std::string(i.param.name); });

// ---- Pictures of the view -----------------------------------------------------------

// Shot right after a PostScript export saves the whole view, as a Shot
// before it did, and as the screen shows it; the export's page is the view's
// size too, and ghostscript draws the protein on it.
TEST_F(LiveViewTest, AShotAfterAPostScriptExportIsTheWholeView) {
    start_1ubq();
    std::string dir = make_temp_dir();
    int w = 0, h = 0;
    ZelWindow->view()->device_size(&w, &h);
    const QSize whole(w / 4 * 4, h);
    QImage first = shot(dir + "/first.bmp");
    keep(first, "shot_before_eps");
    EXPECT_EQ(first.size(), whole);
    std::string eps = dir + "/view.eps";
    ASSERT_TRUE(save_through_dialog([] { choose({"&File", "Output &Postscript file..."}); }, eps))
        << "the PostScript dialog took no name";
    QImage shown = screen_view(1000);
    keep(shown, "screen_after_eps");
    QImage second = shot(dir + "/second.bmp").convertToFormat(QImage::Format_RGB32);
    keep(second, "shot_after_eps");
    ZelWindow->view()->device_size(&w, &h);
    EXPECT_EQ(QSize(w / 4 * 4, h), whole) << "the export changed the view's size";
    EXPECT_EQ(second.size(), whole);
    EXPECT_LT(differing_pixels(first.convertToFormat(QImage::Format_RGB32), second), 30);
    EXPECT_LT(differing_pixels(shown.copy(0, 0, whole.width(), whole.height()), second), 50);
    QImage page = ghostscript_picture(QString::fromStdString(eps), "live_view_png/eps_page.png");
    ASSERT_FALSE(page.isNull()) << "ghostscript failed on " << eps;
    EXPECT_EQ(page.size(), QSize(w, h));
    EXPECT_GT(coloured_pixels(page), 500) << "the page shows no protein";
}

// ---- The file-type chooser over the loaded world ---------------------------------

// A file that names no format raises the chooser from inside the open; while
// it is up the world already loaded stays in sight as it was: the chooser
// stands in the middle of the screen, not over the molecule in the middle of
// the view, and nothing of the view around it changes. Cancelled, it leaves
// the world as it was.
TEST_F(LiveViewTest, TheLoadedWorldStaysInSightWhileTheChooserIsUp) {
    start(data("1hel.pdb"));
    QImage loaded = screen_view();
    int atoms = cur_world->natoms;
    std::string dir = make_temp_dir();
    fclose(fopen((dir + "/empty.pdb").c_str(), "w"));
    QImage during;
    QRect chooser;
    on_next_modal([&](QWidget* w) {
        auto* open = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(open, nullptr);
        on_modal(
            [&](QWidget* m) {
                during = screen_view();
                chooser = m->frameGeometry().translated(-ZelWindow->view()->mapToGlobal(QPoint(0, 0)));
                grab_screen("live_view_png/chooser_over_world.png");
                QTest::mouseClick(m->findChild<QPushButton*>("cancel"), Qt::LeftButton);
            },
            "TFileChooser");
        EXPECT_TRUE(type_file_name(open, QString::fromStdString(dir + "/empty.pdb")))
            << "the Open dialog did not take the typed name";
    });
    choose({"&File", "&Open molecules..."});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chooser.isNull(); })) << "the chooser did not come up";
    int drawn = 0, hidden = 0, changed = 0;
    for (int y = 0; y < loaded.height(); y += 2)
        for (int x = 0; x < loaded.width(); x += 2) {
            QRgb was = loaded.pixel(x, y);
            bool covered = chooser.contains(x, y);
            if (colour_distance(was, loaded.pixel(0, y)) > 60) {
                drawn++;
                hidden += covered;
            }
            if (!covered && colour_distance(was, during.pixel(x, y)) > 30) changed++;
        }
    EXPECT_LT(hidden, drawn / 10) << hidden << " of the molecule's " << drawn << " pixels lie under the chooser";
    EXPECT_LT(changed, 10) << "the view around the chooser changed";
    QPoint middle = ZelWindow->screen()->availableGeometry().center() - ZelWindow->view()->mapToGlobal(QPoint(0, 0));
    EXPECT_LT((chooser.center() - middle).manhattanLength(), 40) << "the chooser is not in the middle of the screen";
    EXPECT_EQ(cur_world->natoms, atoms);
    EXPECT_LT(differing_pixels(screen_view(), loaded), 30) << "the world is not drawn as it was";
}

}  // namespace
