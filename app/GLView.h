// The OpenGL view of the main window. It is the renderer's drawing surface:
// frames are drawn synchronously into the widget's framebuffer object, which
// keeps its content between frames, and the widget then shows it.
#pragma once
#include <QOpenGLWidget>

#include "render/surface.h"

class TZelWindow;

class TGLView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit TGLView(TZelWindow* owner);
    ~TGLView() override;
    // Size of the drawing area in device pixels.
    void device_size(int* width, int* height) const;
    // Reads the framebuffer back as RGB rows, top row first (for tests).
    QImage grab_view();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    static bool surface_make_current(render_surface* s);
    static void surface_present(render_surface* s);
    static void surface_get_size(render_surface* s, int* width, int* height);
    void context_about_to_go();

    TZelWindow* owner_;
    render_surface surface_;
    bool in_paint_ = false;
    bool frame_ready_ = false;
};
