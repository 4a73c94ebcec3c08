#include "app/GLView.h"

#include <QMouseEvent>
#include <QOpenGLContext>

#include "app/MainWindow.h"
#include "core/hooks.h"
#include "render/context.h"

TGLView::TGLView(TZelWindow* owner) : QOpenGLWidget(owner), owner_(owner) {
    surface_.make_current = surface_make_current;
    surface_.present = surface_present;
    surface_.get_size = surface_get_size;
    surface_.framebuffer = 0;
    surface_.user = this;
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
}

TGLView::~TGLView() {
    // The base class destroys the context after this object is gone: let go
    // of its signal and free the renderer's lists now.
    if (context()) {
        disconnect(context(), nullptr, this, nullptr);
        context_about_to_go();
    }
    if (view_surface == &surface_) view_surface = nullptr;
}

void TGLView::device_size(int* width, int* height) const {
    qreal dpr = devicePixelRatioF();
    *width = (int)(this->width() * dpr);
    *height = (int)(this->height() * dpr);
}

bool TGLView::surface_make_current(render_surface* s) {
    TGLView* v = (TGLView*)s->user;
    if (!v->context()) return false;
    v->makeCurrent();
    s->framebuffer = v->defaultFramebufferObject();
    return QOpenGLContext::currentContext() != nullptr;
}

void TGLView::surface_present(render_surface* s) {
    TGLView* v = (TGLView*)s->user;
    // The frame is in the framebuffer object already; outside a paint the
    // widget is asked to show it, and the paint then shows it as it is.
    if (!v->in_paint_) {
        v->frame_ready_ = true;
        v->update();
    }
}

void TGLView::surface_get_size(render_surface* s, int* width, int* height) {
    ((TGLView*)s->user)->device_size(width, height);
}

void TGLView::context_about_to_go() {
    // The display lists die with the context; the next one records them anew.
    makeCurrent();
    gl_done();
    doneCurrent();
}

void TGLView::initializeGL() {
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &TGLView::context_about_to_go,
            Qt::UniqueConnection);
    view_surface = &surface_;
    surface_.framebuffer = defaultFramebufferObject();
    gl_init();
    owner_->FormShow();
}

void TGLView::resizeGL(int, int) {
    // The renderer sets its viewport from the surface size at every frame.
}

void TGLView::paintGL() {
    if (frame_ready_) {
        frame_ready_ = false;
        return;
    }
    in_paint_ = true;
    owner_->FormPaint();
    in_paint_ = false;
}

QImage TGLView::grab_view() {
    render_frame();
    frame_ready_ = false;
    return grabFramebuffer();
}

void TGLView::mousePressEvent(QMouseEvent* e) {
    QPoint p = (e->position() * devicePixelRatioF()).toPoint();
    owner_->FormMouseDown(e->button(), e->modifiers(), p.x(), p.y());
}

void TGLView::mouseMoveEvent(QMouseEvent* e) {
    QPoint p = (e->position() * devicePixelRatioF()).toPoint();
    owner_->FormMouseMove(e->modifiers(), p.x(), p.y());
}

void TGLView::mouseReleaseEvent(QMouseEvent* e) {
    QPoint p = (e->position() * devicePixelRatioF()).toPoint();
    owner_->FormMouseUp(e->button(), e->modifiers(), p.x(), p.y());
}
