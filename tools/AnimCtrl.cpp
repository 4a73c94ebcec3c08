/*
 * Builds the animation control panel: transport buttons, a world-number field, a world slider,
 * speed and frame-skip controls, a motion filter, and menus for what to animate and how. Each
 * widget writes straight into shared globals (anim_speed, anim_frame_skip, flexible_ratio,
 * flexible_animation, animate_models, anim_mode, animation_running, animpanel_left/top/visible).
 * FormShow reads those globals back into the widgets whenever the program, not the window system,
 * shows the panel. Steps go to the command interpreter for worlds, or to frame-step functions plus
 * a redraw for models. The main window reports world changes through animation_panel_show_world,
 * and recording to AVI calls back into the panel.
 */
#include "tools/AnimCtrl.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHideEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QShowEvent>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/anim_timer.h"
#include "app/commands.h"
#include "app/window_forms.h"
#include "core/config.h"
#include "core/hooks.h"
#include "model/worlds.h"
#include "platform/avi_compress_dialog.h"
#include "tools/avi_recorder.h"
#include "tools/tool_window.h"

namespace {

// The icon comes from the panel's style, so the five transport buttons follow the platform's media
// pictures.
QToolButton* media_button(QWidget* parent, QStyle::StandardPixmap picture, const char* hint, const char* name) {
    auto* b = new QToolButton(parent);
    b->setIcon(parent->style()->standardIcon(picture));
    b->setToolTip(hint);
    b->setObjectName(name);
    return b;
}

// Below this width a slider shows little more than its handle, which then
// cannot be dragged; the panel grows instead.
const int slider_room = 100;

QSlider* track_bar(QWidget* parent, int min, int max, int position, const char* name) {
    auto* t = new QSlider(Qt::Horizontal, parent);
    t->setMinimumWidth(slider_room);
    t->setRange(min, max);
    t->setValue(position);
    t->setObjectName(name);
    return t;
}

void repaint_windows() {
    if (AnimationCtrl) AnimationCtrl->repaint();
    if (ZelWindow) ZelWindow->repaint();
}

void show_frame_number(int frame) {
    if (AnimationCtrl) AnimationCtrl->ShowNumber(frame);
}

// The compression dialog is given the panel as its parent.
bool choose_compression(avi_compress_options* options) { return choose_avi_compression(AnimationCtrl, options); }

}  // namespace

