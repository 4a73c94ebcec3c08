// "PSI-BLAST Search": the program's paths and search settings, the
// databases and matrices of the data directory, and the run. The search
// runs as a child process while the window stays responsive; Cancel ends it.
#pragma once
#include <string>

#include "app/modal_dialog.h"
#include "app/number_boxes.h"
#include "sequence/blast_run.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The report of the last run.
extern char blast_output_path[1000];

class TRunBlast : public TModalDialog {
public:
    explicit TRunBlast(QWidget* owner);
    ~TRunBlast() override;

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
    QLineEdit *Edit1, *Edit2, *Edit4, *Edit5;
    QPushButton *SpeedButton1, *SpeedButton2;
    QComboBox *ComboBox1, *ComboBox2;
    TNumberSpinBox* UpDown1;  // with its buddy edit Edit3
    QCheckBox* CheckBox1;
    QPushButton *BitBtn1, *BitBtn2;
    QFileDialog *OpenDialog1, *OpenDialog2;

    void SetQuery(const char* text, const char* name);
    const char* GetOutputPath() const { return blast_output_path; }
    // The report of the last run that ended well, as the program wrote it
    // (see open_blast_report); -1 when there is none.
    int OpenReport() const { return open_blast_report(run); }
    void ScanDataDirectory();
    bool Running() const { return run.pid > 0; }

    void SpeedButton1Click();
    void SpeedButton2Click();
    void Edit1Change();
    void Edit4Change();
    void CheckBox1Click();
    void UpDown1Changing();
    void Edit5Change();
    void BitBtn1Click();
    void BitBtn2Click();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::string query_text, query_name;
    std::string scanned_path;  // the data path the lists were made from
    void ScanDataDirectoryIfChanged();
    blast_run run;
    QTimer* poll_timer;
    void RunFinished();
    void SetRunning(bool running);
};
