/*
 * Raytracing setup dialog. Settings gathers the controls into a ray_setup, which both the launch
 * and the picture-path label read. Edit1 writes the POV-Ray path straight into povray_path on
 * every change. Raytrace hands the settings to raytrace_world; when a run started, a timer owned
 * by the parent, or by the application, follows it after the dialog has closed. Generate checks
 * the size, closes the dialog and writes the scene to a file the user names. A refused size puts
 * the last valid text back in the size boxes.
 */
#include "tools/RaySetupDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "app/GLView.h"
#include "app/MainWindow.h"
#include "app/number_boxes.h"
#include "core/config.h"
#include "model/records.h"

namespace {

QCheckBox* check_box(QWidget* parent, const char* caption, bool checked, const char* name) {
    auto* c = new QCheckBox(caption, parent);
    c->setChecked(checked);
    c->setObjectName(name);
    return c;
}

QLineEdit* edit(QWidget* parent, const QString& text, const char* name) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    return e;
}

QPushButton* button(QWidget* parent, const char* caption, const char* name) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// Follows a POV-Ray run after the dialog has gone, until it has told how the
// run ended. The timer rests while a message about the end is shown.
void follow_run(QObject* owner, const raytrace_run& started) {
    auto* timer = new QTimer(owner);
    // The run is copied into a shared pointer, so the lambda keeps its own copy between ticks,
    // apart from the caller's local.
    auto run = std::make_shared<raytrace_run>(started);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, run] {
        // The timer is stopped before watch_raytrace is called, so no tick arrives while that call
        // works or shows its message. A result of 0 restarts it at 200 ms; any other value ends
        // the timer, which is deleted later from the event loop.
        timer->stop();
        if (watch_raytrace(run.get()) == 0)
            timer->start();
        else
            timer->deleteLater();
    });
    timer->start(200);
}

}  // namespace

