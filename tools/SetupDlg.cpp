/*
 * Preferences window with global and per-world tab sets whose controls are bound to settings by
 * loaders, a list of closures filled while the pages are built. Check and Slider each add a loader
 * that reads a setting into its control with signals blocked, then connect the control to a setter
 * and an optional redraw. FormShow runs every loader on each showing, so the controls follow
 * settings changed elsewhere. Changes redraw only while realtime is checked, and Close always
 * rebuilds and renders. World settings go to the current world's view, or to default_view when
 * there is no world.
 */
#include "tools/SetupDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/GLView.h"
#include "app/MainWindow.h"
#include "core/config.h"
#include "core/hooks.h"
#include "platform/file_types.h"
#include "platform/registry.h"
#include "render/shapes.h"
#include "tools/tinker.h"
#include "tools/tool_window.h"

// The 61 x 61 light-position picker: silver with a red cross at the light.
class TLightPicker : public QWidget {
public:
    TLightPicker(TSetupDialog* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        setFixedSize(61, 61);
        setObjectName("Image1");
    }
    // px and py place the cross in widget pixels. set_light fills them through picker_cross, and
    // 30,30 is the middle of the 61-pixel square.
    int px = 30, py = 30;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xC0, 0xC0, 0xC0));
        p.setPen(Qt::red);
        p.drawLine(px, py - 5, px, py + 5);
        p.drawLine(px - 5, py, px + 5, py);
    }
    // Presses, moves and releases go to the dialog, which tracks the drag itself. Without mouse
    // tracking, Qt sends moves only while a button is held, and Image1MouseMove also ignores them
    // unless a press started a drag.
    void mousePressEvent(QMouseEvent* e) override {
        owner_->Image1MouseDown(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        owner_->Image1MouseMove(e->position().toPoint().x(), e->position().toPoint().y());
    }
    void mouseReleaseEvent(QMouseEvent*) override { owner_->Image1MouseUp(); }

private:
    TSetupDialog* owner_;
};

