// The drawing surface the renderer draws on: the main window's OpenGL widget
// in the program, an off-screen buffer in the tests. The renderer reaches the
// window system only through it.
#pragma once

struct render_surface {
    // Makes the surface's context current and binds its framebuffer; false
    // when that fails.
    bool (*make_current)(render_surface* self);
    // Shows the finished frame (swaps buffers; nothing for a framebuffer
    // object that the window system composes itself).
    void (*present)(render_surface* self);
    // Size of the drawing area in device pixels.
    void (*get_size)(render_surface* self, int* width, int* height);
    // Framebuffer object the renderer draws into and reads back; 0 for a
    // context's default framebuffer.
    unsigned framebuffer;
    // Owner's data for the functions above.
    void* user;
    // Makes a new context of the surface's kind current, one that shows
    // nothing, for the PostScript export's feedback frame; false when none
    // could be made. Null when the surface has none to give; the export then
    // draws in the view's own context.
    bool (*begin_export_context)(render_surface* self);
    // Deletes that context again; no context is current afterwards.
    void (*end_export_context)(render_surface* self);
};

// The surface of the main window's view; null until the window gives one.
extern render_surface* view_surface;
