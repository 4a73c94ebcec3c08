// Things a user noticed around the view: the About box's renderer line, the
// Window menu's mark for the sequence window, the Open dialog's filters, and
// the saved position of the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QSurfaceFormat>
#include <QTest>

#include "app/MainWindow.h"
#include "app/Splash.h"
#include "app/window_forms.h"
#include "core/config.h"
#include "render/context.h"
#include "tests/app/window_fixture.h"
#include "sequence/SeqWindow.h"
#include "tools/FileChooserForm.h"

namespace {

// The box's texts show whole: no line is wider than its label, and a
// wrapped one has room for all its lines.
bool shows_whole(const QLabel* l) {
    QFontMetrics m(l->font());
    QRect need = m.boundingRect(QRect(0, 0, l->width(), 1000), Qt::TextWordWrap | Qt::AlignRight, l->text());
    return need.width() <= l->width() && need.height() <= l->height() &&
           (l->wordWrap() || m.horizontalAdvance(l->text()) <= l->width());
}

TEST_F(WindowTest, TheAboutBoxShowsTheWholeRendererLineAndAClickOnItCloses) {
    start(data("1ubq.pdb"));
    bool checked = false;
    on_next_modal([&checked](QWidget* w) {
        auto* about = qobject_cast<TSplashForm*>(w);
        ASSERT_NE(about, nullptr);
        EXPECT_TRUE(about->rendererText().startsWith("OpenGL renderer: ")) << about->rendererText().toStdString();
        QList<QLabel*> labels = about->findChildren<QLabel*>();
        QLabel* renderer = nullptr;
        for (QLabel* l : labels) {
            EXPECT_TRUE(shows_whole(l)) << l->text().toStdString();
            if (l->text() == about->rendererText()) renderer = l;
        }
        ASSERT_NE(renderer, nullptr);
        for (QLabel* l : labels) {
            if (l != renderer && !l->text().isEmpty()) {
                EXPECT_FALSE(l->geometry().intersects(renderer->geometry()));
            }
        }
        save_png(w->grab().toImage(), "live_view_png/about.png");
        checked = true;
        // The renderer line closes the box.
        QTest::mouseClick(renderer, Qt::LeftButton, Qt::NoModifier, QPoint(renderer->width() - 5, 5));
    });
    choose({"&Help", "&About"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return checked; }, 2000));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the box stayed open";
}

// A window manager places a window that has no position of its own when it
// maps it, wherever it likes; the tool windows laid out around the main
// window would then cover its view. A first start gives the main window a
// place before it is shown at the screen's top left, with room above for
// its title bar and beside it for the frame's border.
TEST_F(WindowTest, AFirstStartPlacesTheMainWindowBeforeShowingIt) {
    create_forms();
    ASSERT_FALSE(ZelWindow->isVisible());
    EXPECT_TRUE(ZelWindow->testAttribute(Qt::WA_Moved)) << "no place of its own";
    QRect area = ZelWindow->screen()->availableGeometry();
    EXPECT_GT(ZelWindow->geometry().left(), area.left()) << "the frame's border would be off the screen";
    EXPECT_LE(ZelWindow->geometry().left(), area.left() + 8) << "not at the screen's left edge";
    EXPECT_GE(ZelWindow->geometry().top(), area.top() + 30) << "the title bar would be off the screen";
}

// Without a saved layout (no "zel.cfg") the tool windows that open at
// start-up stand around the main window, not over its view.
TEST_F(WindowTest, AFirstStartOpensNoToolWindowOverTheView) {
    start(data("1ubq.pdb"));
    QTest::qWait(200);
    QRect main = ZelWindow->frameGeometry();
    int shown = 0;
    for (const tool_window& t : tool_windows()) {
        if (!t.form || !t.form->isVisible()) continue;
        shown++;
        EXPECT_FALSE(t.form->frameGeometry().intersects(main)) << t.form->windowTitle().toStdString();
    }
    EXPECT_EQ(shown, 4);
}

// The window opens at start-up when the setting says so; its mark follows
// whether it is really shown.
TEST_F(WindowTest, TheSequenceProcessorIsMarkedOnlyWhileItIsShown) {
    start(data("1ubq.pdb"));
    ASSERT_EQ(seqproc_visible, 1);
    ASSERT_NE(SeqAnalyser, nullptr);
    EXPECT_TRUE(SeqAnalyser->isVisible());
    EXPECT_TRUE(item({"&Window", "&Sequence Processor"})->isChecked());
    SeqAnalyser->close();
    // Opening the menu, as a user does, shows the mark as it now is.
    ASSERT_NE(show_menu(ZelWindow->menuBar(), "&Window"), nullptr);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(item({"&Window", "&Sequence Processor"})->isChecked());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
}

TEST_F(WindowTest, TheOpenDialogListsCompressedFiles) {
    start("");
    QStringList filters;
    on_next_modal([&filters](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        filters = d->nameFilters();
        d->reject();
    });
    choose({"&File", "&Open molecules..."});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !filters.isEmpty(); }, 2000));
    for (const char* p : {"*.pdb.gz", "*.ent.gz", "*.zel.gz", "*.mol2.gz"})
        EXPECT_TRUE(filters[0].contains(p)) << p << " missing from " << filters[0].toStdString();
    EXPECT_TRUE(filters[2].startsWith("PDB files (") && filters[2].contains("*.pdb.gz"));
}

// The saved position is the client area's, and applying it puts the
// window's client area back where it was.
TEST_F(WindowTest, TheSavedPositionIsTheClientAreasAndComesBackUnchanged) {
    start(data("1ubq.pdb"));
    ZelWindow->setGeometry(120, 150, 600, 480);
    QTest::qWait(200);
    QRect before = ZelWindow->geometry();
    trigger({"&Options", "Save &Configuration"});
    EXPECT_EQ(main_left, before.x());
    EXPECT_EQ(main_top, before.y());
    EXPECT_GE(main_top, 0);
    ZelWindow->ApplyWindowLayout();
    QTest::qWait(200);
    EXPECT_EQ(ZelWindow->geometry(), before);
}

TEST_F(WindowTest, TheFileTypeChoicesCarryTheirComponentNames) {
    start("");
    for (int k = 1; k <= 8; k++)
        EXPECT_NE(FileChooser->findChild<QWidget*>(QString("RadioButton%1").arg(k)), nullptr) << k;
}

}  // namespace

// A context the fixed-function view cannot use (a core profile) counts as
// none: the user is told, and nothing is drawn with it.
TEST_F(WindowTest, ARefusedContextFormatGetsTheContextErrorBox) {
    QSurfaceFormat usual = QSurfaceFormat::defaultFormat();
    QSurfaceFormat core = usual;
    core.setProfile(QSurfaceFormat::CoreProfile);
    core.setVersion(3, 3);
    QSurfaceFormat::setDefaultFormat(core);
    start("", false);
    QSurfaceFormat::setDefaultFormat(usual);
    (void)QTest::qWaitFor([] { return !errors.empty(); }, 2000);
    ASSERT_EQ(errors.size(), 1u) << (errors.size() > 1 ? errors[1] : std::string());
    EXPECT_EQ(errors[0], "Cannot initialize graphics display (OpenGL context error)");
    EXPECT_EQ(gl_ready, 0);
    EXPECT_TRUE(ZelWindow->isVisible());
}
