// Trajectory import options: header size, lattice unit and sequence length
// for MONSSTER trajectory (mode 0) and chain (mode 1) files. Made for each
// use by its engine hook.
#pragma once
#include "app/modal_dialog.h"

class QLabel;
class QLineEdit;

class TTraImport : public TModalDialog {
    Q_OBJECT
public:
    explicit TTraImport(QWidget* owner);
    void SetMode(int mode);
    int header_size = 0;
    float lattice_unit = 0;
    int seq_length = 0;
    QLineEdit *Edit1, *Edit2, *Edit3;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Import();
    QLabel *Label1, *Label3;
};
