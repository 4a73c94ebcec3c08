#include "render/immediate.h"

#include <algorithm>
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

// A run of a kept list: `count` indices of its index array from `first`.
struct kept_run {
    GLenum mode;
    size_t first, count;
};

// A list recorded through imm_new_list: what it was recorded from and,
// once it has been called while GL selects or feeds back, the vertices and
// runs that drawing gathers, alike vertices merged. The first
// `normal_from_call` vertices take the normal current at the call (the
// drawing gave none before them), the first `color_from_call` its colour;
// after a call GL's current normal and colour are the last ones the
// drawing gave, or else the call's.
struct kept_list {
    unsigned name;
    void (*draw)();
    int bound;  // imm_run_vertices when the runs were kept; 0 while none are
    gathered_vertex* vertices;
    size_t vertex_count, vertex_capacity;
    GLuint* indices;  // into vertices
    size_t index_count, index_capacity;
    kept_run* runs;
    size_t run_count, run_capacity;
    size_t normal_from_call, color_from_call;
    bool gives_normal, gives_color;
    f32 normal[3], color[4];
    kept_list* next;
};

kept_list* kept_lists = nullptr;
// The list whose drawing is being kept instead of drawn, and whether all
// of it fitted.
kept_list* keeping = nullptr;
bool kept_whole = false;

// The vertex arrays stay on, and where they were pointed, from one draw to
// the next until the render mode changes: the driver checks its vertex
// state again after every change of it, which costs a small shape's draw
// as much again. `arrays_of` is what they point at (none while off).
const gathered_vertex* arrays_of = nullptr;
bool color_array_on = false;

void point_arrays_at(const gathered_vertex* v, bool with_color) {
    if (!arrays_of) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
    }
    if (v != arrays_of) {
        const GLsizei stride = sizeof(gathered_vertex);
        glVertexPointer(3, GL_FLOAT, stride, v->pos);
        glNormalPointer(GL_FLOAT, stride, v->normal);
        glColorPointer(4, GL_FLOAT, stride, v->color);
        arrays_of = v;
    }
    if (with_color != color_array_on) {
        if (with_color)
            glEnableClientState(GL_COLOR_ARRAY);
        else
            glDisableClientState(GL_COLOR_ARRAY);
        color_array_on = with_color;
    }
}

void arrays_off() {
    if (!arrays_of) return;
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    arrays_of = nullptr;
    color_array_on = false;
}

// Vertices gathered since the kept list's drawing began.
size_t kept_so_far() { return keeping->vertex_count + vertex_count; }

// Adds the run to the list being kept: every vertex gathered, in a run or
// not, so that each keeps its place in the drawing's order.
void keep_run() {
    kept_list* k = keeping;
    if (!room_for(&k->vertices, k->vertex_count, &k->vertex_capacity, vertex_count) ||
        !room_for(&k->indices, k->index_count, &k->index_capacity, index_count) ||
        !room_for(&k->runs, k->run_count, &k->run_capacity, 1)) {
        kept_whole = false;
        return;
    }
    if (index_count > 0) k->runs[k->run_count++] = {run_mode, k->index_count, index_count};
    for (size_t i = 0; i < index_count; i++) k->indices[k->index_count++] = GLuint(k->vertex_count + indices[i]);
    memcpy(k->vertices + k->vertex_count, vertices, vertex_count * sizeof(gathered_vertex));
    k->vertex_count += vertex_count;
}

