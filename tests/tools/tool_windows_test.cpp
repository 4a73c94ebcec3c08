// The tool windows under a real X server: the periodic table, the mouse
// help card, the gradient editor, protein music on a recording MIDI output
// and the Tinker menu's programs, reached from their menu items and worked
// with real mouse events. Screenshots of the screen go to ZEL_TOOL_PNG_DIR.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <fstream>

#include "app/MainWindow.h"
#include "app/window_forms.h"
#include "core/config.h"
#include "model/colors.h"
#include "model/editing.h"
#include "model/records.h"
#include "tests/app/window_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/tools/fake_midi.h"
#include "tools/GradEdit.h"
#include "tools/Mouse.h"
#include "tools/PMusic.h"
#include "tools/PeriodicTable.h"
#include "tools/SetupDlg.h"
#include "tools/tinker.h"

namespace {

// The colour of a point of a widget, grabbed from the screen.
QRgb screen_pixel(const QImage& screen, QWidget* w, QPoint p) {
    // mapToGlobal gives screen coordinates, so the image must be a grab of the whole screen, as
    // screen_shot returns, not a grab of the widget alone.
    QPoint g = w->mapToGlobal(p);
    return screen.pixel(g);
}

// The pointer moved over a widget with no button down.
void hover(QWidget* w, QPoint p) {
    // Sent straight to the widget with sendEvent, so its move handler has run and updated its
    // labels before the caller's next check.
    QMouseEvent move(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// A negative x in p, as in the default (-1, -1), clicks the widget's centre instead. processEvents
// afterwards lets repaints and queued signals from the click finish before the caller checks.
void click(QWidget* w, QPoint p = QPoint(-1, -1)) {
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p.x() < 0 ? w->rect().center() : p);
    QApplication::processEvents();
}

class ToolWindowTest : public WindowTest {
protected:
    void SetUp() override {
        // custom_colormap is global and the gradient test writes stop 4 and expects it kept
        // between showings, so each test starts from all-zero stops or one test's colours would
        // carry into the next.
        WindowTest::SetUp();
        for (uint32_t& c : custom_colormap) c = 0;
    }
    // The whole X screen, as the user sees it.
    static QImage screen_shot(const char* name) {
        return grab_screen(QString(ZEL_TOOL_PNG_DIR) + "/" + name + ".png");
    }
    // Starts the program with these lines in its configuration file.
    void start_with(const std::string& settings, const std::string& file) {
        // The temporary ofstream is destroyed at the end of this statement, which flushes and
        // closes the file before start reads it; the file's old contents are replaced.
        std::ofstream(config_path) << settings;
        start(file);
    }
};

// ---- Periodic table ---------------------------------------------------------

TEST_F(ToolWindowTest, PeriodicTableShowsCarbonThenTheClickedElement) {
    start(data("1ubq.pdb"));
    trigger({"&Window", "&Periodic Table"});
    TPeriodicSystem* p = PeriodicSystem;
    ASSERT_TRUE(p->isVisible());
    EXPECT_EQ(p->windowTitle().toStdString(), "Periodic System");
    // With no element chosen yet, the table opens on carbon, element 6, and its button is the
    // checked one.
    EXPECT_EQ(p->LabelName->text().toStdString(), "Carbon");
    EXPECT_EQ(p->LabelNumber->text().toStdString(), "Atomic number: 6");
    EXPECT_TRUE(p->SpeedButton(6)->isChecked());
    EXPECT_EQ(current_element, 6);
    int buttons = 0;
    for (QToolButton* b : p->findChildren<QToolButton*>())
        if (b->objectName().startsWith("SpeedButton")) buttons++;
    // One button for each element from hydrogen, 1, up to Mt, 109.
    EXPECT_EQ(buttons, 109);
    EXPECT_EQ(p->SpeedButton(109)->text().toStdString(), "Mt");
    // La sits below the main table, under the third column.
    EXPECT_GT(p->SpeedButton(57)->y(), p->SpeedButton(88)->y());
    // Element 88 is in the last row of the main table, so La, 57, lies below it and lines up with
    // Sc, 21.
    EXPECT_EQ(p->SpeedButton(57)->x(), p->SpeedButton(21)->x());
    screen_shot("periodic_carbon");

    // The buttons behave as one exclusive group: checking hydrogen unchecks carbon, and
    // current_element follows the click.
    click(p->SpeedButton(1));
    EXPECT_EQ(current_element, 1);
    EXPECT_TRUE(p->SpeedButton(1)->isChecked());
    EXPECT_FALSE(p->SpeedButton(6)->isChecked());
    EXPECT_EQ(p->LabelName->text().toStdString(), "Hydrogen");
    EXPECT_EQ(p->LabelSymbol->text().toStdString(), "H");
    EXPECT_EQ(p->LabelMass->text().toStdString(), "Atomic mass: 1.0079");
    EXPECT_EQ(p->LabelAtomicRadius->text().toStdString(), "Atomic radius: 0.08 nm");
    EXPECT_EQ(p->LabelVdwRadius->text().toStdString(), "Van der Waals radius: 0.20 nm");
    // Hydrogen's density, written with three decimals, rounds to 0.000.
    EXPECT_EQ(p->LabelDensity->text().toStdString(), "Density: 0.000 g/cm3");
    click(p->SpeedButton(26));
    EXPECT_EQ(p->LabelName->text().toStdString(), "Iron");
    screen_shot("periodic_iron");

    // Closing keeps the element; the builder makes atoms of it.
    p->close();
    // Reopening shows the element left checked when the window closed, iron, 26, not carbon again.
    trigger({"&Window", "&Periodic Table"});
    EXPECT_EQ(p->LabelNumber->text().toStdString(), "Atomic number: 26");
    EXPECT_TRUE(p->SpeedButton(26)->isChecked());
    molecule* m = add_atom(0, 0, 0);
    ASSERT_NE(m, nullptr);
    // The atom added after the window is closed takes current_element, so it is iron.
    EXPECT_EQ(m->residua->atoms->element, 26);
    p->close();
}

// ---- Mouse help ----------------------------------------------------------------

TEST_F(ToolWindowTest, MouseHelpListsTheBindingsAndClosesOnAClickOnItsSurface) {
    start("");
    trigger({"&Help", "&Mouse commands reference"});
    TMouseBox* box = MouseBox;
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle().toStdString(), "Mouse commands reference");
    QStringList texts;
    for (QLabel* l : box->findChildren<QLabel*>()) texts << l->text();
    // Fourteen labels make up the card; the two checked texts are a binding and its action.
    EXPECT_EQ(texts.size(), 14);
    EXPECT_TRUE(texts.contains("Left+right buttons or left button+Shift"));
    EXPECT_TRUE(texts.contains("Inverting selection"));
    screen_shot("mouse_help");
    QLabel* text = box->findChildren<QLabel*>().at(0);
    click(text);
    EXPECT_TRUE(box->isVisible()) << "a click on a text keeps the card";
    // Point (2, 2) is on the card's own surface, off every label, and that click closes it.
    click(box, QPoint(2, 2));
    EXPECT_FALSE(box->isVisible());
}

// ---- Gradient editor -------------------------------------------------------------

TEST_F(ToolWindowTest, GradientEditorSetsAStopAndTheRampFollows) {
    start("");
    bool checked = false;
    // The handler runs while the editor's modal loop is running; checked proves it ran before
    // trigger returned.
    on_next_modal([&checked](QWidget* w) {
        auto* g = dynamic_cast<TGradientEditor*>(w);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->windowTitle().toStdString(), "Gradient Editor");
        TGradientImage* strip = g->Image1;
        int width = strip->width();
        // The hovers below show stop 1 at the left edge and stop 10 at the right, so the ten stops
        // sit 369 / 9 = 41 pixels apart: stop 3 at 123, stop 4 at 164, stop 5 at 205.
        EXPECT_EQ(width, 369);
        QImage black = screen_shot("gradient_black");
        // All stops are still zero, so the strip is black all along.
        EXPECT_EQ(qGray(screen_pixel(black, strip, QPoint(200, 30))), 0);
        hover(strip, QPoint(width - 1, 30));
        EXPECT_EQ(g->Panel1->text().toStdString(), "10");
        hover(strip, QPoint(0, 30));
        EXPECT_EQ(g->Panel1->text().toStdString(), "1");
        // A press on stop 4's zone opens the colour dialog; white is chosen.
        on_next_modal([](QWidget* d) {
            auto* c = dynamic_cast<QColorDialog*>(d);
            ASSERT_NE(c, nullptr);
            // The dialog opens on the stop's current colour, black, because the map was cleared in
            // SetUp.
            EXPECT_EQ(c->currentColor(), QColor(0, 0, 0));
            c->setCurrentColor(Qt::white);
            c->accept();
        });
        // x = 160 is nearer stop 4, at 164, than stop 3 at 123; the press opens the colour dialog
        // modally, so by the next line the handler above has chosen white.
        QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(160, 30));
        // The stop is kept as 0xRRGGBB, so white is 0xFFFFFF.
        EXPECT_EQ(custom_colormap[4], 0xFFFFFFu);
        QImage white = screen_shot("gradient_white_stop");
        EXPECT_EQ(qGray(screen_pixel(white, strip, QPoint(164, 30))), 255);
        int half = qGray(screen_pixel(white, strip, QPoint(143, 30)));
        // From 123 to 164 the ramp rises from black to white over 41 pixels; 143 is 20 pixels up,
        // so its grey is about 255 * 20 / 41 = 124.
        EXPECT_NEAR(half, 255 * 20 / 41, 2) << "half way up the segment before the stop";
        EXPECT_EQ(qGray(screen_pixel(white, strip, QPoint(123, 30))), 0);
        // Stops 3 and 5 are still black, so the ramp falls back to zero on both sides of the white
        // stop.
        EXPECT_EQ(qGray(screen_pixel(white, strip, QPoint(205, 30))), 0);
        // Cancel leaves the stop alone.
        on_next_modal([](QWidget* d) {
            auto* c = dynamic_cast<QColorDialog*>(d);
            ASSERT_NE(c, nullptr);
            c->setCurrentColor(Qt::red);
            c->reject();
        });
        QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(160, 30));
        EXPECT_EQ(custom_colormap[4], 0xFFFFFFu);
        checked = true;
        // Button2 ends the dialog with result 1, as checked once trigger returns.
        g->Button2->click();
    });
    trigger({"S&tyle", "&Color map", "&Custom..."});
    EXPECT_TRUE(checked);
    EXPECT_EQ(GradientEditor->result(), 1);
    // The ramp is built from the custom stops: white in the middle of stop 4.
    EXPECT_GT(color_ramp[444][0], 0.9f);
    // Entry 0 of the ramp stays dark because stop 1 is still black.
    EXPECT_LT(color_ramp[0][0], 0.1f);
    EXPECT_EQ(custom_colormap[4], 0xFFFFFFu) << "the stops are kept between showings";

    on_next_modal([](QWidget* w) {
        auto* g = dynamic_cast<TGradientEditor*>(w);
        ASSERT_NE(g, nullptr);
        // Button1 sets every stop back to zero and redraws, but does not end the dialog.
        click(g->Button1);
        for (uint32_t c : custom_colormap) EXPECT_EQ(c, 0u);
        QImage reset = screen_shot("gradient_reset");
        EXPECT_EQ(qGray(screen_pixel(reset, g->Image1, QPoint(164, 30))), 0);
        // Closing through the title bar ends the dialog with result 2.
        g->close();  // the title bar: Cancel
    });
    trigger({"S&tyle", "&Color map", "&Custom..."});
    EXPECT_EQ(GradientEditor->result(), 2);
}

