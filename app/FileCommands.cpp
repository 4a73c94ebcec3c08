// The main window's file commands: open and save through the drivers, the
// reopen list, the command-line file, the default world, picture exports,
// the web pages and the About box.
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include "app/GLView.h"
#include "app/MainWindow.h"
#include "app/Splash.h"
#include "app/web_page.h"
#include "app/window_forms.h"
#include "core/config.h"
#include "core/hooks.h"
#include "files/file_types.h"
#include "files/open_driver.h"
#include "files/save_driver.h"
#include "model/memdebug.h"
#include "platform/paths.h"
#include "render/postscript.h"
#include "render/screenshot.h"
#include "tools/ExportCASP.h"
#include "tools/RaySetupDlg.h"

// Kept as a writable array of CFG_TEXT_MAX bytes rather than a pointer to a literal, so its text
// can be replaced in place; the home-page item opens whatever it holds.
char home_page_address[CFG_TEXT_MAX] = "https://zelmoranthe.org/";
// Same layout as the home-page address; the update-check item opens it.
char download_page_address[CFG_TEXT_MAX] = "https://zelmoranthe.org/download/";

namespace {

// File names are case-sensitive here: every pattern is offered in both cases.
QString both_cases(const QString& patterns) {
    // Splits on ';' and drops empty pieces, then lists each pattern in lower case plus upper case
    // where they differ, e.g. "*.pdb;TRA*.*" gives "*.pdb *.PDB tra*.* TRA*.*". A mixed-case
    // pattern keeps only its two folded forms.
    QStringList out;
    for (const QString& p : patterns.split(';', Qt::SkipEmptyParts)) {
        out << p.toLower();
        // A pattern with no letters, such as "*", folds to one form and is listed once.
        if (p.toUpper() != p.toLower()) out << p.toUpper();
    }
    // Input that already names both cases, such as "*.pdb;*.PDB", would otherwise list each form
    // twice. The patterns are joined by spaces because that is how a Qt name filter separates
    // them.
    out.removeDuplicates();
    return out.join(' ');
}

// Builds a Qt name filter, "Description (p1 p2 ...)"; the dialog matches only the patterns inside
// the parentheses.
QString filter(const char* description, const char* patterns) {
    return QString("%1 (%2)").arg(description, both_cases(patterns));
}

// The reader takes gzip-compressed files of every format: an open filter
// also lists each extension pattern with ".gz" after it.
QString open_filter(const char* description, const char* patterns) {
    QStringList all;
    for (const QString& p : QString(patterns).split(';', Qt::SkipEmptyParts)) {
        all << p;
        // Only patterns that begin with "*." get a twin, so "*.pdb" becomes "*.pdb;*.pdb.gz",
        // while "TRA*.*" and "CHAIN*" stay single.
        if (p.startsWith("*.")) all << p + ".gz";
    }
    return filter(description, all.join(';').toLocal8Bit().constData());
}

// Built once, on the first call, and shared afterwards. OpenMolecules never reads which filter was
// chosen, so the order only sets what the dialog lists first.
const QStringList& open_filters() {
    static const QStringList f = {
        open_filter("All supported files", "*.pdb;*.ent;TRA*.*;*.alc;*.mol;*.frg;*.hin;*.mol2;*.ml2;*.car;*.zel;CHAIN*"),
        open_filter("Alchemy files", "*.alc;*.mol;*.frg"),
        open_filter("PDB files", "*.pdb;*.ent"),
        open_filter("MONSSTER TRA files", "TRA*.*"),
        open_filter("Hyperchem files", "*.hin"),
        open_filter("Insight files", "*.car"),
        open_filter("Zelmoranthe files", "*.zel"),
        open_filter("Sybyl files", "*.mol2;*.ml2"),
        open_filter("MONSSTER CHAIN files", "CHAIN*.*"),
        QString("All files (*)"),
    };
    return f;
}

// Scene lists are rebuilt before the frame is drawn, so the frame shows the changed model.
void redraw() {
    rebuild_scene(nullptr);
    render_frame();
}

// Every file dialog here starts in molecule_files_path. snprintf cuts a folder longer than the
// buffer instead of writing past it.
void remember_directory(const QString& file) {
    QByteArray dir = QFileInfo(file).absolutePath().toLocal8Bit();
    snprintf(molecule_files_path, sizeof molecule_files_path, "%s", dir.constData());
}

}  // namespace