namespace {

// With no current world, the world pages read and write default_view instead.
view* cur_view() { return cur_world ? cur_world->view : default_view; }

// Returns the page's box layout, making a vertical one when the page has none. Successive Check
// calls on a page therefore stack in one column.
QBoxLayout* page_layout(QWidget* page) {
    auto* l = qobject_cast<QBoxLayout*>(page->layout());
    return l ? l : new QVBoxLayout(page);
}

// Flat, auto-filled buttons of 32 x 22 act as colour swatches, which ShowColour paints with a
// style sheet.
QPushButton* colour_panel(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setFixedSize(32, 22);
    b->setFlat(true);
    b->setAutoFillBackground(true);
    return b;
}

// A 0x00BBGGRR colour as Qt's colour and back.
QColor qcolor_of(int packed) { return QColor(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF); }
// For example, red 0x12, green 0x34 and blue 0x56 pack to 0x563412.
int packed_of(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

}  // namespace

TSetupDialog::TSetupDialog(QWidget* owner) : QDialog(owner) {
    setObjectName("SetupDialog");
    setWindowTitle("Zelmoranthe preferences");
    make_tool_window(this);
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    GlobalPages = new QTabWidget(PageControl1);
    GlobalPages->setObjectName("GlobalPages");
    // GeneralSheet is kept so the tab-change handler and FormShow can tell when the General page
    // is current.
    GeneralSheet = GeneralPage();
    GlobalPages->addTab(GeneralSheet, "General");
    GlobalPages->addTab(FileIOPage(), "File I/O");
    GlobalPages->addTab(DisplayPage(), "Display");
    GlobalPages->addTab(CalculationsPage(), "Calculations");
    TinkerPage = new QWidget(GlobalPages);
    TinkerPage->setObjectName("TinkerPage");
    GlobalPages->addTab(TinkerPage, "Tinker");
    // The page says where the programs were looked for when none was found.
    auto* tinker_note = new QLabel(TinkerPage);
    tinker_note->setObjectName("TinkerNote");
    tinker_note->setWordWrap(true);
    page_layout(TinkerPage)->addWidget(tinker_note);
    page_layout(TinkerPage)->addStretch(1);
    // This loader runs on every showing, so the note reflects tinker_missing_text at that moment.
    loaders.push_back([tinker_note] { tinker_note->setText(QString::fromLocal8Bit(tinker_missing_text().c_str())); });
    WorldPages = new QTabWidget(PageControl1);
    WorldPages->setObjectName("WorldPages");
    WorldPages->addTab(EnvironmentPage(), "Environment");
    WorldPages->addTab(StylePage(), "Style");
    PageControl1->addTab(GlobalPages, "Global preferences");
    PageControl1->addTab(WorldPages, "World preferences");
    layout->addWidget(PageControl1);

    auto* foot = new QHBoxLayout();
    RealtimeBox = new QCheckBox("Apply changes in realtime", this);
    RealtimeBox->setObjectName("RealtimeBox");
    RealtimeBox->setChecked(true);
    SaveSetupBox = new QCheckBox("Save setup on exit", this);
    SaveSetupBox->setObjectName("SaveSetupBox");
    SaveSetupBox->setChecked(true);
    OKBtn = new QPushButton("&Close", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    foot->addWidget(RealtimeBox);
    foot->addWidget(SaveSetupBox);
    foot->addStretch(1);
    foot->addWidget(OKBtn);
    layout->addLayout(foot);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    // Switching to the General tab selects the registered extensions in the list, leaving other
    // selections as they are.
    connect(GlobalPages, &QTabWidget::currentChanged, this, [this] {
        if (GlobalPages->currentWidget() == GeneralSheet) TabSheet2Show();
    });
}

// Both Frame and FullRedraw do nothing unless realtime is checked. FullRedraw also calls
// rebuild_scene before drawing, and is used for changes such as scales, strands and quality.
void TSetupDialog::Frame() {
    if (RealtimeBox->isChecked()) render_frame();
}

void TSetupDialog::FullRedraw() {
    if (!RealtimeBox->isChecked()) return;
    rebuild_scene(nullptr);
    render_frame();
}

QCheckBox* TSetupDialog::Check(QWidget* page, const char* caption, const char* name, std::function<int()> get,
                               std::function<void(int)> set, std::function<void()> changed) {
    auto* box = new QCheckBox(caption, page);
    box->setObjectName(name);
    page_layout(page)->addWidget(box);
    // The blocker keeps loading from reaching the setter, so a showing writes no setting. Any
    // non-zero value shows as checked, and a toggle stores 1 or 0 before running changed, when one
    // was given.
    loaders.push_back([box, get] {
        QSignalBlocker quiet(box);
        box->setChecked(get() != 0);
    });
    connect(box, &QCheckBox::toggled, this, [set, changed](bool on) {
        set(on ? 1 : 0);
        if (changed) changed();
    });
    return box;
}

QSlider* TSetupDialog::Slider(QWidget* page, const char* name, int min, int max, std::function<int()> position,
                              std::function<void(int)> set, std::function<void()> changed) {
    auto* s = new QSlider(Qt::Horizontal, page);
    s->setObjectName(name);
    s->setRange(min, max);
    // position may convert the setting into a slider position, as the stereo angle and the scales
    // do; set converts it back.
    loaders.push_back([s, position] {
        QSignalBlocker quiet(s);
        s->setValue(position());
    });
    connect(s, &QSlider::valueChanged, this, [set, changed](int p) {
        set(p);
        if (changed) changed();
    });
    return s;
}

QWidget* TSetupDialog::GeneralPage() {
    auto* page = new QWidget(this);
    Check(page, "Display toolbar", "CheckBox7", [] { return opt_display_toolbar; },
          [](int v) { opt_display_toolbar = v; },
          [] {
              // The main window's resize handling shows or hides the toolbars.
              if (!ZelWindow) return;
              QResizeEvent e(ZelWindow->size(), ZelWindow->size());
              QApplication::sendEvent(ZelWindow, &e);
          });
    Check(page, "Confirm 'Remove all'", "CheckBox2", [] { return opt_confirm_destroy; },
          [](int v) { opt_confirm_destroy = v; });
    Check(page, "Confirm exit", "CheckBox3", [] { return opt_confirm_exit; }, [](int v) { opt_confirm_exit = v; });
    // One setting with the value the program reads when it starts.
    Check(page, "Allow multiple instances", "CheckBox19", [] { return opt_multiple_instances; }, [](int v) {
        opt_multiple_instances = v;
        // The value is written to the registry at once, as well as to the setting in memory.
        registry_write_int("HKEY_CURRENT_USER", "Software\\Zelmoranthe", "AllowMultipleInstances", v);
    });
    auto* layout = page_layout(page);
    layout->addWidget(new QLabel("Temporary files path:", page));
    Edit4 = new QLineEdit(page);
    Edit4->setObjectName("Edit4");
    layout->addWidget(Edit4);
    loaders.push_back([this] {
        QSignalBlocker quiet(Edit4);
        Edit4->setText(QString::fromLocal8Bit(temp_files_path));
    });
    // Each change of text sets the temporary files path; the loader blocks this signal, so a
    // showing does not.
    connect(Edit4, &QLineEdit::textChanged, this,
            [](const QString& text) { set_temp_files_path(text.toLocal8Bit().toStdString()); });
    auto* types = new QGroupBox("File types", page);
    auto* row = new QHBoxLayout(types);
    ListBox1 = new QListWidget(types);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setSelectionMode(QAbstractItemView::MultiSelection);
    for (const std::string& e : registrable_extensions()) ListBox1->addItem(QString::fromStdString(e));
    // Sorting is turned on after filling, so the list shows the extensions in order whatever order
    // registrable_extensions gave.
    ListBox1->setSortingEnabled(true);
    auto* buttons = new QVBoxLayout();
    Button1 = new QPushButton("Register", types);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton("Unregister", types);
    Button2->setObjectName("Button2");
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch(1);
    row->addWidget(ListBox1);
    row->addLayout(buttons);
    layout->addWidget(types);
    layout->addStretch(1);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    return page;
}

QWidget* TSetupDialog::FileIOPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* general = new QGroupBox("General Preferences", page);
    Check(general, "Auto-recognize file type", "CheckBox22", [] { return opt_auto_format; },
          [](int v) { opt_auto_format = v; });
    Check(general, "Center molecules on loading", "CheckBox15", [] { return opt_auto_center; },
          [](int v) { opt_auto_center = v; });
    Check(general, "New world for new molecule", "CheckBox21", [] { return opt_create_new_world; },
          [](int v) { opt_create_new_world = v; });
    Check(general, "Rebuild bonds on loading", "CheckBox6", [] { return opt_rebuild_bonds; },
          [](int v) { opt_rebuild_bonds = v; });
    auto* zel = new QGroupBox("ZEL Preferences", page);
    Check(zel, "Replace existing worlds", "CheckBox16", [] { return opt_replace_worlds; },
          [](int v) { opt_replace_worlds = v; });
    auto* pdb = new QGroupBox("PDB Preferences", page);
    auto* first = Check(pdb, "Load first model only", "CheckBox17", [] { return opt_first_model_only; },
                        [](int v) { opt_first_model_only = v; });
    auto* models = Check(pdb, "Multiple models as trajectory", "CheckBox18", [] { return opt_multiple_models; },
                         [](int v) { opt_multiple_models = v; });
    auto* conect = Check(pdb, "Save CONECT record", "CheckBox23", [] { return opt_save_conect; },
                         [](int v) { opt_save_conect = v; });
    auto* hetero = Check(pdb, "CONECT for heteroatoms only", "CheckBox24", [] { return opt_conect_hetero_only; },
                         [](int v) { opt_conect_hetero_only = v; });
    Check(pdb, "Skip water molecules", "CheckBox25", [] { return opt_skip_water; }, [](int v) { opt_skip_water = v; });
    // A checked "Load first model only" disables "Multiple models as trajectory". Only a checked
    // "Save CONECT record" enables "CONECT for heteroatoms only". The loader below sets the same
    // states on showing, because the boxes' own loaders block their toggled signals.
    connect(first, &QCheckBox::toggled, models, [models](bool on) { models->setEnabled(!on); });
    connect(conect, &QCheckBox::toggled, hetero, [hetero](bool on) { hetero->setEnabled(on); });
    loaders.push_back([models, hetero] {
        models->setEnabled(opt_first_model_only == 0);
        hetero->setEnabled(opt_save_conect != 0);
    });
    auto* ps = new QGroupBox("PostScript Preferences", page);
    Check(ps, "Render background", "CheckBox9", [] { return ps_background; }, [](int v) { ps_background = v; });
    Check(ps, "Use smooth shading", "CheckBox10", [] { return ps_smooth; }, [](int v) { ps_smooth = v; });
    // ps_quality is a float; the slider holds its whole part, from 5 to 100.
    TrackBar14 = Slider(ps, "TrackBar14", 5, 100, [] { return int(ps_quality); }, [](int p) { ps_quality = f32(p); });
    page_layout(ps)->addWidget(new QLabel("Quality", ps));
    page_layout(ps)->addWidget(TrackBar14);
    for (QGroupBox* g : {general, zel, pdb, ps}) layout->addWidget(g);
    return page;
}

QWidget* TSetupDialog::DisplayPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* quality = new QGroupBox("Rendering quality", page);
    auto* qrow = new QHBoxLayout(quality);
    const char* captions[4] = {"Low", "Medium", "Good", "Excellent"};
    for (int i = 0; i < 4; i++) {
        QRadioButton* b = QualityButtons[i] = new QRadioButton(captions[i], quality);
        b->setObjectName(QString("RadioButton%1").arg(i + 2));
        qrow->addWidget(b);
        // clicked fires only for the user, not for the loader's setChecked, so a showing rebuilds
        // nothing. A click sets render_quality to 1 to 4 for buttons 0 to 3. It then makes the
        // view's GL context current before build_shape_lists runs, and redraws fully.
        connect(b, &QRadioButton::clicked, this, [this, i] {
            render_quality = i + 1;
            QualityButtons[i]->setChecked(true);
            if (ZelWindow) ZelWindow->view()->makeCurrent();
            build_shape_lists();
            FullRedraw();
        });
    }
    // The buttons show the quality in force.
    loaders.push_back([this] {
        // A render_quality outside 1 to 4 leaves the buttons as they were.
        if (render_quality >= 1 && render_quality <= 4) QualityButtons[render_quality - 1]->setChecked(true);
    });
    auto* form = new QFormLayout();
    TrackBar5 = Slider(page, "TrackBar5", 0, 25, [] { return int(pickup_precision); },
                       [](int p) { pickup_precision = f32(p); });
    // A holder of its own keeps the box out of the page's column.
    auto* cursor = new QWidget(page);
    Check(cursor, "Disable mouse cursor", "CheckBox20", [] { return opt_disable_cursor; },
          [](int v) { opt_disable_cursor = v; });
    // Separation redraws only while the current view has stereo set; the angle below also redraws
    // while rb is set.
    TrackBar10 = Slider(page, "TrackBar10", 0, 300, [] { return int(stereo_separation); },
                        [](int p) { stereo_separation = f32(p); }, [this] {
                            if (cur_view()->stereo) Frame();
                        });
    TrackBar11 = Slider(page, "TrackBar11", 0, 200, [] { return position_of_stereo_angle(stereo_angle); },
                        [](int p) { stereo_angle = stereo_angle_of_position(p); }, [this] {
                            if (cur_view()->stereo || cur_view()->rb) Frame();
                        });
    // Decay has no redraw callback, so moving it only stores blur_decay.
    TrackBar2 = Slider(page, "TrackBar2", 1, 200, [] { return blur_decay; }, [](int p) { blur_decay = p; });
    auto fog = [this] {
        // Fog changes redraw only while dc is set in the current view.
        if (cur_view()->dc) Frame();
    };
    TrackBar12 = Slider(page, "TrackBar12", 1, 500, [] { return fog_front; }, [](int p) { fog_front = p; }, fog);
    TrackBar13 = Slider(page, "TrackBar13", 1, 500, [] { return fog_back; }, [](int p) { fog_back = p; }, fog);
    // The slider shows fov, but a move stores through set_perspective on the current view rather
    // than into fov directly.
    TrackBar1 = Slider(page, "TrackBar1", 20, 400, [] { return int(fov); },
                       [](int p) { set_perspective(cur_view(), p); }, [this] { Frame(); });
    form->addRow("Mouse: Pickup precision", TrackBar5);
    form->addRow("", cursor);
    form->addRow("Stereo view: Separation", TrackBar10);
    form->addRow("Angle", TrackBar11);
    form->addRow("Motion blur: Decay", TrackBar2);
    form->addRow("Fog: Front", TrackBar12);
    form->addRow("Back", TrackBar13);
    form->addRow("Perspective", TrackBar1);
    layout->addWidget(quality);
    layout->addLayout(form);
    return page;
}