// Draws the run (or keeps it) with GL's current normal and colour left as
// they were given (GL's are undefined after a draw from arrays).
void draw_run() {
    if (keeping) {
        keep_run();
    } else if (index_count > 0) {
        point_arrays_at(vertices, true);
        glDrawElements(run_mode, GLsizei(index_count), GL_UNSIGNED_INT, indices);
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
    if (keeping && !keeping->gives_color) {
        keeping->gives_color = true;
        keeping->color_from_call = kept_so_far();
    }
    if (!gathering) {
        glColor4f(r, g, b, a);
        return;
    }
    const f32 rgba[4] = {r, g, b, a};
    memcpy(color, rgba, sizeof color);
}

kept_list* find_kept_list(unsigned name) {
    kept_list* k = kept_lists;
    while (k && k->name != name) k = k->next;
    return k;
}

// Gives back the kept runs' memory; the list's name, drawing and place stay.
void forget_runs(kept_list* k) {
    memdebug_free(k->vertices);
    memdebug_free(k->indices);
    memdebug_free(k->runs);
    kept_list emptied{};
    emptied.name = k->name;
    emptied.draw = k->draw;
    emptied.next = k->next;
    *k = emptied;
}

// Orders kept vertices a and b by what GL is given for them; a vertex
// that takes the call's normal or colour is alike only to others that do.
int compare_kept(const kept_list* k, GLuint a, GLuint b) {
    bool normal_a = a < k->normal_from_call, normal_b = b < k->normal_from_call;
    if (normal_a != normal_b) return normal_a ? -1 : 1;
    bool color_a = a < k->color_from_call, color_b = b < k->color_from_call;
    if (color_a != color_b) return color_a ? -1 : 1;
    return memcmp(&k->vertices[a], &k->vertices[b], sizeof(gathered_vertex));
}

// Merges alike vertices into the first of them, in the drawing's order, so
// that GL transforms and lights each once at every call (a sphere's strips
// share their rings). Left as they are when no memory is left.
void merge_alike_vertices(kept_list* k) {
    size_t n = k->vertex_count;
    auto* order = static_cast<GLuint*>(memdebug_malloc(2 * n * sizeof(GLuint)));
    if (!order) return;
    GLuint* place = order + n;
    for (size_t i = 0; i < n; i++) order[i] = GLuint(i);
    std::sort(order, order + n, [k](GLuint a, GLuint b) {
        int c = compare_kept(k, a, b);
        return c != 0 ? c < 0 : a < b;
    });
    // Each vertex's first alike one, then its place among the first ones.
    for (size_t j = 0; j < n; j++)
        place[order[j]] = j > 0 && compare_kept(k, order[j - 1], order[j]) == 0 ? place[order[j - 1]] : order[j];
    size_t kept = 0, normal_from_call = 0, color_from_call = 0;
    for (size_t i = 0; i < n; i++) {
        if (place[i] != i) {
            place[i] = place[place[i]];
            continue;
        }
        k->vertices[kept] = k->vertices[i];
        place[i] = GLuint(kept++);
        if (i < k->normal_from_call) normal_from_call = kept;
        if (i < k->color_from_call) color_from_call = kept;
    }
    for (size_t i = 0; i < k->index_count; i++) k->indices[i] = place[k->indices[i]];
    k->vertex_count = kept;
    k->normal_from_call = normal_from_call;
    k->color_from_call = color_from_call;
    memdebug_free(order);
}

// Gathers the list's drawing, in a join of its own, into its kept runs
// instead of drawing it; GL's current normal and colour are left as they
// were. False when not all of it could be kept.
bool keep_drawing(kept_list* k) {
    f32 call_normal[3], call_color[4];
    glGetFloatv(GL_CURRENT_NORMAL, call_normal);
    glGetFloatv(GL_CURRENT_COLOR, call_color);
    forget_runs(k);
    imm_join_begin();
    // Vertices left over before the call are no part of the list.
    vertex_count = 0;
    keeping = k;
    kept_whole = true;
    k->draw();
    imm_join_end();
    keeping = nullptr;
    glGetFloatv(GL_CURRENT_NORMAL, k->normal);
    glGetFloatv(GL_CURRENT_COLOR, k->color);
    glNormal3fv(call_normal);
    glColor4fv(call_color);
    if (!kept_whole) {
        forget_runs(k);
        return false;
    }
    if (!k->gives_normal) k->normal_from_call = k->vertex_count;
    if (!k->gives_color) k->color_from_call = k->vertex_count;
    k->normal_from_call = std::min(k->normal_from_call, k->vertex_count);
    k->color_from_call = std::min(k->color_from_call, k->vertex_count);
    merge_alike_vertices(k);
    k->bound = imm_run_vertices;
    return true;
}

// Draws the kept runs with the call's normal and colour where the drawing
// took them, and leaves GL's current ones as the drawing would.
void draw_kept(kept_list* k) {
    draw_pending_run();
    f32 call_normal[3], call_color[4];
    glGetFloatv(GL_CURRENT_NORMAL, call_normal);
    glGetFloatv(GL_CURRENT_COLOR, call_color);
    for (size_t i = 0; i < k->normal_from_call; i++) memcpy(k->vertices[i].normal, call_normal, sizeof call_normal);
    // A drawing that gives no colour (a unit shape) is drawn without the
    // colour array, in GL's current colour: less for the driver to read.
    bool colors_given = k->color_from_call < k->vertex_count;
    if (colors_given)
        for (size_t i = 0; i < k->color_from_call; i++) memcpy(k->vertices[i].color, call_color, sizeof call_color);
    if (k->run_count > 0) point_arrays_at(k->vertices, colors_given);
    // The range spares GL a pass over the indices to find it.
    GLuint last = GLuint(k->vertex_count - 1);
    for (size_t r = 0; r < k->run_count; r++)
        glDrawRangeElements(k->runs[r].mode, 0, last, GLsizei(k->runs[r].count), GL_UNSIGNED_INT,
                            k->indices + k->runs[r].first);
    glNormal3fv(k->gives_normal ? k->normal : call_normal);
    glColor4fv(k->gives_color ? k->color : call_color);
}

}  // namespace

int enter_render_mode(GLenum mode) {
    // A run is drawn in the mode it was gathered for.
    draw_pending_run();
    arrays_off();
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
    if (keeping && !keeping->gives_normal) {
        keeping->gives_normal = true;
        keeping->normal_from_call = kept_so_far();
    }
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

void imm_new_list(unsigned name, void (*draw)()) {
    glDeleteLists(name, 1);
    glNewList(name, GL_COMPILE);
    draw();
    glEndList();
    kept_list* k = find_kept_list(name);
    if (k) {
        forget_runs(k);
    } else {
        // Without memory for its record the list is called in every mode:
        // drawn right, at the cost of the driver's buffers.
        k = static_cast<kept_list*>(memdebug_malloc(sizeof(kept_list)));
        if (!k) return;
        *k = {};
        k->name = name;
        k->next = kept_lists;
        kept_lists = k;
    }
    k->draw = draw;
}

void imm_call_list(unsigned name) {
    kept_list* k = render_mode == GL_RENDER ? nullptr : find_kept_list(name);
    if (!k) {
        glCallList(name);
    } else if (k->bound == imm_run_vertices || keep_drawing(k)) {
        draw_kept(k);
    } else {
        imm_join_begin();
        k->draw();
        imm_join_end();
    }
}

void imm_delete_list(unsigned name, bool context_current) {
    if (context_current) glDeleteLists(name, 1);
    for (kept_list** link = &kept_lists; *link; link = &(*link)->next) {
        kept_list* k = *link;
        if (k->name != name) continue;
        forget_runs(k);
        *link = k->next;
        memdebug_free(k);
        return;
    }
}
