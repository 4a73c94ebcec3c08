// Which world is current, and what the menus offer for it, under a real
// window manager (openbox) with input sent through the X server: the
// hierarchy view changes the world only when the user picks a world's node,
// and Cut and Copy follow the world's contents as a chain is built.
// Screenshots go to managed_png/.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTreeWidget>
#include <string>

#include "app/MainWindow.h"
#include "app/window_forms.h"
#include "core/hooks.h"
#include "model/records.h"
#include "tests/app/window_fixture.h"
#include "tests/app/window_manager.h"
#include "tools/AnimCtrl.h"
#include "tools/ChainBuild.h"
#include "tools/HierarchyForm.h"

namespace {

QImage screen_shot(const QString& name) { return WindowTest::grab_screen("managed_png/" + name + ".png"); }

void choose_main(std::initializer_list<const char*> path) { WindowTest::choose(ZelWindow->menuBar(), path, x_click); }

// A click in the middle of a window's title bar, which the window manager
// takes.
void x_click_title(QWidget* w) {
    QRect frame = w->frameGeometry();
    x_click(QPoint(frame.center().x(), (frame.top() + w->geometry().top()) / 2));
}

// Longer than the tree waits before a choice takes effect.
void settle() { QTest::qWait(250); }

class ManagedWorldTest : public WindowTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(start_window_manager()) << "openbox did not start"; }
    static void TearDownTestSuite() { stop_window_manager(); }
};

// ---- The hierarchy view ---------------------------------------------------------

world* world_number(int n) {
    world* w = world_list;
    while (w && w->number != n) w = w->next;
    return w;
}

// The world is current, as the world line and the main window's title say,
// and the tree's current node is that world's.
void expect_current(int n, const char* after) {
    world* w = world_number(n);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(cur_world, w) << "after " << after << ": World " << cur_world->number << " became current";
    EXPECT_TRUE(ZelWindow->worldLine().startsWith(QString("World %1 of %2:").arg(n).arg(world_count)))
        << after << ": " << ZelWindow->worldLine().toStdString();
    EXPECT_EQ(ZelWindow->windowTitle().toStdString(), std::string("Zelmoranthe - ") + w->name) << after;
    EXPECT_EQ(Hierarchy->TreeView1->currentItem(), Hierarchy->TreeView1->topLevelItem(n - 1))
        << after << ": the tree's current node is not the current world's";
}

// Where a node's expand button and its label lie on the screen.
QPoint expander_of(QTreeWidget* tree, QTreeWidgetItem* node) {
    QRect r = tree->visualItemRect(node);
    return tree->viewport()->mapToGlobal(QPoint(r.left() - tree->indentation() / 2, r.center().y()));
}

QPoint label_of(QTreeWidget* tree, QTreeWidgetItem* node) {
    QRect r = tree->visualItemRect(node);
    return tree->viewport()->mapToGlobal(QPoint(r.left() + 20, r.center().y()));
}

// Three worlds, each with its own entry, opened as the user does: New, then
// the file; the last one is current.
void open_three_worlds() {
    ZelWindow->OpenFiles({QString::fromStdString(WindowTest::data("1ubq.pdb"))});
    for (const char* file : {"1hel.pdb", "133d.pdb"}) {
        choose_main({"&Edit", "&Add new world"});
        ZelWindow->OpenFiles({QString::fromStdString(WindowTest::data(file))});
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return world_count == 3 && cur_world->number == 3 && cur_world->molecules; }));
}

