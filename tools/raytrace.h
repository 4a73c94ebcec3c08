// The Raytracing Setup dialog's work without any window system: the image
// size from the dialog's boxes, the scene written into the temporary
// directory, and the argument vector that starts POV-Ray 3.7 on it.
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
    std::string picture;  // the picture POV-Ray writes
};

// Width and height: the view's size when preserving it, else the integers at
// the start of the texts (640 and 480 when a text starts with none). False
// after the message when a text's integer is no size a picture can have.
bool ray_image_size(const ray_setup& s, int* width, int* height);
// POV-Ray's quality for an item of the quality list (9 when none is chosen).
int povray_quality(int item);
// The words of the options text, split at blanks.
std::vector<std::string> option_words(const std::string& text);
// The argument vector: program, input scene, output picture, size, quality,
// antialiasing and jitter, the user's options, and no display window.
std::vector<std::string> povray_arguments(const ray_setup& s, const std::string& scene, int width, int height);
// Where the scene for the ray tracer goes: "zelmoranthe.pov" in the
// temporary files directory.
std::string povray_scene_path();
// Writes the current world's scene for an image of width x height into
// `path`, with radiosity added when asked for; false (after the exporter's
// message) when the scene could not be written.
bool write_ray_scene(const ray_setup& s, const char* path, int width, int height);
// Writes the scene and starts POV-Ray on it, detached. Nothing while the
// current world has no molecule or a size is refused (returns 1); 0 when
// started; -1 when the
// scene could not be written (the ray tracer is then not started) or the
// program could not be started (with the message saying so).
int raytrace_world(const ray_setup& s);
