#include "render/immediate.h"

#include <cstring>

#include "model/memdebug.h"

int imm_run_vertices = 1 << 16;

namespace {

struct gathered_vertex {
    f32 pos[3];
    f32 normal[3];
    f32 color[4];
};

GLenum render_mode = GL_RENDER;
// Between imm_begin and imm_end while GL selects or feeds back.
bool gathering = false;
// Open joins.
int joining = 0;
GLenum primitive = GL_POINTS;
// The run not yet drawn, then the primitive being gathered from
// vertices[primitive_start] on. The run is drawn as run_mode from its
// indices.
gathered_vertex* vertices = nullptr;
size_t vertex_count = 0, vertex_capacity = 0, primitive_start = 0;
GLuint* indices = nullptr;
size_t index_count = 0, index_capacity = 0;
GLenum run_mode = GL_POINTS;
// The current normal and colour while gathering; GL's own again at imm_end.
f32 normal[3];
f32 color[4];

// Room for `more` items after the `count` of `*array`; false when no
// memory is left (what did not fit is then left out of the primitive).
template <typename T>
bool room_for(T** array, size_t count, size_t* capacity, size_t more) {
    if (count + more <= *capacity) return true;
    size_t grown_capacity = *capacity ? 2 * *capacity : 256;
    while (grown_capacity < count + more) grown_capacity *= 2;
    auto* grown = static_cast<T*>(memdebug_malloc(grown_capacity * sizeof(T)));
    if (!grown) return false;
    if (*array) {
        memcpy(grown, *array, count * sizeof(T));
        memdebug_free(*array);
    }
    *array = grown;
    *capacity = grown_capacity;
    return true;
}

// Independent primitives can follow one another in one draw; a triangle
// strip joins them as the triangles GL makes of it. Other kinds are drawn
// alone: fans, loops and polygons, and strips of lines, whose first line GL
// may feed back with a token of its own (a stipple reset).
bool joins(GLenum mode) {
    return mode == GL_POINTS || mode == GL_LINES || mode == GL_TRIANGLES || mode == GL_QUADS ||
           mode == GL_TRIANGLE_STRIP;
}

GLenum run_kind(GLenum mode) { return mode == GL_TRIANGLE_STRIP ? GL_TRIANGLES : mode; }

// Vertices of each primitive of a run's kind (1 for the kinds drawn
// alone); GL leaves out a last incomplete one, and so must a run, or the
// primitives after it would be taken apart.
size_t primitive_size(GLenum mode) {
    switch (mode) {
        case GL_LINES: return 2;
        case GL_TRIANGLES: return 3;
        case GL_QUADS: return 4;
        default: return 1;
    }
}

// Adds the gathered primitive to the run. A strip's triangle k has its
// corners k, k+1, k+2, the first two swapped for odd k so that all face
// the same way: GL's own order, which its records keep.
void add_primitive() {
    size_t n = vertex_count - primitive_start;
    GLuint first = GLuint(primitive_start);
    if (primitive == GL_TRIANGLE_STRIP && run_mode == GL_TRIANGLES) {
        if (n < 3 || !room_for(&indices, index_count, &index_capacity, 3 * (n - 2))) return;
        for (GLuint k = 0; k + 2 < n; k++) {
            GLuint odd = k & 1;
            indices[index_count++] = first + k + odd;
            indices[index_count++] = first + k + 1 - odd;
            indices[index_count++] = first + k + 2;
        }
        return;
    }
    n -= n % primitive_size(run_mode);
    if (!room_for(&indices, index_count, &index_capacity, n)) return;
    for (GLuint k = 0; k < n; k++) indices[index_count++] = first + k;
}

// Draws the run with GL's current normal and colour left as they were
// given (GL's are undefined after a draw from arrays).
void draw_run() {
    if (index_count > 0) {
        const GLsizei stride = sizeof(gathered_vertex);
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, stride, vertices[0].pos);
        glNormalPointer(GL_FLOAT, stride, vertices[0].normal);
        glColorPointer(4, GL_FLOAT, stride, vertices[0].color);
        glDrawElements(run_mode, GLsizei(index_count), GL_UNSIGNED_INT, indices);
        glPopClientAttrib();
    }
    vertex_count = index_count = 0;
}

