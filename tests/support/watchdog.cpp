/*
 * The constructor copies the step name into a fixed buffer, sets fired as the SIGALRM handler and
 * arms the alarm, and the destructor disarms it. fired uses only write and _exit, which are
 * callable from a signal handler. Since a process has one alarm, a newer watchdog replaces an
 * older one's limit.
 */
#include "tests/support/watchdog.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

char watched_step[256];

void fired(int) {
    const char text[] = "\nWATCHDOG: this step did not end: ";
    ssize_t ignored = write(2, text, sizeof text - 1);
    ignored = write(2, watched_step, strlen(watched_step));
    ignored = write(2, "\n", 1);
    (void)ignored;
    _exit(3);
}

}  // namespace

watchdog::watchdog(const std::string& step, unsigned limit_seconds) {
    // Names longer than 255 characters are cut short.
    snprintf(watched_step, sizeof watched_step, "%s", step.c_str());
    struct sigaction sa = {};
    sa.sa_handler = fired;
    sigaction(SIGALRM, &sa, nullptr);
    alarm(limit_seconds);
}

watchdog::~watchdog() { alarm(0); }
