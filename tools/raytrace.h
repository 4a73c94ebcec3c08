// The Raytracing Setup dialog's work without any window system: the image
// size from the dialog's boxes, the scene written into our own folder in
// the temporary files directory, the argument vector that starts POV-Ray 3.7
// on it, and the run followed until it tells how it ended.
#pragma once
#include <string>
#include <vector>

struct ray_setup {
    std::string povray_path;  // the program (looked up in PATH without a '/')
    std::string width_text, height_text;
    bool preserve_window = true;  // size from the 3-D view instead
    int view_width = 0, view_height = 0;
    int quality_item = 2;  // "Worst", "Medium", "Best"; -1 none chosen
    bool antialiasing = true, radiosity = false, shadows = true, background = false;
    std::string options;  // the user's extra options, split into words
    std::string picture;  // the picture POV-Ray writes, unless the options name another
};

// Width and height: the view's size when preserving it, else the integers at
// the start of the texts (640 and 480 when a text starts with none). False
// after the message when a text's integer is no size a picture can have.
bool ray_image_size(const ray_setup& s, int* width, int* height);
// Whether a size box's text gives a size, its own or the default, nothing
// said.
bool image_side_fits(const std::string& text);
// POV-Ray's quality for an item of the quality list (9 when none is chosen).
int povray_quality(int item);
// The words of the options text, split at blanks.
std::vector<std::string> option_words(const std::string& text);
// The folder of `picture` (empty when it names none), where a relative
// output option of the user's puts the picture.
std::string ray_picture_folder(const ray_setup& s);
// Where the picture goes: the name of the last output option among the
// user's options ("+O" or "-O" with a name, or "Output_File_Name=" in any
// case; the name without the quotes POV-Ray takes around it, a relative one
// taken in the picture's folder), else `picture`, also when that option
// names none (POV-Ray's own default).
std::string ray_picture_path(const ray_setup& s);
// The extension of ray_picture_path when POV-Ray can take it (a dot and a
// few ASCII letters or digits), else empty. The picture it draws gets it, so
// that it adds none of its own for the format it writes.
std::string ray_picture_extension(const ray_setup& s);
// The argument vector: program, input scene, output picture, size, quality,
// antialiasing and jitter, the user's options, and no display window.
// POV-Ray 3.7 cannot open a file whose name holds a blank or a letter beyond
// ASCII, and it reads "povray.ini" from the folder it runs in, so it runs in
// our own folder and gets no path of the user's: it reads the scene as its
// input file (CHILD_INPUT_NAME) and writes the picture under the file name
// of `rendered`, a file of ours there. The user's output options, in every
// form ray_picture_path takes, are left out: they name where the picture is
// put once POV-Ray is done.
std::vector<std::string> povray_arguments(const ray_setup& s, int width, int height, const std::string& rendered);
// Writes the current world's scene for an image of width x height into
// `path`, a file the user chose, with radiosity added when asked for; false
// (after the message saying why) when the scene could not be written. Styles
// that the scene cannot show are named in a warning.
bool write_ray_scene(const ray_setup& s, const char* path, int width, int height);

// One POV-Ray run: the scene, what POV-Ray prints and the picture it
// renders (`rendered`) lie in our own folder, which the run holds open as
// `folder` from its start until it has ended, so that nothing of it is
// found again by name where others may rename what lies around it; the
// paths name them for messages. `picture` is where the picture goes.
struct raytrace_run {
    int pid = -1;
    int folder = -1;
    std::string scene, errors, rendered, picture;
};
// Writes the scene and starts POV-Ray on it in the scene's folder, the
// status line saying where the picture goes; the run holds the folder while
// POV-Ray runs. Nothing while the current world has no molecule or a size is
// refused (returns 1); 0 when started; -1 when the scene could not be
// written (the ray tracer is then not started) or the program could not be
// started (with the message saying so).
int raytrace_world(const ray_setup& s, raytrace_run* run);
// 0 while POV-Ray runs. Once it has ended, the picture it rendered is put
// in place with the save routine (so a failed save leaves the old picture
// as it was) and taken out of our folder, and the run lets the folder go:
// 1 with the status line saying that the picture is done, or -1 after
// error_box has shown why there is none (POV-Ray's exit status and the end
// of what it printed, or why the picture could not be saved).
int watch_raytrace(raytrace_run* run);