QWidget* TSetupDialog::CalculationsPage() {
    auto* page = new QWidget(this);
    Check(page, "Superimpose C-alpha atoms only", "CheckBox14", [] { return opt_superimpose_ca; },
          [](int v) { opt_superimpose_ca = v; });
    auto* layout = page_layout(page);
    layout->addWidget(new QLabel("Neighborhood size (angstroms):", page));
    Edit1 = new QLineEdit(page);
    Edit1->setObjectName("Edit1");
    keep_valid_text(Edit1);
    layout->addWidget(Edit1);
    layout->addStretch(1);
    loaders.push_back([this] {
        QSignalBlocker quiet(Edit1);
        // Fifteen significant digits show the stored value without the rounding that the default
        // six digits would make.
        Edit1->setText(QString::number(double(neighborhood_size), 'g', 15));
    });
    // Read when the edit is finished, so a half-typed number raises nothing.
    connect(Edit1, &QLineEdit::editingFinished, this, [this] {
        read_float_box(Edit1, setting_range("Neighborhood size"), &neighborhood_size);
    });
    return page;
}

// selected_light is the combo's row, 0 to 7, and indexes the lights of the current view.
light& TSetupDialog::SelectedLight() { return cur_view()->lights[selected_light]; }

void TSetupDialog::ShowColour(QPushButton* panel, int packed) {
    panel->setStyleSheet(QString("background-color: %1; border: 1px solid gray;").arg(qcolor_of(packed).name()));
    // The style sheet paints the swatch with the colour's #rrggbb name; the "packed" property
    // keeps the 0x00BBGGRR value on the button.
    panel->setProperty("packed", packed);
}

