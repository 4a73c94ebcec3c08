// Real input through the X server's test extension: the events reach the
// client that owns the window as if a person had typed them.
#pragma once

// Gives the window the input focus and presses and releases Return on it;
// false when the X server cannot be reached or lacks the test extension.
bool press_return_on(unsigned long window);