// ---- Protein music ------------------------------------------------------------------

// The recorded log: the device opened, full volume, notes each ended before
// the next, and at the end the note ended, the channel silenced and the
// device closed. Returns the number of notes.
int check_music_log(const std::vector<std::string>& log, const std::string& device) {
    // A valid log has at least six entries: open, volume, one note on and off, and the three
    // closing entries; with fewer, the indexing below is not reached and 0 notes are returned.
    EXPECT_GE(log.size(), 6u);
    if (log.size() < 6) return 0;
    EXPECT_EQ(log[0], "open " + device);
    EXPECT_EQ(log[1], MIDI_VOLUME_FULL);
    int notes = 0;
    size_t i = 2;
    // Counts note entries from the third one on; each even-numbered entry must be a note on and
    // each odd one a note off. For example open 1, volume, on, off, on, off, all notes off, volume
    // off, close gives four note entries and returns 2.
    for (; log[i] == MIDI_NOTE_ON || log[i] == MIDI_NOTE_OFF; i++) {
        EXPECT_EQ(log[i], notes % 2 == 0 ? MIDI_NOTE_ON : MIDI_NOTE_OFF) << i;
        notes++;
    }
    EXPECT_EQ(notes % 2, 0) << "the last note was ended";
    // Whatever follows the notes must be exactly these three entries, in this order.
    EXPECT_EQ(std::vector<std::string>(log.begin() + i, log.end()),
              (std::vector<std::string>{MIDI_ALL_NOTES_OFF, MIDI_VOLUME_OFF, "close"}));
    return notes / 2;
}

