// Engine hooks: everything the engine tells, asks or learns from the windows,
// plus the redraw pair and the sequence-window calls it makes, all routed
// through one injectable sink. The engine calls the free functions below; the
// Qt layer installs its sink at start-up, tests install a recording one, and
// without either the headless sink answers.
#pragma once

struct molecule;
struct residuum;
struct atom;

struct engine_sink {
    void (*set_status_text)(const char* text);
    void (*error_box)(const char* text);
    int (*question_box)(const char* text);
    int (*choose_file_type)(int type);
    void (*get_view_size)(float* width, float* height);
    int (*show_tra_import_dialog)(int* header_size, float* lattice_unit, int* seq_length, int mode);
    void (*update_world_status)();
    void (*set_main_caption)(const char* text);
    void (*sync_ui_state)();
    // Redraw pair of the renderer.
    void (*rebuild_scene)(molecule* m);
    void (*render_frame)();
    // Calls into the sequence window.
    void (*seqview_refresh)();
    void (*seqview_clear)();
    // A structural alignment as gapped sequences: ops holds n columns, '+'
    // a pair, 'I' a position of the first chain only, 'D' of the second;
    // atoms_a and atoms_b are the aligned trace atoms of the two chains in
    // order (one per column that holds that chain).
    void (*seqview_add_alignment_pair)(const char* ops, int n, atom** atoms_a, atom** atoms_b);
    // A note the user should read though nothing failed.
    void (*warning_box)(const char* text);
};

// Installs a sink; a null member falls back to the headless behaviour, and a
// null sink restores the headless sink as a whole. The sink is copied.
void install_engine_sink(const engine_sink* sink);
// The headless sink: status text kept (see last_status_text), errors and
// warnings written to standard error, questions answered No, file-type choice cancelled (666),
// a 640 x 480 view, trajectory import accepted with the values given, and the
// redraw and window calls doing nothing.
const engine_sink& headless_engine_sink();
// The sink in force now (to change one of its members and install it again).
const engine_sink& current_engine_sink();
// Last text given to set_status_text by the headless sink.
const char* last_status_text();

void set_status_text(const char* text);
void error_box(const char* text);
void warning_box(const char* text);
int question_box(const char* text);
int choose_file_type(int type);
void get_view_size(float* width, float* height);
int show_tra_import_dialog(int* header_size, float* lattice_unit, int* seq_length, int mode);
void update_world_status();
void set_main_caption(const char* text);
void sync_ui_state();
void rebuild_scene(molecule* m);
void render_frame();
void seqview_refresh();
void seqview_clear();
void seqview_add_alignment_pair(const char* ops, int n, atom** atoms_a, atom** atoms_b);

// Work on a file: a structure read into the model or written out, or
// sequences read. While it runs the model may be half-changed, and a box
// runs the windows' event loop, so: error and warning boxes wait and are
// shown in order when the outermost work has ended (a question or dialog of
// the engine shows those held before it first, so the user still reads
// them in order), and the windows hold back requests that would change the
// model while file_work_running() is true.
void begin_file_work();
void end_file_work();
bool file_work_running();

class file_work_scope {
public:
    file_work_scope() { begin_file_work(); }
    ~file_work_scope() { end_file_work(); }
    file_work_scope(const file_work_scope&) = delete;
    file_work_scope& operator=(const file_work_scope&) = delete;
};

// The model calls these before it frees a residuum of a molecule, or a
// molecule, so that holders of pointers into the model (the sequence
// processor) let go first. One listener; null functions stop listening.
void set_model_free_listener(void (*residuum_freeing)(residuum* r), void (*molecule_freeing)(molecule* m));
void model_freeing_residuum(residuum* r);
void model_freeing_molecule(molecule* m);