// The QVBoxLayout built with this as parent becomes the dialog's layout, which BuildMenus then
// reads through layout(); so BuildMenus must run after it is made.
TAnimationCtrl::TAnimationCtrl(QWidget* owner) : QDialog(owner) {
    setObjectName("AnimationCtrl");
    setWindowTitle("Animation Control Panel");
    make_tool_window(this);
    bounce_backward = 0;
    auto* layout = new QVBoxLayout(this);
    BuildMenus();

    auto* buttons = new QHBoxLayout();
    BitBtn1 = media_button(this, QStyle::SP_MediaSkipBackward, "Begin", "BitBtn1");
    BitBtn2 = media_button(this, QStyle::SP_MediaSeekBackward, "Back", "BitBtn2");
    BitBtn3 = media_button(this, QStyle::SP_MediaPlay, "Play / Pause", "BitBtn3");
    BitBtn4 = media_button(this, QStyle::SP_MediaSeekForward, "Forward", "BitBtn4");
    BitBtn5 = media_button(this, QStyle::SP_MediaSkipForward, "End", "BitBtn5");
    for (QToolButton* b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5}) buttons->addWidget(b);
    MaskEdit1 = new QLineEdit("1", this);
    MaskEdit1->setObjectName("MaskEdit1");
    MaskEdit1->setToolTip("Current world");
    MaskEdit1->setMaximumWidth(60);
    buttons->addWidget(MaskEdit1);
    layout->addLayout(buttons);

    auto* GroupBox4 = new QGroupBox(this);
    auto* frame_row = new QHBoxLayout(GroupBox4);
    frame_row->addWidget(new QLabel("Frame", GroupBox4));
    // The world slider starts as 1..1; ShowWorld sets its real maximum from the world count.
    TrackBar3 = track_bar(GroupBox4, 1, 1, 1, "TrackBar3");
    frame_row->addWidget(TrackBar3);
    layout->addWidget(GroupBox4);

    auto* row = new QHBoxLayout();
    auto* GroupBox3 = new QGroupBox(this);
    GroupBox3->setToolTip("Animation speed");
    auto* speed = new QHBoxLayout(GroupBox3);
    speed->addWidget(new QLabel("Delay", GroupBox3));
    // The slider ends at 1000 while UpDown1's maximum comes from the setting's range, so the two
    // can disagree; TrackBar4Change resolves this through the spin box.
    TrackBar4 = track_bar(GroupBox3, 1, 1000, 40, "TrackBar4");
    UpDown1 = new TNumberSpinBox(GroupBox3);
    UpDown1->setObjectName("UpDown1");
    // At least one tick, and no more than a saved configuration keeps.
    UpDown1->setRange(1, int(setting_range("Animation speed").max));
    UpDown1->setValue(40);
    speed->addWidget(TrackBar4);
    speed->addWidget(UpDown1);
    row->addWidget(GroupBox3);
    auto* GroupBox1 = new QGroupBox(this);
    GroupBox1->setToolTip("Animation mode");
    auto* skip = new QHBoxLayout(GroupBox1);
    skip->addWidget(new QLabel("Skip", GroupBox1));
    UpDown2 = new TNumberSpinBox(GroupBox1);
    UpDown2->setObjectName("UpDown2");
    number_range skips = setting_range("Animation frame skip");
    UpDown2->setRange(int(skips.min), int(skips.max));
    skip->addWidget(UpDown2);
    row->addWidget(GroupBox1);
    layout->addLayout(row);

    auto* filter = new QHBoxLayout();
    CheckBox1 = new QCheckBox("Motion filter", this);
    CheckBox1->setObjectName("CheckBox1");
    // 750 on a 0..1000 slider gives a flexible_ratio of 0.75.
    TrackBar1 = track_bar(this, 0, 1000, 750, "TrackBar1");
    filter->addWidget(CheckBox1);
    filter->addWidget(TrackBar1);
    layout->addLayout(filter);

    connect(BitBtn1, &QToolButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QToolButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QToolButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QToolButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn5, &QToolButton::clicked, this, [this] { BitBtn5Click(); });
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    connect(TrackBar3, &QSlider::valueChanged, this, [this] { TrackBar3Change(); });
    connect(TrackBar4, &QSlider::valueChanged, this, [this] { TrackBar4Change(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    // The value after the click is the one stored.
    connect(UpDown1, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) { UpDown1Changing(v); });
    connect(UpDown2, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) { UpDown2Changing(v); });
}

// Each menu's checkable items form an exclusive QActionGroup, so checking one item clears the
// others in its menu.
void TAnimationCtrl::BuildMenus() {
    auto* bar = new QMenuBar(this);
    layout()->setMenuBar(bar);
    QMenu* file = bar->addMenu("&File");
    Rendertofile1 = file->addAction("&Render to file...", this, [this] { Rendertofile1Click(); });
    file->addSeparator();
    Close1 = file->addAction("&Close", this, [this] { close(); });
    QMenu* animate = bar->addMenu("&Animate");
    auto* animate_group = new QActionGroup(this);
    World1 = animate->addAction("&World", this, [this] { World1Click(); });
    Model1 = animate->addAction("&Model", this, [this] { Model1Click(); });
    // The camera has no animation of its own yet; the item only shows.
    Camera1 = animate->addAction("&Camera");
    for (QAction* a : {World1, Model1, Camera1}) {
        a->setCheckable(true);
        animate_group->addAction(a);
    }
    World1->setChecked(true);
    QMenu* mode = bar->addMenu("&Mode");
    auto* mode_group = new QActionGroup(this);
    Normal1 = mode->addAction("&Normal", this, [this] { Normal1Click(); });
    Reverse1 = mode->addAction("&Reverse", this, [this] { Reverse1Click(); });
    Loop1 = mode->addAction("&Loop", this, [this] { Loop1Click(); });
    Bounce1 = mode->addAction("&Bounce", this, [this] { Bounce1Click(); });
    for (QAction* a : {Normal1, Reverse1, Loop1, Bounce1}) {
        a->setCheckable(true);
        mode_group->addAction(a);
    }
    Normal1->setChecked(true);
}

