// The program's windows: one global pointer per form, created at start-up in
// a fixed order, and what the main window asks of them.
#pragma once
#include <vector>

class QWidget;
class TZelWindow;
class TAnimationCtrl;
class TAlignmentPref;
class TMouseBox;
class TPeriodicSystem;
class TSeqAnalyser;
class TSetupDialog;
class TGradientEditor;
class TSeqEditor;
class TRunBlast;
class THierarchy;
class TGetPDBForm;
class TFileChooser;
class TRenumberForm;
class TChainBuilder;
class TProteinMusic;
class TVerifyForm;
class TExportCASPDialog;
class TSplashForm;

extern TAnimationCtrl* AnimationCtrl;
extern TAlignmentPref* AlignmentPref;
extern TMouseBox* MouseBox;
extern TPeriodicSystem* PeriodicSystem;
extern TSeqAnalyser* SeqAnalyser;
extern TSetupDialog* SetupDialog;
extern TGradientEditor* GradientEditor;
extern TSeqEditor* SeqEditor;
extern TRunBlast* RunBlast;
extern THierarchy* Hierarchy;
extern TGetPDBForm* GetPDBForm;
extern TFileChooser* FileChooser;
extern TRenumberForm* RenumberForm;
extern TChainBuilder* ChainBuilder;
extern TProteinMusic* ProteinMusic;
extern TVerifyForm* VerifyForm;
extern TExportCASPDialog* ExportCASPDialog;
extern TSplashForm* SplashForm;

// Creates the main window and the seventeen other forms in their order.
void create_forms();
// Destroys the forms other than the main window.
void destroy_forms();

// A tool window whose place the configuration keeps.
struct tool_window {
    QWidget* form;
    int *left, *top, *width, *height;  // width and height may be null
    int fixed_height;                  // non-zero: applied instead of the saved height
    int* visible;
};
std::vector<tool_window> tool_windows();

void close_splash();
// The preferences window's "Save setup on exit" box (checked at every start).
bool save_setup_on_exit();
// Drops everything the windows keep that points into the model (sequences,
// tree nodes), and the substitution matrices; runs before the model is freed
// and the leak report.
void clear_model_views();
// The sequence processor's automatic gathering and the hierarchy tree after
// a change of the world.
void refresh_model_views();
// The animation panel's world controls.
void animation_panel_show_world(int number, int count);