// Focus arriving in the tree, a click on its title bar, on an expand button
// or beside the nodes, and a rebuild leave the current world as it is; a
// click on a world's node, and a key that moves to one, make it current.
TEST_F(ManagedWorldTest, OnlyTheUsersChoiceOfAWorldNodeChangesTheWorld) {
    start("");
    open_three_worlds();
    // Nothing stands between the user and the tree.
    ChainBuilder->hide();
    AnimationCtrl->hide();
    Hierarchy->show();
    Hierarchy->raise();
    ASSERT_TRUE(wait_for_stacking(Hierarchy));
    QTreeWidget* tree = Hierarchy->TreeView1;
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    expect_current(3, "opening the third entry");

    x_click_title(Hierarchy);
    ASSERT_TRUE(QTest::qWaitFor([] { return Hierarchy->isActiveWindow(); })) << "the title-bar click did not activate";
    settle();
    screen_shot("hierarchy_title_clicked");
    expect_current(3, "a click on the title bar");

    QTreeWidgetItem* first = tree->topLevelItem(0);
    x_click(expander_of(tree, first));
    settle();
    ASSERT_TRUE(first->isExpanded()) << "the click missed World 1's expand button";
    screen_shot("hierarchy_world1_expanded");
    expect_current(3, "expanding World 1");

    QTreeWidgetItem* last = tree->topLevelItem(2);
    QRect below = tree->visualItemRect(last);
    ASSERT_LT(below.bottom() + 30, tree->viewport()->height()) << "no room beside the nodes";
    x_click(tree->viewport()->mapToGlobal(QPoint(below.left() + 20, below.bottom() + 30)));
    settle();
    expect_current(3, "a click beside the nodes");

    // Activated from the main window, as a task bar does (a second click on
    // the main window's title bar would be a double click, which maximizes).
    x_activate(ZelWindow);
    ASSERT_TRUE(QTest::qWaitFor([] { return ZelWindow->isActiveWindow(); }));
    x_activate(Hierarchy);
    ASSERT_TRUE(QTest::qWaitFor([] { return Hierarchy->isActiveWindow(); })) << "never activated";
    settle();
    expect_current(3, "activation from the main window");

    // A world-line update rebuilds the tree, all closed; focus arriving
    // afterwards finds the current world's node.
    update_world_status();
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
    expect_current(3, "a world-line update");
    x_activate(ZelWindow);
    ASSERT_TRUE(QTest::qWaitFor([] { return ZelWindow->isActiveWindow(); }));
    x_click_title(Hierarchy);
    ASSERT_TRUE(QTest::qWaitFor([] { return Hierarchy->isActiveWindow(); }));
    settle();
    expect_current(3, "a click on the title bar after the update");

    // Closed and shown again from the Window menu, the tree is rebuilt.
    Hierarchy->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return !Hierarchy->isVisible(); }));
    choose_main({"&Window", "&Hierarchy Window"});
    ASSERT_TRUE(wait_for_stacking(Hierarchy));
    x_click_title(Hierarchy);
    ASSERT_TRUE(QTest::qWaitFor([] { return Hierarchy->isActiveWindow(); }));
    settle();
    expect_current(3, "showing the window again");

    // A molecule's node chosen changes nothing; World 1 closed over it
    // drops that node, and nothing else changes either.
    first = tree->topLevelItem(0);
    x_click(expander_of(tree, first));
    settle();
    ASSERT_TRUE(first->isExpanded());
    ASSERT_GT(first->childCount(), 0);
    x_click(label_of(tree, first->child(0)));
    settle();
    ASSERT_EQ(tree->currentItem(), first->child(0)) << "the click missed World 1's molecule";
    EXPECT_EQ(cur_world->number, 3) << "a molecule's node changed the world";
    x_click(expander_of(tree, first));
    settle();
    ASSERT_FALSE(first->isExpanded()) << "the click missed World 1's expand button";
    expect_current(3, "closing World 1 over its chosen molecule");

    // The user's own choices.
    x_click(label_of(tree, tree->topLevelItem(1)));
    settle();
    screen_shot("hierarchy_world2_chosen");
    expect_current(2, "a click on World 2's node");
    x_key("Down");
    settle();
    expect_current(3, "the Down key");
    x_key("Home");
    settle();
    expect_current(1, "the Home key");
}

// A world chosen in the tree brings the menus' marks to that world's view.
TEST_F(ManagedWorldTest, AWorldChosenInTheTreeBringsItsViewsMarksToTheMenus) {
    start("");
    open_three_worlds();
    ChainBuilder->hide();
    AnimationCtrl->hide();
    ASSERT_TRUE(wait_for_stacking(Hierarchy));
    QAction* antialiasing = item({"&Options", "&Rendering", "&Antialiasing"});
    ASSERT_NE(antialiasing, nullptr);
    ZelWindow->SyncUiWithState();
    ASSERT_EQ(antialiasing->isChecked(), cur_world->view->aa != 0);
    world_number(1)->view->aa = !cur_world->view->aa;
    QTreeWidget* tree = Hierarchy->TreeView1;
    x_click(label_of(tree, tree->topLevelItem(0)));
    settle();
    expect_current(1, "a click on World 1's node");
    EXPECT_EQ(antialiasing->isChecked(), cur_world->view->aa != 0) << "the mark shows World 3's view";
}

// ---- Cut and Copy follow the world's contents -----------------------------------

// Whether the Edit menu, opened with a click on its caption, offers the item.
bool offered(const char* caption) {
    QMenu* edit = WindowTest::show_menu(ZelWindow->menuBar(), "&Edit", x_click);
    if (!edit) return false;
    bool enabled = false;
    for (QAction* a : edit->actions())
        if (a->text() == caption) enabled = a->isEnabled();
    screen_shot(QString("edit_menu_%1_%2").arg(cur_world->natoms).arg(QString(caption).remove('&')));
    x_key("Escape");
    QTest::qWait(100);
    return enabled;
}

// Every build step brings Cut and Copy up to date, without a change of
// world: a chain built in an empty world can be copied at once, and a world
// cleared can no longer be.
TEST_F(ManagedWorldTest, CutAndCopyFollowEachBuildStep) {
    start("");
    ASSERT_TRUE(wait_for_stacking(ChainBuilder));
    ASSERT_EQ(cur_world->molecules, nullptr);
    EXPECT_FALSE(offered("&Copy"));
    EXPECT_FALSE(offered("Cu&t"));
    for (const char* button : {"Button2", "Button20", "Button16"}) {  // ALA, TRP, ARG
        auto* b = ChainBuilder->findChild<QWidget*>(button);
        ASSERT_NE(b, nullptr) << button;
        x_click(b, b->rect().center());
    }
    ASSERT_EQ(cur_world->nmols, 1);
    ASSERT_EQ(cur_world->natoms, 2 + 11 + 8) << "the clicks missed the chain builder's buttons";
    EXPECT_TRUE(offered("&Copy"));
    EXPECT_TRUE(offered("Cu&t"));
    choose_main({"&Edit", "&Copy"});
    EXPECT_TRUE(offered("&Paste"));
    choose_main({"&Edit", "&Clear world"});
    ASSERT_EQ(cur_world->molecules, nullptr);
    EXPECT_FALSE(offered("&Copy"));
    EXPECT_FALSE(offered("Cu&t"));
}

}  // namespace
