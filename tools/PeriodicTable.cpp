/*
 * Builds the periodic-table picker: one checkable button per element from 1 to PERIODIC_ELEMENTS,
 * held in an exclusive group and placed by periodic_cell. Above the buttons sits a panel whose
 * labels show element_panel_texts for the chosen number. A click recovers the atomic number from
 * the button's object name, shows that element and stores it in current_element. Each showing
 * restores current_element, which starts at 6.
 */
#include "tools/PeriodicTable.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "model/editing.h"
#include "model/elements.h"
#include "tools/periodic_layout.h"
#include "tools/tool_window.h"

namespace {

// element_button_click reads the number after this many characters, so "SpeedButton26" gives 26.
const int NAME_PREFIX = 11;  // the length of "SpeedButton"

QLabel* bold_label(QWidget* parent, const char* color, int point_size) {
    auto* l = new QLabel(parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(point_size);
    l->setFont(f);
    l->setStyleSheet(QString("color: %1").arg(color));
    return l;
}

}  // namespace

TPeriodicSystem::TPeriodicSystem(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Periodic System");
    make_tool_window(this);
    current_element = 6;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildPanel());
    auto* grid = new QGridLayout();
    grid->setSpacing(1);
    group = new QButtonGroup(this);
    group->setExclusive(true);
    // Button z is stored at buttons[z - 1], the index SpeedButton uses. Its name carries its
    // number for element_button_click to read back.
    for (int z = 1; z <= PERIODIC_ELEMENTS; z++) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString("SpeedButton%1").arg(z));
        b->setText(element_table[z].symbol);
        b->setCheckable(true);
        b->setFixedSize(28, 24);
        group->addButton(b);
        buttons[z - 1] = b;
        int row, column;
        periodic_cell(z, &row, &column);
        grid->addWidget(b, row, column);
        connect(b, &QToolButton::clicked, this, [this, b] { element_button_click(b); });
    }
    // The lanthanides and actinides are set slightly apart.
    grid->setRowMinimumHeight(7, 8);
    layout->addLayout(grid);
    SpeedButton(6)->setChecked(true);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* TPeriodicSystem::BuildPanel() {
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* grid = new QGridLayout(panel);
    LabelName = bold_label(panel, "red", 14);
    LabelSymbol = bold_label(panel, "black", 14);
    LabelSymbol->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelNumber = new QLabel(panel);
    LabelMass = new QLabel(panel);
    LabelAtomicRadius = new QLabel(panel);
    LabelCovalentRadius = new QLabel(panel);
    LabelVdwRadius = new QLabel(panel);
    LabelDensity = new QLabel(panel);
    grid->addWidget(LabelName, 0, 0);
    grid->addWidget(LabelSymbol, 0, 1);
    // Rows 1 to 5 of the left column take number, mass and the three radii; density shares row 1
    // in the right column.
    QLabel* left[] = {LabelNumber, LabelMass, LabelAtomicRadius, LabelCovalentRadius, LabelVdwRadius};
    for (int i = 0; i < 5; i++) grid->addWidget(left[i], i + 1, 0);
    grid->addWidget(LabelDensity, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return panel;
}

void TPeriodicSystem::show_element(int z) {
    element_panel p = element_panel_texts(z);
    LabelName->setText(QString::fromStdString(p.name));
    LabelSymbol->setText(QString::fromStdString(p.symbol));
    LabelNumber->setText(QString::fromStdString(p.number));
    LabelMass->setText(QString::fromStdString(p.mass));
    LabelAtomicRadius->setText(QString::fromStdString(p.atomic_radius));
    LabelCovalentRadius->setText(QString::fromStdString(p.covalent_radius));
    LabelVdwRadius->setText(QString::fromStdString(p.vdw_radius));
    LabelDensity->setText(QString::fromStdString(p.density));
    current_element = z;
}

void TPeriodicSystem::element_button_click(QObject* sender) {
    QByteArray name = sender->objectName().toLatin1();
    // A name no longer than the prefix, or with no digits after it, gives 0 and leaves the panel
    // as it was. atoi stops at the first non-digit.
    int z = name.size() > NAME_PREFIX ? atoi(name.constData() + NAME_PREFIX) : 0;
    if (z != 0) show_element(z);
    // Checking the clicked button here keeps it the checked one of the exclusive group.
    if (auto* b = qobject_cast<QToolButton*>(sender)) b->setChecked(true);
}

void TPeriodicSystem::showEvent(QShowEvent* e) {
    FormShow();
    QDialog::showEvent(e);
    center_on_screen(this);
}

void TPeriodicSystem::FormShow() {
    show_element(current_element);
    // A current_element outside 1 to PERIODIC_ELEMENTS still goes to show_element but checks no
    // button, since buttons has no entry for it.
    if (current_element >= 1 && current_element <= PERIODIC_ELEMENTS) SpeedButton(current_element)->setChecked(true);
}