void TSetupDialog::LightColour(QPushButton* panel, int which) {
    connect(panel, &QPushButton::clicked, this, [this, which] {
        light& l = SelectedLight();
        // which is 0, 1 or 2 for ambient, diffuse or specular. The chooser opens at the colour in
        // force, and a cancelled chooser gives an invalid colour and changes nothing.
        f32* c = which == 0 ? l.ambient : which == 1 ? l.diffuse : l.specular;
        QColor chosen = QColorDialog::getColor(qcolor_of(packed_light_color(c)), this);
        if (!chosen.isValid()) return;
        set_light_color(c, packed_of(chosen));
        // set_light repaints the swatches from the stored light before the frame is drawn.
        set_light();
        Frame();
    });
}

QWidget* TSetupDialog::EnvironmentPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* background = new QGroupBox("Background", page);
    auto* bg_layout = new QHBoxLayout(background);
    Check(background, "Background gradient", "CheckBox12", [] { return int(cur_view()->nbg); },
                           [](int v) { cur_view()->nbg = u8(v); }, [this] { Frame(); });
    bg_layout->addWidget(new QLabel("Main color --->", background));
    auto* grid = new QGridLayout();
    for (int k = 0; k < 9; k++) {
        // Nine swatches, GP1 to GP9, fill a 3 x 3 grid at k / 3 and k % 3, so k = 5 lands in row
        // 1, column 2. Each edits bg[k] of the current view.
        QPushButton* p = BackgroundPanels[k] = colour_panel(background, QString("GP%1").arg(k + 1).toLatin1());
        grid->addWidget(p, k / 3, k % 3);
        connect(p, &QPushButton::clicked, this, [this, k] {
            QColor chosen = QColorDialog::getColor(qcolor_of(cur_view()->bg[k]), this);
            if (!chosen.isValid()) return;
            cur_view()->bg[k] = packed_of(chosen);
            ShowColour(BackgroundPanels[k], cur_view()->bg[k]);
            Frame();
        });
    }
    loaders.push_back([this] {
        for (int k = 0; k < 9; k++) ShowColour(BackgroundPanels[k], cur_view()->bg[k]);
    });
    bg_layout->addLayout(grid);
    layout->addWidget(background);

    auto* lights = new QGroupBox("Lights", page);
    auto* lights_layout = new QGridLayout(lights);
    ComboBox1 = new QComboBox(lights);
    ComboBox1->setObjectName("ComboBox1");
    for (int i = 1; i <= 8; i++) ComboBox1->addItem(QString("Light %1").arg(i));
    CheckBox4 = new QCheckBox("Enabled", lights);
    CheckBox4->setObjectName("CheckBox4");
    Panel7 = colour_panel(lights, "Panel7");
    Panel3 = colour_panel(lights, "Panel3");
    Panel4 = colour_panel(lights, "Panel4");
    Image1 = new TLightPicker(this, lights);
    Elevation = new QSlider(Qt::Vertical, lights);
    Elevation->setObjectName("Elevation");
    Elevation->setRange(-150, 150);
    lights_layout->addWidget(ComboBox1, 0, 0, 1, 2);
    lights_layout->addWidget(CheckBox4, 1, 0, 1, 2);
    lights_layout->addWidget(new QLabel("Ambient", lights), 2, 0);
    lights_layout->addWidget(Panel7, 2, 1);
    lights_layout->addWidget(new QLabel("Diffuse", lights), 3, 0);
    lights_layout->addWidget(Panel3, 3, 1);
    lights_layout->addWidget(new QLabel("Specular", lights), 4, 0);
    lights_layout->addWidget(Panel4, 4, 1);
    lights_layout->addWidget(new QLabel("Position", lights), 0, 2);
    lights_layout->addWidget(Image1, 1, 2, 4, 1);
    lights_layout->addWidget(Elevation, 1, 3, 4, 1);
    layout->addWidget(lights);
    layout->addStretch(1);
    // An index of -1, given when the combo has no current item, is ignored. Otherwise the picked
    // light's values are shown through set_light, with no redraw.
    connect(ComboBox1, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        if (i < 0) return;
        selected_light = i;
        set_light();
    });
    connect(CheckBox4, &QCheckBox::toggled, this, [this](bool on) {
        SelectedLight().enabled = on ? 1 : 0;
        set_light();
        Frame();
    });
    LightColour(Panel7, 0);
    LightColour(Panel3, 1);
    LightColour(Panel4, 2);
    // The elevation only shows the light's height; moving it puts it back.
    connect(Elevation, &QSlider::valueChanged, this, [this] {
        set_light();
        Frame();
    });
    return page;
}

