// "Protein Music": plays a repeated note on a MIDI output device chosen by
// the user.
#pragma once
#include "app/modal_dialog.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class midi_output;

class TProteinMusic : public TModalDialog {
    Q_OBJECT
public:
    explicit TProteinMusic(QWidget* owner);
    ~TProteinMusic() override;
    // The output whose devices are listed and played on (the system's
    // unless a test gives another); takes effect at the next showing.
    void UseOutput(midi_output& out);

    QLabel *Label1, *Label2;
    QLabel* Label3;  // says that no MIDI output was found, when none was
    QComboBox* ComboBox1;
    QSlider* TrackBar1;
    QPushButton *Button1, *Button2;
    QTimer* Timer1;
    int DeviceCount = 0;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void FormShow();
    void Button1Click();
    void Button2Click();
    void Timer1Timer();
    void Stop();
    midi_output* output;
};
