// The animation panel's movie recorder without any window system: it steps
// the worlds, or the coordinate frames of the current world, from one end to
// the other, draws each step, grabs the frame and writes it into an AVI
// movie at 20 frames a second, in one blocking loop.
#pragma once
#include <string>

#include "platform/avi_file.h"

// What the recorder needs from the windows; null members do nothing (and a
// null compression choice takes uncompressed frames).
struct recorder_window {
    // Repaints the panel and the main window after a frame was drawn.
    void (*repaint)();
    // The panel's number box shows a frame number (model animation).
    void (*show_frame_number)(int frame);
    // The compression dialog; false when it was cancelled.
    bool (*choose_compression)(avi_compress_options* options);
};

// The movie's file name: the chosen name, with ".avi" appended unless it
// already ends so in any letter case.
std::string avi_movie_name(const char* chosen);

// The message for a failure code of the AVI interface.
const char* avi_error_message(uint32_t code);

// Records the movie into the chosen name (null: the file dialog was
// cancelled, which only ends a running animation). Messages go to the error
// box; at the end animation_running is 0 and the status text "Ready.".
// Returns 0 when a movie was written.
int record_avi(const char* chosen, const recorder_window* window);
