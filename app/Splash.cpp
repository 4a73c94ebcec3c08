/*
 * Builds a frameless, always-on-top dialog from a painted picture and three right-aligned text
 * lines, and closes it with accept on a click. Each show refills the version line and, when an
 * OpenGL context is current, the renderer line, which FitRendererLine then wraps if it is too
 * wide. The form watches its labels through eventFilter, so presses on them and presses on its own
 * area all end in the same accept.
 */
#include "app/Splash.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QPixmap>

TSplashForm* SplashForm = nullptr;

// The picture: a dark blue gradient with the program's name.
static QPixmap splash_picture() {
    // The picture is 410 by 293 and sits at (1, 1) in the 412 by 295 form, so the form's black
    // background shows as a one-pixel frame around it.
    QPixmap pm(410, 293);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 293);
    g.setColorAt(0, QColor(0, 0, 0));
    g.setColorAt(1, QColor(0, 40, 128));
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    QFont f("Sans Serif", 28, QFont::Bold);
    p.setFont(f);
    p.drawText(QRect(0, 60, 410, 80), Qt::AlignCenter, "Zelmoranthe");
    return pm;
}

static QLabel* right_aligned_label(QWidget* parent, int y, const QString& text) {
    auto* l = new QLabel(text, parent);
    QFont f("Sans Serif");
    f.setPixelSize(11);
    l->setFont(f);
    l->setStyleSheet("color: white; background: transparent");
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Each line spans x 3 to 403 and is 16 high; the callers place them 18 apart, at 240, 258 and
    // 276.
    l->setGeometry(3, y, 400, 16);
    return l;
}

TSplashForm::TSplashForm(QWidget* owner) : QDialog(owner) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog);
    setFixedSize(412, 295);
    setStyleSheet("background: black");
    Image1 = new QLabel(this);
    Image1->setPixmap(splash_picture());
    Image1->setGeometry(1, 1, 410, 293);
    Label3 = right_aligned_label(this, 240, "Interactive molecular modelling");
    Label1 = right_aligned_label(this, 258, "");
    Label2 = right_aligned_label(this, 276, "");
    for (QLabel* l : {Image1, Label1, Label2, Label3}) l->installEventFilter(this);
}

void TSplashForm::FormShow() {
    Label1->setText("Version 0.75 Build 950");
    Label2->clear();
    // Without a current context, or with no vendor string, the renderer line stays empty and is
    // not fitted.
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx) return;
    QOpenGLFunctions* gl = ctx->functions();
    const char* vendor = (const char*)gl->glGetString(GL_VENDOR);
    if (!vendor) return;
    const char* renderer = (const char*)gl->glGetString(GL_RENDERER);
    const char* version = (const char*)gl->glGetString(GL_VERSION);
    Label2->setText(QString("OpenGL renderer: ") + (renderer ? renderer : "") + ", ver. " + (version ? version : ""));
    FitRendererLine();
}

void TSplashForm::FitRendererLine() {
    QFontMetrics m(Label2->font());
    // A line that fits is left alone; otherwise, with rise one line spacing, the label grows
    // upward by rise and the two lines above it move up by the same amount.
    if (m.horizontalAdvance(Label2->text()) <= Label2->width()) return;
    int rise = m.lineSpacing();
    Label2->setWordWrap(true);
    Label2->setGeometry(Label2->x(), Label2->y() - rise, Label2->width(), Label2->height() + rise);
    for (QLabel* l : {Label1, Label3}) l->move(l->x(), l->y() - rise);
}

void TSplashForm::showEvent(QShowEvent* e) {
    FormShow();
    QDialog::showEvent(e);
}

// A click on the form, the picture or either of the two lower lines closes
// it; the fixed line takes no clicks: they stop there.
bool TSplashForm::eventFilter(QObject* watched, QEvent* e) {
    // Every press on a watched label is consumed by returning true, Label3's too, so none of them
    // goes on to the form.
    if (e->type() != QEvent::MouseButtonPress) return QDialog::eventFilter(watched, e);
    if (watched == Image1)
        Image1Click();
    else if (watched == Label1)
        Label1Click();
    else if (watched == Label2)
        Label2Click();
    return true;
}

void TSplashForm::mousePressEvent(QMouseEvent*) { FormClick(); }

void TSplashForm::FormClick() { accept(); }
void TSplashForm::Image1Click() { accept(); }
void TSplashForm::Label1Click() { accept(); }
void TSplashForm::Label2Click() { accept(); }

QString TSplashForm::versionText() const { return Label1->text(); }
QString TSplashForm::rendererText() const { return Label2->text(); }
