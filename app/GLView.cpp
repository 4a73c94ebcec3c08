#include "app/GLView.h"

#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTimer>

#include "app/MainWindow.h"
#include "core/hooks.h"
#include "platform/gl_driver.h"
#include "render/context.h"

TGLView::TGLView(TZelWindow* owner, bool embedded) : QOpenGLWidget(embedded ? owner : nullptr), owner_(owner) {
    surface_.make_current = surface_make_current;
    surface_.present = surface_present;
    surface_.get_size = surface_get_size;
    surface_.framebuffer = 0;
    surface_.user = this;
    surface_.begin_export_context = surface_begin_export;
    surface_.end_export_context = surface_end_export;
    view_surface = &surface_;
    // Frames are drawn outside paintGL (mouse moves, timer ticks, commands)
    // and motion blur draws over the previous frame: the framebuffer must
    // not be cleared before each paint, which the default behaviour does.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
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

// The fixed-function pipeline needs a desktop context with the
// compatibility profile; any other context counts as none.
static bool usable_context(QOpenGLContext* c) {
    return c && c->isValid() && !c->isOpenGLES() && c->format().profile() != QSurfaceFormat::CoreProfile;
}

void TGLView::use_view_format() {
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setDepthBufferSize(24);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
}

bool TGLView::opengl_usable() {
    QOpenGLContext probe;
    return probe.create() && usable_context(&probe);
}

bool TGLView::surface_make_current(render_surface* s) {
    TGLView* v = (TGLView*)s->user;
    if (!usable_context(v->context())) return false;
    v->makeCurrent();
    if (QOpenGLContext::currentContext() != v->context()) return false;
    s->framebuffer = v->defaultFramebufferObject();
    // The whole widget is the view, whoever set the viewport last.
    int w = 0, h = 0;
    v->device_size(&w, &h);
    v->context()->functions()->glViewport(0, 0, w, h);
    return true;
}

void TGLView::surface_present(render_surface* s) {
    TGLView* v = (TGLView*)s->user;
    // Outside a paint the frame waits in the framebuffer object; the widget
    // is asked to put it on the screen, and that paint leaves it as it is.
    if (!v->in_paint_) {
        v->frame_ready_ = true;
        v->update();
    }
}

void TGLView::surface_get_size(render_surface* s, int* width, int* height) {
    ((TGLView*)s->user)->device_size(width, height);
}

bool TGLView::surface_begin_export(render_surface* s) {
    TGLView* v = (TGLView*)s->user;
    if (!v->context()) return false;
    // Shares nothing with the view's context: the export calls no list.
    v->export_surface_ = new QOffscreenSurface;
    v->export_surface_->setFormat(v->context()->format());
    v->export_surface_->create();
    v->export_context_ = new QOpenGLContext;
    v->export_context_->setFormat(v->context()->format());
    if (v->export_context_->create() && usable_context(v->export_context_) &&
        v->export_context_->makeCurrent(v->export_surface_))
        return true;
    surface_end_export(s);
    return false;
}

void TGLView::surface_end_export(render_surface* s) {
    TGLView* v = (TGLView*)s->user;
    if (v->export_context_) v->export_context_->doneCurrent();
    delete v->export_context_;
    delete v->export_surface_;
    v->export_context_ = nullptr;
    v->export_surface_ = nullptr;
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
    surface_.framebuffer = defaultFramebufferObject();
    // A context the renderer cannot use is reported after the show, by the
    // same path as no context at all.
    if (!usable_context(context())) return;
    keep_gl_driver_loaded();
    owner_told_ = true;
    owner_->FormShow();
}

void TGLView::showEvent(QShowEvent* e) {
    QOpenGLWidget::showEvent(e);
    if (shown_) return;
    shown_ = true;
    QTimer::singleShot(0, this, &TGLView::check_context);
}

void TGLView::check_context() {
    if (owner_told_) return;
    owner_told_ = true;
    owner_->FormShow();
}

void TGLView::resizeGL(int, int) {
    // A resized framebuffer starts empty: the paint that follows draws.
    frame_ready_ = false;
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
