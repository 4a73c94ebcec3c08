/*
 * Shows and edits custom_colormap. TGradientImage only paints the picture it is handed and reports
 * resizes, mouse moves and presses with their x positions. TGradientEditor redraws the strip one
 * column at a time from gradient_column_color. It shows the 1-based number of the stop under the
 * mouse in Panel1, and a press opens the colour dialog for the stop found by gradient_stop_at. The
 * chosen colour is written straight into the shared map, not on OK. Reset zeroes every entry of
 * the map.
 */
#include "tools/GradEdit.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/colors.h"
#include "tools/gradient.h"
#include "tools/tool_window.h"

namespace {

// A packed colour holds red in its low byte, green in the next byte and blue in bits 16 to 23, so
// 0x0000FF is full red.
QColor from_packed(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Packs a colour in the same byte order that from_packed unpacks.
uint32_t to_packed(const QColor& c) { return (uint32_t)c.red() | (uint32_t)c.green() << 8 | (uint32_t)c.blue() << 16; }

}  // namespace

TGradientImage::TGradientImage(QWidget* parent) : QWidget(parent) {
    // Tracking reports moves with no button held, so Panel1 follows the mouse while it hovers.
    setMouseTracking(true);
    setMinimumSize(369, 60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TGradientImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, picture);
}

void TGradientImage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The editor redraws on each resize, so the picture always matches the strip's new width.
    emit resized();
}

void TGradientImage::mouseMoveEvent(QMouseEvent* e) { emit moved((int)e->position().x()); }

void TGradientImage::mousePressEvent(QMouseEvent* e) { emit pressed((int)e->position().x()); }

TGradientEditor::TGradientEditor(QWidget* owner) : TModalDialog(owner) {
    setWindowTitle("Gradient Editor");
    make_tool_window(this);
    auto* layout = new QVBoxLayout(this);
    Image1 = new TGradientImage(this);
    Image1->setObjectName("Image1");
    layout->addWidget(Image1);
    auto* row = new QHBoxLayout();
    Panel1 = new QLabel("1", this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setMinimumWidth(40);
    Button1 = new QPushButton("&Reset", this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton("&OK", this);
    Button2->setObjectName("Button2");
    row->addWidget(Panel1);
    row->addStretch(1);
    row->addWidget(Button1);
    row->addWidget(Button2);
    layout->addLayout(row);
    ColorDialog1 = new QColorDialog(this);
    ColorDialog1->setObjectName("ColorDialog1");
    ColorDialog1->setOption(QColorDialog::DontUseNativeDialog);
    connect(Image1, &TGradientImage::resized, this, &TGradientEditor::draw_gradient);
    connect(Image1, &TGradientImage::moved, this, &TGradientEditor::Image1MouseMove);
    connect(Image1, &TGradientImage::pressed, this, &TGradientEditor::Image1MouseDown);
    connect(Button1, &QPushButton::clicked, this, &TGradientEditor::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TGradientEditor::Button2Click);
}

void TGradientEditor::showEvent(QShowEvent* e) {
    draw_gradient();
    TModalDialog::showEvent(e);
    center_on_screen(this);
}

void TGradientEditor::draw_gradient() {
    int w = Image1->width(), h = Image1->height();
    // qMax keeps a zero-sized strip from giving a null image; the loop then draws nothing.
    QImage img(qMax(w, 1), qMax(h, 1), QImage::Format_RGB32);
    QPainter p(&img);
    for (int x = 0; x < w; x++) {
        // Column x of w takes its colour from the map's spread across the full width.
        p.setPen(from_packed(gradient_column_color(custom_colormap, x, w)));
        p.drawLine(x, 0, x, h);
    }
    p.end();
    Image1->picture = img;
    Image1->update();
}

void TGradientEditor::Image1MouseMove(int x) {
    // One is added so stops are shown counting from 1, matching Panel1's starting text.
    Panel1->setText(QString::number(gradient_stop_at(x, Image1->width()) + 1));
}

void TGradientEditor::Image1MouseDown(int x) {
    int k = gradient_stop_at(x, Image1->width());
    ColorDialog1->setCurrentColor(from_packed(custom_colormap[k]));
    // A cancelled colour dialog leaves the stop as it was.
    if (ColorDialog1->exec() != QDialog::Accepted) return;
    custom_colormap[k] = to_packed(ColorDialog1->currentColor());
    draw_gradient();
}

void TGradientEditor::Button1Click() {
    // Every stop is set to 0, which from_packed shows as black.
    for (uint32_t& c : custom_colormap) c = 0;
    draw_gradient();
}

void TGradientEditor::Button2Click() { done(RESULT_OK); }
