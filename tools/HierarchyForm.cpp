#include "tools/HierarchyForm.h"

#include <QHeaderView>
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

void drop_children(QTreeWidgetItem* node) { qDeleteAll(node->takeChildren()); }

}  // namespace

THierarchy::THierarchy(QWidget* owner) : QDialog(owner) {
    make_tool_window(this);
    setWindowTitle("Hierarchy View");
    resize(240, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TreeView1 = new QTreeWidget(this);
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
    connect(TreeView1, &QTreeWidget::currentItemChanged, change_delay, qOverload<>(&QTimer::start));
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
    TreeView1->setUpdatesEnabled(true);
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
    drop_children(node);
    node->addChildren(make_nodes(hierarchy_children(kind_of(node), record_of(node))));
    TreeView1->setUpdatesEnabled(true);
}

void THierarchy::TreeView1Collapsed(QTreeWidgetItem* node) {
    if (kind_of(node) == NODE_ATOM) return;
    TreeView1->setUpdatesEnabled(false);
    drop_children(node);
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
}
