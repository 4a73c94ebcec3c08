#include "tools/raytrace.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config.h"
#include "core/hooks.h"
#include "files/messages.h"
#include "model/records.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/replace_file.h"
#include "render/export_file.h"
#include "render/povray_export.h"
#include "tools/number_box.h"

namespace {

// Most of POV-Ray's complaint shown when it fails.
const size_t COMPLAINT_MAX = 1500;

// A picture is at least one pixel wide, and its switches take an int.
const number_range IMAGE_SIDE = {1, INT_MAX};

// The scene of a run, in our folder.
const char SCENE_NAME[] = "zelmoranthe.pov";

// POV-Ray's option naming the picture, as an option word starts with it (in
// any case: POV-Ray takes its options so).
const char OUTPUT_FILE_NAME[] = "output_file_name=";

// The integer at the start of a size box's text as "%d" finds it (+-HUGE_VAL
// beyond a long long); false when the text starts with none.
bool leading_integer(const std::string& text, double* value) {
    const char* p = text.c_str();
    char* end;
    errno = 0;
    long long v = strtoll(p, &end, 10);
    *value = errno == ERANGE ? (v < 0 ? -HUGE_VAL : HUGE_VAL) : double(v);
    return end != p;
}

// That integer, or the fallback when the text starts with none; false after
// the message for a size that no picture can have.
bool image_side(const std::string& text, int fallback, int* side) {
    double value;
    if (!leading_integer(text, &value)) {
        *side = fallback;
        return true;
    }
    if (!number_in_range(text.c_str(), value, IMAGE_SIDE)) return false;
    *side = int(value);
    return true;
}

// A name as POV-Ray takes it from an option: without the quote it may open
// with, and the same quote where it ends.
std::string unquoted(const std::string& name) {
    if (name.empty() || (name[0] != '"' && name[0] != '\'')) return name;
    size_t end = name.size() > 1 && name.back() == name[0] ? name.size() - 1 : name.size();
    return name.substr(1, end - 1);
}

// Whether an option word names the picture POV-Ray writes: "+O" or "-O"
// with a name, or "Output_File_Name=" (with none: POV-Ray's own). The name
// goes to *name.
bool output_option(const std::string& word, std::string* name) {
    size_t key = strlen(OUTPUT_FILE_NAME);
    if (word.size() > 2 && (word[0] == '+' || word[0] == '-') && (word[1] == 'O' || word[1] == 'o'))
        *name = unquoted(word.substr(2));
    else if (word.size() >= key && strncasecmp(word.c_str(), OUTPUT_FILE_NAME, key) == 0)
        *name = unquoted(word.substr(key));
    else
        return false;
    return true;
}

std::string file_name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// An extension POV-Ray's name parser takes: a dot and a few ASCII letters or
// digits.
bool plain_extension(const std::string& ext) {
    if (ext.size() < 2 || ext.size() > 10 || ext[0] != '.') return false;
    for (size_t k = 1; k < ext.size(); k++)
        if ((unsigned char)ext[k] >= 128 || !isalnum((unsigned char)ext[k])) return false;
    return true;
}

// The scene, with radiosity added when asked for (POV-Ray 3.7 takes it from
// the scene, not from a switch; a second global_settings block adds to the
// first), into a file already open; it is closed here. The styles the
// scene leaves out are named in a warning, so that an empty picture is no
// surprise; the rest is drawn.
bool write_ray_scene_into(const ray_setup& s, FILE* f, const char* path, int width, int height) {
    float right = height > 0 ? float(width) / float(height) : 1.0f;
    write_povray_scene(f, s.shadows, s.background, right);
    if (s.radiosity) fputs("\nglobal_settings { radiosity { } }\n", f);
    if (close_povray_file(f, path) != 0) return false;
    std::string left_out = povray_left_out_styles();
    if (!left_out.empty())
        warning_printf("These styles have no ray-traced form and are left out of the picture: %s.", left_out.c_str());
    return true;
}

// Our folder in the temporary files directory, held by the run from here
// on: where others may rename what lies in the temporary files directory,
// the folder is never found again by its name. False after the message
// when there is none.
bool hold_run_folder(raytrace_run* run) {
    std::string own, why;
    run->folder = hold_own_temp_dir(temp_files_path, &own, &why);
    if (run->folder < 0) {
        error_printf("Can't open output file!\n%s", no_own_temp_dir(temp_files_path, why).c_str());
        return false;
    }
    run->scene = joined_path(own, SCENE_NAME);
    return true;
}

// A file of the run, in its folder, open for reading (null when it cannot
// be opened).
FILE* open_run_file(const raytrace_run& run, const std::string& path) {
    int fd = openat(run.folder, file_name_of(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    FILE* f = fd < 0 ? nullptr : fdopen(fd, "r");
    if (!f && fd >= 0) close(fd);
    return f;
}

// The scene of a run, in its folder: a scene of an earlier run goes first,
// and the new one is made afresh, never through a link. Open for reading,
// as POV-Ray gets it; -1 (after the message) when it could not be written.
int write_run_scene(const ray_setup& s, const raytrace_run& run, int width, int height) {
    if (!povray_scene_ready()) return -1;
    unlinkat(run.folder, SCENE_NAME, 0);
    FILE* f = create_new_file_at(run.folder, SCENE_NAME);
    if (!f) {
        error_box("Can't open output file!\n");
        return -1;
    }
    if (!write_ray_scene_into(s, f, run.scene.c_str(), width, height)) return -1;
    int input = openat(run.folder, SCENE_NAME, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (input < 0) error_box("Can't open output file!\n");
    return input;
}

// A new, empty file of ours in the run's folder, named `stem`, a dash, six
// letters or digits of ASCII that no other run has and `ext`: its path in
// *path, the file open for writing (null when it cannot be made): what
// POV-Ray prints, and the picture it draws.
FILE* new_run_file(const raytrace_run& run, const char* stem, const std::string& ext, std::string* path) {
    std::string name;
    FILE* f = create_unique_file_at(run.folder, stem, ext, &name);
    if (f) *path = joined_path(folder_of(run.scene), name);
    return f;
}

// Once a run has ended or could not start: what POV-Ray printed and the
// picture it drew go from our folder, and the run lets the folder go.
void release_run(raytrace_run* run) {
    for (const std::string* path : {&run->rendered, &run->errors})
        if (!path->empty()) unlinkat(run->folder, file_name_of(*path).c_str(), 0);
    let_go_own_temp_dir(run->folder);
    run->folder = -1;
}

// What POV-Ray said about its failure: the part after its last section
// header ("==== [Parsing...] ====" and the like), which holds the error,
// with the scene called by its own name.
std::string povray_complaint(const raytrace_run& run) {
    FILE* f = open_run_file(run, run.errors);
    std::string text = f ? read_child_output(f, COMPLAINT_MAX, true) : "";
    size_t header = text.rfind("\n====");
    if (header != std::string::npos) {
        size_t end = text.find('\n', header + 1);
        text = end == std::string::npos ? "" : text.substr(end + 1);
    }
    for (size_t at; (at = text.find(CHILD_INPUT_NAME)) != std::string::npos;)
        text.replace(at, strlen(CHILD_INPUT_NAME), run.scene);
    return text;
}

// All bytes of one open file into another; false on a read or write error.
bool copy_file_data(FILE* from, FILE* to) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, from)) > 0)
        if (fwrite(buf, 1, n, to) != n) return false;
    return !ferror(from);
}

