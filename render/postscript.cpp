#include "render/postscript.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/config.h"
#include "core/hooks.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "platform/c_numeric.h"
#include "render/context.h"
#include "render/export_file.h"
#include "render/immediate.h"
#include "render/scene.h"
#include "render/surface.h"

int ps_feedback_limit = 1 << 26;

namespace {

const int feedback_start = 1000000;
const char* const allocate_message = "Cannot allocate postscript buffer. Decrease scene complexity.";

// Floats of one GL_3D_COLOR vertex: x, y (window pixels), depth, red,
// green, blue, alpha.
const int vertex_floats = 7;

bool is_point(float token) { return token == float(GL_POINT_TOKEN); }
bool is_line(float token) { return token == float(GL_LINE_TOKEN) || token == float(GL_LINE_RESET_TOKEN); }
bool is_polygon(float token) { return token == float(GL_POLYGON_TOKEN); }
bool is_primitive(float token) { return is_point(token) || is_line(token) || is_polygon(token); }

// Floats of the record at p, token included; 0 when it would run past end
// (a buffer cut short is read no further).
long record_length(const float* p, const float* end) {
    long left = end - p;
    long length = 1 + vertex_floats;
    if (is_line(p[0])) {
        length = 1 + 2 * vertex_floats;
    } else if (is_polygon(p[0])) {
        if (left < 2 || !(p[1] >= 0.0f && p[1] <= float((left - 2) / vertex_floats))) return 0;
        length = 2 + vertex_floats * long(p[1]);
    }
    return length <= left ? length : 0;
}

// The largest depth of the record's vertices.
float record_depth(const float* p) {
    int n = is_point(p[0]) ? 1 : is_line(p[0]) ? 2 : int(p[1]);
    const float* v = p + (is_polygon(p[0]) ? 2 : 1);
    float depth = v[2];
    for (int i = 1; i < n; i++) depth = std::max(depth, v[i * vertex_floats + 2]);
    return depth;
}

void put_color(FILE* f, const float* rgb) { fprintf(f, "%.2f %.2f %.2f sc\n", rgb[0], rgb[1], rgb[2]); }

void emit_point(FILE* f, const float* v) {
    put_color(f, v + 3);
    fprintf(f, "%.2f %.2f %.2f 0 360 arc fill\n\n", v[0], v[1], cur_world->view->psz);
}

// Steps of stepped colour: more for longer lines, larger colour changes
// and lower quality; none when both ends have the same colour.
int line_steps(const float* a, const float* b) {
    f32 dr = b[3] - a[3], dg = b[4] - a[4], db = b[5] - a[5];
    if (dr == 0.0f && dg == 0.0f && db == 0.0f) return 0;
    f32 dx = b[0] - a[0], dy = b[1] - a[1];
    f32 distance = sqrtf(dx * dx + dy * dy);
    f32 colour_max = std::max(fabsf(dr), std::max(fabsf(dg), fabsf(db)));
    return int(std::max(1.0f, (100.0f - ps_quality) * colour_max * distance * 0.01f));
}

void emit_line(FILE* f, const float* a, const float* b) {
    int steps = line_steps(a, b);
    put_color(f, a + 3);
    fprintf(f, "%.2f %.2f moveto\n", a[0], a[1]);
    if (steps > 0) {
        // x, y, r, g, b, starting half a step before A.
        static const int fields[5] = {0, 1, 3, 4, 5};
        f32 step[5], run[5];
        for (int k = 0; k < 5; k++) {
            step[k] = (b[fields[k]] - a[fields[k]]) / f32(steps);
            run[k] = a[fields[k]] - step[k] * 0.5f;
        }
        for (int i = 0; i < steps; i++) {
            for (int k = 0; k < 5; k++) run[k] += step[k];
            fprintf(f, "%.2f %.2f lineto stroke\n", run[0], run[1]);
            put_color(f, run + 2);
            fprintf(f, "%.2f %.2f moveto\n", run[0], run[1]);
        }
    }
    fprintf(f, "%.2f %.2f lineto stroke\n", b[0], b[1]);
}

void put_smooth_vertex(FILE* f, const float* v) {
    fprintf(f, "%.2f %.2f %.2f %.2f %.2f ", v[0], v[1], v[3], v[4], v[5]);
}

void emit_polygon(FILE* f, const float* v, int n) {
    if (ps_smooth) {
        // A fan around the first vertex, each triangle for the prologue's
        // colour-splitting procedure.
        for (int i = 0; i + 2 < n; i++) {
            put_smooth_vertex(f, v);
            put_smooth_vertex(f, v + (i + 1) * vertex_floats);
            put_smooth_vertex(f, v + (i + 2) * vertex_floats);
            fputs("st\n", f);
        }
        return;
    }
    if (n == 0) return;
    fputs("newpath\n", f);
    put_color(f, v + 3);
    fprintf(f, "%.2f %.2f moveto\n", v[0], v[1]);
    for (int i = 1; i < n; i++) fprintf(f, "%.2f %.2f lineto\n", v[i * vertex_floats], v[i * vertex_floats + 1]);
    fputs("closepath fill\n\n", f);
}

void put_lines(FILE* f, const char* const* lines, size_t count) {
    for (size_t i = 0; i < count; i++) fprintf(f, "%s\n", lines[i]);
}

// The header. An encapsulated file draws inside its bounding box whatever
// page it lands on: the primitives come in window coordinates, which are
// the box's own, so they are drawn at 1:1, unturned, and clipped to the box
// so that a point or a wide line at its edge stays inside it too. The view
// lies on whole pixels, so the integer box is exact.
void write_header(FILE* f, int llx, int lly, int urx, int ury) {
    fputs("%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Zelmoranthe 0.75\n", f);
    fprintf(f, "%%%%BoundingBox: %d %d %d %d\n", llx, lly, urx, ury);
    fprintf(f, "%%%%HiResBoundingBox: %d.00 %d.00 %d.00 %d.00\n", llx, lly, urx, ury);
    fputs("%%EndComments\n\ngsave\n", f);
    fprintf(f, "%d %d %d %d rectclip\n\n", llx, lly, urx - llx, ury - lly);
}

// The procedures: sc sets the colour, ft fills a triangle flat, st splits
// a triangle whose vertex colours differ too much at its edge mid-points
// and fills the pieces flat.
void write_procedures(FILE* f) {
    fprintf(f, "/threshold %.3f def\n", (100.0f - ps_quality) * 0.01f);
    static const char* const head[] = {
        "/bd {bind def} bind def",
        "/sc {setrgbcolor} bd",
        "",
        "% flat-shaded triangle - x3 y3 x2 y2x1 y1 r1 g1 b1 ft",
        "/ft { sc newpath moveto lineto lineto closepath fill } bd",
        "",
        "% smooth-shaded triangle - x3 y3 r3 g3 b3 x2 y2 r2 g2 b2 x1 y1 r1 g1 b1 st",
        "/st {",
    };
    put_lines(f, head, sizeof head / sizeof *head);
    const char* channels = "bgryx";
    for (int k = 1; k <= 3; k++)
        for (int c = 0; c < 5; c++) fprintf(f, "\t/%c%d exch def\n", channels[c], k);
    fputs("\n", f);
    static const int pairs[3][2] = {{2, 1}, {3, 1}, {2, 3}};
    static const char* const limits[3] = {"0.05", "0.017", "0.032"};
    for (const auto& p : pairs)
        for (int c = 0; c < 3; c++) fprintf(f, "\t%c%d %c%d sub abs %s gt\n", channels[c], p[0], channels[c], p[1], limits[c]);
    fputs("\tor or or or or or or or {\n", f);
    static const int mids[3][2] = {{1, 2}, {1, 3}, {3, 2}};
    for (int m = 0; m < 3; m++) {
        for (int c = 0; c < 5; c++)
            fprintf(f, "\t\t/%c%d%d %c%d %c%d add 0.5 mul def\n", channels[c], mids[m][0], mids[m][1], channels[c],
                    mids[m][0], channels[c], mids[m][1]);
        fputs("\n", f);
    }
    static const char* const tail[] = {
        "\t\tx1 y1 r1 g1 b1 x12 y12 r12 g12 b12 x13 y13 r13 g13 b13",
        "\t\tx2 y2 r2 g2 b2 x12 y12 r12 g12 b12 x32 y32 r32 g32 b32",
        "\t\tx3 y3 r3 g3 b3 x32 y32 r32 g32 b32 x13 y13 r13 g13 b13",
        "\t\tx32 y32 r32 g32 b32 x12 y12 r12 g12 b12 x13 y13 r13 g13 b13",
        "\t\tst st st st",
        "\t} {",
        "\t\tx1 y1 x2 y2 x3 y3 r1 g1 b1 ft",
        "\t} ifelse",
        "} bd",
        "",
        "",
    };
    put_lines(f, tail, sizeof tail / sizeof *tail);
}

// Makes the context the feedback frame is drawn in current, with the view's
// fixed state and viewport: one made for the export and deleted after it
// where the surface gives one (the Mesa driver frees only one of its
// selection and feedback stages with a context, and the view's own context
// selects at every pick), else the view's own. False when neither could be
// made current.
bool begin_feedback_context(bool* own) {
    *own = false;
    if (!view_surface->make_current(view_surface)) return false;
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    if (!view_surface->begin_export_context || !view_surface->begin_export_context(view_surface))
        return view_surface->make_current(view_surface);
    *own = true;
    set_fixed_state();
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    return true;
}

// Draws the frame into `*buffer` of `*size` floats; while it does not fit,
// the buffer grows fourfold up to the limit and the frame is drawn again.
// Returns the count of values stored (negative when even the last buffer
// overflowed); *buffer is null when a larger buffer could not be had.
int draw_feedback(float** buffer, int* size) {
    int count = 0;
    exporting_ps = 1;
    gl_rebuild_scene(nullptr);
    bool own = false;
    if (begin_feedback_context(&own)) {
        for (;;) {
            glFeedbackBuffer(*size, GL_3D_COLOR, *buffer);
            enter_render_mode(GL_FEEDBACK);
            draw_unshown_frame();
            count = enter_render_mode(GL_RENDER);
            if (count >= 0 || *size >= ps_feedback_limit) break;
            memdebug_free(*buffer);
            *size = *size > ps_feedback_limit / 4 ? ps_feedback_limit : *size * 4;
            *buffer = static_cast<float*>(memdebug_malloc(size_t(*size) * sizeof(float)));
            if (!*buffer) break;
        }
        if (own) view_surface->end_export_context(view_surface);
    }
    exporting_ps = 0;
    return count;
}

int write_postscript_file(const char* path, const float* buffer, int count) {
    FILE* f = open_export_file(path, "Cannot write output postscript file.");
    if (!f) return -1;
    bool complete = write_eps(f, buffer, count);
    if (!close_export_file(f, path)) return -1;
    if (!complete) {
        error_box(allocate_message);
        return -1;
    }
    set_status_text("The scene was written into a postscript file.\n");
    return 0;
}

}  // namespace