// Minimising the main window hides the panel with it and restoring shows
// it again: those are the window system's (spontaneous) showings, which
// leave the panel as it was.
void TAnimationCtrl::showEvent(QShowEvent* e) {
    if (!e->spontaneous()) FormShow();
    QDialog::showEvent(e);
}

void TAnimationCtrl::hideEvent(QHideEvent* e) {
    if (!e->spontaneous()) FormHide();
    QDialog::hideEvent(e);
}

void TAnimationCtrl::moveEvent(QMoveEvent* e) {
    FormResize();
    QDialog::moveEvent(e);
}

void TAnimationCtrl::FormShow() {
    int number = cur_world ? cur_world->number : 1;
    ShowWorld(number, world_count);
    CheckBox1->setChecked(flexible_animation != 0);
    flexible_ratio = float(TrackBar1->value()) * 0.001f;
    (animate_models ? Model1 : World1)->setChecked(true);
    // ModeItem returns null for a mode outside 0..3, and then no item's check is changed.
    if (QAction* item = ModeItem(anim_mode)) item->setChecked(true);
    animpanel_visible = 1;
    // The place is the panel's own top-left, inside the frame that the
    // window manager adds, as it is kept and saved.
    setGeometry(QRect(QPoint(animpanel_left, animpanel_top), size()));
    // anim_speed is copied first because setting TrackBar4 runs TrackBar4Change, which can
    // overwrite anim_speed with the slider's clamped value; a saved 1500, say, would first become
    // 1000 and is then set again through UpDown1, as far as its range allows.
    int speed = anim_speed;
    TrackBar4->setValue(speed);
    UpDown1->setValue(speed);
    UpDown2->setValue(anim_frame_skip);
}

void TAnimationCtrl::FormHide() { animpanel_visible = 0; }

// Hidden, the panel keeps its saved place; only a move of the visible panel updates animpanel_left
// and animpanel_top.
void TAnimationCtrl::FormResize() {
    if (!isVisible()) return;
    animpanel_left = geometry().x();
    animpanel_top = geometry().y();
}

// Worlds step through the interpreter, which redraws and updates the world
// line; frames step here, followed by the frame number and a redraw.
void TAnimationCtrl::Step(const char* world_command, void (*frame_step)()) {
    // animate_models chooses between the two: 0 sends the interpreter command, 1 steps the current
    // world's frames.
    if (!animate_models) {
        exec_command(world_command, nullptr);
        return;
    }
    frame_step();
    ShowNumber(world_current_frame());
    rebuild_scene(nullptr);
    render_frame();
}

void TAnimationCtrl::BitBtn1Click() { Step("first_world", world_first_frame); }
void TAnimationCtrl::BitBtn2Click() { Step("previous_world", world_prev_frame); }
void TAnimationCtrl::BitBtn4Click() { Step("next_world", world_next_frame); }
void TAnimationCtrl::BitBtn5Click() { Step("last_world", world_last_frame); }

void TAnimationCtrl::ShowPlaying(bool playing) {
    BitBtn3->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    BitBtn3->setProperty("playing", playing);
}

void TAnimationCtrl::BitBtn3Click() {
    // animation_running flips between 0 and 1.
    animation_running = 1 - animation_running;
    if (animation_running) {
        ZelWindow->EnableTimer();
    } else {
        // Stopping halts the main window's Timer1 and resets the frame counter.
        ZelWindow->findChild<QTimer*>("Timer1")->stop();
        anim_frame_counter = 0;
    }
    ShowPlaying(animation_running != 0);
}