// The world is named after the text after the last '/', or the whole path when there is none:
// "/data/x.pdb" gives "x.pdb". The old name is freed first, so the name must come from the
// memdebug allocator.
void TZelWindow::SetWorldNameFromPath(const QString& path) {
    int slash = path.lastIndexOf('/');
    QByteArray name = (slash < 0 ? path : path.mid(slash + 1)).toLocal8Bit();
    memdebug_free(cur_world->name);
    cur_world->name = memdebug_strdup(name.constData());
}

// Each reopen item keeps its file's full path as its data; its caption shows
// the path with any '&' doubled, so no character turns into an accelerator.
QStringList TZelWindow::reopenList() const {
    // Compares on each action's data, not its caption, so the doubled '&' never takes part in the
    // duplicate test in OpenFiles.
    QStringList l;
    for (QAction* a : Reopen1->actions()) l << a->data().toString();
    return l;
}

void TZelWindow::Openmolecules1Click() { OpenMolecules(); }
void TZelWindow::TBItem1Click() { OpenMolecules(); }
void TZelWindow::Savemolecules1Click() { SaveMolecules(); }
void TZelWindow::TBItem2Click() { SaveMolecules(); }
void TZelWindow::TBItem3Click() { Outputbitmapfile1Click(); }
void TZelWindow::ZelmorantheHomePage1Click() { open_web_page(home_page_address); }
void TZelWindow::CheckforUpdates1Click() { open_web_page(download_page_address); }

// A cancelled dialog returns before the folder or the model is touched. Several existing files can
// be picked at once.
void TZelWindow::OpenMolecules() {
    QFileDialog LoadMoleculesDialog(this, "Load molecules", QString::fromLocal8Bit(molecule_files_path));
    LoadMoleculesDialog.setFileMode(QFileDialog::ExistingFiles);
    LoadMoleculesDialog.setNameFilters(open_filters());
    if (!LoadMoleculesDialog.exec()) return;
    OpenFiles(LoadMoleculesDialog.selectedFiles());
}

// Only a file that was read enters the reopen list or names the world.
void TZelWindow::OpenFiles(const QStringList& files) {
    // An empty list changes nothing, not even the remembered folder.
    if (files.isEmpty()) return;
    // The folder comes from the first chosen file even if that file then fails to open.
    remember_directory(files.first());
    QByteArray dir = QByteArray(molecule_files_path);
    QString first_opened;
    for (const QString& chosen : files) {
        QString f = QFileInfo(chosen).absoluteFilePath();
        QByteArray path = f.toLocal8Bit();
        // A failed read is skipped. It adds no reopen item and cannot name the world.
        if (open_structure_file(path.constData(), dir.constData(), 0) != OPEN_DONE) continue;
        // With a.pdb (fails), b.pdb and c.pdb, the world is named b.pdb.
        if (first_opened.isEmpty()) first_opened = f;
        // A path already listed still counts for first_opened above but gets no second item.
        if (reopenList().contains(f)) continue;
        QAction* a = Reopen1->addAction(QString(f).replace('&', "&&"));
        a->setData(f);
        // The path is captured by value, so each item reopens its own file after this loop ends.
        connect(a, &QAction::triggered, this, [this, f] { LoadPrevMol(f); });
    }
    // The submenu starts disabled in BuildMenus and stays disabled while it has no items.
    Reopen1->setEnabled(!Reopen1->actions().isEmpty());
    if (!first_opened.isEmpty()) SetWorldNameFromPath(first_opened);
    // The redraw and the refresh of status and menus run even when no file opened.
    redraw();
    UpdateWorldStatus();
    SyncUiWithState();
}

// Reopens with a null folder and ignores the result. The reopen list, the world name and the
// remembered folder stay as they are.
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
    // A failed read returns before the world, its name or the folder change. This path rebuilds
    // the scene but draws no frame and does not sync the menus.
    if (open_structure_file(p.constData(), "", 0) != OPEN_DONE) return;
    rebuild_scene(nullptr);
    update_world_status();
    SetWorldNameFromPath(path);
    // A bare file name leaves the start folder as it was.
    if (path.contains('/')) remember_directory(path);
}