// The picture POV-Ray rendered in our folder goes where the user asked
// through the save routine, so the path may hold any letters, a link of
// the user's own is written through and a failed save leaves the old
// picture whole.
int place_picture(const raytrace_run& run) {
    FILE* in = open_run_file(run, run.rendered);
    replacing_file out = open_replacing(run.picture.c_str());
    bool opened = out.file != nullptr;
    bool placed = opened && finish_replacing(out, in && copy_file_data(in, out.file));
    if (in) fclose(in);
    if (placed) {
        status_printf("Ray-traced picture done: %s", run.picture.c_str());
        return 1;
    }
    status_printf("Ray-traced picture not saved: %s", run.picture.c_str());
    std::string why = replacing_refusal(out);
    if (!opened)
        error_printf("Can't open output file %s!\n%s", run.picture.c_str(), why.c_str());
    else if (why.empty())
        error_printf("Error writing output file %s; the ray-traced picture was not saved.\n", run.picture.c_str());
    else
        error_printf("%s", why.c_str());
    return -1;
}

}  // namespace

bool image_side_fits(const std::string& text) {
    double value;
    return !leading_integer(text, &value) || (value >= IMAGE_SIDE.min && value <= IMAGE_SIDE.max);
}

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

std::string ray_picture_folder(const ray_setup& s) {
    size_t slash = s.picture.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : s.picture.substr(0, slash);
}

