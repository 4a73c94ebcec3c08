// An off-screen OpenGL surface for the rendering tests: an OSMesa context
// drawing into a memory buffer, offered to the renderer as `view_surface`,
// with a recording engine sink whose view size is the buffer's size.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "render/surface.h"
#include "tests/support/recording_sink.h"

typedef std::array<uint8_t, 4> rgba_pixel;

class OsmesaSurface {
public:
    // Creates the context and buffer, makes them current, installs the sink
    // and sets view_surface.
    OsmesaSurface(int width, int height);
    // Clears view_surface and destroys the context; the headless sink
    // returns.
    ~OsmesaSurface();
    OsmesaSurface(const OsmesaSurface&) = delete;
    OsmesaSurface& operator=(const OsmesaSurface&) = delete;

    // False when OSMesa could not make a context.
    bool ok() const { return context_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Reads the current framebuffer back (waits for drawing to finish); x
    // from the left, y from the bottom.
    rgba_pixel pixel(int x, int y) const;
    // The whole framebuffer, bottom row first, 4 bytes a pixel.
    std::vector<uint8_t> read_pixels() const;
    // Writes the framebuffer as an 8-bit RGB PNG (top row first); false when
    // the file cannot be written.
    bool write_png(const std::string& path) const;

    RecordingSink sink;
    render_surface surface;

private:
    void* context_ = nullptr;
    std::vector<uint8_t> buffer_;
    int width_, height_;
    // The context of an export in progress, with a buffer of its own.
    void* export_context_ = nullptr;
    std::vector<uint8_t> export_buffer_;
    static bool make_current(render_surface* self);
    static void present(render_surface* self);
    static void get_size(render_surface* self, int* width, int* height);
    static bool begin_export(render_surface* self);
    static void end_export(render_surface* self);
};

// Writes an RGB image (top row first, 3 bytes a pixel) as a PNG file.
bool write_rgb_png(const std::string& path, const uint8_t* rgb, int width, int height);