QWidget* TSetupDialog::StylePage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* scale = new QGroupBox("Scale", page);
    auto* grid = new QGridLayout(scale);
    const char* captions[SCALE_COUNT] = {"Line", "Point", "Cylinder", "Sphere", "Ribbon"};
    const char* slider_names[SCALE_COUNT] = {"TrackBar3", "TrackBar4", "TrackBar6", "TrackBar7", "TrackBar8"};
    const char* reset_names[SCALE_COUNT] = {"Button4", "Button3", "Button5", "Button6", "Button7"};
    for (int i = 0; i < SCALE_COUNT; i++) {
        style_scale s = style_scale(i);
        // Each scale is a float that position_of_scale and scale_of_position convert to and from
        // slider positions 1 to 100; each move rebuilds the scene.
        ScaleSliders[i] = Slider(
            scale, slider_names[i], 1, 100, [s] { return position_of_scale(s, *scale_field(cur_view(), s)); },
            [s](int p) { *scale_field(cur_view(), s) = scale_of_position(s, p); }, [this] { FullRedraw(); });
        ResetButtons[i] = new QPushButton("Reset", scale);
        ResetButtons[i]->setObjectName(reset_names[i]);
        grid->addWidget(new QLabel(captions[i], scale), i, 0);
        grid->addWidget(ScaleSliders[i], i, 1);
        grid->addWidget(ResetButtons[i], i, 2);
        connect(ResetButtons[i], &QPushButton::clicked, this, [this, s] { ResetScale(s); });
    }
    layout->addWidget(scale);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel("Number of strands:", page));
    UpDown1 = new TNumberSpinBox(page);
    UpDown1->setObjectName("UpDown1");
    UpDown1->setRange(0, 100);
    row->addWidget(UpDown1);
    layout->addLayout(row);
    loaders.push_back([this] {
        QSignalBlocker quiet(UpDown1);
        // strands_box_of and ns_of_strands_box convert between the stored ns and the box's range
        // of 0 to 100.
        UpDown1->setValue(strands_box_of(cur_view()->ns));
    });
    // The value after the click is the one stored.
    connect(UpDown1, qOverload<int>(&QSpinBox::valueChanged), this, [this](int p) {
        cur_view()->ns = ns_of_strands_box(p);
        FullRedraw();
    });
    // sl is loaded as 0 or 1, whatever non-zero value it holds.
    Check(page, "Stipple lines", "CheckBox13", [] { return int(cur_view()->sl != 0); },
          [](int v) { cur_view()->sl = v; });
    layout->addStretch(1);
    return page;
}

