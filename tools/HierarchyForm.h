// "Hierarchy View": worlds, molecules, residua and atoms as a tree whose
// branches are made when they are opened and dropped when they are closed.
#pragma once
#include <QDialog>
#include <cstdint>

class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// 1 while this window runs the world-status update, which then leaves the
// tree as it is.
extern int views_updating;

class THierarchy : public QDialog {
    Q_OBJECT
public:
    explicit THierarchy(QWidget* owner);
    QTreeWidget* TreeView1;

    // Rebuilds the root level, all collapsed, when the window is visible.
    void RebuildTree();
    // Drops every node: the records they point at are about to go.
    void ClearTree();
    void TreeView1Expanding(QTreeWidgetItem* node);
    void TreeView1Collapsed(QTreeWidgetItem* node);
    void TreeView1Change();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormShow();
    // False (and the tree rebuilt) when records were removed since the nodes
    // were made, so that their pointers must not be followed.
    bool NodesCurrent();
    QTimer* change_delay;
    uint64_t generation = 0;
};