int export_postscript(const char* name) {
    if (!gl_ready) return 0;
    char* path = export_file_name(name, ".ps");
    int size = std::min(feedback_start, ps_feedback_limit);
    auto* buffer = static_cast<float*>(memdebug_malloc(size_t(size) * sizeof(float)));
    int result = -1;
    if (!buffer) {
        error_box(allocate_message);
    } else {
        int count = draw_feedback(&buffer, &size);
        // The window must not keep what the feedback pass left in it.
        gl_render_frame();
        if (!buffer)
            error_box(allocate_message);
        else if (count < 1)
            error_box("Cannot render postscript buffer. Decrease scene complexity.");
        else
            result = write_postscript_file(path, buffer, count);
    }
    memdebug_free(buffer);
    memdebug_free(path);
    return result;
}

bool write_eps(FILE* file, const float* buffer, int count) {
    c_numeric_scope numbers;
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    f32 x = f32(vp[0]), y = f32(vp[1]), w = f32(vp[2]), h = f32(vp[3]);
    write_header(file, vp[0], vp[1], vp[0] + vp[2], vp[1] + vp[3]);
    write_procedures(file);
    fprintf(file, "%.2f setlinewidth\n", cur_world->view->lwd);
    const float white[3] = {1.0f, 1.0f, 1.0f};
    put_color(file, white);
    fprintf(file, "%.2f %.2f %.2f %.2f rectfill\n\n", x, y, w, h);
    bool sorted = emit_ps_sorted(file, buffer, count);
    fputs("grestore\n\nshowpage\n", file);
    return sorted;
}

