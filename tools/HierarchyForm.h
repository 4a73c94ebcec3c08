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
    // The node's children go; when the current node went with them, the
    // current world's node takes its place.
    void DropChildren(QTreeWidgetItem* node);
    // Makes the current world's node the tree's current one, choosing
    // nothing and leaving the view where it is.
    void ShowCurrentWorld();
    // A move of the current node that the user made by a click on a node or
    // a key starts the delay before the choice takes effect; focus arriving,
    // a rebuild and nodes dropped under it choose nothing.
    void CurrentMoved();
    // False (and the tree rebuilt) when records were removed since the nodes
    // were made, so that their pointers must not be followed.
    bool NodesCurrent();
    QTimer* change_delay;
    uint64_t generation = 0;
    bool self_moving = false;  // while the window itself moves the current node
};
