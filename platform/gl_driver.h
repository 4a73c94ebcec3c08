// The OpenGL driver that the window system loads for the view's context.
#pragma once

// Keeps the driver modules loaded until the process ends. The window system
// unloads them when the program closes its display, just before exit; the
// caches a driver keeps for the life of the process are then no longer
// reachable from its static data, so a leak checker at exit reports them as
// leaked, without the name of the module. Nothing is gained by unloading a
// driver that late. Call once a context exists (the driver is loaded then).
void keep_gl_driver_loaded();
