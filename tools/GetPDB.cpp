/*
 * Runs the Get PDB File dialog. Each time it is shown, the code box is cleared and the local
 * directory is refilled from pdb_files_path. Browse replaces the directory with the folder of a
 * file the user picks. Get file, or Enter in the code box, writes the directory back to
 * pdb_files_path. For a code longer than two characters it then runs the "pdb" command with that
 * code, and the dialog closes.
 */
#include "tools/GetPDB.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/commands.h"
#include "core/config.h"
#include "tools/tool_window.h"

TGetPDBForm::TGetPDBForm(QWidget* owner) : TModalDialog(owner) {
    setWindowTitle("Get PDB File");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    Edit3 = new QLineEdit(this);
    RadioButton1 = new QRadioButton("Local directory:", this);
    RadioButton2 = new QRadioButton("Remote HTTP host", this);
    RadioButton1->setChecked(true);
    auto* browse = new QPushButton("...", this);
    grid->addWidget(new QLabel("PDB Code:", this), 0, 0);
    grid->addWidget(Edit1, 0, 1, 1, 2);
    grid->addWidget(RadioButton1, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(browse, 1, 2);
    grid->addWidget(RadioButton2, 2, 0);
    grid->addWidget(Edit3, 2, 1, 1, 2);
    layout->addLayout(grid);
    add_buttons(layout, "&Get file", "&Cancel", [this] { GetFile(); });
    connect(browse, &QPushButton::clicked, this, &TGetPDBForm::Browse);
    // Enter in the code box does the same as the Get file button.
    connect(Edit1, &QLineEdit::returnPressed, this, &TGetPDBForm::GetFile);
}

void TGetPDBForm::showEvent(QShowEvent* e) {
    Edit1->clear();
    Edit2->setText(QString::fromLocal8Bit(pdb_files_path));
    // First in the middle of the screen; shown again, where it was last.
    center_on_screen(this);
    TModalDialog::showEvent(e);
}

void TGetPDBForm::Browse() {
    QString file = QFileDialog::getOpenFileName(this, "Get PDB File", Edit2->text());
    if (file.isEmpty()) return;
    // Keeps the path up to and including its last '/', so "/data/pdb/1abc.ent" becomes
    // "/data/pdb/".
    Edit2->setText(file.left(file.lastIndexOf('/') + 1));
}

void TGetPDBForm::GetFile() {
    // Nothing reads the remote address: that choice leaves the dialog open.
    if (!RadioButton1->isChecked()) return;
    QByteArray dir = Edit2->text().toLocal8Bit();
    // snprintf cuts an over-long directory to the size of pdb_files_path and always ends it with a
    // terminating zero.
    snprintf(pdb_files_path, sizeof pdb_files_path, "%s", dir.constData());
    // A code of two characters or fewer closes the dialog without loading anything, but the
    // directory has already been saved.
    if (Edit1->text().size() > 2) exec_command("pdb", Edit1->text().toLocal8Bit().constData());
    done(RESULT_OK);
}
