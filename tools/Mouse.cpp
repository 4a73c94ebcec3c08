/*
 * Builds the mouse-bindings help card. A fixed table of action and binding pairs is laid out as a
 * two-column grid, with a sunken rule between rows. A press on the card's own surface closes it.
 * Each text stops its presses from reaching the card, so only clicks between or around the texts
 * close it.
 */
#include "tools/Mouse.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>

#include "tools/tool_window.h"

namespace {

const struct {
    const char *action, *binding;
} bindings[] = {
    {"Rotating", "Left button"},
    {"Moving", "Right button"},
    {"Scaling", "Left+right buttons or left button+Shift"},
    {"Selecting", "Middle button or right button+Shift"},
    {"Rotating (XY plane)", "Left button+Control"},
    {"Unselecting", "Middle+right buttons"},
    {"Inverting selection", "Middle+left buttons"},
};

// A text of the card keeps its clicks: only the card's own surface closes it.
QLabel* text(QWidget* parent, const char* caption, bool bold) {
    auto* l = new QLabel(caption, parent);
    l->setAttribute(Qt::WA_NoMousePropagation);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

}  // namespace

TMouseBox::TMouseBox(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Mouse commands reference");
    make_tool_window(this);
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(24);
    int row = 0;
    // Every pair after the first takes two grid rows, the rule and then the texts, so row advances
    // twice for it.
    for (const auto& b : bindings) {
        if (row > 0) {
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            grid->addWidget(line, row++, 0, 1, 2);
        }
        grid->addWidget(text(this, b.action, true), row, 0);
        grid->addWidget(text(this, b.binding, false), row++, 1);
    }
    // The card takes the size of its grid and cannot be resized by the user.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void TMouseBox::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    center_on_screen(this);
}

void TMouseBox::mousePressEvent(QMouseEvent* e) {
    FormClick();
    e->accept();
}

void TMouseBox::FormClick() { close(); }