void TZelWindow::SaveMolecules() {
    QFileDialog SaveDialog1(this, "Save molecule as...", QString::fromLocal8Bit(molecule_files_path));
    SaveDialog1.setAcceptMode(QFileDialog::AcceptSave);
    // Qt's own overwrite question is off because SaveTo asks its own, about the name that will
    // really be written.
    SaveDialog1.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = {filter("PDB files", "*.pdb;*.ent"), filter("Zelmoranthe files", "*.zel"),
                                 filter("CASP TS files", "*.pdb")};
    SaveDialog1.setNameFilters(filters);
    if (!SaveDialog1.exec() || SaveDialog1.selectedFiles().isEmpty()) return;
    // The filter's position plus one is the code SaveTo takes: 1 PDB, 2 world dump, 3 the TS
    // export. An unmatched filter gives -1 + 1 = 0, which SaveTo writes as PDB.
    SaveTo(SaveDialog1.selectedFiles().first(), filters.indexOf(SaveDialog1.selectedNameFilter()) + 1);
}

// The question is asked whenever the file that will be written exists,
// readable or not; that is the name the save driver completes (a name
// without an extension gets one), not only the name as typed.
void TZelWindow::SaveTo(const QString& file, int filter) {
    if (file.isEmpty()) return;
    remember_directory(file);
    QByteArray path = file.toLocal8Bit();
    // Only code 2 writes a world dump; 0, 1 and 3 all mean PDB.
    int type = filter == 2 ? FILE_TYPE_WORLD_DUMP : FILE_TYPE_PDB;
    QString target = file;
    // For the TS export the name is checked as typed, without asking save_file_name.
    if (filter != 3) {
        char* name = save_file_name(path.constData(), type);
        // A null result from save_file_name keeps the typed name as the one tested.
        if (name) target = QString::fromLocal8Bit(name);
        memdebug_free(name);
    }
    if (QFileInfo::exists(target) && !question_box("Output file already exists. Do you wish to overwrite it?")) {
        set_status_text("Saving cancelled.");
        return;
    }
    if (filter == 3) {
        // The export dialog gets the typed name and does its own writing.
        ExportCASPDialog->OutputFileName = file;
        ExportCASPDialog->exec();
        return;
    }
    // Passes the typed path with its type; target served only for the existence question.
    save_structure_file(path.constData(), type);
}

// The view is stored as the default before the world is dumped to "default.zel" in the program
// folder. The 16 extra bytes leave room for the separator and that name.
void TZelWindow::Setasdefaults1Click() {
    set_view_as_default();
    char path[CFG_TEXT_MAX + 16];
    join_path(path, sizeof path, program_dir, "default.zel");
    save_structure_file(path, FILE_TYPE_WORLD_DUMP);
}

void TZelWindow::Raytrace1Click() {
    TRaySetup dialog(this);
    dialog.exec();
}

void TZelWindow::About1Click() {
    TSplashForm about(this);
    gl_view->makeCurrent();  // the About box names the renderer of the view
    about.exec();
}

void TZelWindow::Outputbitmapfile1Click() {
    QFileDialog SaveDialog3(this, "Save bitmap file as...", QString::fromLocal8Bit(molecule_files_path));
    SaveDialog3.setAcceptMode(QFileDialog::AcceptSave);
    QStringList filters = {filter("Bitmap files", "*.bmp"), filter("RAW files", "*.raw")};
    SaveDialog3.setNameFilters(filters);
    if (!SaveDialog3.exec() || SaveDialog3.selectedFiles().isEmpty()) return;
    QByteArray path = SaveDialog3.selectedFiles().first().toLocal8Bit();
    // Position 1 is RAW. Any other choice, an unmatched filter included, exports BMP.
    if (filters.indexOf(SaveDialog3.selectedNameFilter()) == 1)
        export_raw(path.constData());
    else
        export_bmp(path.constData());
}

void TZelWindow::Outputpostscriptfile1Click() {
    QFileDialog SaveDialog2(this, "Save postscript file as...", QString::fromLocal8Bit(molecule_files_path));
    SaveDialog2.setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog2.setNameFilters({filter("Postscript Files", "*.ps;*.eps")});
    if (!SaveDialog2.exec() || SaveDialog2.selectedFiles().isEmpty()) return;
    QByteArray path = SaveDialog2.selectedFiles().first().toLocal8Bit();
    // With a single filter, every chosen name goes to the postscript export.
    export_postscript(path.constData());
}
