// The main window's file commands: open and save through the drivers, the
// reopen list, the command-line file, the default world, picture exports,
// the web pages and the About box.
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include "app/GLView.h"
#include "app/MainWindow.h"
#include "app/Splash.h"
#include "app/config.h"
#include "app/hooks.h"
#include "app/window_forms.h"
#include "files/file_types.h"
#include "files/open_driver.h"
#include "files/save_driver.h"
#include "model/memdebug.h"
#include "platform/paths.h"
#include "render/postscript.h"
#include "render/screenshot.h"
#include "tools/ExportCASP.h"

const char home_page_address[] = "https://zelmoranthe.org/";
const char download_page_address[] = "https://zelmoranthe.org/download/";

namespace {

// File names are case-sensitive here: every pattern is offered in both cases.
QString both_cases(const QString& patterns) {
    QStringList out;
    for (const QString& p : patterns.split(';', Qt::SkipEmptyParts)) {
        out << p.toLower();
        if (p.toUpper() != p.toLower()) out << p.toUpper();
    }
    out.removeDuplicates();
    return out.join(' ');
}

QString filter(const char* description, const char* patterns) {
    return QString("%1 (%2)").arg(description, both_cases(patterns));
}

const QStringList& open_filters() {
    static const QStringList f = {
        filter("All supported files", "*.pdb;*.ent;TRA*.*;*.alc;*.mol;*.frg;*.hin;*.mol2;*.ml2;*.car;*.zel;CHAIN*"),
        filter("Alchemy files", "*.alc;*.mol;*.frg"),
        filter("PDB files", "*.pdb;*.ent"),
        filter("MONSSTER TRA files", "TRA*.*"),
        filter("Hyperchem files", "*.hin"),
        filter("Insight files", "*.car"),
        filter("Zelmoranthe files", "*.zel"),
        filter("Sybyl files", "*.mol2;*.ml2"),
        filter("MONSSTER CHAIN files", "CHAIN*.*"),
        QString("All files (*)"),
    };
    return f;
}

void redraw() {
    rebuild_scene(nullptr);
    render_frame();
}

void remember_directory(const QString& file) {
    QByteArray dir = QFileInfo(file).absolutePath().toLocal8Bit();
    snprintf(molecule_files_path, sizeof molecule_files_path, "%s", dir.constData());
}

}  // namespace

void TZelWindow::SetWorldNameFromPath(const QString& path) {
    int slash = path.lastIndexOf('/');
    QByteArray name = (slash < 0 ? path : path.mid(slash + 1)).toLocal8Bit();
    memdebug_free(cur_world->name);
    cur_world->name = memdebug_strdup(name.constData());
}

QStringList TZelWindow::reopenList() const {
    QStringList l;
    for (QAction* a : Reopen1->actions()) l << a->text();
    return l;
}

void TZelWindow::OpenMolecules() {
    QFileDialog dialog(this, "Load molecules", QString::fromLocal8Bit(molecule_files_path));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(open_filters());
    if (!dialog.exec()) return;
    QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return;
    remember_directory(files.first());
    for (const QString& f : files) {
        QByteArray path = f.toLocal8Bit();
        QByteArray dir = QFileInfo(f).absolutePath().toLocal8Bit();
        open_structure_file(path.constData(), dir.constData(), 0);
        if (!reopenList().contains(f)) {
            QAction* a = Reopen1->addAction(f);
            connect(a, &QAction::triggered, this, [this, f] { LoadPrevMol(f); });
        }
    }
    Reopen1->setEnabled(true);
    SetWorldNameFromPath(files.first());
    redraw();
    UpdateWorldStatus();
    SyncUiWithState();
}

void TZelWindow::LoadPrevMol(const QString& path) {
    QByteArray p = path.toLocal8Bit();
    open_structure_file(p.constData(), nullptr, 0);
    redraw();
    UpdateWorldStatus();
    SyncUiWithState();
}

void TZelWindow::LoadCmdline(const QString& path) {
    if (path.isEmpty()) return;
    QByteArray p = path.toLocal8Bit();
    if (open_structure_file(p.constData(), "", 0) != 0) return;
    rebuild_scene(nullptr);
    update_world_status();
    SetWorldNameFromPath(path);
    if (path.contains('/')) remember_directory(path);
    UpdateWorldStatus();
}

void TZelWindow::SaveMolecules() {
    QFileDialog dialog(this, "Save molecule as...", QString::fromLocal8Bit(molecule_files_path));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList filters = {filter("PDB files", "*.pdb;*.ent"), filter("Zelmoranthe files", "*.zel"),
                           filter("CASP TS files", "*.pdb")};
    dialog.setNameFilters(filters);
    if (!dialog.exec() || dialog.selectedFiles().isEmpty()) return;
    QString file = dialog.selectedFiles().first();
    int which = filters.indexOf(dialog.selectedNameFilter()) + 1;
    remember_directory(file);
    if (QFileInfo(file).isFile() && !question_box("Output file already exists. Do you wish to overwrite it?")) {
        set_status_text("Saving cancelled.");
        return;
    }
    QByteArray path = file.toLocal8Bit();
    if (which == 2) {
        save_structure_file(path.constData(), FILE_TYPE_WORLD_DUMP);
    } else if (which == 3) {
        ExportCASPDialog->exec();
    } else {
        save_structure_file(path.constData(), FILE_TYPE_PDB);
    }
}

void TZelWindow::Setasdefaults1Click() {
    set_view_as_default();
    char path[CFG_TEXT_MAX + 16];
    join_path(path, sizeof path, program_dir, "default.zel");
    save_structure_file(path, FILE_TYPE_WORLD_DUMP);
}

void TZelWindow::About1Click() {
    TSplashForm about(this);
    gl_view->makeCurrent();  // the About box names the renderer of the view
    about.exec();
}

void TZelWindow::ExportBitmap() {
    QFileDialog dialog(this, "Save bitmap file as...", QString::fromLocal8Bit(molecule_files_path));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList filters = {filter("Bitmap files", "*.bmp"), filter("RAW files", "*.raw")};
    dialog.setNameFilters(filters);
    if (!dialog.exec() || dialog.selectedFiles().isEmpty()) return;
    QByteArray path = dialog.selectedFiles().first().toLocal8Bit();
    if (filters.indexOf(dialog.selectedNameFilter()) == 1)
        export_raw(path.constData());
    else
        export_bmp(path.constData());
}

void TZelWindow::ExportPostscript() {
    QFileDialog dialog(this, "Save postscript file as...", QString::fromLocal8Bit(molecule_files_path));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({filter("Postscript Files", "*.ps;*.eps")});
    if (!dialog.exec() || dialog.selectedFiles().isEmpty()) return;
    QByteArray path = dialog.selectedFiles().first().toLocal8Bit();
    export_postscript(path.constData());
}
