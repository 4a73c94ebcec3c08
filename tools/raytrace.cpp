#include "tools/raytrace.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/config.h"
#include "core/hooks.h"
#include "model/records.h"
#include "platform/process.h"
#include "render/povray_export.h"
#include "tools/number_box.h"

namespace {

// A picture is at least one pixel wide, and its switches take an int.
const number_range IMAGE_SIDE = {1, INT_MAX};

// The integer at the start of a size box's text as "%d" finds it, or the
// fallback when the text starts with none; false after the message for a
// size that no picture can have.
bool image_side(const std::string& text, int fallback, int* side) {
    const char* p = text.c_str();
    char* end;
    errno = 0;
    long long v = strtoll(p, &end, 10);
    if (end == p) {
        *side = fallback;
        return true;
    }
    double value = errno == ERANGE ? (v < 0 ? -HUGE_VAL : HUGE_VAL) : double(v);
    if (!number_in_range(text.c_str(), value, IMAGE_SIDE)) return false;
    *side = int(v);
    return true;
}

// POV-Ray 3.7 takes radiosity from the scene, not from a switch; a second
// global_settings block adds to the first.
bool append_radiosity(const char* path) {
    FILE* f = fopen(path, "a");
    if (!f) return false;
    fputs("\nglobal_settings { radiosity { } }\n", f);
    bool written = !ferror(f);
    return fclose(f) == 0 && written;
}

}  // namespace

bool ray_image_size(const ray_setup& s, int* width, int* height) {
    if (s.preserve_window) {
        *width = s.view_width;
        *height = s.view_height;
        return true;
    }
    return image_side(s.width_text, 640, width) && image_side(s.height_text, 480, height);
}

int povray_quality(int item) {
    static const int qualities[3] = {0, 3, 11};
    return item >= 0 && item < 3 ? qualities[item] : 9;
}

std::vector<std::string> option_words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

std::vector<std::string> povray_arguments(const ray_setup& s, const std::string& scene, int width, int height) {
    char sign = s.antialiasing ? '+' : '-';
    std::vector<std::string> argv = {s.povray_path,
                                      "+I" + scene,
                                      "+O" + s.picture,
                                      "+FN",
                                      "+W" + std::to_string(width),
                                      "+H" + std::to_string(height),
                                      "+Q" + std::to_string(povray_quality(s.quality_item)),
                                      std::string(1, sign) + "A",
                                      std::string(1, sign) + "J"};
    // The user's options come last, so they can change any of the above.
    for (const std::string& w : option_words(s.options)) argv.push_back(w);
    argv.push_back("-D");
    return argv;
}

std::string povray_scene_path() { return std::string(temp_files_path) + "/zelmoranthe.pov"; }

bool write_ray_scene(const ray_setup& s, const char* path, int width, int height) {
    float right = height > 0 ? float(width) / float(height) : 1.0f;
    if (export_povray(path, s.shadows, s.background, right) != 0) return false;
    if (s.radiosity && !append_radiosity(path)) {
        error_box("Can't open output file!\n");
        return false;
    }
    return true;
}

int raytrace_world(const ray_setup& s) {
    if (!cur_world || !cur_world->molecules) return 1;
    int width, height;
    if (!ray_image_size(s, &width, &height)) return 1;
    std::string scene = povray_scene_path();
    if (!write_ray_scene(s, scene.c_str(), width, height)) return -1;
    if (!start_detached(povray_arguments(s, scene, width, height))) {
        error_box("Can't execute POV-Ray engine. Check the POV-Ray executable path.");
        return -1;
    }
    return 0;
}
