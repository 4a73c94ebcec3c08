// Raytracing Setup: image size, quality and switches for POV-Ray; writes the
// current world's scene and starts the ray tracer on it, or only writes the
// scene to a file the user names. Made for each use and shown modally.
#pragma once
#include "app/modal_dialog.h"
#include "tools/raytrace.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TRaySetup : public TModalDialog {
    Q_OBJECT
public:
    explicit TRaySetup(QWidget* owner);

    void FormCreate();
    void FormShow();
    void CheckBox5Click();
    void Edit1Change();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    // The dialog's settings as the launch takes them.
    ray_setup Settings() const;
    // Says where the picture will go, before it is drawn.
    void ShowPicturePath();
    // After a size was refused, the size box that holds it shows its last
    // valid text again.
    void ShowValidSizes();

    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4;
    QComboBox* ComboBox1;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5;
    QPushButton *Button1, *Button2, *Button3, *Button4;
    QLabel* PictureLabel;

protected:
    void showEvent(QShowEvent* e) override;
};
