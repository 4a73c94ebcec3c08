// The preferences window: edits the program's settings and the view of the
// current world in place, with no copy and no Cancel; each control writes
// its value the moment the user changes it, and the window decides whether
// the 3-D view is redrawn at once. It also registers the program as the
// handler of structure-file extensions.
#pragma once
#include <QDialog>
#include <functional>
#include <vector>

#include "app/number_boxes.h"
#include "tools/preferences.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class TLightPicker;

class TSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSetupDialog(QWidget* owner);

    // Shows the window on its General page, or on its Tinker page.
    void ShowGeneral();
    void ShowTinker();

    void FormShow();
    void set_light();
    void OKBtnClick();
    void TabSheet2Show();
    void Button1Click();
    void Button2Click();
    void ResetScale(style_scale s);
    // The light-position picker's mouse (picker pixels).
    void Image1MouseDown(Qt::MouseButton button, int x, int y);
    void Image1MouseMove(int x, int y);
    void Image1MouseUp();

    bool SaveSetupOnExit() const;

    int selected_light = 0;
    unsigned char picker_dragging = 0;

    QTabWidget *PageControl1, *GlobalPages, *WorldPages;
    QCheckBox* RealtimeBox;  // "Apply changes in realtime"
    QCheckBox* SaveSetupBox;  // "Save setup on exit"
    QPushButton* OKBtn;
    QListWidget* ListBox1;
    QPushButton *Button1, *Button2;
    QLineEdit *Edit1, *Edit4;
    QRadioButton* QualityButtons[4];  // RadioButton2..RadioButton5
    QSlider* ScaleSliders[SCALE_COUNT];  // TrackBar3, 4, 6, 7, 8
    QPushButton* ResetButtons[SCALE_COUNT];
    TNumberSpinBox* UpDown1;  // the strands box with its edit Edit2
    QSlider *TrackBar1, *TrackBar2, *TrackBar5, *TrackBar10, *TrackBar11, *TrackBar12, *TrackBar13, *TrackBar14;
    QSlider* Elevation;
    QComboBox* ComboBox1;
    QCheckBox* CheckBox4;  // the selected light's "Enabled"
    QPushButton* BackgroundPanels[9];  // GP1..GP9
    QPushButton *Panel7, *Panel3, *Panel4;  // ambient, diffuse, specular
    TLightPicker* Image1;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ShowPage(QWidget* page);
    bool placed = false;  // centred on its first showing
    QWidget* GeneralPage();
    QWidget* FileIOPage();
    QWidget* DisplayPage();
    QWidget* CalculationsPage();
    QWidget* EnvironmentPage();
    QWidget* StylePage();
    QCheckBox* Check(QWidget* page, const char* caption, const char* name, std::function<int()> get,
                     std::function<void(int)> set, std::function<void()> changed = {});
    QSlider* Slider(QWidget* page, const char* name, int min, int max, std::function<int()> position,
                    std::function<void(int)> set, std::function<void()> changed = {});
    void LightColour(QPushButton* panel, int which);
    void ShowColour(QPushButton* panel, int packed);
    light& SelectedLight();
    void Frame();
    void FullRedraw();

    std::vector<std::function<void()>> loaders;  // each sets a control from its setting, quietly
    QWidget* TinkerPage = nullptr;
    QWidget* GeneralSheet = nullptr;
};