void TSetupDialog::ResetScale(style_scale s) {
    *scale_field(cur_view(), s) = 1.0f;
    // The slider shows 1.0 without storing its own rounding of it.
    QSignalBlocker quiet(ScaleSliders[s]);
    ScaleSliders[s]->setValue(position_of_scale(s, 1.0f));
    FullRedraw();
}

void TSetupDialog::ShowGeneral() { ShowPage(GeneralSheet); }

void TSetupDialog::ShowTinker() { ShowPage(TinkerPage); }

// The first showing puts the window in the middle of the screen: left to the
// window manager, a window this tall may open with its title bar above the
// screen. Later showings keep the place the user gave it.
void TSetupDialog::ShowPage(QWidget* page) {
    // Both tab levels are set, so the page shows even when "World preferences" was the current
    // tab.
    PageControl1->setCurrentWidget(GlobalPages);
    GlobalPages->setCurrentWidget(page);
    if (!placed) {
        adjustSize();
        center_on_screen(this);
        placed = true;
    }
    bring_up(this);
}

void TSetupDialog::showEvent(QShowEvent* e) {
    FormShow();
    QDialog::showEvent(e);
}

// Every control takes its value without writing anything back: opening the
// window changes no setting.
void TSetupDialog::FormShow() {
    for (const auto& load : loaders) load();
    // The Tinker tab is shown only while opt_use_tinker is set; this is checked on every showing.
    GlobalPages->setTabVisible(GlobalPages->indexOf(TinkerPage), opt_use_tinker != 0);
    {
        // Blocking the combo keeps the restored index from calling set_light; the single call
        // follows.
        QSignalBlocker quiet(ComboBox1);
        ComboBox1->setCurrentIndex(selected_light);
    }
    set_light();
    // This covers the case where General is already current, when no tab-change signal fires.
    if (GlobalPages->currentWidget() == GeneralSheet) TabSheet2Show();
}

