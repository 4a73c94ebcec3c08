/*
 * Backs the rendering tests with an OSMesa context that draws into a memory buffer of width*height
 * RGBA pixels. The renderer gets a render_surface whose callbacks are static members; each finds
 * its object again through the surface's user pointer. The constructor makes the context current
 * and, when that succeeds, publishes the surface as view_surface; the destructor withdraws it
 * before destroying the context. An export gets a second context and buffer of the same size
 * between begin_export and end_export. Read-backs use whichever context is current, and
 * write_rgb_png assembles the PNG bytes itself with zlib's compress2 and crc32.
 */
#include "tests/support/osmesa_surface.h"

#include <GL/osmesa.h>
#include <zlib.h>

#include <cstdio>

// this fills the slot that every callback reads back as self->user.
OsmesaSurface::OsmesaSurface(int width, int height)
    : surface{make_current, present, get_size, 0, this, begin_export, end_export},
      buffer_(size_t(width) * size_t(height) * 4),
      width_(width),
      height_(height) {
    // The sink reports the buffer's size as the view size, so what the engine lays out matches the
    // pixels drawn.
    sink.calls.view_width = float(width);
    sink.calls.view_height = float(height);
    // 24 depth bits, no stencil or accumulation bits. On failure context_ stays null, ok() is
    // false and view_surface is left as it was.
    context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    if (context_ && make_current(&surface)) view_surface = &surface;
}

OsmesaSurface::~OsmesaSurface() {
    // Clears view_surface only while it still points at this surface, so a surface installed later
    // is kept.
    if (view_surface == &surface) view_surface = nullptr;
    if (!context_) return;
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(static_cast<OSMesaContext>(context_));
}

bool OsmesaSurface::make_current(render_surface* self) {
    auto* s = static_cast<OsmesaSurface*>(self->user);
    if (!s->context_) return false;
    // Binds the context to this object's own buffer, width*height*4 bytes, each time it is made
    // current.
    return OSMesaMakeCurrent(static_cast<OSMesaContext>(s->context_), s->buffer_.data(), GL_UNSIGNED_BYTE,
                             s->width_, s->height_) == GL_TRUE;
}

void OsmesaSurface::present(render_surface*) { glFinish(); }

bool OsmesaSurface::begin_export(render_surface* self) {
    auto* s = static_cast<OsmesaSurface*>(self->user);
    s->export_context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    // The export buffer is zeroed at the main buffer's size, so an export renders at the same
    // width and height.
    s->export_buffer_.assign(s->buffer_.size(), 0);
    if (s->export_context_ && OSMesaMakeCurrent(static_cast<OSMesaContext>(s->export_context_),
                                                s->export_buffer_.data(), GL_UNSIGNED_BYTE, s->width_,
                                                s->height_) == GL_TRUE)
        return true;
    // end_export destroys whatever context was made, so a failed begin leaves no export state
    // behind.
    end_export(self);
    return false;
}

void OsmesaSurface::end_export(render_surface* self) {
    auto* s = static_cast<OsmesaSurface*>(self->user);
    if (!s->export_context_) return;
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(static_cast<OSMesaContext>(s->export_context_));
    // With the pointer reset, a second end_export returns at once; no context is current
    // afterwards until make_current runs again.
    s->export_context_ = nullptr;
    s->export_buffer_.clear();
}

void OsmesaSurface::get_size(render_surface* self, int* width, int* height) {
    auto* s = static_cast<OsmesaSurface*>(self->user);
    *width = s->width_;
    *height = s->height_;
}

std::vector<uint8_t> OsmesaSurface::read_pixels() const {
    std::vector<uint8_t> out(size_t(width_) * size_t(height_) * 4);
    // glFinish makes every queued draw reach the buffer before it is read.
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

rgba_pixel OsmesaSurface::pixel(int x, int y) const {
    rgba_pixel p{};
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

bool OsmesaSurface::write_png(const std::string& path) const {
    std::vector<uint8_t> px = read_pixels();
    std::vector<uint8_t> rgb(size_t(width_) * size_t(height_) * 3);
    // Flips the rows and drops alpha: GL rows run bottom first and PNG rows top first, so GL row y
    // becomes PNG row height-1-y; with height 4, GL row 0 becomes PNG row 3.
    for (int y = 0; y < height_; y++)
        for (int x = 0; x < width_; x++)
            for (int c = 0; c < 3; c++)
                rgb[(size_t(height_ - 1 - y) * width_ + x) * 3 + c] = px[(size_t(y) * width_ + x) * 4 + c];
    return write_rgb_png(path, rgb.data(), width_, height_);
}

namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// One chunk: length, type, data, CRC over type and data.
void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put_u32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC starts at offset start, the chunk type, so it leaves out the length field.
    put_u32(out, uint32_t(crc32(0L, out.data() + start, uInt(out.size() - start))));
}

}  // namespace

bool write_rgb_png(const std::string& path, const uint8_t* rgb, int width, int height) {
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (size_t(width) * 3 + 1));
    for (int y = 0; y < height; y++) {
        // Each scanline begins with its filter byte, so a row takes 1 + width*3 bytes.
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), rgb + size_t(y) * width * 3, rgb + size_t(y + 1) * width * 3);
    }
    // compressBound gives a size compress2 can always fit into; packed_size then holds the real
    // length, and the vector is cut to it.
    uLongf packed_size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), 6) != Z_OK) return false;
    packed.resize(packed_size);

    std::vector<uint8_t> header;
    put_u32(header, uint32_t(width));
    put_u32(header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});

    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool written = fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose is checked too, because buffered bytes may only fail to reach the file when they are
    // flushed.
    return fclose(f) == 0 && written;
}
