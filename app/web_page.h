// The program's web pages, opened in the user's web browser.
#pragma once

// Hands the address to the system's opener without waiting, and follows the
// opener from the event loop until it ends: when it cannot be started or
// reports that no browser took the address, the error box says so and names
// the address.
void open_web_page(const char* address);
