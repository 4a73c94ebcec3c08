// The preferences window, the animation panel with its recorder and the
// ray-tracing set-up under a real X server, driven by real input events.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <string>

#include "app/GLView.h"
#include "app/MainWindow.h"
#include "app/commands.h"
#include "app/window_forms.h"
#include "app/window_hooks.h"
#include "core/config.h"
#include "model/records.h"
#include "model/worlds.h"
#include "platform/file_types.h"
#include "platform/registry.h"
#include "tests/app/window_fixture.h"
#include "tests/app/x_input.h"
#include "tests/support/external_tool.h"
#include "tests/support/fixtures.h"
#include "tools/AnimCtrl.h"
#include "tools/RaySetupDlg.h"
#include "tools/SetupDlg.h"

namespace {

// Fixture for the tool-window tests: each test gets its own temporary folder, and the XDG data and
// config variables point into it, so registrations and saved settings land there instead of in the
// user's home.
class ToolWindowTest : public WindowTest {
protected:
    void SetUp() override {
        // The base fixture is set up first and the folder is made after it; the environment is
        // changed only once both exist.
        WindowTest::SetUp();
        dir = make_temp_dir();
        for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* old = getenv(var);
            // An unset variable is recorded as an empty string, so that TearDown can tell it apart
            // and unset it again.
            saved.push_back({var, old ? old : ""});
            // For example, XDG_CONFIG_HOME becomes "<dir>/XDG_CONFIG_HOME"; the third argument of
            // 1 overwrites any value already there.
            setenv(var, (dir + "/" + var).c_str(), 1);
        }
    }
    void TearDown() override {
        // The base fixture is torn down while the redirected variables are still in force, and
        // only then are the old values put back.
        WindowTest::TearDown();
        for (const auto& s : saved) {
            // An empty saved value means the variable was unset before the test, so it is removed
            // rather than set to "".
            if (s.second.empty())
                unsetenv(s.first.c_str());
            else
                setenv(s.first.c_str(), s.second.c_str(), 1);
        }
    }
    // Looks up a named child of type T under w; when none is found it records a non-fatal failure
    // that names the child and still returns the null pointer.
    template <typename T>
    static T* child(QWidget* w, const char* name) {
        T* found = w->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void show_preferences() {
        // Opens the preferences through the real menu path, and then waits 200 ms so the dialog
        // can map before it is checked for visibility.
        trigger({"&Options", "Pre&ferences..."});
        QTest::qWait(200);
        ASSERT_TRUE(SetupDialog->isVisible());
    }
    // Three worlds of the same protein.
    void three_worlds() {
        // start opens the first world. Each pass of the loop adds an empty world and loads the
        // same file into it, which gives three worlds in all.
        start(data("1ubq.pdb"));
        for (int i = 0; i < 2; i++) {
            add_new_world();
            ZelWindow->OpenFiles({QString::fromStdString(data("1ubq.pdb"))});
        }
        // Makes world 1 current again, so the tests start from the first frame.
        exec_command("first_world", nullptr);
        QTest::qWait(100);
    }
    // Chooses the animation panel's "Render to file...": `answer_files`
    // answers its file dialog, `answer_codec` the compression dialog after it.
    void render_to_file(const std::function<void(QFileDialog*)>& answer_files,
                        const std::function<void(QWidget*)>& answer_codec) {
        // The panel must be shown before the search below, because its action is found among the
        // panel's children.
        AnimationCtrl->show();
        QTest::qWait(100);
        // Handlers are armed before the trigger. The action opens the file dialog modally, so the
        // handler has to be in place before that dialog starts to wait.
        on_next_modal([&](QWidget* w) {
            auto* files = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(files, nullptr);
            // The compression dialog opens only after the file dialog has been answered, so its
            // handler is armed first, inside the file dialog's handler, and only then is the
            // answer given.
            on_next_modal([&](QWidget* c) {
                ASSERT_NE(c, nullptr);
                answer_codec(c);
            });
            answer_files(files);
        });
        QAction* render = nullptr;
        // The action is matched by its caption, mnemonic included; if several match, the last one
        // found is used.
        for (QAction* a : AnimationCtrl->findChildren<QAction*>())
            if (a->text() == "&Render to file...") render = a;
        ASSERT_NE(render, nullptr);
        render->trigger();
    }
    // The per-test temporary folder; the XDG variables and every output file of a test live
    // beneath it.
    std::string dir;
    // Pairs of variable name and earlier value; an empty value means the variable was unset.
    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(ToolWindowTest, OpeningThePreferencesChangesNoSetting) {
    start(data("1ubq.pdb"));
    // Values that differ from the defaults are set first, so that if opening the dialog wrote its
    // own controls back into them, the checks below would catch it.
    ps_quality = 0.1f;
    stereo_angle = -0.11f;
    fov = 10;
    view* v = cur_world->view;
    v->lwd = 1.12f;
    v->psz = 0.3f;
    v->ns = 2;
    float sc = v->sc;
    // The rebuild counter is taken before the dialog opens; it must not move merely because the
    // dialog is shown.
    int before = rebuilds;
    show_preferences();
    grab_screen("preferences_general.png");
    EXPECT_FLOAT_EQ(ps_quality, 0.1f);
    EXPECT_FLOAT_EQ(stereo_angle, -0.11f);
    EXPECT_FLOAT_EQ(fov, 10.0f);
    EXPECT_FLOAT_EQ(v->lwd, 1.12f);
    EXPECT_FLOAT_EQ(v->psz, 0.3f);
    EXPECT_FLOAT_EQ(v->sc, sc);
    EXPECT_EQ(v->ns, 2);
    EXPECT_EQ(rebuilds, before);
    // These are the values the controls show for the settings above. For example, ns = 2 shows as
    // 5 in the strands box, which is the same value the strands test starts from.
    EXPECT_EQ(SetupDialog->TrackBar11->value(), 56);
    EXPECT_EQ(SetupDialog->UpDown1->value(), 5);
    EXPECT_EQ(SetupDialog->windowTitle().toStdString(), "Zelmoranthe preferences");
}

// The window first opens in the middle of the screen, wholly on it; a place
// the user gives it later is kept when it is shown again.
TEST_F(ToolWindowTest, ThePreferencesOpenInTheMiddleOfTheScreen) {
    start(data("1ubq.pdb"));
    show_preferences();
    QRect area = SetupDialog->screen()->availableGeometry();
    QRect frame = SetupDialog->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y();
    // Centred means within 4 pixels in total, x plus y, of the centre of the available area; this
    // allows for rounding and for the window frame.
    EXPECT_LE((frame.center() - area.center()).manhattanLength(), 4);
    // The user's move is simulated; the window must come back at this spot and not be centred
    // again.
    SetupDialog->move(frame.topLeft() + QPoint(40, 30));
    QPoint moved = SetupDialog->pos();
    SetupDialog->hide();
    show_preferences();
    EXPECT_EQ(SetupDialog->pos(), moved);
}

TEST_F(ToolWindowTest, ResetBesidePointGivesExactlyOne) {
    start(data("1ubq.pdb"));
    show_preferences();
    SetupDialog->PageControl1->setCurrentWidget(SetupDialog->WorldPages);
    SetupDialog->WorldPages->setCurrentIndex(1);
    QTest::qWait(100);
    // The page with index 1 holds the scale sliders; the point slider is picked out by its
    // SCALE_POINT index.
    QSlider* point = SetupDialog->ScaleSliders[SCALE_POINT];
    point->setFocus();
    for (int i = 0; i < 10; i++) QTest::keyClick(point, Qt::Key_Right);
    // While sliding, the point size follows the slider: psz = 16 × value / 100, so a value of 10
    // gives 1.6.
    EXPECT_FLOAT_EQ(cur_world->view->psz, 16.0f * point->value() / 100);
    EXPECT_NE(cur_world->view->psz, 1.0f);
    int before = rebuilds;
    QTest::mouseClick(SetupDialog->ResetButtons[SCALE_POINT], Qt::LeftButton);
    // Reset sets exactly 1.0 rather than deriving it from the slider. A slider at 6 would give 16
    // × 6 / 100 = 0.96 by the formula above.
    EXPECT_EQ(cur_world->view->psz, 1.0f);
    EXPECT_EQ(point->value(), 6);
    // Resetting rebuilds the view even though the realtime setting is left as it was.
    EXPECT_GT(rebuilds, before);
    grab_screen("preferences_style.png");
}

TEST_F(ToolWindowTest, StrandsBoxStoresTheValueAfterTheClick) {
    start(data("1ubq.pdb"));
    cur_world->view->ns = 2;
    show_preferences();
    SetupDialog->PageControl1->setCurrentWidget(SetupDialog->WorldPages);
    SetupDialog->WorldPages->setCurrentIndex(1);
    QTest::qWait(100);
    QSpinBox* box = SetupDialog->UpDown1;
    // ns = 2 is shown as 5 in the box.
    ASSERT_EQ(box->value(), 5);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->value(), 6);
    // The first step up changes only the box; the stored value moves on the second step, to 3.
    EXPECT_EQ(cur_world->view->ns, 2);
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(cur_world->view->ns, 3);
    // Eight steps down from 7 would reach -1, but the box stops at 0, and at 0 the stored value is
    // 1.
    for (int i = 0; i < 8; i++) QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->value(), 0);
    EXPECT_EQ(cur_world->view->ns, 1);
}

