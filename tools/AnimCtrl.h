// Animation Control Panel: steps through the worlds or the coordinate frames
// of the current world, holds the playback settings the main window's timer
// uses, starts and pauses playback and records the animation as a movie.
#pragma once
#include <QDialog>

#include "app/number_boxes.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QSlider;
class QToolButton;

class TAnimationCtrl : public QDialog {
    Q_OBJECT
public:
    explicit TAnimationCtrl(QWidget* owner);

    void FormShow();
    void FormHide();
    void FormResize();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void TrackBar1Change();
    void CheckBox1Click();
    void TrackBar4Change();
    void UpDown1Changing(int position);
    void UpDown2Changing(int position);
    void TrackBar3Change();
    void World1Click();
    void Model1Click();
    void Normal1Click();
    void Reverse1Click();
    void Loop1Click();
    void Bounce1Click();
    void Rendertofile1Click();
    // The play button shows its stopped picture (the timer ended playback).
    void ShowStopped();
    // The number box shows `number`; the Frame slider spans `count` worlds
    // and stands at `world_number` (the world-line update).
    void ShowWorld(int world_number, int count);
    void ShowNumber(int number);

    QToolButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5;
    TNumberSpinBox *UpDown1, *UpDown2;  // with their edit boxes Edit1 and Edit2
    QSlider *TrackBar1, *TrackBar3, *TrackBar4;
    QLineEdit* MaskEdit1;
    QCheckBox* CheckBox1;
    QAction *Rendertofile1, *Close1, *World1, *Model1, *Camera1;
    QAction *Normal1, *Reverse1, *Loop1, *Bounce1;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    void BuildMenus();
    void ShowPlaying(bool playing);
    // The play mode's item, Normal1 to Bounce1 for anim_mode 0 to 3; null
    // for any other value.
    QAction* ModeItem(int mode) const;
    void SetMode(int mode);
    // A step by hand: a world command, or a frame step of the current world.
    void Step(const char* world_command, void (*frame_step)());
};
