#include "render/screenshot.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/hooks.h"
#include "model/memdebug.h"
#include "render/context.h"
#include "render/export_file.h"
#include "render/surface.h"

namespace {

// The viewport's pixels, W x h with W rounded down to a multiple of 4, in a
// cleared block of the counting allocator; null when the image is empty or
// the block cannot be had. Reads the framebuffer the view draws into.
unsigned char* read_view_pixels(int* width, int* height) {
    *width = *height = 0;
    if (!view_surface || !view_surface->make_current(view_surface)) return nullptr;
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    *width = vp[2] / 4 * 4;
    *height = vp[3];
    size_t size = size_t(*width) * size_t(*height) * 3;
    auto* pixels = static_cast<unsigned char*>(memdebug_malloc(size));
    if (!pixels) return nullptr;
    memset(pixels, 0, size);
    // Rows of 3W bytes are whole multiples of 4: packed without gaps under
    // the default pack state, whatever state others left behind.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(vp[0], vp[1], *width, *height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glPopClientAttrib();
    return pixels;
}

void swap_red_blue(unsigned char* pixels, int width, int height) {
    size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; i++) {
        unsigned char t = pixels[3 * i];
        pixels[3 * i] = pixels[3 * i + 2];
        pixels[3 * i + 2] = t;
    }
}

void put_le(unsigned char* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) at[i] = (unsigned char)(value >> (8 * i));
}

// 72 dots per inch.
const uint32_t pixels_per_metre = 2835;

void write_bmp_header(FILE* f, int width, int height) {
    uint32_t data_size = uint32_t(width) * uint32_t(height) * 3;
    unsigned char h[54] = {'B', 'M'};
    put_le(h + 2, data_size + 54, 4);
    put_le(h + 10, 54, 4);
    put_le(h + 14, 40, 4);
    put_le(h + 18, uint32_t(width), 4);
    put_le(h + 22, uint32_t(height), 4);
    put_le(h + 26, 1, 2);
    put_le(h + 28, 24, 2);
    put_le(h + 34, data_size, 4);
    put_le(h + 38, pixels_per_metre, 4);
    put_le(h + 42, pixels_per_metre, 4);
    fwrite(h, 1, sizeof h, f);
}

void write_raw_header(FILE* f, int width, int height) {
    unsigned char h[8];
    put_le(h, uint32_t(width), 4);
    put_le(h + 4, uint32_t(height), 4);
    fwrite(h, 1, sizeof h, f);
}

// Draws a frame, reads it back and writes it under the export's name:
// `bgr` exchanges red and blue, `write_header` precedes the pixels, and
// `done_text` (when given) goes to the status bar once the file is written.
int export_pixels(const char* name, const char* extension, bool bgr, void (*write_header)(FILE*, int, int),
                  const char* done_text) {
    if (!gl_ready) return 0;
    char* path = export_file_name(name, extension);
    gl_render_frame();
    int width, height;
    unsigned char* pixels = read_view_pixels(&width, &height);
    int result = -1;
    if (!pixels) {
        error_box("Cannot allocate enough memory.");
    } else {
        if (bgr) swap_red_blue(pixels, width, height);
        FILE* f = open_export_file(path, "Cannot open file for writing.");
        if (f) {
            write_header(f, width, height);
            fwrite(pixels, 3, size_t(width) * size_t(height), f);
            if (close_export_file(f, path)) result = 0;
        }
        memdebug_free(pixels);
    }
    memdebug_free(path);
    if (result == 0 && done_text) set_status_text(done_text);
    return result;
}

}  // namespace

int export_bmp(const char* name) {
    return export_pixels(name, ".bmp", true, write_bmp_header, "Bitmap file was written sucessfully.");
}

int export_raw(const char* name) { return export_pixels(name, ".raw", false, write_raw_header, nullptr); }

unsigned char* grab_frame(int* width, int* height) {
    unsigned char* pixels = read_view_pixels(width, height);
    if (pixels) swap_red_blue(pixels, *width, *height);
    return pixels;
}
