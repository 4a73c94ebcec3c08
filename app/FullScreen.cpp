// Full screen and the command box of the main window.
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "app/MainWindow.h"
#include "app/commands.h"
#include "app/config.h"
#include "app/hooks.h"
#include "app/window_forms.h"
#include "model/records.h"
#include "tools/AnimCtrl.h"

void TZelWindow::Fullscreen1Click() {
    if (!FullScreen) {
        Fullscreen1->setChecked(true);
        fs_world = cur_world;
        fs_state = windowState();
        fs_display_toolbar = opt_display_toolbar;
        fs_anim_visible = AnimationCtrl && AnimationCtrl->isVisible();
        FullScreen = true;
        opt_display_toolbar = 0;
        if (AnimationCtrl) AnimationCtrl->hide();
        statusBar()->hide();
        menuBar()->hide();
        showFullScreen();
        FormResize();
    } else {
        Fullscreen1->setChecked(false);
        menuBar()->show();
        opt_display_toolbar = fs_display_toolbar;
        statusBar()->show();
        setWindowState(fs_state);
        if (fs_anim_visible && AnimationCtrl) AnimationCtrl->show();
        FullScreen = false;
        FormResize();
        ApplyWindowLayout();
        for (world* w = world_list; w; w = w->next)
            if (w == fs_world) cur_world = w;
    }
    rebuild_scene(nullptr);
    render_frame();
}

void TZelWindow::keyPressEvent(QKeyEvent* e) {
    FormKeyDown(e);
    QMainWindow::keyPressEvent(e);
}

void TZelWindow::FormKeyDown(QKeyEvent* e) {
    if (!FullScreen) return;
    if (e->key() == Qt::Key_Escape) {
        Fullscreen1Click();
    } else if (e->key() == Qt::Key_M && (e->modifiers() & Qt::ControlModifier)) {
        menuBar()->setVisible(!menuBar()->isVisible());
        show();
        rebuild_scene(nullptr);
        render_frame();
    }
}

bool TZelWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == ComboBox1 && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            ComboBox1KeyDown();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void TZelWindow::ComboBox1KeyDown() {
    QString text = ComboBox1->currentText().left(999);
    ComboBox1->setEditText(QString());
    if (text.isEmpty()) return;
    for (int i = 0; i < ComboBox1->count(); i++)
        if (ComboBox1->itemText(i) == text) return;  // a history entry runs nothing
    QByteArray line = text.toLocal8Bit();
    char* p = line.data();
    while (*p == ' ') p++;
    char* word = p;
    while (*p && *p != ' ') p++;
    char* arg = nullptr;
    if (*p) {
        *p++ = 0;
        while (*p == ' ') p++;
        if (*p) arg = p;
    }
    int result = exec_command(*word ? word : nullptr, arg);
    if (result != 0) ComboBox1->addItem(text);
}
