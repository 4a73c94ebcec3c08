/*
 * Records the current animation into an AVI movie in one blocking pass. It steps to the
 * animation's start, draws and grabs the first frame, and fixes the stream's size and format from
 * it, which may ask the user for a compression. It then writes frames, stepping and grabbing,
 * until the animation can go no further. Stepping follows the globals animate_models (coordinate
 * frames of the current world, else the world list) and anim_mode (the direction). Every exit
 * after the start goes through finish, which clears animation_running and resets the status text.
 */
#include "tools/avi_recorder.h"

#include <strings.h>

#include <cstring>

#include "app/commands.h"
#include "core/config.h"
#include "core/hooks.h"
#include "model/memdebug.h"
#include "model/worlds.h"
#include "render/screenshot.h"

namespace {

// Used when record_avi gets a null window; all its function pointers are null, so every call site
// skips them.
const recorder_window no_window = {};

// anim_mode 1 plays backwards; any other value plays forwards.
bool reverse() { return anim_mode == 1; }

// True when the animation can go one step further in its direction.
bool can_step() {
    // Model animation steps the current world's frames; otherwise a step moves along the world
    // list, which needs a current world.
    if (animate_models) return reverse() ? world_has_prev_frame() : world_has_next_frame();
    if (!cur_world) return false;
    return reverse() ? cur_world->prev != nullptr : cur_world->next != nullptr;
}

void go_to_start(const recorder_window& w) {
    if (!animate_models) {
        // World stepping goes through the command layer and shows no frame number, since the
        // number box serves model animation only.
        exec_command(reverse() ? "last_world" : "first_world", nullptr);
        return;
    }
    if (reverse())
        world_last_frame();
    else
        world_first_frame();
    if (w.show_frame_number) w.show_frame_number(world_current_frame());
}

// Moves skip + 1 steps, never past the end.
void step(const recorder_window& w) {
    // With anim_frame_skip 2 this takes up to three steps and stops early at an end, so it never
    // steps past the last frame.
    for (int i = 0; i <= anim_frame_skip && can_step(); i++) {
        if (!animate_models)
            exec_command(reverse() ? "previous_world" : "next_world", nullptr);
        else if (reverse())
            world_prev_frame();
        else
            world_next_frame();
    }
    // The display is updated once after all the steps, showing the frame reached rather than each
    // skipped one.
    if (animate_models) {
        if (w.show_frame_number) w.show_frame_number(world_current_frame());
    } else {
        update_world_status();
    }
}

// Draws the current step synchronously and reads it back.
unsigned char* draw_and_grab(const recorder_window& w, int* width, int* height) {
    // The scene is rebuilt and rendered before the grab, so the pixels are of the frame just
    // stepped to; the caller frees the buffer with memdebug_free, and the callers treat a null
    // buffer as out of memory.
    rebuild_scene(nullptr);
    render_frame();
    if (w.repaint) w.repaint();
    return grab_frame(width, height);
}

// A null message shows no box.
void finish(const char* message) {
    if (message) error_box(message);
    animation_running = 0;
    set_status_text("Ready.");
}

// The message for the failure `code`, with why on the lines after it.
std::string failure_message(uint32_t code, const std::string& why) {
    // For example, AVIERR_MEMORY with why "disk full" gives the memory message, a line break, then
    // "disk full"; an empty why adds no break.
    return avi_error_message(code) + std::string(why.empty() ? "" : "\n") + why;
}

// Writes frames until the end of the animation; 0 or a failure code.
uint32_t write_frames(avi_file* f, const recorder_window& w, unsigned char* pixels, int width, int height) {
    // The loop ends only through a return: a write failure, the animation's end, a failed grab or
    // a size change.
    for (long i = 0;; i++) {
        uint32_t rc = avi_stream_write(f, i, pixels, long(width) * height * 3, AVIIF_KEYFRAME);
        // The buffer is freed whether or not the write succeeded, so each pass owns exactly one
        // buffer.
        memdebug_free(pixels);
        if (rc) return rc;
        if (!can_step()) return AVIERR_OK;
        step(w);
        int next_width, next_height;
        pixels = draw_and_grab(w, &next_width, &next_height);
        if (!pixels) return AVIERR_MEMORY;
        // The stream format is fixed from the first frame, so a frame of another size ends the
        // movie.
        if (next_width != width || next_height != height) {
            memdebug_free(pixels);
            return AVIERR_BADFORMAT;
        }
    }
}

// Stream, compression and format for frames of width x height; 0, a failure
// code, or 1 when the compression dialog was cancelled.
uint32_t prepare_stream(avi_file* f, const recorder_window& w, int width, int height) {
    avi_stream_info info = {};
    info.fcc_type = info.fcc_handler = 0x73646976;  // "vids"
    info.scale = 1;
    // 20 frames a second: rate 20 over scale 1.
    info.rate = 20;
    info.length = 1;
    info.quality = -1;
    info.right = width;
    info.bottom = height;
    if (uint32_t rc = avi_file_create_stream(f, &info)) return rc;
    avi_compress_options options;
    // A cancelled dialog returns 1, which record_avi ends silently.
    if (w.choose_compression && !w.choose_compression(&options)) return 1;
    if (uint32_t rc = avi_stream_set_compression(f, &options)) return rc;
    // Header size 40, one plane, 24 bits per pixel, no compression, matching the width*height*3
    // bytes written per frame.
    avi_bitmap_header format = {40, width, height, 1, 24, 0};
    return avi_stream_set_format(f, &format);
}

}  // namespace

