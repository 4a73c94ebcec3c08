/*
 * Opens an address in the user's browser by starting the system opener, then polls it from the
 * event loop every 100 ms. The error box names the address when the opener cannot start, or when
 * child_end_text gives a non-empty account of how it ended.
 */
#include "app/web_page.h"

#include <QApplication>
#include <QTimer>
#include <string>

#include "core/hooks.h"
#include "platform/process.h"

namespace {

void tell_not_opened(const std::string& address, const std::string& why) {
    std::string text = "No web browser could open the address\n" + address + "\n\n" + why;
    error_box(text.c_str());
}

}  // namespace

void open_web_page(const char* address) {
    std::string why;
    int pid = start_browser(address, &why);
    // A negative pid means the opener never started, and why then holds the reason.
    if (pid < 0) {
        tell_not_opened(address, "xdg-open could not be started: " + why + ".");
        return;
    }
    // The opener may end at once or only when the browser does: it is
    // polled, never waited for.
    auto* timer = new QTimer(qApp);
    // The lambda captures its own copy of the address, so the caller's string need not outlive
    // this call. The timer deletes itself once poll_child reports a nonzero state.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pid, page = std::string(address)] {
        int status = 0;
        int state = poll_child(pid, &status);
        if (state == 0) return;
        timer->deleteLater();
        std::string ended = child_end_text("xdg-open", state, status);
        if (!ended.empty()) tell_not_opened(page, ended);
    });
    timer->start(100);
}