bool emit_ps_sorted(FILE* file, const float* buffer, int count) {
    const float* end = buffer + std::max(count, 0);
    size_t n = 0;
    for (const float* p = buffer; p < end;) {
        long length = record_length(p, end);
        if (length == 0) break;
        if (is_primitive(p[0]))
            n++;
        else
            set_status_text("Postscript rendering error (unexpected token).");
        p += length;
    }
    if (n == 0) return true;
    auto* entries = static_cast<ps_sort_entry*>(memdebug_malloc(n * sizeof(ps_sort_entry)));
    if (!entries) return false;
    size_t i = 0;
    for (const float* p = buffer; i < n;) {
        if (is_primitive(p[0])) entries[i++] = {p, record_depth(p)};
        p += record_length(p, end);
    }
    qsort(entries, n, sizeof *entries, compare_depth_desc);
    for (i = 0; i < n; i++) emit_ps_primitive(file, entries[i].record);
    memdebug_free(entries);
    return true;
}

const float* emit_ps_primitive(FILE* file, const float* record) {
    if (is_point(record[0])) {
        emit_point(file, record + 1);
    } else if (is_line(record[0])) {
        emit_line(file, record + 1, record + 1 + vertex_floats);
        return record + 1 + 2 * vertex_floats;
    } else if (is_polygon(record[0])) {
        int n = int(record[1]);
        emit_polygon(file, record + 2, n);
        return record + 2 + vertex_floats * n;
    }
    return record + 1 + vertex_floats;
}

int compare_depth_desc(const void* a, const void* b) {
    float da = static_cast<const ps_sort_entry*>(a)->depth, db = static_cast<const ps_sort_entry*>(b)->depth;
    if (db > da) return 1;
    if (db < da) return -1;
    return 0;
}