void TSetupDialog::set_light() {
    const light& l = SelectedLight();
    // Blocking both controls keeps the display from writing enabled or redrawing. The elevation
    // takes the light's z position cut to an int.
    QSignalBlocker quiet_enabled(CheckBox4);
    QSignalBlocker quiet_elevation(Elevation);
    CheckBox4->setChecked(l.enabled != 0);
    ShowColour(Panel7, packed_light_color(l.ambient));
    ShowColour(Panel3, packed_light_color(l.diffuse));
    ShowColour(Panel4, packed_light_color(l.specular));
    picker_cross(l, &Image1->px, &Image1->py);
    Image1->update();
    Elevation->setValue(int(l.position[2]));
}

void TSetupDialog::Image1MouseDown(Qt::MouseButton button, int x, int y) {
    // Any button starts a drag. Left moves the light to the point at once; right sets its x and y
    // position to 0 and keeps z.
    picker_dragging = 1;
    if (button == Qt::LeftButton) {
        Image1MouseMove(x, y);
    } else if (button == Qt::RightButton) {
        SelectedLight().position[0] = 0;
        SelectedLight().position[1] = 0;
        set_light();
        Frame();
    }
}

void TSetupDialog::Image1MouseMove(int x, int y) {
    if (!picker_dragging) return;
    // picker_move turns widget coordinates into the light's position, and set_light then places
    // the cross from the stored position.
    picker_move(&SelectedLight(), x, y);
    set_light();
    Frame();
}

