// A guard for a test step that must end: when it has not ended within its
// limit, the test program says which step hung and ends with a failure, so
// that a read that never ends fails the run instead of holding it.
#pragma once
#include <string>

class watchdog {
public:
    // `limit` is far more than the step may take: only a hang trips it.
    explicit watchdog(const std::string& step, unsigned limit_seconds = 60);
    ~watchdog();
    watchdog(const watchdog&) = delete;
    watchdog& operator=(const watchdog&) = delete;
};
