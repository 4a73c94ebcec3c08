#include "app/window_forms.h"

#include "app/MainWindow.h"
#include "app/dialog_watch.h"
#include "app/Splash.h"
#include "core/config.h"
#include "core/hooks.h"
#include "sequence/AlignPrf.h"
#include "sequence/RunBlastForm.h"
#include "sequence/SeqEdit.h"
#include "sequence/SeqWindow.h"
#include "sequence/matrices.h"
#include "sequence/sequences.h"
#include "tools/AnimCtrl.h"
#include "tools/ChainBuild.h"
#include "tools/ExportCASP.h"
#include "tools/FileChooserForm.h"
#include "tools/GetPDB.h"
#include "tools/GradEdit.h"
#include "tools/HierarchyForm.h"
#include "tools/Mouse.h"
#include "tools/PMusic.h"
#include "tools/PeriodicTable.h"
#include "tools/Renumber.h"
#include "tools/SetupDlg.h"
#include "tools/Verify.h"

TAnimationCtrl* AnimationCtrl = nullptr;
TAlignmentPref* AlignmentPref = nullptr;
TMouseBox* MouseBox = nullptr;
TPeriodicSystem* PeriodicSystem = nullptr;
TSeqAnalyser* SeqAnalyser = nullptr;
TSetupDialog* SetupDialog = nullptr;
TGradientEditor* GradientEditor = nullptr;
TSeqEditor* SeqEditor = nullptr;
TRunBlast* RunBlast = nullptr;
THierarchy* Hierarchy = nullptr;
TGetPDBForm* GetPDBForm = nullptr;
TFileChooser* FileChooser = nullptr;
TRenumberForm* RenumberForm = nullptr;
TChainBuilder* ChainBuilder = nullptr;
TProteinMusic* ProteinMusic = nullptr;
TVerifyForm* VerifyForm = nullptr;
TExportCASPDialog* ExportCASPDialog = nullptr;

void create_forms() {
    watch_dialogs();
    new TZelWindow();
    TZelWindow* owner = ZelWindow;
    AnimationCtrl = new TAnimationCtrl(owner);
    AlignmentPref = new TAlignmentPref(owner);
    MouseBox = new TMouseBox(owner);
    PeriodicSystem = new TPeriodicSystem(owner);
    SeqAnalyser = new TSeqAnalyser(owner);
    SetupDialog = new TSetupDialog(owner);
    GradientEditor = new TGradientEditor(owner);
    SeqEditor = new TSeqEditor(owner);
    RunBlast = new TRunBlast(owner);
    Hierarchy = new THierarchy(owner);
    GetPDBForm = new TGetPDBForm(owner);
    FileChooser = new TFileChooser(owner);
    RenumberForm = new TRenumberForm(owner);
    ChainBuilder = new TChainBuilder(owner);
    ProteinMusic = new TProteinMusic(owner);
    VerifyForm = new TVerifyForm(owner);
    ExportCASPDialog = new TExportCASPDialog(owner);
}

void destroy_forms() {
    // The forms are children of the main window and go with it; only the
    // pointers are cleared here.
    AnimationCtrl = nullptr;
    AlignmentPref = nullptr;
    MouseBox = nullptr;
    PeriodicSystem = nullptr;
    SeqAnalyser = nullptr;
    SetupDialog = nullptr;
    GradientEditor = nullptr;
    SeqEditor = nullptr;
    RunBlast = nullptr;
    Hierarchy = nullptr;
    GetPDBForm = nullptr;
    FileChooser = nullptr;
    RenumberForm = nullptr;
    ChainBuilder = nullptr;
    ProteinMusic = nullptr;
    VerifyForm = nullptr;
    ExportCASPDialog = nullptr;
}

std::vector<tool_window> tool_windows() {
    return {
        {SeqAnalyser, &seqproc_win_left, &seqproc_win_top, &seqproc_win_width, &seqproc_win_height, 200,
         &seqproc_visible},
        {AnimationCtrl, &animpanel_left, &animpanel_top, nullptr, nullptr, 0, &animpanel_visible},
        {Hierarchy, &hierarchy_left, &hierarchy_top, &hierarchy_width, &hierarchy_height, 0, &hierarchy_visible},
        {ChainBuilder, &chainbuilder_left, &chainbuilder_top, nullptr, nullptr, 0, &chainbuilder_visible},
    };
}

void close_splash() {
    if (SplashForm && SplashForm->isVisible()) SplashForm->hide();
}

bool save_setup_on_exit() { return !SetupDialog || SetupDialog->SaveSetupOnExit(); }

void clear_model_views() {
    seqview_clear();
    if (Hierarchy) Hierarchy->ClearTree();
    // The sequence window is destroyed after the leak report at shutdown, so
    // its matrices go here with the rest of what the windows hold.
    free_substitution_matrices();
}

// The sequence processor gathers afresh with auto update on; with it off, it
// shows the list again when the model took something from it. The hierarchy
// tree is built again unless it is the one changing the model.
void refresh_model_views() {
    if (Hierarchy && !views_updating) Hierarchy->RebuildTree();
    if (!SeqAnalyser) return;
    if (seqproc_autoupdate)
        SeqAnalyser->AutoUpdateView();
    else if (seq_take_model_change())
        SeqAnalyser->Refresh();
}

