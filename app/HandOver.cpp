// Files that later copies of the program hand over. Their requests arrive
// through the event loop, and an event loop also runs inside every box and
// dialog: inside a box that a reader raises, the file-type chooser, the
// trajectory options, a search dialog. A file opened there would change the
// model under the code that waits for the dialog to close. So a request
// waits until the main loop runs with no dialog open and no file being
// read or written, and then the files open in the order they came.
#include <QApplication>
#include <QThread>
#include <QTimer>

#include "app/MainWindow.h"
#include "core/hooks.h"

namespace {

// How often a waiting request looks again whether the window is free.
const int retry_ms = 100;

}  // namespace

void TZelWindow::QueueOpenRequest(const QString& path) {
    queued_files << path;
    OpenQueuedFiles();
}

bool TZelWindow::FreeToOpen() const {
    // The main loop is level 1; every modal dialog and box runs one more,
    // native ones included.
    return started_up && QThread::currentThread()->loopLevel() <= 1 && !QApplication::activeModalWidget() &&
           !file_work_running();
}

void TZelWindow::OpenQueuedFiles() {
    while (!queued_files.isEmpty() && FreeToOpen()) OpenFiles({queued_files.takeFirst()});
    if (queued_files.isEmpty()) {
        if (queue_timer) queue_timer->stop();
        return;
    }
    if (!queue_timer) {
        queue_timer = new QTimer(this);
        queue_timer->setInterval(retry_ms);
        connect(queue_timer, &QTimer::timeout, this, &TZelWindow::OpenQueuedFiles);
    }
    if (!queue_timer->isActive()) queue_timer->start();
}