TEST_F(ToolWindowTest, WithoutRealtimeNothingRedrawsUntilClose) {
    start(data("1ubq.pdb"));
    show_preferences();
    // Unticks realtime. This is the state the rest of the test depends on, so it is asserted on
    // the next line.
    QTest::mouseClick(SetupDialog->RealtimeBox, Qt::LeftButton);
    ASSERT_FALSE(SetupDialog->RealtimeBox->isChecked());
    SetupDialog->PageControl1->setCurrentWidget(SetupDialog->WorldPages);
    SetupDialog->WorldPages->setCurrentIndex(1);
    QTest::qWait(100);
    int before = rebuilds;
    QSlider* line = SetupDialog->ScaleSliders[SCALE_LINE];
    line->setFocus();
    QTest::keyClick(line, Qt::Key_Right);
    // With realtime off, a slider change must not rebuild anything.
    EXPECT_EQ(rebuilds, before);
    QTest::mouseClick(SetupDialog->OKBtn, Qt::LeftButton);
    EXPECT_FALSE(SetupDialog->isVisible());
    // OK applies the pending change with exactly one rebuild.
    EXPECT_EQ(rebuilds, before + 1);
    // Ticks realtime again, so the setting does not carry over into later tests through the saved
    // preferences.
    QTest::mouseClick(SetupDialog->RealtimeBox, Qt::LeftButton);
}