void TSetupDialog::Image1MouseUp() { picker_dragging = 0; }

void TSetupDialog::OKBtnClick() {
    // Close rebuilds and draws whether realtime is on or off, so changes made with realtime off
    // appear.
    hide();
    rebuild_scene(nullptr);
    render_frame();
}

void TSetupDialog::TabSheet2Show() {
    // Each registered extension found in the list is selected; the selection of other items stays
    // as it was.
    for (const std::string& e : registered_extensions())
        for (QListWidgetItem* item : ListBox1->findItems(QString::fromStdString(e), Qt::MatchExactly))
            item->setSelected(true);
}

namespace {

// Gathers the selected extensions in list order, which is sorted.
std::vector<std::string> selected_extensions(QListWidget* list) {
    std::vector<std::string> chosen;
    for (int i = 0; i < list->count(); i++)
        if (list->item(i)->isSelected()) chosen.push_back(list->item(i)->text().toStdString());
    return chosen;
}

}  // namespace

// Registration uses this executable's path in the local 8-bit encoding; the last argument is true
// to register and false to unregister.
void TSetupDialog::Button1Click() {
    QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
    register_file_types(program.constData(), selected_extensions(ListBox1), true);
}

void TSetupDialog::Button2Click() {
    QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
    // The selection is cleared only when unregistering reports success; after registering it
    // stays.
    if (register_file_types(program.constData(), selected_extensions(ListBox1), false)) ListBox1->clearSelection();
}

bool TSetupDialog::SaveSetupOnExit() const { return SaveSetupBox->isChecked(); }