// The run drawn between primitives, GL's current normal and colour kept.
void draw_pending_run() {
    if (index_count == 0) return;
    f32 current_normal[3], current_color[4];
    glGetFloatv(GL_CURRENT_NORMAL, current_normal);
    glGetFloatv(GL_CURRENT_COLOR, current_color);
    draw_run();
    glNormal3fv(current_normal);
    glColor4fv(current_color);
}

void set_color(f32 r, f32 g, f32 b, f32 a) {
    if (!gathering) {
        glColor4f(r, g, b, a);
        return;
    }
    const f32 rgba[4] = {r, g, b, a};
    memcpy(color, rgba, sizeof color);
}

}  // namespace

int enter_render_mode(GLenum mode) {
    // A run is drawn in the mode it was gathered for.
    draw_pending_run();
    int result = glRenderMode(mode);
    render_mode = mode;
    if (mode == GL_RENDER) {
        memdebug_free(vertices);
        memdebug_free(indices);
        vertices = nullptr;
        indices = nullptr;
        vertex_capacity = index_capacity = 0;
    }
    return result;
}

void imm_begin(GLenum mode) {
    if (render_mode == GL_RENDER) {
        glBegin(mode);
        return;
    }
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    glGetFloatv(GL_CURRENT_COLOR, color);
    if (index_count > 0 && (!joins(mode) || run_kind(mode) != run_mode)) draw_run();
    primitive = mode;
    primitive_start = vertex_count;
    gathering = true;
}

void imm_end() {
    if (!gathering) {
        glEnd();
        return;
    }
    gathering = false;
    bool joined = joining > 0 && joins(primitive);
    run_mode = joined ? run_kind(primitive) : primitive;
    add_primitive();
    if (!joined || vertex_count >= size_t(imm_run_vertices)) draw_run();
    // As after glEnd, the last normal and colour given are the current ones.
    glNormal3fv(normal);
    glColor4fv(color);
}

void imm_vertex3f(f32 x, f32 y, f32 z) {
    if (!gathering) {
        glVertex3f(x, y, z);
        return;
    }
    if (!room_for(&vertices, vertex_count, &vertex_capacity, 1)) return;
    gathered_vertex& v = vertices[vertex_count++];
    v = {{x, y, z}, {normal[0], normal[1], normal[2]}, {color[0], color[1], color[2], color[3]}};
}

void imm_vertex3fv(const f32* v) { imm_vertex3f(v[0], v[1], v[2]); }

void imm_normal3f(f32 x, f32 y, f32 z) {
    if (!gathering) {
        glNormal3f(x, y, z);
        return;
    }
    const f32 xyz[3] = {x, y, z};
    memcpy(normal, xyz, sizeof normal);
}

void imm_color3f(f32 r, f32 g, f32 b) { set_color(r, g, b, 1.0f); }

void imm_color3fv(const f32* rgb) { set_color(rgb[0], rgb[1], rgb[2], 1.0f); }

void imm_color4f(f32 r, f32 g, f32 b, f32 a) { set_color(r, g, b, a); }

void imm_join_begin() {
    draw_pending_run();
    joining++;
}

void imm_join_end() {
    draw_pending_run();
    if (joining > 0) joining--;
}

void imm_push_name(GLuint name) {
    if (render_mode == GL_SELECT) draw_pending_run();
    glPushName(name);
}

void imm_pop_name() {
    if (render_mode == GL_SELECT) draw_pending_run();
    glPopName();
}

void imm_call_list(unsigned list, void (*draw)()) {
    if (render_mode == GL_RENDER) {
        glCallList(list);
        return;
    }
    imm_join_begin();
    draw();
    imm_join_end();
}