std::string ray_picture_path(const ray_setup& s) {
    std::string named, name;
    for (const std::string& w : option_words(s.options))
        if (output_option(w, &name)) named = name;
    if (named.empty()) return s.picture;
    std::string folder = ray_picture_folder(s);
    if (named[0] == '/' || folder.empty()) return named;
    return folder + (folder.back() == '/' ? "" : "/") + named;
}

std::string ray_picture_extension(const ray_setup& s) {
    std::string name = file_name_of(ray_picture_path(s));
    size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    return plain_extension(ext) ? ext : "";
}

std::vector<std::string> povray_arguments(const ray_setup& s, int width, int height, const std::string& rendered) {
    char sign = s.antialiasing ? '+' : '-';
    std::vector<std::string> argv = {s.povray_path,
                                      std::string("+I") + CHILD_INPUT_NAME,
                                      "+O" + file_name_of(rendered),
                                      "+FN",
                                      "+W" + std::to_string(width),
                                      "+H" + std::to_string(height),
                                      "+Q" + std::to_string(povray_quality(s.quality_item)),
                                      std::string(1, sign) + "A",
                                      std::string(1, sign) + "J"};
    // The user's options come last, so they can change any of the above but
    // the picture's name.
    std::string name;
    for (const std::string& w : option_words(s.options))
        if (!output_option(w, &name)) argv.push_back(w);
    argv.push_back("-D");
    return argv;
}

bool write_ray_scene(const ray_setup& s, const char* path, int width, int height) {
    if (!povray_scene_ready()) return false;
    FILE* f = open_export_file(path, "Can't open output file!\n");
    if (!f) return false;
    return write_ray_scene_into(s, f, path, width, height);
}

int raytrace_world(const ray_setup& s, raytrace_run* run) {
    if (!cur_world || !cur_world->molecules) return 1;
    int width, height;
    if (!ray_image_size(s, &width, &height)) return 1;
    run->pid = -1;
    run->picture = ray_picture_path(s);
    run->scene.clear();
    run->rendered.clear();
    run->errors.clear();
    if (!hold_run_folder(run)) return -1;
    int input = write_run_scene(s, *run, width, height);
    if (input < 0) {
        release_run(run);
        return -1;
    }
    // A name of this run's own: a run started while another draws gets its
    // own picture.
    FILE* picture = new_run_file(*run, "zelmoranthe-picture", ray_picture_extension(s), &run->rendered);
    FILE* errors = picture ? new_run_file(*run, "povray", ".txt", &run->errors) : nullptr;
    if (picture) fclose(picture);
    if (!errors) {
        close(input);
        release_run(run);
        error_box("Can't open output file!\n");
        return -1;
    }
    std::string why;
    run->pid = start_child_in(povray_arguments(s, width, height, run->rendered), run->folder, fileno(errors), input,
                              &why);
    fclose(errors);
    close(input);
    if (run->pid < 0) {
        release_run(run);
        error_box("Can't execute POV-Ray engine. Check the POV-Ray executable path.");
        return -1;
    }
    status_printf("POV-Ray is drawing %s ...", run->picture.c_str());
    return 0;
}

int watch_raytrace(raytrace_run* run) {
    int status = 0;
    int state = poll_child(run->pid, &status);
    if (state == 0) return 0;
    run->pid = -1;
    std::string message = child_end_text("POV-Ray", state, status);
    struct stat st;
    // The picture's file is made empty before the run.
    if (message.empty() &&
        (fstatat(run->folder, file_name_of(run->rendered).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_size == 0))
        message = "POV-Ray wrote no picture.";
    if (!message.empty()) {
        std::string complaint = povray_complaint(*run);
        if (!complaint.empty()) message += "\n\n" + complaint;
    }
    int placed = message.empty() ? place_picture(*run) : -1;
    release_run(run);
    if (message.empty()) return placed;
    status_printf("POV-Ray failed: no picture %s.", run->picture.c_str());
    error_box(message.c_str());
    return -1;
}