void TAnimationCtrl::ShowStopped() { ShowPlaying(false); }

void TAnimationCtrl::TrackBar1Change() { flexible_ratio = float(TrackBar1->value()) * 0.001f; }

void TAnimationCtrl::CheckBox1Click() { flexible_animation = CheckBox1->isChecked() ? 1 : 0; }

// The spin box clamps the slider's value to its own range, and anim_speed takes the clamped value
// read back from it.
void TAnimationCtrl::TrackBar4Change() {
    UpDown1->setValue(TrackBar4->value());
    anim_speed = UpDown1->value();
}

void TAnimationCtrl::UpDown1Changing(int position) { anim_speed = position; }

void TAnimationCtrl::UpDown2Changing(int position) { anim_frame_skip = position; }

void TAnimationCtrl::TrackBar3Change() {
    // After the jump the field shows the number of the world that is actually current.
    goto_world(TrackBar3->value());
    if (cur_world) ShowNumber(cur_world->number);
}

void TAnimationCtrl::World1Click() {
    animate_models = 0;
    World1->setChecked(true);
    // The world line takes over the display again, rather than this panel's frame number.
    update_world_status();
}

void TAnimationCtrl::Model1Click() {
    animate_models = 1;
    Model1->setChecked(true);
    ShowNumber(world_current_frame());
}

QAction* TAnimationCtrl::ModeItem(int mode) const {
    // The array order matches the mode numbers: 0 Normal, 1 Reverse, 2 Loop, 3 Bounce.
    QAction* const items[] = {Normal1, Reverse1, Loop1, Bounce1};
    return mode >= 0 && mode < 4 ? items[mode] : nullptr;
}

void TAnimationCtrl::SetMode(int mode) {
    // mode must be 0 to 3, because ModeItem returns null for any other value.
    anim_mode = mode;
    ModeItem(mode)->setChecked(true);
}

void TAnimationCtrl::Normal1Click() { SetMode(0); }
void TAnimationCtrl::Reverse1Click() { SetMode(1); }
void TAnimationCtrl::Loop1Click() { SetMode(2); }
void TAnimationCtrl::Bounce1Click() { SetMode(3); }

void TAnimationCtrl::ShowNumber(int number) { MaskEdit1->setText(QString::number(number)); }

void TAnimationCtrl::ShowWorld(int world_number, int count) {
    ShowNumber(world_number);
    // Set from the world line: going to the world it already shows is not
    // a move of the user's.
    QSignalBlocker block(TrackBar3);
    // A count below 1 still gives a maximum of 1: with 0 worlds the slider spans 1..1.
    TrackBar3->setMaximum(count < 1 ? 1 : count);
    TrackBar3->setValue(world_number);
}

void TAnimationCtrl::Rendertofile1Click() {
    QFileDialog dialog(this, "Save AVI file as...");
    dialog.setObjectName("SaveDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({"AVI animations (*.avi)", "All files (*)"});
    QByteArray chosen;
    // A cancelled dialog leaves chosen empty, and record_avi then gets nullptr instead of a file
    // name.
    if (dialog.exec() && !dialog.selectedFiles().isEmpty()) chosen = dialog.selectedFiles().first().toLocal8Bit();
    // The recorder only reaches the panel and the main window through these three callbacks.
    recorder_window w = {};
    w.repaint = repaint_windows;
    w.show_frame_number = show_frame_number;
    w.choose_compression = choose_compression;
    record_avi(chosen.isEmpty() ? nullptr : chosen.constData(), &w);
    // Afterwards the play button is set again from animation_running, whatever state the recording
    // left it in.
    ShowPlaying(animation_running != 0);
}

// Outside callers use this, and it does nothing while the panel has not been created.
void animation_panel_show_world(int number, int count) {
    if (AnimationCtrl) AnimationCtrl->ShowWorld(number, count);
}
