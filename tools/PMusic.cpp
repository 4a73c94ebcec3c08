/*
 * Dialog that lists the devices of a MIDI output and drives playback on one of them. Play opens
 * the chosen device through music_start and starts a 15 ms timer; each tick calls music_tick. Stop
 * halts the timer and the music together. It runs on each showing, hiding, output change, Close
 * and destruction, so the two stop in step. The output pointer starts at the system's output and
 * can be replaced before a showing.
 */
#include "tools/PMusic.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "core/hooks.h"
#include "platform/midi_out.h"
#include "tools/protein_music.h"
#include "tools/tool_window.h"

TProteinMusic::TProteinMusic(QWidget* owner) : TModalDialog(owner), output(&system_midi_output()) {
    setWindowTitle("Protein Music");
    make_tool_window(this);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    Label1 = new QLabel("Output device", this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setMinimumWidth(220);
    Label2 = new QLabel("BPM", this);
    // Shown for the user; the notes follow the timer alone.
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName("TrackBar1");
    TrackBar1->setRange(50, 200);
    TrackBar1->setValue(120);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(TrackBar1, 1, 1);
    layout->addLayout(grid);
    Label3 = new QLabel("No MIDI output was found.", this);
    Label3->setObjectName("Label3");
    Label3->hide();
    layout->addWidget(Label3);
    auto* buttons = new QHBoxLayout();
    Button1 = new QPushButton("&Play", this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton("&Close", this);
    Button2->setObjectName("Button2");
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TProteinMusic::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TProteinMusic::Button2Click);
    Timer1 = new QTimer(this);
    // Notes are timed in ticks of 15 ms, the tick a desktop timer delivers
    // when asked for 1 ms.
    Timer1->setInterval(15);
    connect(Timer1, &QTimer::timeout, this, &TProteinMusic::Timer1Timer);
}

TProteinMusic::~TProteinMusic() { Stop(); }

void TProteinMusic::UseOutput(midi_output& out) {
    Stop();
    output = &out;
}

void TProteinMusic::showEvent(QShowEvent* e) {
    FormShow();
    TModalDialog::showEvent(e);
    center_on_screen(this);
}

// However the window goes away, the device is left closed and silent.
void TProteinMusic::hideEvent(QHideEvent* e) {
    Stop();
    TModalDialog::hideEvent(e);
}

// The list is refilled only when devices exist. With none, the old entries stay, Play is disabled
// and Label3 says so. DeviceCount is kept for Button1Click to check.
void TProteinMusic::FormShow() {
    DeviceCount = output->device_count();
    if (DeviceCount != 0) {
        ComboBox1->clear();
        for (const std::string& name : music_device_names(*output)) ComboBox1->addItem(QString::fromStdString(name));
        ComboBox1->setCurrentIndex(0);
        Button1->setEnabled(true);
    } else {
        Button1->setEnabled(false);
    }
    Label3->setVisible(DeviceCount == 0);
    Stop();
}

void TProteinMusic::Stop() {
    Timer1->stop();
    music_stop();
    Button1->setText("&Play");
}

// Button1 toggles. While music_playing is set, a click stops. Otherwise the click opens the device
// at the combo's current index. Only when that succeeds does the button relabel itself and start
// the timer.
void TProteinMusic::Button1Click() {
    if (music_playing) {
        Stop();
        return;
    }
    if (DeviceCount == 0) return;
    if (!music_start(*output, ComboBox1->currentIndex())) {
        error_box("Can't open MIDI output device");
        return;
    }
    Button1->setText("&Stop");
    Timer1->start();
}

// Stopping first lets the dialog end with RESULT_CANCEL and no note left sounding.
void TProteinMusic::Button2Click() {
    Stop();
    done(RESULT_CANCEL);
}

void TProteinMusic::Timer1Timer() { music_tick(); }