std::string avi_movie_name(const char* chosen) {
    std::string name = chosen;
    // "run.AVI" stays as it is; "run" and "run.av" become "run.avi".
    if (name.size() < 4 || strcasecmp(name.c_str() + name.size() - 4, ".avi") != 0) name += ".avi";
    return name;
}

const char* avi_error_message(uint32_t code) {
    switch (code) {
    case AVIERR_BADFORMAT: return "Can't create AVI file (bad file format)";
    case AVIERR_MEMORY: return "Can't create AVI file (not enough memory)";
    case AVIERR_FILEREAD: return "Can't create AVI file (disk read error)";
    // Open and write failures share the disk write message.
    case AVIERR_FILEOPEN:
    case AVIERR_FILEWRITE: return "Can't create AVI file (disk write error)";
    case AVIERR_NOHANDLER: return "Can't create AVI file (handler error)";
    default: return "Can't create AVI file";
    }
}

int record_avi(const char* chosen, const recorder_window* window) {
    const recorder_window& w = window ? *window : no_window;
    // A null name only ends the animation, with no message.
    if (!chosen) {
        finish(nullptr);
        return -1;
    }
    set_status_text("Rendering AVI file...");
    if (w.repaint) w.repaint();
    animation_running = 1;
    go_to_start(w);
    std::string name = avi_movie_name(chosen);
    if (!avi_version_ok()) {
        finish("Wrong Video For Windows Version. Can't render AVI file.");
        return -1;
    }
    avi_file* f = nullptr;
    std::string why;
    if (uint32_t rc = avi_file_open(name.c_str(), &f, &why)) {
        finish(failure_message(rc, why).c_str());
        return -1;
    }
    int width, height;
    unsigned char* pixels = draw_and_grab(w, &width, &height);
    // After a failed prepare, the first buffer is freed here because write_frames, which frees it
    // otherwise, is not called.
    uint32_t rc = pixels ? prepare_stream(f, w, width, height) : AVIERR_MEMORY;
    if (!rc) rc = write_frames(f, w, pixels, width, height);
    else if (pixels) memdebug_free(pixels);
    // A failed or cancelled movie is discarded; the release itself can still fail and fill why.
    if (!rc) rc = avi_file_release(f, &why);
    else avi_file_discard(f);
    // A cancelled compression dialog records nothing and says nothing.
    finish(rc > 1 ? failure_message(rc, why).c_str() : nullptr);
    // The cancelled dialog also returns -1, with no message shown.
    return rc ? -1 : 0;
}
