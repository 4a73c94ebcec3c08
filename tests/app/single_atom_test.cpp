// The single-atom builder as a user works it, under a real window manager
// (openbox) with input sent through the X server: Build > Enable single atom
// mode, then Ctrl held, the left button pressed in the view, dragged and
// released. The new atoms are drawn under the press and the release, the
// bond between them along the drag, and nothing else on the screen moves.
// Screenshots go to single_atom_png/.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/GLView.h"
#include "app/MainWindow.h"
#include "app/window_forms.h"
#include "core/hooks.h"
#include "model/records.h"
#include "render/overlays.h"
#include "tests/app/window_fixture.h"
#include "tests/app/window_manager.h"

namespace {

void keep(const QImage& img, const std::string& name) {
    WindowTest::save_png(img, QString::fromStdString("single_atom_png/" + name + ".png"));
}

void choose_main(std::initializer_list<const char*> path) { WindowTest::choose(ZelWindow->menuBar(), path, x_click); }

// Where the frame draws world points, in pixels of the view from its
// top-left corner: through the matrices and the viewport that a frame drew
// with, read back from OpenGL.
class frame_projection {
public:
    frame_projection() {
        ZelWindow->view()->makeCurrent();
        render_frame();
        glGetDoublev(GL_MODELVIEW_MATRIX, model_);
        glGetDoublev(GL_PROJECTION_MATRIX, projection_);
        glGetIntegerv(GL_VIEWPORT, viewport_);
    }
    QPointF at(const f32* q) const {
        GLdouble wx, wy, wz;
        gluProject(q[0], q[1], q[2], model_, projection_, viewport_, &wx, &wy, &wz);
        // Pixel (x, y) covers x..x+1 and, counted from the bottom, the row
        // below h - y.
        return QPointF(wx - viewport_[0] - 0.5, viewport_[1] + viewport_[3] - wy - 0.5);
    }
    // Where an atom is drawn: its coordinates plus its molecule's shift.
    QPointF at(const atom* a) const {
        const f32* s = a->residuum->molecule->shift;
        f32 q[3] = {a->frame->x + s[0], a->frame->y + s[1], a->frame->z + s[2]};
        return at(q);
    }

private:
    GLdouble model_[16], projection_[16];
    GLint viewport_[4];
};

std::vector<atom*> world_atoms() {
    std::vector<atom*> v;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) v.push_back(a);
    return v;
}

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// Where the press lies, the view's pixels before, and where it ends.
enum class press_on { centre, free_space, atom };

struct builder_case {
    const char* name;
    const char* file;  // empty: a new, empty world
    bool perspective, full_screen;
    press_on press;
    bool release_on_atom = false;
};

void PrintTo(const builder_case& c, std::ostream* out) { *out << c.name; }

bool drawn(const QImage& img, int x, int y) {
    return colour_distance(img.pixel(x, y), img.pixel(0, y)) > 60;
}

// A point from which a drag of `length` pixels to the right crosses nothing
// drawn, 12 pixels around, and that lies away from the view's edges.
QPoint free_start(const QImage& img, int length) {
    for (int y = img.height() / 4; y < img.height() * 3 / 4; y += 6)
        for (int x = 30; x + length + 30 < img.width(); x += 6) {
            bool clear = true;
            for (int v = y - 12; v <= y + 12 && clear; v += 2)
                for (int u = x - 12; u <= x + length + 12 && clear; u += 2) clear = !drawn(img, u, v);
            if (clear) return QPoint(x, y);
        }
    return QPoint(-1, -1);
}

// A drawn pixel of the structure nearest to the view's middle.
QPoint drawn_near_middle(const QImage& img) {
    QPoint c(img.width() / 2, img.height() / 2), best(-1, -1);
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++)
            if (drawn(img, x, y) && (best.x() < 0 || (QPoint(x, y) - c).manhattanLength() < (best - c).manhattanLength()))
                best = QPoint(x, y);
    return best;
}

// The parts of the view that other windows cover (the tool windows stay
// above the main window, also in full screen).
std::vector<QRect> covered_parts() {
    std::vector<QRect> parts;
    QPoint origin = ZelWindow->view()->mapToGlobal(QPoint(0, 0));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != ZelWindow && w->isVisible()) parts.push_back(w->frameGeometry().translated(-origin));
    return parts;
}

// Pixels of the view that changed clearly and no other window covers: how
// many lie within `reach` of either end of a drag, and how many farther
// than `reach` from the drag's segment.
struct changes {
    int near_from = 0, near_to = 0, off_segment = 0;
};

changes changed_pixels(const QImage& before, const QImage& after, QPointF from, QPointF to, double reach) {
    changes c;
    std::vector<QRect> covered = covered_parts();
    QPointF d = to - from;
    double len2 = QPointF::dotProduct(d, d);
    for (int y = 0; y < after.height(); y++)
        for (int x = 0; x < after.width(); x++) {
            if (colour_distance(before.pixel(x, y), after.pixel(x, y)) <= 60) continue;
            if (std::any_of(covered.begin(), covered.end(), [&](const QRect& r) { return r.contains(x, y); }))
                continue;
            QPointF p(x, y);
            double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - from, d) / len2, 0.0, 1.0) : 0.0;
            if (distance(p, from) <= reach) c.near_from++;
            if (distance(p, to) <= reach) c.near_to++;
            if (distance(p, from + d * t) > reach) c.off_segment++;
        }
    return c;
}

