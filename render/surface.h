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
};

// The surface of the main window's view; null until the window gives one.
extern render_surface* view_surface;
