// The main window's menus and toolbars and what their items do.
#include <QActionGroup>
#include <QApplication>
#include <QColorDialog>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include "app/MainWindow.h"
#include "app/commands.h"
#include "core/config.h"
#include "core/hooks.h"
#include "app/window_forms.h"
#include "model/colors.h"
#include "model/editing.h"
#include "model/geometry.h"
#include "model/monitors.h"
#include "model/selection.h"
#include "model/struct_align.h"
#include "model/styles.h"
#include "model/superpose.h"
#include "model/transform.h"
#include "render/overlays.h"
#include "sequence/SeqWindow.h"
#include "tools/AnimCtrl.h"
#include "tools/ChainBuild.h"
#include "tools/ExportCASP.h"
#include "tools/GetPDB.h"
#include "tools/GradEdit.h"
#include "tools/HierarchyForm.h"
#include "tools/Mouse.h"
#include "tools/PMusic.h"
#include "tools/PeriodicTable.h"
#include "tools/Renumber.h"
#include "tools/SetupDlg.h"
#include "tools/Verify.h"
#include "tools/tinker.h"
#include "tools/tool_window.h"



namespace {

// Items in this file call this when the scene lists must be recorded again, and render_frame alone
// when drawing the frame is enough.
void redraw() {
    rebuild_scene(nullptr);
    render_frame();
}

// "Yes" when destroying needs no confirmation or the user confirms.
bool confirm_destroy(const char* question) { return !opt_confirm_destroy || question_box(question); }

// Maps any nonzero value to 0 and 0 to 1, e.g. 2 → 0 → 1.
void flip(u8& value) { value = value ? 0 : 1; }
void flip(i32& value) { value = value ? 0 : 1; }

}  // namespace

// Binds a menu item to a member handler with the window as context, so the connection ends with
// the window. The action is returned for a shortcut or for checkable().
QAction* TZelWindow::Item(QMenu* menu, const QString& caption, void (TZelWindow::*handler)()) {
    QAction* a = menu->addAction(caption);
    connect(a, &QAction::triggered, this, handler);
    return a;
}

// Same as Item, for any callable such as a lambda; the window is still the connection's context.
template <typename F>
QAction* TZelWindow::ItemF(QMenu* menu, const QString& caption, F handler) {
    QAction* a = menu->addAction(caption);
    connect(a, &QAction::triggered, this, handler);
    return a;
}

// Returns the same action so it can wrap Item or ItemF in one expression.
static QAction* checkable(QAction* a, bool checked = false) {
    a->setCheckable(true);
    a->setChecked(checked);
    return a;
}

