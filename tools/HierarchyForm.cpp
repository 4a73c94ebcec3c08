#include "tools/HierarchyForm.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/hooks.h"
#include "model/records.h"
#include "tools/hierarchy_nodes.h"
#include "tools/tool_window.h"

int views_updating = 0;

namespace {

enum { ROLE_KIND = Qt::UserRole, ROLE_RECORD = Qt::UserRole + 1 };

int kind_of(const QTreeWidgetItem* node) { return node->data(0, ROLE_KIND).toInt(); }

void* record_of(const QTreeWidgetItem* node) {
    return reinterpret_cast<void*>(node->data(0, ROLE_RECORD).value<quintptr>());
}

// A node shows its expand button while its record has children, before any
// child node exists.
QTreeWidgetItem* make_node(const hierarchy_node& n) {
    auto* item = new QTreeWidgetItem(QStringList(QString::fromLocal8Bit(n.label.c_str())));
    item->setData(0, ROLE_KIND, n.kind);
    item->setData(0, ROLE_RECORD, QVariant::fromValue(reinterpret_cast<quintptr>(n.record)));
    item->setChildIndicatorPolicy(n.has_children ? QTreeWidgetItem::ShowIndicator
                                                 : QTreeWidgetItem::DontShowIndicator);
    return item;
}

QList<QTreeWidgetItem*> make_nodes(const std::vector<hierarchy_node>& nodes) {
    QList<QTreeWidgetItem*> items;
    items.reserve((qsizetype)nodes.size());
    for (const hierarchy_node& n : nodes) items.append(make_node(n));
    return items;
}

// The tree's current node moves for many reasons: focus arriving in a tree
// without one, a branch closed over it, a rebuild. This tree tells the
// user's own moves apart: those made while it handles a click on a node, a
// drag that began on one, or a key.
class choice_tree : public QTreeWidget {
public:
    explicit choice_tree(QWidget* parent) : QTreeWidget(parent) {
        // Emitted for a press on a node, not on its expand button or beside
        // the nodes.
        connect(this, &QAbstractItemView::pressed, this, [this] { pressed_on_node = true; });
    }
    bool choosing = false;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        pressed_on_node = false;
        choosing = true;
        QTreeWidget::mousePressEvent(e);
        choosing = false;
    }
    // A drag from an expand button or an empty place selects nothing on its
    // way across the nodes.
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() != Qt::NoButton && !pressed_on_node) return;
        choosing = e->buttons() != Qt::NoButton;
        QTreeWidget::mouseMoveEvent(e);
        choosing = false;
    }
    void keyPressEvent(QKeyEvent* e) override {
        choosing = true;
        QTreeWidget::keyPressEvent(e);
        choosing = false;
    }

private:
    bool pressed_on_node = false;
};

}  // namespace

THierarchy::THierarchy(QWidget* owner) : QDialog(owner) {
    make_tool_window(this);
    setWindowTitle("Hierarchy View");
    resize(240, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TreeView1 = new choice_tree(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setUniformRowHeights(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont font("Lucida Console");
    font.setStyleHint(QFont::Monospace);
    TreeView1->setFont(font);
    // The selection stays as visible when the tree loses the focus.
    QPalette p = TreeView1->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    TreeView1->setPalette(p);
    layout->addWidget(TreeView1);
    change_delay = new QTimer(this);
    change_delay->setSingleShot(true);
    change_delay->setInterval(50);
    connect(change_delay, &QTimer::timeout, this, &THierarchy::TreeView1Change);
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, &THierarchy::CurrentMoved);
    connect(TreeView1, &QTreeWidget::itemExpanded, this, &THierarchy::TreeView1Expanding);
    connect(TreeView1, &QTreeWidget::itemCollapsed, this, &THierarchy::TreeView1Collapsed);
}

void THierarchy::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void THierarchy::FormShow() { RebuildTree(); }

void THierarchy::RebuildTree() {
    if (!isVisible()) return;
    change_delay->stop();
    TreeView1->setUpdatesEnabled(false);
    TreeView1->clear();
    TreeView1->addTopLevelItems(make_nodes(hierarchy_roots()));
    generation = model_generation;
    ShowCurrentWorld();
    TreeView1->setUpdatesEnabled(true);
}

void THierarchy::ShowCurrentWorld() {
    int n = 0;
    for (world* w = world_list; w && w != cur_world; w = w->next) n++;
    QTreeWidgetItem* node = TreeView1->topLevelItem(n);
    if (!node) return;
    bool scrolls = TreeView1->hasAutoScroll(), was_moving = self_moving;
    self_moving = true;
    TreeView1->setAutoScroll(false);
    TreeView1->setCurrentItem(node);
    TreeView1->setAutoScroll(scrolls);
    self_moving = was_moving;
}

void THierarchy::CurrentMoved() {
    if (static_cast<choice_tree*>(TreeView1)->choosing && !self_moving) change_delay->start();
}

void THierarchy::DropChildren(QTreeWidgetItem* node) {
    bool takes_current = false;
    for (QTreeWidgetItem* up = TreeView1->currentItem(); up && !takes_current; up = up->parent())
        takes_current = up->parent() == node;
    self_moving = true;
    qDeleteAll(node->takeChildren());
    self_moving = false;
    if (takes_current) ShowCurrentWorld();
}

void THierarchy::ClearTree() {
    change_delay->stop();
    TreeView1->clear();
}

bool THierarchy::NodesCurrent() {
    if (generation == model_generation) return true;
    // Rebuilding from inside the tree's own signal would delete the node it
    // is handling; the rebuild waits for the event loop.
    QTimer::singleShot(0, this, &THierarchy::RebuildTree);
    return false;
}

void THierarchy::TreeView1Expanding(QTreeWidgetItem* node) {
    if (!NodesCurrent()) return;
    TreeView1->setUpdatesEnabled(false);
    DropChildren(node);
    node->addChildren(make_nodes(hierarchy_children(kind_of(node), record_of(node))));
    TreeView1->setUpdatesEnabled(true);
}

void THierarchy::TreeView1Collapsed(QTreeWidgetItem* node) {
    if (kind_of(node) == NODE_ATOM) return;
    TreeView1->setUpdatesEnabled(false);
    DropChildren(node);
    TreeView1->setUpdatesEnabled(true);
}

void THierarchy::TreeView1Change() {
    QTreeWidgetItem* node = TreeView1->currentItem();
    if (!node || kind_of(node) != NODE_WORLD || !NodesCurrent()) return;
    cur_world = static_cast<world*>(record_of(node));
    rebuild_scene(nullptr);
    render_frame();
    views_updating = 1;
    update_world_status();
    views_updating = 0;
    // The menus' marks follow the view of the world now shown, as after
    // any other change of world.
    sync_ui_state();
}
