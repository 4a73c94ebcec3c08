// "Periodic System": an element picker with a data panel. The element
// clicked last is the one the single-atom builder gives its new atoms.
#pragma once
#include <QDialog>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QToolButton;

class TPeriodicSystem : public QDialog {
    Q_OBJECT
public:
    explicit TPeriodicSystem(QWidget* owner);

    void show_element(int z);
    void element_button_click(QObject* sender);
    QToolButton* SpeedButton(int z) const { return buttons[z - 1]; }

    // The data panel: name, symbol, then the six lines of data.
    QLabel *LabelName, *LabelSymbol, *LabelNumber, *LabelMass, *LabelAtomicRadius, *LabelCovalentRadius,
        *LabelVdwRadius, *LabelDensity;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormShow();
    QWidget* BuildPanel();
    QToolButton* buttons[109];
    QButtonGroup* group;
};