// Builds the menu bar in order, from File to Help. SyncUiWithState uses the fields set here, in
// BuildStyleMenu, BuildOptionsMenu and BuildToolbars without null checks, so all four must run
// before it.
void TZelWindow::BuildMenus() {
    QMenuBar* bar = menuBar();
    // ---- File
    QMenu* file = bar->addMenu("&File");
    Item(file, "&Open molecules...", &TZelWindow::Openmolecules1Click);
    Item(file, "&Save molecules...", &TZelWindow::Savemolecules1Click);
    // Starts disabled; OpenFiles adds items and enables it.
    Reopen1 = file->addMenu("R&eopen");
    Reopen1->setEnabled(false);
    file->addSeparator();
    // Runs the shared dialog modally; the lambda captures nothing.
    ItemF(file, "&Get PDB file...", [] { GetPDBForm->exec(); });
    file->addSeparator();
    Item(file, "Output &Bitmap file...", &TZelWindow::Outputbitmapfile1Click);
    Item(file, "Output &Postscript file...", &TZelWindow::Outputpostscriptfile1Click);
    Item(file, "&Raytrace...", &TZelWindow::Raytrace1Click);
    ItemF(file, "Export &CASP TS file...", [] { ExportCASPDialog->exec(); });
    file->addSeparator();
    // Goes through the window's normal close handling rather than quitting directly.
    ItemF(file, "E&xit", [this] { close(); });

    // ---- Edit
    QMenu* edit = bar->addMenu("&Edit");
    edit->addAction("&Undo")->setEnabled(false);
    edit->addAction("&Redo")->setEnabled(false);
    edit->addSeparator();
    Item(edit, "Delete &Selected atoms", &TZelWindow::Deleteselectedatoms1Click)->setShortcut(QKeySequence::Delete);
    edit->addAction("Delete &Bonds");
    Item(edit, "&Clear world", &TZelWindow::Clearworld1Click);
    ItemF(edit, "Delete all &worlds", [] {
        if (confirm_destroy("Do you really want to remove all worlds?")) exec_command("destroy_all", nullptr);
    });
    edit->addSeparator();
    // Keeps a wait cursor up around one clipboard operation. It then refreshes the menus, which
    // also re-enables Cut, Copy and Paste, and the status. Copy passes false because it changes
    // nothing shown. The cursor is restored only after op returns.
    auto clip = [this](void (*op)(), bool redraws) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        op();
        SyncUiWithState();
        update_world_status();
        if (redraws) redraw();
        QApplication::restoreOverrideCursor();
    };
    // The three actions are kept so SyncClipboardItems can enable them. Paste needs a clipboard;
    // Cut and Copy need molecules in the current world.
    Cut1 = ItemF(edit, "Cu&t", [clip] { clip(cut_to_clipboard, true); });
    Copy1 = ItemF(edit, "&Copy", [clip] { clip(copy_to_clipboard, false); });
    Paste1 = ItemF(edit, "&Paste", [clip] { clip(paste_from_clipboard, true); });
    edit->addSeparator();
    ItemF(edit, "&Add new world", [] { exec_command("add_new_world", nullptr); });
    ItemF(edit, "&Remove current world", [] {
        if (confirm_destroy("Do you really want to remove this world?")) exec_command("remove_world", nullptr);
    });
    const struct {
        const char* caption;
        const char* word;
        QKeySequence key;
    } worlds[] = {{"&First world", "first_world", QKeySequence("Ctrl+F")},
                  {"&Previous world", "previous_world", QKeySequence("Ctrl+P")},
                  {"&Next world", "next_world", QKeySequence("Ctrl+N")},
                  {"&Last world", "last_world", QKeySequence("Ctrl+L")}};
    // The word pointer is copied out of the local array, so each lambda holds a pointer to a
    // string literal. A reference to the array entry would dangle once this function returns.
    for (const auto& w : worlds) {
        const char* word = w.word;
        ItemF(edit, w.caption, [word] { exec_command(word, nullptr); })->setShortcut(w.key);
    }

    // ---- View
    QMenu* viewm = bar->addMenu("&View");
    // Clears the pan offsets in dxdy as well as centring, so the world ends up in the middle of
    // the window.
    ItemF(viewm, "&Center view", [] {
        center_world();
        for (f32& d : cur_world->view->dxdy) d = 0;
        redraw();
    });
    ItemF(viewm, "Center &All molecules", [] {
        center_all_molecules();
        for (f32& d : cur_world->view->dxdy) d = 0;
        redraw();
    });
    ItemF(viewm, "&Fit to window", [this] { FitToWindow(); });
    ItemF(viewm, "Reset &View", [] {
        reset_view();
        redraw();
    });
    // The mark is set from the flag after it flips rather than left to Qt's own toggle, so the
    // mark and the option stay equal.
    DisplayHydrogens1 = checkable(ItemF(viewm, "Display &Hydrogens", [this] {
        flip(opt_display_hydrogens);
        DisplayHydrogens1->setChecked(opt_display_hydrogens);
        redraw();
    }));
    QMenu* labels = viewm->addMenu("&Labels");
    const struct {
        const char* caption;
        int kind;
    } label_items[] = {{"&None", 0},          {"Residuum number &and name", 16}, {"Residuum n&umber", 8},
                       {"&Residuum name", 4}, {"&Atom number", 2},               {"&Atom name", 1}};
    // kind goes to label_atoms as listed: 0, 16, 8, 4, 2 or 1. Only kind 1 syncs the menus
    // afterwards.
    for (const auto& l : label_items) {
        int kind = l.kind;
        ItemF(labels, l.caption, [this, kind] {
            label_atoms(kind);
            redraw();
            if (kind == 1) SyncUiWithState();
        });
    }
    QMenu* monitors = viewm->addMenu("&Monitors");
    const struct {
        const char* caption;
        int kind;
    } monitor_items[] = {{"&Distance", 1},
                         {"&Bond angle", 2},
                         {"&Torsional angle", 3},
                         {"Best &RMS deviation", 4},
                         {"R&MS deviation (no superimposition)", 6},
                         {"&Di&stance RMS deviation", 5}};
    // The kinds run 1 to 6, with 6 the unsuperimposed RMS and 5 distance RMS. The same numbers
    // index the toolbar captions in SyncUiWithState. A monitor only redraws the frame.
    for (const auto& m : monitor_items) {
        int kind = m.kind;
        ItemF(monitors, m.caption, [kind] {
            add_monitor(kind);
            render_frame();
        });
    }
    ItemF(monitors, "R&emove monitors", [] {
        free_monitors(cur_world);
        render_frame();
    });
    QMenu* graphs = viewm->addMenu("&Graphs");
    ItemF(graphs, "Distance &Map", [] {
        add_graph(1);
        redraw();
    });
    // Starts with the option's current value. Hiding or showing graphs draws the frame without
    // rebuilding the scene.
    Hidegraphs1 = checkable(ItemF(graphs, "&Hide graphs", [this] {
        flip(opt_hide_graphs);
        Hidegraphs1->setChecked(opt_hide_graphs);
        render_frame();
    }), opt_hide_graphs);
    ItemF(graphs, "&Remove graphs", [] {
        free_graphs(cur_world);
        render_frame();
    });

    // ---- Build
    QMenu* build = bar->addMenu("&Build");
    ItemF(build, "Rebuild &Bonds", [] { exec_command("rebuild_bonds", nullptr); });
    ItemF(build, "&Verify protein chain...", [] { bring_up(VerifyForm); });
    // Flips the flag and its mark. Nothing is drawn again.
    ExcludedVolume1 = checkable(ItemF(build, "Enable &Excluded volume", [this] {
        flip(excluded_volume);
        ExcludedVolume1->setChecked(excluded_volume);
    }), excluded_volume);
    ItemF(build, "R&enumber atoms...", [] {
        RenumberForm->exec();
        redraw();
    });
    ItemF(build, "Create &Mirror image", [] {
        mirror_image();
        redraw();
    });
    EnableEditmode1 = checkable(ItemF(build, "&Enable single atom mode", [this] {
        // Alternates 0 and 1 by subtraction (1 - 0 = 1, 1 - 1 = 0). SyncUiWithState then sets the
        // mark.
        single_atom_mode = 1 - single_atom_mode;
        SyncUiWithState();
        render_frame();
    }));

    // ---- Select
    QMenu* select = bar->addMenu("&Select");
    ItemF(select, "&Invert selection", [] { exec_command("invert_all", nullptr); })->setShortcut(QKeySequence("Ctrl+I"));
    ItemF(select, "Select &All", [] { exec_command("select_all", nullptr); })->setShortcut(QKeySequence("Ctrl+A"));
    ItemF(select, "&Unselect all", [] { exec_command("unselect_all", nullptr); })->setShortcut(QKeySequence("Ctrl+U"));
    select->addSeparator();
    ItemF(select, "Select &Neighborhood", [] {
        select_neighborhood();
        redraw();
    });
    ItemF(select, "Select &Backbone", [] {
        select_backbone();
        redraw();
    });
    ItemF(select, "Select &Secondary structure", [] {
        select_secondary_structure();
        redraw();
    });
    ItemF(select, "Update &Residues", [] {
        select_whole_residua();
        redraw();
    });
    select->addAction("Update &Molecules");

    // ---- Compute
    QMenu* compute = bar->addMenu("&Compute");
    // The numbers are RunCompute's codes: 1 RMSD with fit, 7 without, 4 distance RMSD, 2
    // superimposition, 0 structural alignment. RunCompute chooses its messages and redraw by them.
    ItemF(compute, "Coordinate R&MSD", [this] { RunCompute(1); });
    ItemF(compute, "Coordinate &RMSD (no superimposition)", [this] { RunCompute(7); });
    ItemF(compute, "&Distance RMSD", [this] { RunCompute(4); });
    ItemF(compute, "&Superimposition", [this] { RunCompute(2); });
    ItemF(compute, "S&tructural alignment", [this] { RunCompute(0); });

    // Style and Options sit between Compute and Tinker in the menu bar.
    BuildStyleMenu(bar);
    BuildOptionsMenu(bar);

    // ---- Tinker
    Tinker1 = bar->addMenu("&Tinker");
    // The menu's action is kept so SyncUiWithState can hide the whole menu when opt_use_tinker is
    // 0.
    Tinker1Action = Tinker1->menuAction();
    ItemF(Tinker1, "Setup &TINKER", [] { SetupDialog->ShowTinker(); });
    Tinker1->addSeparator();
    // Modules are listed only if the option is on while the menus are built. Turning it on later
    // shows the menu with just its setup item and separator.
    if (opt_use_tinker) {
        tinker_scan_modules();
        for (int k = 0; k < tinker_module_count; k++) {
            QAction* a = Tinker1->addAction(tinker_module_caption(k));
            // Each action holds its module index as data. The lambda captures the action, and
            // TinkerToolClick reads the index back.
            a->setData(k);
            connect(a, &QAction::triggered, this, [this, a] { TinkerToolClick(a); });
        }
        // Without any program the menu says why, in an item that does nothing.
        if (!tinker_module_count) Tinker1->addAction(tinker_missing_caption())->setEnabled(false);
    }

    // ---- Window
    QMenu* window = bar->addMenu("&Window");
    // A tool window closed by its title bar tells the main window nothing:
    // the marks are brought up to date as the menu opens.
    connect(window, &QMenu::aboutToShow, this, &TZelWindow::SyncUiWithState);
    ItemF(window, "&Animation Control Panel", [] { bring_up(AnimationCtrl); });
    ItemF(window, "&Chain Builder", [this] {
        bring_up(ChainBuilder);
        SyncUiWithState();
    });
    ItemF(window, "&Hierarchy Window", [this] {
        bring_up(Hierarchy);
        SyncUiWithState();
    });
    ItemF(window, "&Periodic Table", [this] {
        bring_up(PeriodicSystem);
        SyncUiWithState();
    });
    // The window comes up where it was last, or where the layout put it
    // when it was never shown; the other windows stay where the user has
    // them. It is always left shown and marked visible: flipping the mark
    // would record a shown window as hidden.
    Sequenceanalyser1 = checkable(ItemF(window, "&Sequence Processor", [this] {
        bring_up(SeqAnalyser);
        // Only ever set to 1 here. SyncUiWithState marks the item only if the window is also
        // really visible.
        seqproc_visible = 1;
        SyncUiWithState();
    }));

    // ---- Help
    QMenu* help = bar->addMenu("&Help");
    help->addAction("&Contents")->setEnabled(false);
    help->addAction("&Index")->setEnabled(false);
    ItemF(help, "&Mouse commands reference", [] { bring_up(MouseBox); });
    Item(help, "&Zelmoranthe Home Page", &TZelWindow::ZelmorantheHomePage1Click);
    Item(help, "Check for &Updates", &TZelWindow::CheckforUpdates1Click);
    N33 = help->addSeparator();
    HaveFun1 = help->addMenu("Have &Fun!");
    HaveFun1Action = HaveFun1->menuAction();
    ItemF(HaveFun1, "Protein &Music", [] { ProteinMusic->exec(); });
    Rollercoaster1 = checkable(Item(HaveFun1, "&Roller coaster", &TZelWindow::Rollercoaster1Click));
    help->addSeparator();
    Item(help, "&About", &TZelWindow::About1Click);
}

