#include "app/dialog_watch.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>

namespace {

// The window manager draws the title in its own font, most often a bold one
// about the size of the program's; the bar's icon and three buttons, with
// their gaps, take about eight lines' height of it.
const int title_bar_room = 8;

// A dialog narrower than its title is widened about its centre, so that the
// window manager shows the whole title instead of cutting it.
void fit_title(QDialog* d) {
    int need = title_width(d);
    int grow = need - d->width();
    if (grow <= 0) return;
    if (qobject_cast<QMessageBox*>(d)) {
        // A message box fits itself to its layout again whenever that
        // changes, margins included: the room goes into its margins.
        QMargins m = d->contentsMargins();
        d->setContentsMargins(m.left() + grow / 2, m.top(), m.right() + grow - grow / 2, m.bottom());
        QCoreApplication::sendPostedEvents(d, QEvent::LayoutRequest);
    } else {
        if (d->maximumWidth() < need) d->setMaximumWidth(need);
        d->setMinimumWidth(need);
    }
    d->move(d->x() - grow / 2, d->y());
}

// A file dialog kept for later use keeps its file-name completion list, a
// window of its own: left open, it would stay over the program after the
// dialog has gone.
void close_completion_lists(QWidget* dialog) {
    for (QCompleter* c : dialog->findChildren<QCompleter*>())
        if (c->popup() && c->popup()->isVisible()) c->popup()->hide();
}

// Dialogs and message boxes, modal or not, stay above the tool windows: a
// tool window the user activates comes to the front among the main window's
// windows, so the open dialogs are raised over it again (without taking the
// focus from it).
void raise_open_dialogs() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w) && w->windowType() == Qt::Dialog && w->isVisible()) w->raise();
}

bool is_tool_window(QObject* o) {
    auto* w = qobject_cast<QWidget*>(o);
    return w && w->isWindow() && w->windowType() == Qt::Tool;
}

class DialogWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::WindowActivate && is_tool_window(watched)) {
            raise_open_dialogs();
            // The event that activated the window (a press inside it) may
            // still ask the window manager to activate it, which raises it
            // again: the dialogs are raised once more after that event.
            QTimer::singleShot(0, qApp, raise_open_dialogs);
        }
        if (e->type() != QEvent::Show && e->type() != QEvent::Hide) return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow() || e->spontaneous() || dialog == showing) return false;
        if (e->type() == QEvent::Hide) {
            close_completion_lists(dialog);
            return false;
        }
        // The dialog handles its showing first (a message box fixes its size
        // there); then it is fitted to its title, before it reaches the
        // screen.
        QDialog* outer = showing;
        showing = dialog;
        QCoreApplication::sendEvent(dialog, e);
        showing = outer;
        fit_title(dialog);
        return true;
    }

private:
    QDialog* showing = nullptr;
};

}  // namespace

void watch_dialogs() {
    const char* name = "dialog_watch";
    if (!qApp || qApp->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* watch = new DialogWatch();
    watch->setObjectName(name);
    watch->setParent(qApp);
    qApp->installEventFilter(watch);
}

int title_width(const QWidget* w) {
    QFont font = QApplication::font();
    font.setBold(true);
    QFontMetrics m(font);
    return m.horizontalAdvance(w->windowTitle()) + title_bar_room * m.height();
}
