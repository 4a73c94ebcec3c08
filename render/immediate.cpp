#include "render/immediate.h"

#include <cstring>

#include "model/memdebug.h"

namespace {

struct gathered_vertex {
    f32 pos[3];
    f32 normal[3];
    f32 color[4];
};

GLenum render_mode = GL_RENDER;
// Between imm_begin and imm_end while GL selects or feeds back.
bool gathering = false;
GLenum primitive = GL_POINTS;
gathered_vertex* vertices = nullptr;
size_t vertex_count = 0, vertex_capacity = 0;
// The current normal and colour while gathering; GL's own again at imm_end.
f32 normal[3];
f32 color[4];

// Room for one more vertex; false when no memory is left (the vertex is
// then left out of the primitive).
bool room_for_one() {
    if (vertex_count < vertex_capacity) return true;
    size_t capacity = vertex_capacity ? 2 * vertex_capacity : 256;
    auto* grown = static_cast<gathered_vertex*>(memdebug_malloc(capacity * sizeof(gathered_vertex)));
    if (!grown) return false;
    if (vertices) {
        memcpy(grown, vertices, vertex_count * sizeof(gathered_vertex));
        memdebug_free(vertices);
    }
    vertices = grown;
    vertex_capacity = capacity;
    return true;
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
    int result = glRenderMode(mode);
    render_mode = mode;
    if (mode == GL_RENDER && vertices) {
        memdebug_free(vertices);
        vertices = nullptr;
        vertex_count = vertex_capacity = 0;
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
    primitive = mode;
    vertex_count = 0;
    gathering = true;
}

void imm_end() {
    if (!gathering) {
        glEnd();
        return;
    }
    gathering = false;
    if (vertex_count > 0) {
        const GLsizei stride = sizeof(gathered_vertex);
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, stride, vertices[0].pos);
        glNormalPointer(GL_FLOAT, stride, vertices[0].normal);
        glColorPointer(4, GL_FLOAT, stride, vertices[0].color);
        glDrawArrays(primitive, 0, GLsizei(vertex_count));
        glPopClientAttrib();
    }
    // As after glEnd, the last normal and colour given are the current ones.
    glNormal3fv(normal);
    glColor4fv(color);
}

void imm_vertex3f(f32 x, f32 y, f32 z) {
    if (!gathering) {
        glVertex3f(x, y, z);
        return;
    }
    if (!room_for_one()) return;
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

void imm_call_list(unsigned list, void (*draw)()) {
    if (render_mode == GL_RENDER)
        glCallList(list);
    else
        draw();
}