// Runs the module whose index BuildMenus stored in the action.
void TZelWindow::TinkerToolClick(QAction* sender) { tinker_run_module(sender->data().toInt()); }

// With Append models checked, the style is added (add_...); otherwise it replaces (set_...).
// "none" always replaces. For example, atoms with append on and "wire" sends add_atom_style wire,
// while "none" sends set_atom_style none.
void TZelWindow::StyleCommand(bool atoms, const char* argument) {
    bool append = Appendmodels1->isChecked() && strcmp(argument, "none") != 0;
    const char* word = atoms ? (append ? "add_atom_style" : "set_atom_style") : (append ? "add_bb_style" : "set_bb_style");
    exec_command(word, argument);
}

void TZelWindow::BuildStyleMenu(QMenuBar* bar) {
    QMenu* style = bar->addMenu("S&tyle");
    QMenu* atoms = style->addMenu("&Atom style");
    const struct {
        const char* caption;
        const char* word;
    } atom_items[] = {{"&None", "none"},
                      {"&Wire", "wire"},
                      {"Simple C&ylinders", "cylinder"},
                      {"C&apped cylinders", "cylinder_cap"},
                      {"&Points", "points"},
                      {"&Spheres", "spheres"},
                      {"&Balls and sticks", "balls_sticks"},
                      {"Po&lygon", "polygon"}};
    // As with the world items, the lambda captures a pointer to a literal, not to the local table.
    for (const auto& i : atom_items) {
        const char* word = i.word;
        ItemF(atoms, i.caption, [this, word] { StyleCommand(true, word); });
    }
    QMenu* backbone = style->addMenu("&Backbone style");
    const struct {
        const char* caption;
        const char* word;
    } bb_items[] = {{"&None", "none"},          {"W&ire", "wire"},         {"C&ylinders", "cylinder"},
                    {"Sp&line", "spline"},      {"Stran&ds", "strands"},   {"Flat Ri&bbon", "flat_ribbon"},
                    {"&Zigzag Ribbon", "zigzag_ribbon"}, {"S&olid Ribbon", "solid_ribbon"}, {"&Tube", "tube"},
                    {"Sprin&g", "spring"},      {"&Cartoon", "cartoon"},   {"&Ladder", "ladder"}};
    for (const auto& i : bb_items) {
        const char* word = i.word;
        ItemF(backbone, i.caption, [this, word] { StyleCommand(false, word); });
    }
    // Most atom and backbone captions match, but some differ only in their accelerator letter
    // ("R&andom" and "Ra&ndom"), so each menu has its own.
    const struct {
        const char* atom_caption;
        const char* bb_caption;
        const char* word;
    } schemes[] = {{"&Atom order", "&Atom order", "atom_order"},
                   {"&Residuum order", "&Residuum order", "res_order"},
                   {"&Molecule order", "&Molecule order", "mol_order"},
                   {"S&econdary structure order", "S&econdary structure order", "ss_order"},
                   {"&CPK", "&CPK", "cpk"},
                   {"Chec&kered", "Chec&kered", "checker"},
                   {"R&andom", "Ra&ndom", "random"},
                   {"&Hydrophobicity", "&Hydrophobicity", "kd"},
                   {"&Isoelectric point", "&Isoelectric point", "phi"},
                   {"&Occupation", "&Occupation", "occup"},
                   {"Resi&duum size", "Resi&duum size", "size"},
                   {"Seco&ndary structure", "&Secondary structure", "ss"},
                   {"&Temperature", "&Temperature", "temp"}};
    QMenu* atom_color = style->addMenu("Atom c&olor");
    QMenu* bb_color = style->addMenu("Backbone co&lor");
    // Each scheme adds one item to both colour menus, sending set_atom_colors or set_bb_colors
    // with the same word.
    for (const auto& s : schemes) {
        const char* word = s.word;
        ItemF(atom_color, s.atom_caption, [word] { exec_command("set_atom_colors", word); });
        ItemF(bb_color, s.bb_caption, [word] { exec_command("set_bb_colors", word); });
    }
    // Starts the colour dialog at white. Cancel returns an invalid colour, and nothing changes.
    // Channels map from 0–255 to 0–1, e.g. 128 → about 0.502.
    auto custom = [this](void (*set)(f32, f32, f32)) {
        QColor c = QColorDialog::getColor(Qt::white, this);
        if (!c.isValid()) return;
        set(c.red() / 255.0f, c.green() / 255.0f, c.blue() / 255.0f);
        redraw();
    };
    ItemF(atom_color, "C&ustom...", [custom] { custom(set_atom_rgb); });
    ItemF(bb_color, "C&ustom...", [custom] { custom(set_bb_rgb); });
    const struct {
        const char* caption;
        const char* word;
    } materials[] = {{"&Plastic", "plastic"}, {"&Glass", "glass"}, {"&Dull metal", "dull_metal"},
                     {"Reflective &Metal", "glossy_metal"}};
    QMenu* atom_material = style->addMenu("Atom &Material");
    QMenu* bb_material = style->addMenu("Backbone mate&rial");
    for (const auto& m : materials) {
        const char* word = m.word;
        ItemF(atom_material, m.caption, [word] { exec_command("set_finish", word); });
        ItemF(bb_material, m.caption, [word] { exec_command("set_bb_finish", word); });
    }
    QMenu* width = style->addMenu("Backbone &Width");
    // set_bb_widths takes 1 for widths by secondary structure and 0 for uniform widths.
    ItemF(width, "&Secondary structure (default)", [] {
        set_bb_widths(1);
        redraw();
    });
    ItemF(width, "&Uniform", [] {
        set_bb_widths(0);
        redraw();
    });
    QMenu* map = style->addMenu("&Color map");
    // A QActionGroup is exclusive by default, so checking one ramp unchecks the others. Kind 1
    // starts checked.
    auto* maps = new QActionGroup(this);
    const char* ramps[] = {"&Blue - Green - Red", "&Red - Green - Blue", "&White - Red", "Red - B&lack - Green",
                           "W&hite - Black"};
    for (int k = 0; k < 5; k++) {
        // Ramps are numbered from 1: entry k is kind k + 1, so "White - Red" is kind 3 and the
        // custom ramp is 6.
        int kind = k + 1;
        QAction* a = checkable(ItemF(map, ramps[k], [kind] { make_color_ramp(kind); }), kind == 1);
        maps->addAction(a);
    }
    maps->addAction(checkable(ItemF(map, "&Custom...", [] {
        // Applies kind 6 after the editor closes, whatever the editor's result.
        GradientEditor->exec();
        make_color_ramp(6);
    })));
    // This item has no handler of its own; StyleCommand reads its mark.
    Appendmodels1 = checkable(style->addAction("A&ppend models"));
}