TRaySetup::TRaySetup(QWidget* owner) : TModalDialog(owner) {
    setObjectName("RaySetup");
    setWindowTitle("Raytracing Setup");
    auto* layout = new QVBoxLayout(this);
    auto* path_row = new QHBoxLayout();
    Edit1 = edit(this, QString(), "Edit1");
    // An empty stored path leaves the box empty. The text is read in the local 8-bit encoding, the
    // same one Edit1Change writes back.
    if (*povray_path) Edit1->setText(QString::fromLocal8Bit(povray_path));
    Button1 = button(this, "&Browse...", "Button1");
    path_row->addWidget(Edit1);
    path_row->addWidget(Button1);
    auto* form = new QFormLayout();
    form->addRow("POV Ray executable path:", path_row);
    Edit4 = edit(this, QString(), "Edit4");
    form->addRow("Command line options:", Edit4);
    Edit2 = edit(this, "640", "Edit2");
    Edit3 = edit(this, "480", "Edit3");
    // Both size boxes remember their last valid text, which ShowValidSizes puts back after a
    // refused size.
    keep_valid_text(Edit2);
    keep_valid_text(Edit3);
    form->addRow("Image width:", Edit2);
    form->addRow("Image height:", Edit3);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->addItems({"Worst", "Medium", "Best"});
    form->addRow("Image quality:", ComboBox1);
    layout->addLayout(form);
    CheckBox5 = check_box(this, "Preserve window dimensions", true, "CheckBox5");
    CheckBox1 = check_box(this, "Antialiasing", true, "CheckBox1");
    CheckBox2 = check_box(this, "Radiosity", false, "CheckBox2");
    CheckBox3 = check_box(this, "Shadows", true, "CheckBox3");
    CheckBox4 = check_box(this, "Background", false, "CheckBox4");
    auto* boxes = new QGridLayout();
    boxes->addWidget(CheckBox5, 0, 0, 1, 2);
    boxes->addWidget(CheckBox1, 1, 0);
    boxes->addWidget(CheckBox2, 1, 1);
    boxes->addWidget(CheckBox3, 2, 0);
    boxes->addWidget(CheckBox4, 2, 1);
    layout->addLayout(boxes);
    PictureLabel = new QLabel(this);
    PictureLabel->setObjectName("PictureLabel");
    PictureLabel->setWordWrap(true);
    layout->addWidget(PictureLabel);
    auto* buttons = new QHBoxLayout();
    Button2 = button(this, "Ray&trace", "Button2");
    Button3 = button(this, "&Generate POV Ray input file", "Button3");
    Button4 = button(this, "&Cancel", "Button4");
    Button2->setDefault(true);
    for (QPushButton* b : {Button2, Button3, Button4}) buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(CheckBox5, &QCheckBox::toggled, this, [this] { CheckBox5Click(); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(Edit4, &QLineEdit::textChanged, this, [this] { ShowPicturePath(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    // FormCreate picks "Best". The two calls after it set the size boxes' enabled state and fill
    // the picture label before the first showing.
    FormCreate();
    CheckBox5Click();
    ShowPicturePath();
}

void TRaySetup::FormCreate() { ComboBox1->setCurrentIndex(2); }

void TRaySetup::showEvent(QShowEvent* e) {
    FormShow();
    TModalDialog::showEvent(e);
}

void TRaySetup::FormShow() { CheckBox5Click(); }

void TRaySetup::CheckBox5Click() {
    // With "Preserve window dimensions" checked, the size boxes are disabled; Settings then also
    // carries the view's size through device_size.
    bool own_size = !CheckBox5->isChecked();
    Edit2->setEnabled(own_size);
    Edit3->setEnabled(own_size);
}

void TRaySetup::Edit1Change() {
    QByteArray text = Edit1->text().toLocal8Bit();
    // The copy is bounded by CFG_TEXT_MAX, so a longer path is cut short in the setting while the
    // box keeps it whole.
    snprintf(povray_path, CFG_TEXT_MAX, "%s", text.constData());
}

void TRaySetup::Button1Click() {
    QString name = QFileDialog::getOpenFileName(this, "POV-Ray executable", QString(), "All files (*)");
    if (!name.isEmpty()) Edit1->setText(name);
}

ray_setup TRaySetup::Settings() const {
    ray_setup s;
    s.povray_path = Edit1->text().toLocal8Bit().toStdString();
    s.width_text = Edit2->text().toLocal8Bit().toStdString();
    s.height_text = Edit3->text().toLocal8Bit().toStdString();
    s.preserve_window = CheckBox5->isChecked();
    if (ZelWindow) ZelWindow->view()->device_size(&s.view_width, &s.view_height);
    s.quality_item = ComboBox1->currentIndex();
    s.antialiasing = CheckBox1->isChecked();
    s.radiosity = CheckBox2->isChecked();
    s.shadows = CheckBox3->isChecked();
    s.background = CheckBox4->isChecked();
    s.options = Edit4->text().toLocal8Bit().toStdString();
    // The picture lands in the folder the program was started in, under a
    // fixed name; a "+O" among the user's options chooses another. The
    // status line names it when the ray tracer starts.
    s.picture = QDir::current().absoluteFilePath("zelmoranthe.png").toLocal8Bit().toStdString();
    return s;
}

void TRaySetup::ShowPicturePath() {
    // Only changes to Edit4 refresh this label after construction, since the options may hold a
    // "+O" that chooses another picture.
    PictureLabel->setText("The picture goes to " + QString::fromLocal8Bit(ray_picture_path(Settings()).c_str()));
}

void TRaySetup::ShowValidSizes() {
    for (QLineEdit* box : {Edit2, Edit3})
        if (!image_side_fits(box->text().toLocal8Bit().toStdString())) show_valid_text(box);
}

void TRaySetup::Button2Click() {
    raytrace_run run;
    // The result chooses the path. 1 means the size was refused, and the dialog stays open with
    // the sizes restored. 0 means a run began and is followed. Any other value closes the dialog
    // without following.
    int started = raytrace_world(Settings(), &run);
    if (started == 1) {
        ShowValidSizes();
        return;
    }
    // The follower is owned by the parent, or by the application when there is none, so it does
    // not depend on the dialog, which closes next.
    if (started == 0) follow_run(parentWidget() ? (QObject*)parentWidget() : qApp, run);
    done(RESULT_OK);
}

void TRaySetup::Button3Click() {
    // With no current world, or one with no molecules, the button does nothing and the dialog
    // stays open.
    if (!cur_world || !cur_world->molecules) return;
    ray_setup s = Settings();
    int width, height;
    if (!ray_image_size(s, &width, &height)) {
        ShowValidSizes();
        return;
    }
    // The dialog closes before the save dialog opens, so the file chooser comes up over the
    // parent. Cancelling it writes nothing.
    done(RESULT_OK);
    QString name = QFileDialog::getSaveFileName(parentWidget(), "Save POV Ray input file", QString(),
                                                "POV Ray files (*.pov);;All files (*)");
    if (name.isEmpty()) return;
    write_ray_scene(s, name.toLocal8Bit().constData(), width, height);
}

void TRaySetup::Button4Click() { done(RESULT_CANCEL); }
