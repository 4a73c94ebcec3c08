#include "tools/raytrace.h"

#include <cstdio>

#include "core/config.h"
#include "core/hooks.h"
#include "model/records.h"
#include "platform/process.h"
#include "render/povray_export.h"

namespace {

int integer_or(const std::string& text, int fallback) {
    int value;
    if (sscanf(text.c_str(), "%d", &value) != 1 || value < 1) return fallback;
    return value;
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

void ray_image_size(const ray_setup& s, int* width, int* height) {
    *width = integer_or(s.width_text, 640);
    *height = integer_or(s.height_text, 480);
    if (s.preserve_window) {
        *width = s.view_width;
        *height = s.view_height;
    }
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
    ray_image_size(s, &width, &height);
    std::string scene = povray_scene_path();
    if (!write_ray_scene(s, scene.c_str(), width, height)) return -1;
    if (!start_detached(povray_arguments(s, scene, width, height))) {
        error_box("Can't execute POV-Ray engine. Check the POV-Ray executable path.");
        return -1;
    }
    return 0;
}