// Stores mode 1 to 3. SyncUiWithState then marks both the menu item and the toolbar item and
// relabels the drop-down.
void TZelWindow::SetManipulationMode(int mode) {
    manipulation_mode = (u8)mode;
    SyncUiWithState();
}

// Pickup modes: 1 atoms, 2 residues, 3 molecules, the order SyncUiWithState indexes by.
void TZelWindow::SetPickupMode(int mode) {
    pickup_mode = (u8)mode;
    SyncUiWithState();
}

void TZelWindow::BuildOptionsMenu(QMenuBar* bar) {
    QMenu* options = bar->addMenu("&Options");
    QMenu* manip = options->addMenu("&Manipulation mode");
    // The menu and the toolbar each have their own group. Only SyncUiWithState keeps the two in
    // step.
    auto* manip_group = new QActionGroup(this);
    WholeWorld1 = checkable(ItemF(manip, "Whole &World", [this] { SetManipulationMode(1); }), true);
    SingleMolecule1 = checkable(ItemF(manip, "Single &Molecule", [this] { SetManipulationMode(2); }));
    Selectedfragmets1 = checkable(ItemF(manip, "&Selected fragmet", [this] { SetManipulationMode(3); }));
    for (QAction* a : {WholeWorld1, SingleMolecule1, Selectedfragmets1}) manip_group->addAction(a);
    QMenu* pick = options->addMenu("&Pickup Mode");
    auto* pick_group = new QActionGroup(this);
    WholeMolecules1 = checkable(ItemF(pick, "&Molecules", [this] { SetPickupMode(3); }));
    Wholeresidues1 = checkable(ItemF(pick, "&Residues", [this] { SetPickupMode(2); }), true);
    SingleAtoms1 = checkable(ItemF(pick, "&Atoms", [this] { SetPickupMode(1); }));
    for (QAction* a : {WholeMolecules1, Wholeresidues1, SingleAtoms1}) pick_group->addAction(a);

    QMenu* rendering = options->addMenu("&Rendering");
    Fastmanipulation1 = checkable(ItemF(rendering, "&Fast manipulation", [] { flip(opt_fast_manipulation); }));
    Fullscreen1 = checkable(Item(rendering, "Full &screen", &TZelWindow::Fullscreen1Click));
    // Builds a checkable item that flips one u8 field of the view through a pointer to member. The
    // view is looked up when the item is clicked, so it follows whichever world is current.
    // renders_only picks render_frame over a full rebuild; all three uses pass false.
    auto view_switch = [this](QMenu* m, const char* caption, u8 (::view::*field), bool renders_only) {
        return checkable(ItemF(m, caption, [field, renders_only] {
            flip(cur_world->view->*field);
            if (renders_only)
                render_frame();
            else
                redraw();
        }));
    };
    Antialiasing1 = view_switch(rendering, "&Antialiasing", &::view::aa, false);
    Depthcueing1 = view_switch(rendering, "&Depth cueing", &::view::dc, false);
    Showaxes1 = view_switch(rendering, "Show a&xes", &::view::axes, false);
    // Only the first mark: SyncUiWithState later sets it from the view's axes field.
    Showaxes1->setChecked(true);
    Shading1 = checkable(ItemF(rendering, "S&hading", [] {
        flip(cur_world->view->sh);
        redraw();
    }));
    AutoRotate1 = checkable(Item(rendering, "Auto &Rotate", &TZelWindow::AutoRotate1Click));
    MotionBlur1 = checkable(Item(rendering, "Motion &Blur", &TZelWindow::MotionBlur1Click));
    Perspectiveview1 = checkable(ItemF(rendering, "&Perspective view", [] {
        struct view* v = cur_world->view;
        flip(v->pe);
        // Entering perspective multiplies the scale by fov/33 and leaving it multiplies by 33/fov,
        // so a round trip keeps the scale. With fov 45, sc 1.0 becomes about 1.364 and then 1.0
        // again.
        v->sc = v->pe ? v->sc * (fov / 33.0f) : v->sc * (33.0f / fov);
        render_frame();
    }));
    Stereoview1 = checkable(ItemF(rendering, "&Stereo view", [this] {
        struct view* v = cur_world->view;
        flip(v->stereo);
        // Stereo and red/blue exclude each other: turning one on clears the other, and both marks
        // are then set from the view.
        if (v->stereo && v->rb) v->rb = 0;
        RedBlueGlassesView1->setChecked(v->rb);
        Stereoview1->setChecked(v->stereo);
        render_frame();
    }));
    RedBlueGlassesView1 = checkable(ItemF(rendering, "Red/Blue Glasses View", [this] {
        struct view* v = cur_world->view;
        flip(v->rb);
        if (v->rb && v->stereo) v->stereo = 0;
        Stereoview1->setChecked(v->stereo);
        RedBlueGlassesView1->setChecked(v->rb);
        redraw();
    }));
    options->addSeparator();
    ItemF(options, "Pre&ferences...", [] { SetupDialog->ShowGeneral(); });
    Item(options, "Save current world as &Default", &TZelWindow::Setasdefaults1Click);
    Item(options, "Save &Configuration", &TZelWindow::SaveConfiguration1Click);
}