TEST_F(ToolWindowTest, RightClickOnThePickerCentresTheLight) {
    start(data("1ubq.pdb"));
    // A reference, so every check below reads the light that the picker actually changes.
    light& l = cur_world->view->lights[0];
    l.position[0] = 0.7f;
    l.position[1] = -0.4f;
    l.position[2] = 5.0f;
    l.position[3] = 1.0f;
    show_preferences();
    SetupDialog->PageControl1->setCurrentWidget(SetupDialog->WorldPages);
    SetupDialog->WorldPages->setCurrentIndex(0);
    QTest::qWait(100);
    // The light picker is found by its object name, because the dialog gives no member for it.
    QWidget* picker = SetupDialog->findChild<QWidget*>("Image1");
    ASSERT_NE(picker, nullptr);
    // A right click centres the light whatever point is clicked: x and y go to 0 while z and w are
    // kept.
    QTest::mouseClick(picker, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(l.position[0], 0.0f);
    EXPECT_EQ(l.position[1], 0.0f);
    EXPECT_EQ(l.position[2], 5.0f);
    EXPECT_EQ(l.position[3], 1.0f);
    QImage shot = picker->grab().toImage();
    // Once centred, the picker draws red at (30, 30) and the grey background at (2, 2).
    EXPECT_EQ(shot.pixelColor(30, 30), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(0xC0, 0xC0, 0xC0));
    // A left press in the top right corner puts the light there.
    QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, QPoint(60, 0));
    // A press at the top right edge gives x near 0.967 and y near 1.0.
    EXPECT_NEAR(l.position[0], 0.967f, 0.01f);
    EXPECT_NEAR(l.position[1], 1.0f, 0.01f);
    grab_screen("preferences_environment.png");
}

TEST_F(ToolWindowTest, AllowMultipleInstancesIsTheValueReadAtStartUp) {
    start(data("1ubq.pdb"));
    show_preferences();
    auto* box = child<QCheckBox>(SetupDialog, "CheckBox19");
    ASSERT_FALSE(box->isChecked());
    // The click lands 6 pixels from the left edge at half height, which is where the tick
    // indicator sits, so the box toggles and not just its label.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    int allowed = 0;
    // The change must already be written to the stored settings under the program's key, not only
    // to the in-memory option.
    ASSERT_TRUE(registry_read_int("HKEY_CURRENT_USER", "Software\\Zelmoranthe", "AllowMultipleInstances", &allowed));
    EXPECT_EQ(allowed, 1);
    EXPECT_EQ(opt_multiple_instances, 1);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    ASSERT_TRUE(registry_read_int("HKEY_CURRENT_USER", "Software\\Zelmoranthe", "AllowMultipleInstances", &allowed));
    EXPECT_EQ(allowed, 0);
}

