// The OpenGL view of the main window. It is the renderer's drawing surface:
// frames are drawn synchronously into the widget's framebuffer object, which
// keeps its content between frames (motion blur fades the previous frame),
// and each finished frame asks the widget to put it on the screen.
#pragma once
#include <QOpenGLWidget>

#include "render/surface.h"

class QOffscreenSurface;
class TZelWindow;

class TGLView : public QOpenGLWidget {
    Q_OBJECT
public:
    // A view that is not `embedded` stays outside the window and is never
    // shown (there is no OpenGL to show it with); the owner deletes it.
    TGLView(TZelWindow* owner, bool embedded);
    ~TGLView() override;
    // Makes the format the view needs every context's default: the
    // fixed-function pipeline (a compatibility profile) with 24-bit colour
    // and depth. Called before the application object is made.
    static void use_view_format();
    // Whether this machine gives the view a context it can draw with (a
    // desktop OpenGL context with the fixed-function pipeline).
    static bool opengl_usable();
    // Size of the drawing area in device pixels.
    void device_size(int* width, int* height) const;
    // Draws a frame and reads the framebuffer back (for tests; what the
    // screen shows is grabbed from the X server instead).
    QImage grab_view();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    static bool surface_make_current(render_surface* s);
    static void surface_present(render_surface* s);
    static void surface_get_size(render_surface* s, int* width, int* height);
    static bool surface_begin_export(render_surface* s);
    static void surface_end_export(render_surface* s);
    void context_about_to_go();
public:
    // After the first show: a view that got no usable OpenGL context still
    // runs the window's show steps, whose context set-up then reports it.
    void check_context();

private:

    TZelWindow* owner_;
    render_surface surface_;
    // The context of an export in progress and the surface it is current on.
    QOpenGLContext* export_context_ = nullptr;
    QOffscreenSurface* export_surface_ = nullptr;
    bool in_paint_ = false;
    // The framebuffer holds a frame drawn since the widget last put one on
    // the screen: the paint that follows shows it as it is.
    bool frame_ready_ = false;
    bool shown_ = false;
    // The window's show steps ran for the current context (or its absence).
    bool owner_told_ = false;
};