void TZelWindow::BuildToolbars() {
    TBToolbar1 = addToolBar("Main");
    // A generic lambda, so each button can take its own lambda type as handler.
    auto button = [this](QToolBar* bar, const char* caption, const char* hint, auto handler) {
        QAction* a = bar->addAction(caption);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    button(TBToolbar1, "Open", "Open molecular file", [this] { TBItem1Click(); });
    button(TBToolbar1, "Save", "Save molecular file", [this] { TBItem2Click(); });
    button(TBToolbar1, "Shot", "Save screenshot", [this] { TBItem3Click(); });
    TBToolbar1->addSeparator();
    button(TBToolbar1, "Clear", "Clear world", [this] { Clearworld1Click(); });
    button(TBToolbar1, "Delete", "Delete selected atoms", [this] { Deleteselectedatoms1Click(); });
    button(TBToolbar1, "Fit", "Fit to window", [this] { FitToWindow(); });
    TBToolbar1->addSeparator();
    button(TBToolbar1, "New", "New world", [] {
        exec_command("add_new_world", nullptr);
        redraw();
    });
    button(TBToolbar1, "First", "First world", [] { exec_command("first_world", nullptr); });
    button(TBToolbar1, "Prev", "Previous world", [] { exec_command("previous_world", nullptr); });
    button(TBToolbar1, "Next", "Next world", [] { exec_command("next_world", nullptr); });
    button(TBToolbar1, "Last", "Last world", [] { exec_command("last_world", nullptr); });
    TBToolbar1->addSeparator();
    button(TBToolbar1, "All", "Select all", [] { exec_command("select_all", nullptr); });
    button(TBToolbar1, "Invert", "Invert selection", [] { exec_command("invert_all", nullptr); });
    button(TBToolbar1, "None", "Unselect all", [] { exec_command("unselect_all", nullptr); });

    TBToolbar3 = addToolBar("Modes");
    // InstantPopup makes a click open the menu. The menu is parented to the button, which owns it.
    auto dropdown = [this](const char* name, const char* caption, const char* hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(caption);
        b->setToolTip(hint);
        b->setPopupMode(QToolButton::InstantPopup);
        b->setMenu(new QMenu(b));
        TBToolbar3->addWidget(b);
        return b;
    };
    TBSubmenuItem1 = dropdown("TBSubmenuItem1", "Move", "Manipulation mode");
    auto* move_group = new QActionGroup(this);
    TBItem8 = checkable(ItemF(TBSubmenuItem1->menu(), "Everything", [this] { SetManipulationMode(1); }), true);
    TBItem9 = checkable(ItemF(TBSubmenuItem1->menu(), "Molecules", [this] { SetManipulationMode(2); }));
    TBItem10 = checkable(ItemF(TBSubmenuItem1->menu(), "Selected", [this] { SetManipulationMode(3); }));
    for (QAction* a : {TBItem8, TBItem9, TBItem10}) move_group->addAction(a);
    TBSubmenuItem2 = dropdown("TBSubmenuItem2", "Pick", "Selection mode");
    auto* pick_group = new QActionGroup(this);
    TBItem13 = checkable(ItemF(TBSubmenuItem2->menu(), "Molecules", [this] { SetPickupMode(3); }));
    TBItem12 = checkable(ItemF(TBSubmenuItem2->menu(), "Residues", [this] { SetPickupMode(2); }), true);
    TBItem11 = checkable(ItemF(TBSubmenuItem2->menu(), "Atoms", [this] { SetPickupMode(1); }));
    for (QAction* a : {TBItem13, TBItem12, TBItem11}) pick_group->addAction(a);
    TBSubmenuItem3 = dropdown("TBSubmenuItem3", "Monitor", "Insert monitor");
    // Turns the monitor button into a split button: its main part adds a monitor of kind
    // current_monitor, and its arrow opens the menu.
    TBSubmenuItem3->setPopupMode(QToolButton::MenuButtonPopup);
    connect(TBSubmenuItem3, &QToolButton::clicked, this, [this] {
        add_monitor(current_monitor);
        render_frame();
        SyncUiWithState();
    });
    const struct {
        const char* caption;
        int kind;
    } kinds[] = {{"Distance", 1}, {"Bond angle", 2}, {"Torsional angle", 3}, {"RMSD", 4}, {"RMSD (no fit)", 6},
                 {"DRMSD", 5}};
    for (const auto& k : kinds) {
        int kind = k.kind;
        ItemF(TBSubmenuItem3->menu(), k.caption, [this, kind] {
            add_monitor(kind);
            render_frame();
            SyncUiWithState();
        });
    }
    ItemF(TBSubmenuItem3->menu(), "Remove monitors", [] {
        free_monitors(cur_world);
        render_frame();
    });
}

// Sets every mark from the model rather than from the actions: the current world's view flags, the
// global options and the two modes. It must run after any of these change or another world becomes
// current.
void TZelWindow::SyncUiWithState() {
    const struct view* v = cur_world->view;
    Antialiasing1->setChecked(v->aa);
    AutoRotate1->setChecked(v->mv);
    MotionBlur1->setChecked(v->mb);
    Depthcueing1->setChecked(v->dc);
    Showaxes1->setChecked(v->axes);
    Stereoview1->setChecked(v->stereo);
    Perspectiveview1->setChecked(v->pe);
    RedBlueGlassesView1->setChecked(v->rb);
    Shading1->setChecked(v->sh);
    Fastmanipulation1->setChecked(opt_fast_manipulation);
    DisplayHydrogens1->setChecked(opt_display_hydrogens);
    EnableEditmode1->setChecked(single_atom_mode);
    // Marked only while the window is really shown.
    Sequenceanalyser1->setChecked(seqproc_visible && SeqAnalyser && SeqAnalyser->isVisible());
    SyncClipboardItems();
    Tinker1Action->setVisible(opt_use_tinker != 0);
    const char* pick_captions[] = {"Pick Atoms", "Pick Residues", "Pick Molecules"};
    QAction* pick_menu[] = {SingleAtoms1, Wholeresidues1, WholeMolecules1};
    QAction* pick_bar[] = {TBItem11, TBItem12, TBItem13};
    for (QAction* a : pick_menu) a->setChecked(false);
    // pickup_mode - 1 indexes the three arrays, so mode 1 marks the atom items and sets "Pick
    // Atoms". A mode outside 1 to 3 leaves the toolbar items and the caption unchanged.
    if (pickup_mode >= 1 && pickup_mode <= 3) {
        pick_menu[pickup_mode - 1]->setChecked(true);
        pick_bar[pickup_mode - 1]->setChecked(true);
        TBSubmenuItem2->setText(pick_captions[pickup_mode - 1]);
    }
    const char* move_captions[] = {"Move Everything", "Move Molecules", "Move Fragments"};
    QAction* move_menu[] = {WholeWorld1, SingleMolecule1, Selectedfragmets1};
    QAction* move_bar[] = {TBItem8, TBItem9, TBItem10};
    for (QAction* a : move_menu) a->setChecked(false);
    // The same indexing for manipulation mode: 1 everything, 2 molecules, 3 fragments.
    if (manipulation_mode >= 1 && manipulation_mode <= 3) {
        move_menu[manipulation_mode - 1]->setChecked(true);
        move_bar[manipulation_mode - 1]->setChecked(true);
        TBSubmenuItem1->setText(move_captions[manipulation_mode - 1]);
    }
    // Every kind the drop-down offers has its caption, "RMSD (no fit)" too.
    const char* monitor_captions[] = {"Distance", "Bond Angle", "Torsional Angle", "RMSD", "DRMSD", "RMSD (no fit)"};
    // Indexed by current_monitor - 1, so 5 shows "DRMSD" and 6 "RMSD (no fit)". Any other value
    // keeps the old caption.
    if (current_monitor >= 1 && current_monitor <= 6) TBSubmenuItem3->setText(monitor_captions[current_monitor - 1]);
}

// Paste is enabled only while a clipboard exists. Cut and Copy are enabled only while the current
// world has molecules.
void TZelWindow::SyncClipboardItems() {
    Paste1->setEnabled(clipboard != nullptr);
    Copy1->setEnabled(cur_world->molecules != nullptr);
    Cut1->setEnabled(cur_world->molecules != nullptr);
}

// Shift cleared, world centred and scaled to the view.
void TZelWindow::FitView() {
    for (f32& d : cur_world->view->dxdy) d = 0;
    center_world();
    float w, h;
    // The view's size is what fit_to_window scales the centred world to.
    GetViewSize(&w, &h);
    fit_to_window(w, h);
}

// Centring moves the molecules' shifts, which the scene lists carry: the
// scene is recorded again, or the fit would show only at the next rebuild.
void TZelWindow::FitToWindow() {
    FitView();
    redraw();
}

void TZelWindow::Clearworld1Click() {
    // A refused question changes nothing. Otherwise the view is reset along with the world before
    // the redraw.
    if (!confirm_destroy("Do you really want to clear this world?")) return;
    clear_world();
    reset_view();
    redraw();
    update_world_status();
}

void TZelWindow::Deleteselectedatoms1Click() {
    delete_selected();
    update_world_status();
}

// Negative results are codes: -1 wrong number of molecules, -2 unequal atom counts, -3 nothing to
// compare. Structural alignment has no -2 message, so that case shows no box. Any negative value
// returns before drawing.
void TZelWindow::RunCompute(int which) {
    struct messages {
        const char *wrong_count, *unequal;
    };
    const char* nothing = "Nothing to compare.\n";
    f32 r;
    messages m;
    if (which == 0) {
        r = structural_alignment();
        m = {"Exactly two molecules are required for structural alignment.\n", nullptr};
    } else {
        r = rmsd_command(which);
        if (which == 4)
            m = {"Exactly two molecules are required for DRMSD calculation.\n", "Numbers of compared atoms are not equal.\n"};
        else if (which == 2)
            m = {"Exactly two molecules are required for RMSD calculation.\n",
                 "Numbers of compared atoms are not equal. Use structural alignment instead.\n"};
        else
            m = {"Exactly two molecules are required for RMSD calculation.\n", "Numbers of compared atoms are not equal.\n"};
    }
    if (r == -1.0f) error_box(m.wrong_count);
    else if (r == -2.0f && m.unequal) error_box(m.unequal);
    else if (r == -3.0f) error_box(nothing);
    if (r < 0) return;
    // Superimposition redraws the moved molecules. Alignment also fits the view first. The other
    // codes leave the view as it is.
    if (which == 2) {
        redraw();
    } else if (which == 0) {
        FitView();
        redraw();
    }
}