TEST_F(ToolWindowTest, DisplayToolbarShowsAndHidesTheToolbars) {
    start(data("1ubq.pdb"));
    show_preferences();
    auto* box = child<QCheckBox>(SetupDialog, "CheckBox7");
    // The first toolbar of the main window stands for all of them; value(0) gives a null pointer
    // if there is none, and the assertion that follows catches that.
    QToolBar* bar = ZelWindow->findChildren<QToolBar*>().value(0);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    EXPECT_EQ(opt_display_toolbar, 0);
    EXPECT_FALSE(bar->isVisible());
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    EXPECT_EQ(opt_display_toolbar, 1);
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(ToolWindowTest, RegisterAndUnregisterButtons) {
    start(data("1ubq.pdb"));
    show_preferences();
    QListWidget* list = SetupDialog->ListBox1;
    // Exactly one entry must be named "pdb". The click goes to its centre inside the list's
    // viewport, because a list widget receives mouse events there.
    QList<QListWidgetItem*> pdb = list->findItems("pdb", Qt::MatchExactly);
    ASSERT_EQ(pdb.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(pdb[0]).center());
    ASSERT_TRUE(pdb[0]->isSelected());
    QTest::mouseClick(SetupDialog->Button1, Qt::LeftButton);
    EXPECT_TRUE(extension_registered("pdb"));
    EXPECT_TRUE(pdb[0]->isSelected());
    // Registration writes a desktop entry under the redirected XDG data folder, and that entry
    // must name this program's executable.
    std::string entry = read_file(user_data_dir() + "/applications/zelmoranthe.desktop");
    EXPECT_NE(entry.find(QCoreApplication::applicationFilePath().toStdString()), std::string::npos);
    // Shown again, the page selects what is registered.
    list->clearSelection();
    SetupDialog->hide();
    show_preferences();
    EXPECT_TRUE(pdb[0]->isSelected());
    QTest::mouseClick(SetupDialog->Button2, Qt::LeftButton);
    EXPECT_FALSE(extension_registered("pdb"));
    EXPECT_FALSE(pdb[0]->isSelected());
    EXPECT_TRUE(errors.empty());
}

TEST_F(ToolWindowTest, AnimationPanelStepsAndHoldsItsSettings) {
    three_worlds();
    ASSERT_EQ(world_count, 3);
    // The saved layout may have shown the panel already.
    AnimationCtrl->hide();
    // This value should be replaced when the panel opens, and the check below expects 0.75.
    flexible_ratio = 0.3f;
    trigger({"&Window", "&Animation Control Panel"});
    QTest::qWait(200);
    ASSERT_TRUE(AnimationCtrl->isVisible());
    EXPECT_FLOAT_EQ(flexible_ratio, 0.75f);
    EXPECT_EQ(animpanel_visible, 1);
    // The slider runs from 1 to the number of worlds, and it starts on world 1, which three_worlds
    // made current.
    EXPECT_EQ(AnimationCtrl->TrackBar3->maximum(), 3);
    EXPECT_EQ(AnimationCtrl->TrackBar3->value(), 1);
    AnimationCtrl->TrackBar3->setFocus();
    // End moves the slider to its maximum, and that makes world 3 current; the edit field follows
    // with "3".
    QTest::keyClick(AnimationCtrl->TrackBar3, Qt::Key_End);
    EXPECT_EQ(cur_world->number, 3);
    EXPECT_EQ(AnimationCtrl->MaskEdit1->text().toStdString(), "3");
    QTest::mouseClick(AnimationCtrl->BitBtn2, Qt::LeftButton);
    EXPECT_EQ(cur_world->number, 2);
    EXPECT_EQ(AnimationCtrl->TrackBar3->value(), 2);
    QTest::mouseClick(AnimationCtrl->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(cur_world->number, 1);
    AnimationCtrl->UpDown2->setFocus();
    // One step up on the frame-skip box sets the skip to 1.
    QTest::keyClick(AnimationCtrl->UpDown2, Qt::Key_Up);
    EXPECT_EQ(anim_frame_skip, 1);
    // The same button starts and stops playback; 300 ms of running lets several frames play before
    // it is pressed again.
    QTest::mouseClick(AnimationCtrl->BitBtn3, Qt::LeftButton);
    EXPECT_EQ(animation_running, 1);
    QTest::qWait(300);
    QTest::mouseClick(AnimationCtrl->BitBtn3, Qt::LeftButton);
    EXPECT_EQ(animation_running, 0);
    QTest::qWait(200);
    // After playback the view must still draw the molecule, checked here as more than 200 drawn
    // pixels.
    EXPECT_GT(drawn_pixels(ZelWindow->view()->grab_view()), 200) << "the view is empty after playback";
    grab_screen("animation_panel.png");
    AnimationCtrl->hide();
    EXPECT_EQ(animpanel_visible, 0);
}

// Each play mode chosen with the mouse sets the mode and is the item
// marked; the handlers are there under their own names.
TEST_F(ToolWindowTest, ModeMenuItemsSetThePlayMode) {
    start(data("1ubq.pdb"));
    AnimationCtrl->hide();
    // The mode is set while the panel is hidden, so the check below shows that showing the panel
    // marks the matching item.
    anim_mode = 2;
    AnimationCtrl->show();
    QTest::qWait(200);
    EXPECT_TRUE(AnimationCtrl->Loop1->isChecked()) << "showing the panel marks the mode it has";
    QMenuBar* bar = AnimationCtrl->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    struct mode_item {
        const char* caption;
        QAction* item;
        void (TAnimationCtrl::*handler)();
        int mode;
    };
    // Each menu caption is paired with its action, its click handler and the mode number it sets:
    // Reverse 1, Bounce 3, Normal 0 and Loop 2.
    const mode_item items[] = {
        {"&Reverse", AnimationCtrl->Reverse1, &TAnimationCtrl::Reverse1Click, 1},
        {"&Bounce", AnimationCtrl->Bounce1, &TAnimationCtrl::Bounce1Click, 3},
        {"&Normal", AnimationCtrl->Normal1, &TAnimationCtrl::Normal1Click, 0},
        {"&Loop", AnimationCtrl->Loop1, &TAnimationCtrl::Loop1Click, 2},
    };
    for (const mode_item& m : items) {
        SCOPED_TRACE(m.caption);
        // First pass: each mode is chosen through the panel's own menu bar, as a user would do it.
        choose(bar, {"&Mode", m.caption});
        EXPECT_EQ(anim_mode, m.mode);
        EXPECT_TRUE(m.item->isChecked());
    }
    // Second pass: each handler is called directly, with anim_mode at -1 and the next item in the
    // table checked. For i = 3 (Loop), Reverse is checked first, so the handler must both set mode
    // 2 and move the mark to Loop.
    for (size_t i = 0; i < 4; i++) {
        const mode_item& m = items[i];
        SCOPED_TRACE(m.caption);
        anim_mode = -1;
        items[(i + 1) % 4].item->setChecked(true);
        (AnimationCtrl->*m.handler)();
        EXPECT_EQ(anim_mode, m.mode);
        EXPECT_TRUE(m.item->isChecked());
    }
    QMenu* mode = show_menu(bar, "&Mode");
    ASSERT_NE(mode, nullptr);
    // The screenshot covers both the panel and the open menu, with a 10-pixel margin.
    QRect shown = AnimationCtrl->frameGeometry().united(mode->geometry());
    grab_screen("animation_mode_menu.png", shown.adjusted(-10, -10, 10, 10));
    mode->close();
    AnimationCtrl->hide();
}

TEST_F(ToolWindowTest, RenderToFileRecordsEveryWorldOfTheView) {
    // Reading the movie back needs ffprobe; without it the test is skipped instead of failing.
    if (!command_succeeds("command -v ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    three_worlds();
    // The name is typed without an ending; the checks below expect the movie at path + ".avi".
    std::string path = dir + "/movie";
    bool compression_shown = false;
    render_to_file(
        [&](QFileDialog* files) {
            files->selectFile(QString::fromStdString(path));
            QMetaObject::invokeMethod(files, "accept");
        },
        [&](QWidget* c) {
            // The dialog must be the compression dialog, told apart by its object name; codec item
            // 0 is the uncompressed choice.
            compression_shown = c->objectName() == "VideoCompression";
            auto* codec = c->findChild<QComboBox*>("compressor");
            ASSERT_NE(codec, nullptr);
            EXPECT_EQ(codec->itemText(0).toStdString(), "Full Frames (Uncompressed)");
            codec->setCurrentIndex(0);
            qobject_cast<QDialog*>(c)->accept();
        });
    EXPECT_TRUE(compression_shown);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ZelWindow->statusText().toStdString(), "Ready.");
    bool ok = false;
    std::string info = run_program({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                    "stream=codec_name,width,height,nb_read_frames", "-of", "default=nw=1",
                                    path + ".avi"},
                                   &ok);
    ASSERT_TRUE(ok) << info;
    int w, h;
    ZelWindow->view()->device_size(&w, &h);
    EXPECT_NE(info.find("codec_name=rawvideo"), std::string::npos) << info;
    // The width in the file is the view width rounded down to a multiple of 4: for example, a view
    // 803 pixels wide gives 803 / 4 × 4 = 800.
    EXPECT_NE(info.find("width=" + std::to_string(w / 4 * 4) + "\n"), std::string::npos) << info;
    // One frame per world, so the three worlds give 3 frames.
    EXPECT_NE(info.find("nb_read_frames=3\n"), std::string::npos) << info;
    // The first frame shows the protein.
    std::string png = dir + "/first.png";
    run_program({"ffmpeg", "-v", "error", "-i", path + ".avi", "-frames:v", "1", png}, &ok);
    ASSERT_TRUE(ok);
    QImage first(QString::fromStdString(png));
    first.save("recorded_first_frame.png");
    // The first frame is extracted with ffmpeg and must show the protein, as more than 200 drawn
    // pixels.
    EXPECT_GT(drawn_pixels(first), 200) << "the recorded frame is empty";
}

// While the compression dialog waits for the user, the movie's new file
// beside the target already exists: it is the user's own and only the user
// may read it. A target of another user gets that owner back only with the
// finished movie. Both dialogs are answered with Return through the X
// server.
TEST_F(ToolWindowTest, TheMoviesNewFileIsTheUsersOwnWhileTheCodecIsChosen) {
    if (!command_succeeds("command -v ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    three_worlds();
    std::string target = dir + "/movie.avi";
    // The target exists before recording, with mode 0644, so the test can see that its mode and
    // owner survive.
    ASSERT_TRUE(QFile(QString::fromStdString(target)).open(QIODevice::WriteOnly));
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    // When running as root the target is given to a different user id (12345); otherwise the user
    // owns it, since only root may give a file away.
    uid_t owner = geteuid() == 0 ? 12345 : geteuid();
    ASSERT_EQ(chown(target.c_str(), owner, (gid_t)-1), 0);
    // Names and lstat results of the files starting with "movie.avi." that were present while the
    // codec dialog was open.
    std::vector<std::pair<std::string, struct stat>> beside;  // seen while the dialog was up
    bool codec_dialog = false;
    render_to_file(
        [&](QFileDialog* files) {
            files->selectFile(QString::fromStdString(dir + "/movie"));
            EXPECT_TRUE(press_return_on(files->winId())) << "no X server with the test extension";
        },
        [&](QWidget* c) {
            codec_dialog = c->objectName() == "VideoCompression";
            for (const auto& e : std::filesystem::directory_iterator(dir)) {
                struct stat st;
                // lstat describes the entry itself, without following a link, so a link put in its
                // place would not pass as a regular file.
                if (e.path().filename().string().rfind("movie.avi.", 0) == 0 && lstat(e.path().c_str(), &st) == 0)
                    beside.push_back({e.path().filename().string(), st});
            }
            grab_screen("movie_codec_dialog.png", c->frameGeometry().adjusted(-10, -10, 10, 10));
            EXPECT_TRUE(press_return_on(c->winId())) << "no X server with the test extension";
        });
    EXPECT_TRUE(codec_dialog);
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Exactly one such file must exist at that moment.
    ASSERT_EQ(beside.size(), 1u) << "no new file beside the target while the codec was chosen";
    EXPECT_EQ(beside[0].second.st_uid, geteuid()) << beside[0].first << " belonged to another user";
    EXPECT_TRUE(S_ISREG(beside[0].second.st_mode));
    // Only the permission bits are compared; 0600 means read and write for the owner and nothing
    // for anyone else.
    EXPECT_EQ(beside[0].second.st_mode & 07777, 0600u);
    struct stat st;
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    // The finished movie keeps the target's owner and its mode of 0644.
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // The file beside the target must be gone once the movie is done.
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + beside[0].first)) << "the new file was left beside the movie";
    bool ok = false;
    std::string info =
        run_program({"ffprobe", "-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames", "-of",
                     "default=nw=1", target},
                    &ok);
    ASSERT_TRUE(ok) << info;
    EXPECT_NE(info.find("nb_read_frames=3\n"), std::string::npos) << info;
}

TEST_F(ToolWindowTest, RaytraceFromTheMenuRendersThePicture) {
    // This test needs the POV-Ray executable on PATH; without it the test is skipped.
    if (!command_succeeds("command -v povray")) GTEST_SKIP() << "povray is not installed";
    start(data("1ubq.pdb"));
    std::string picture = dir + "/ray.png";
    on_next_modal([&](QWidget* w) {
        auto* ray = qobject_cast<TRaySetup*>(w);
        ASSERT_NE(ray, nullptr);
        // The width field is disabled until CheckBox5 is ticked.
        EXPECT_FALSE(ray->Edit2->isEnabled());
        QTest::mouseClick(ray->CheckBox5, Qt::LeftButton);
        EXPECT_TRUE(ray->Edit2->isEnabled());
        ray->Edit1->clear();
        QTest::keyClicks(ray->Edit1, "povray");
        // Typing into Edit1 updates the stored POV-Ray path at once, with no OK needed.
        EXPECT_STREQ(povray_path, "povray");
        ray->Edit2->setText("200");
        ray->Edit3->setText("150");
        QTest::keyClicks(ray->Edit4, QString::fromStdString("+O" + picture));
        // Where the picture goes is said before it is drawn.
        EXPECT_TRUE(ray->PictureLabel->isVisible());
        EXPECT_EQ(ray->PictureLabel->text().toStdString(), "The picture goes to " + picture);
        grab_screen("raytrace_setup.png");
        QTest::mouseClick(ray->Button2, Qt::LeftButton);
    });
    // The menu item opens the set-up dialog modally, and the handler above answers it.
    trigger({"&File", "&Raytrace..."});
    EXPECT_TRUE(errors.empty());
    // The status line names the picture while it is drawn, and says when it
    // is done.
    EXPECT_EQ(ZelWindow->statusText().toStdString(), "POV-Ray is drawing " + picture + " ...");
    std::string done = "Ray-traced picture done: " + picture;
    (void)QTest::qWaitFor([&] { return ZelWindow->statusText().toStdString() == done; }, 60000);
    EXPECT_EQ(ZelWindow->statusText().toStdString(), done);
    grab_screen("raytrace_done.png");
    QImage img(QString::fromStdString(picture));
    ASSERT_FALSE(img.isNull()) << "povray wrote no picture";
    EXPECT_EQ(img.width(), 200);
    EXPECT_EQ(img.height(), 150);
    img.save("raytraced.png");
}

// Started in a folder whose name holds a blank and letters beyond ASCII,
// with such a temporary files folder too, the picture lands where it said.
TEST_F(ToolWindowTest, RaytraceFromAFolderWithBlanksAndAccents) {
    if (!command_succeeds("command -v povray")) GTEST_SKIP() << "povray is not installed";
    start(data("1ubq.pdb"));
    // Both folders have names with a blank and letters beyond ASCII, to test paths that need
    // quoting and non-ASCII encoding.
    std::string here = dir + "/Bilder für Ü", temp = dir + "/temp é files";
    mkdir(here.c_str(), 0755);
    mkdir(temp.c_str(), 0755);
    char old_dir[4096];
    ASSERT_TRUE(getcwd(old_dir, sizeof old_dir));
    ASSERT_EQ(chdir(here.c_str()), 0);
    // Sets the temporary files folder; snprintf keeps the copy within CFG_TEXT_MAX bytes.
    snprintf(temp_files_path, CFG_TEXT_MAX, "%s", temp.c_str());
    on_next_modal([&](QWidget* w) {
        auto* ray = qobject_cast<TRaySetup*>(w);
        ASSERT_NE(ray, nullptr);
        ray->Edit1->setText("povray");
        // Without an output option the picture goes to zelmoranthe.png in the current folder,
        // which is here after the chdir above.
        EXPECT_EQ(ray->PictureLabel->text().toStdString(), "The picture goes to " + here + "/zelmoranthe.png");
        QTest::mouseClick(ray->Button2, Qt::LeftButton);
    });
    trigger({"&File", "&Raytrace..."});
    std::string picture = here + "/zelmoranthe.png";
    std::string done = "Ray-traced picture done: " + picture;
    (void)QTest::qWaitFor([&] { return ZelWindow->statusText().toStdString() == done || !errors.empty(); }, 60000);
    // The old working folder is restored before the checks, so later tests do not run inside the
    // test folder.
    EXPECT_EQ(chdir(old_dir), 0);
    EXPECT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(ZelWindow->statusText().toStdString(), done);
    grab_screen("raytrace_accented_folder.png");
    QImage img(QString::fromStdString(picture));
    EXPECT_FALSE(img.isNull()) << "no picture in " << here;
}

// POV-Ray fails on a picture of 99999999999 x 99999999999: the program's own
// error box shows its exit status and what it said.
TEST_F(ToolWindowTest, RaytraceFailureIsShownInABox) {
    if (!command_succeeds("command -v povray")) GTEST_SKIP() << "povray is not installed";
    start(data("1ubq.pdb"));
    // The window hooks must be installed before the run so that the program's error box can be
    // caught by on_modal below.
    install_window_hooks();
    std::string picture = dir + "/huge.png";
    on_next_modal([&](QWidget* w) {
        auto* ray = qobject_cast<TRaySetup*>(w);
        ASSERT_NE(ray, nullptr);
        ray->Edit1->setText("povray");
        // The huge size is given as extra options after "+O", which makes POV-Ray exit with a
        // failure.
        QTest::keyClicks(ray->Edit4, QString::fromStdString("+O" + picture + " +W99999999999 +H99999999999"));
        QTest::mouseClick(ray->Button2, Qt::LeftButton);
    });
    // The box waits for its user inside the run's timer: it is looked at and
    // closed from a timer of the test's.
    std::string text, status;
    // on_modal watches for a window of class "QMessageBox"; the text and status line are captured
    // while the box is open, before it is closed.
    on_modal(
        [&](QWidget* box) {
            text = qobject_cast<QMessageBox*>(box)->text().toStdString();
            status = ZelWindow->statusText().toStdString();
            grab_screen("raytrace_failed.png");
            box->close();
        },
        "QMessageBox");
    trigger({"&File", "&Raytrace..."});
    (void)QTest::qWaitFor([&] { return !text.empty(); }, 60000);
    // The box text begins with the exit status followed by a blank line, and the next check
    // requires more text after that prefix.
    EXPECT_EQ(text.rfind("POV-Ray failed with exit status 1.\n\n", 0), 0u) << text;
    EXPECT_GT(text.size(), strlen("POV-Ray failed with exit status 1.\n\n")) << "POV-Ray's own words are missing";
    // While the box is up, the status line reports that there is no picture.
    EXPECT_EQ(status, "POV-Ray failed: no picture " + picture + ".");
    QTest::qWait(50);
}

// Cartoon has no ray-traced form: a warning box names it (nothing failed),
// and the picture holds the rest of what the view shows, the atoms' spheres.
TEST_F(ToolWindowTest, RaytraceWarnsOfAStyleWithoutRayTracedForm) {
    if (!command_succeeds("command -v povray")) GTEST_SKIP() << "povray is not installed";
    start(data("1ubq.pdb"));
    // Cartoon backbone and sphere atoms together: the cartoon has no ray-traced form, while the
    // spheres do.
    trigger({"S&tyle", "&Backbone style", "&Cartoon"});
    trigger({"S&tyle", "&Atom style", "&Spheres"});
    install_window_hooks();
    std::string picture = dir + "/cartoon.png";
    on_next_modal([&](QWidget* w) {
        auto* ray = qobject_cast<TRaySetup*>(w);
        ASSERT_NE(ray, nullptr);
        ray->Edit1->setText("povray");
        QTest::mouseClick(ray->CheckBox5, Qt::LeftButton);
        ray->Edit2->setText("200");
        ray->Edit3->setText("150");
        QTest::keyClicks(ray->Edit4, QString::fromStdString("+O" + picture));
        QTest::mouseClick(ray->Button2, Qt::LeftButton);
    });
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::string title, text;
    on_modal(
        [&](QWidget* box) {
            auto* message = qobject_cast<QMessageBox*>(box);
            icon = message->icon();
            title = message->windowTitle().toStdString();
            text = message->text().toStdString();
            grab_screen("raytrace_warning.png", box->frameGeometry());
            box->close();
        },
        "QMessageBox");
    trigger({"&File", "&Raytrace..."});
    // These are checked straight after trigger returns, because the warning box comes up and is
    // closed before the call returns.
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(title, "Zelmoranthe Warning");
    EXPECT_NE(text.find("left out of the picture: backbone Cartoon"), std::string::npos) << text;
    std::string done = "Ray-traced picture done: " + picture;
    (void)QTest::qWaitFor([&] { return ZelWindow->statusText().toStdString() == done; }, 60000);
    EXPECT_EQ(ZelWindow->statusText().toStdString(), done);
    QImage img(QString::fromStdString(picture));
    ASSERT_FALSE(img.isNull()) << "povray wrote no picture";
    save_png(img, "raytraced_without_cartoon.png");
    int lit = 0;
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++) lit += qGray(img.pixel(x, y)) > 40;
    // At least 200 × 150 / 50 = 600 pixels, that is 2% of the picture, must be brighter than grey
    // level 40.
    EXPECT_GT(lit, 200 * 150 / 50) << "the picture is nearly empty";
}

TEST_F(ToolWindowTest, GenerateWritesTheSceneUnderTheNameAsTyped) {
    start(data("1ubq.pdb"));
    // The name has no ending, and the file must be written under exactly this name, with nothing
    // added.
    std::string scene = dir + "/scene_without_ending";
    on_next_modal([&](QWidget* w) {
        auto* ray = qobject_cast<TRaySetup*>(w);
        ASSERT_NE(ray, nullptr);
        on_next_modal([&](QWidget* save) {
            auto* files = qobject_cast<QFileDialog*>(save);
            ASSERT_NE(files, nullptr);
            files->selectFile(QString::fromStdString(scene));
            QMetaObject::invokeMethod(files, "accept");
        });
        // Button3 generates the scene; it opens the save dialog that the nested handler answers.
        QTest::mouseClick(ray->Button3, Qt::LeftButton);
    });
    trigger({"&File", "&Raytrace..."});
    std::string text = read_file(scene);
    // The scene file must contain a camera and the first molecule, Molecule_1.
    EXPECT_NE(text.find("camera"), std::string::npos) << "no scene at " << scene;
    EXPECT_NE(text.find("Molecule_1"), std::string::npos);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ToolWindowTest, MissingPovraySaysSo) {
    start(data("1ubq.pdb"));
    on_next_modal([&](QWidget* w) {
        auto* ray = qobject_cast<TRaySetup*>(w);
        ASSERT_NE(ray, nullptr);
        // A path inside the test folder that does not exist stands for a missing executable.
        ray->Edit1->setText(QString::fromStdString(dir + "/no-povray"));
        QTest::mouseClick(ray->Button2, Qt::LeftButton);
    });
    trigger({"&File", "&Raytrace..."});
    // Exactly one error must be recorded, and it tells the user to check the executable path.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Can't execute POV-Ray engine. Check the POV-Ray executable path.");
}

}  // namespace