class SingleAtomTest : public WindowTest, public ::testing::WithParamInterface<builder_case> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(start_window_manager()) << "openbox did not start"; }
    static void TearDownTestSuite() { stop_window_manager(); }
    // The builder's mode is the program's, not a world's: each test starts
    // with it off, as the program does.
    void SetUp() override {
        WindowTest::SetUp();
        single_atom_mode = 0;
    }
    void TearDown() override {
        WindowTest::TearDown();
        single_atom_mode = 0;
    }
};

TEST_P(SingleAtomTest, NewAtomsLieUnderThePressAndTheRelease) {
    const builder_case& c = GetParam();
    start(*c.file ? data(c.file) : std::string());
    ASSERT_TRUE(wait_for_stacking(ZelWindow));
    if (*c.file) choose_main({"&View", "&Fit to window"});
    choose_main({"&Build", "&Enable single atom mode"});
    ASSERT_EQ(single_atom_mode, 1);
    if (cur_world->view->pe != (c.perspective ? 1 : 0)) choose_main({"&Options", "&Rendering", "&Perspective view"});
    ASSERT_EQ(cur_world->view->pe, c.perspective ? 1 : 0);
    TGLView* view = ZelWindow->view();
    if (c.full_screen) {
        choose_main({"&Options", "&Rendering", "Full &screen"});
        QSize screen = ZelWindow->screen()->geometry().size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->size() == screen; })) << "the view did not fill the screen";
    }
    QImage before = screen_view();
    keep(before, std::string(c.name) + "_before");
    const int length = 75;
    QPoint from, to;
    switch (c.press) {
    case press_on::centre: from = view->rect().center(); break;
    case press_on::free_space: from = free_start(before, length); break;
    case press_on::atom: from = drawn_near_middle(before); break;
    }
    ASSERT_GE(from.x(), 0) << "no place to press";
    to = from + QPoint(length, 0);
    // From the structure the drag goes out to free space.
    if (c.press == press_on::atom) to = free_start(before, 0);
    if (c.release_on_atom) {
        to = drawn_near_middle(before);
        from = free_start(before, length);
        ASSERT_GE(from.x(), 0) << "no place to press";
    }
    std::vector<atom*> listed = world_atoms();
    std::set<atom*> old_atoms(listed.begin(), listed.end());
    std::vector<QPointF> old_places;
    {
        frame_projection drawn;
        for (atom* a : listed) old_places.push_back(drawn.at(a));
    }
    int atoms = cur_world->natoms;
    x_drag(view->mapToGlobal(from), view->mapToGlobal(to), "Control_L");
    QImage after = screen_view();
    keep(after, std::string(c.name) + "_after");

    // One new atom at the press, one at the release, unless the drag started
    // or ended on an atom of the structure.
    int added = (c.press == press_on::atom || c.release_on_atom) ? 1 : 2;
    ASSERT_EQ(cur_world->natoms, atoms + added) << "the drag did not build";
    EXPECT_TRUE(errors.empty()) << errors.front();
    std::vector<atom*> fresh;
    for (atom* a : world_atoms())
        if (!old_atoms.count(a)) fresh.push_back(a);
    ASSERT_EQ((int)fresh.size(), added);
    std::vector<QPoint> ends;
    if (c.press != press_on::atom) ends.push_back(from);
    if (!c.release_on_atom) ends.push_back(to);
    frame_projection drawn;
    for (size_t i = 0; i < fresh.size(); i++) {
        QPointF at = drawn.at(fresh[i]);
        EXPECT_LT(distance(at, ends[i]), 3.0) << "atom " << i << " drawn at (" << at.x() << ", " << at.y()
                                               << "), the cursor was at (" << ends[i].x() << ", " << ends[i].y()
                                               << ")";
    }
    // The atoms that were there stay where they were drawn, also those that
    // the new bond took into another molecule.
    int moved = 0;
    for (size_t i = 0; i < listed.size(); i++) moved += distance(drawn.at(listed[i]), old_places[i]) > 0.5;
    EXPECT_EQ(moved, 0) << "atoms of the structure moved on the screen";
    // The new atoms and their bond are on the screen along the drag. A bond
    // to an atom of the structure is drawn by the new atom's half only, and
    // the structure's trace is drawn again over its merged residues.
    changes px = changed_pixels(before, after, from, to, 8);
    if (c.press != press_on::atom) {
        EXPECT_GT(px.near_from, 0) << "nothing drawn at the press";
    }
    if (!c.release_on_atom) {
        EXPECT_GT(px.near_to, 0) << "nothing drawn at the release";
    }
    if (added == 2) {
        EXPECT_LT(px.off_segment, 5) << "pixels away from the drag changed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, SingleAtomTest,
    ::testing::Values(
        builder_case{"EmptyOrthographic", "", false, false, press_on::centre},
        builder_case{"EmptyPerspective", "", true, false, press_on::centre},
        builder_case{"EmptyOrthographicFullScreen", "", false, true, press_on::centre},
        builder_case{"EmptyPerspectiveFullScreen", "", true, true, press_on::centre},
        builder_case{"FittedOrthographic", "1ubq.pdb", false, false, press_on::free_space},
        builder_case{"FittedPerspective", "1ubq.pdb", true, false, press_on::free_space},
        builder_case{"FittedOrthographicFullScreen", "1ubq.pdb", false, true, press_on::free_space},
        builder_case{"FittedPerspectiveFullScreen", "1ubq.pdb", true, true, press_on::free_space},
        builder_case{"FittedFromAnAtom", "1ubq.pdb", false, false, press_on::atom},
        builder_case{"FittedOntoAnAtom", "1ubq.pdb", false, false, press_on::free_space, true}),
    [](const ::testing::TestParamInfo<builder_case>& i) { return std::string(i.param.name); });

}  // namespace