TEST_F(ToolWindowTest, ProteinMusicPlaysOnTheChosenDeviceAndStops) {
    // The toy setting makes the Have Fun submenu visible; the test without it expects the submenu
    // hidden.
    start_with("Use toys: 1\n", data("1ubq.pdb"));
    QAction* music = item({"&Help", "Have &Fun!", "Protein &Music"});
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(item({"&Help", "Have &Fun!"})->isVisible());
    fake_midi_output out;
    out.devices = {"Midi Through Port-0", "Synth"};
    // The output is set before the window opens, so its list of devices comes from the fake.
    ProteinMusic->UseOutput(out);
    on_next_modal([&out](QWidget* w) {
        auto* m = dynamic_cast<TProteinMusic*>(w);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->windowTitle().toStdString(), "Protein Music");
        ASSERT_EQ(m->ComboBox1->count(), 2);
        EXPECT_EQ(m->ComboBox1->currentIndex(), 0);
        EXPECT_EQ(m->ComboBox1->itemText(1).toStdString(), "Synth");
        EXPECT_TRUE(m->Button1->isEnabled());
        EXPECT_FALSE(m->Label3->isVisible());
        EXPECT_EQ(m->TrackBar1->value(), 120);
        // Choosing Synth, index 1, is why the log's open entry names device "1".
        m->ComboBox1->setCurrentIndex(1);
        click(m->Button1);
        EXPECT_EQ(m->Button1->text().toStdString(), "&Stop");
        // Real waiting time lets the music timer play notes; at least two are expected.
        QTest::qWait(400);
        screen_shot("protein_music_playing");
        click(m->Button1);
        EXPECT_EQ(m->Button1->text().toStdString(), "&Play");
        EXPECT_GE(check_music_log(out.log, "1"), 2);
        // opened is -1 once the device is closed again.
        EXPECT_EQ(out.opened, -1);
        // Play again, then close through the title bar while playing.
        out.log.clear();
        // Play starts again, so the close below happens while notes are sounding.
        click(m->Button1);
        QTest::qWait(200);
        m->close();
        EXPECT_EQ(out.opened, -1) << "closing left the device open";
        // Closing while playing still writes a complete log: the notes ended, the channel silenced
        // and the device closed.
        check_music_log(out.log, "1");
    });
    music->trigger();
    EXPECT_FALSE(ProteinMusic->isVisible());
    EXPECT_EQ(ProteinMusic->result(), 2);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ToolWindowTest, ProteinMusicWithoutDevicesCannotPlay) {
    start_with("Use toys: 1\n", "");
    fake_midi_output none;
    ProteinMusic->UseOutput(none);
    on_next_modal([&none](QWidget* w) {
        auto* m = dynamic_cast<TProteinMusic*>(w);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->DeviceCount, 0);
        EXPECT_FALSE(m->Button1->isEnabled());
        // The window says why nothing can play.
        EXPECT_TRUE(m->Label3->isVisible());
        EXPECT_EQ(m->Label3->text().toStdString(), "No MIDI output was found.");
        screen_shot("protein_music_no_device");
        // A click on the disabled Play button emits nothing, so no device is opened and the log
        // stays empty.
        click(m->Button1);
        EXPECT_TRUE(none.log.empty());
        click(m->Button2);
    });
    trigger({"&Help", "Have &Fun!", "Protein &Music"});
    EXPECT_FALSE(ProteinMusic->isVisible());
}

TEST_F(ToolWindowTest, ProteinMusicReportsADeviceThatCannotBeOpened) {
    start_with("Use toys: 1\n", "");
    fake_midi_output out;
    out.devices = {"Busy synth"};
    // The fake refuses to open device 0, the only one listed.
    out.refused = 0;
    ProteinMusic->UseOutput(out);
    on_next_modal([](QWidget* w) {
        auto* m = dynamic_cast<TProteinMusic*>(w);
        ASSERT_NE(m, nullptr);
        click(m->Button1);
        EXPECT_EQ(errors, std::vector<std::string>{"Can't open MIDI output device"});
        EXPECT_EQ(m->Button1->text().toStdString(), "&Play");
        click(m->Button2);
    });
    trigger({"&Help", "Have &Fun!", "Protein &Music"});
    // The refused open leaves the log empty, and the panel stays ready to play.
    EXPECT_TRUE(out.log.empty());
}

TEST_F(ToolWindowTest, WithoutToysTheMusicIsNotOffered) {
    start("");
    // Without the toy setting the Have Fun submenu is hidden.
    EXPECT_FALSE(item({"&Help", "Have &Fun!"})->isVisible());
}

// ---- Tinker menu ---------------------------------------------------------------------

TEST_F(ToolWindowTest, TinkerMenuListsTheProgramsFoundAndStartsThem) {
    // Two stub programs that exit at once stand for TINKER's programs; distgeom and optimize are
    // absent, so only two program items are expected.
    std::string dir = make_temp_dir();
    std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0700);
    for (const char* program : {"minimize", "dynamic"}) {
        std::string path = dir + "/" + program;
        std::ofstream(path) << "#!/bin/sh\nexit 0\n";
        chmod(path.c_str(), 0755);
    }
    std::string args = dir + "/args";
    // The stub terminal records its working directory (pwd -P, without symlinks), then its
    // arguments one per line, and touches a .done file last, so the test waits for .done before
    // reading both files.
    std::ofstream(bin + "/x-terminal-emulator") << "#!/bin/sh\npwd -P > " << args << ".cwd; printf '%s\\n' \"$@\" > "
                                                << args << "; touch " << args << ".done\n";
    chmod((bin + "/x-terminal-emulator").c_str(), 0755);
    std::string old_path = getenv("PATH");
    // Putting the stub's folder first on PATH makes the program start the stub instead of a real
    // terminal; the old PATH is restored once the checks are done.
    setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    start_with("Use TINKER program: 1\nTINKER executable path: " + dir + "\nTemporary files path: " + dir + "\n",
               data("1ubq.pdb"));
    QAction* tinker = item({"&Tinker"});
    ASSERT_NE(tinker, nullptr);
    EXPECT_TRUE(tinker->isVisible());
    QStringList captions;
    for (QAction* a : tinker->menu()->actions()) captions << a->text();
    // The empty caption is the separator; each program item follows the program file found.
    EXPECT_EQ(captions, (QStringList{"Setup &TINKER", "", "&Minimize", "Molecular &Dynamics"}));
    choose({"&Tinker", "Molecular &Dynamics"});
    (void)QTest::qWaitFor([&] { return access((args + ".done").c_str(), F_OK) == 0; });
    // The run works in a folder of its own inside ours in the temporary files
    // folder, which the status line names: the terminal starts there, and
    // the program gets the coordinate file by its name there.
    std::string folder = read_file(args + ".cwd");
    // Only the first line of the recorded directory is kept, dropping pwd's newline.
    folder = folder.substr(0, folder.find('\n'));
    EXPECT_EQ(folder.rfind(dir + "/zelmoranthe-", 0), 0u) << folder;
    // The first "/tinker-" after dir begins the last path component, so the run folder sits
    // directly inside the program's own temporary folder.
    EXPECT_EQ(folder.find("/tinker-", dir.size()), folder.rfind('/')) << folder;
    // The terminal gets -e, then the program's path, then the remaining arguments as one line
    // each, the coordinate file by its bare name among them.
    std::string expected = "-e\n" + dir + "/dynamic\ntinker.xyz\nd:/tinker/mm3.prm\n10000\n \n \n \n";
    EXPECT_EQ(read_file(args), expected);
    // The coordinate file was written into the run folder before the terminal started.
    EXPECT_EQ(read_file(folder + "/tinker.xyz").substr(0, 7), "   602 ");
    EXPECT_EQ(ZelWindow->statusText().toStdString(), "TINKER works in " + folder + "; its results stay there.");
    screen_shot("tinker_started");
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_TRUE(errors.empty());
    close_window();
    // After the window closes, no error that was reported may contain MEMDEBUG.
    for (const std::string& e : errors) EXPECT_EQ(e.find("MEMDEBUG"), std::string::npos) << e;
}

// No program in the TINKER directory: the menu and the set-up page say
// where they were looked for and which setting names that folder.
TEST_F(ToolWindowTest, TinkerMenuWithoutProgramsSaysWhereTheyWereLookedFor) {
    std::string dir = make_temp_dir();
    start_with("Use TINKER program: 1\nTINKER executable path: " + dir + "\n", data("1ubq.pdb"));
    std::string note = "No TINKER programs (distgeom, minimize, dynamic, optimize) were found in \"" + dir +
                       "\", the TINKER directory named by the setting \"TINKER executable path\" in zel.cfg.";
    QAction* tinker = item({"&Tinker"});
    ASSERT_NE(tinker, nullptr);
    show_menu(ZelWindow->menuBar(), "&Tinker");
    ASSERT_TRUE(tinker->menu()->isVisible());
    QList<QAction*> items = tinker->menu()->actions();
    // Setup item, separator, and one disabled note in place of the missing programs.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[2]->text().toStdString(), "No TINKER programs in the folder of \"TINKER executable path\"");
    EXPECT_FALSE(items[2]->isEnabled());
    QRect shown = tinker->menu()->actionGeometry(items[2]).translated(tinker->menu()->mapToGlobal(QPoint(0, 0)));
    // The note's rectangle, moved to screen coordinates, must lie wholly on the primary screen.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(shown));
    screen_shot("tinker_menu_without_programs");
    // A click on Setup TINKER opens the set-up dialog; qWaitFor gives it up to a second to appear.
    QTest::mouseClick(tinker->menu(), Qt::LeftButton, Qt::NoModifier,
                      tinker->menu()->actionGeometry(items[0]).center());
    (void)QTest::qWaitFor([] { return SetupDialog->isVisible(); }, 1000);
    auto* label = SetupDialog->findChild<QLabel*>("TinkerNote");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text().toStdString(), note);
    screen_shot("tinker_page_without_programs");
    SetupDialog->hide();
}

}  // namespace
