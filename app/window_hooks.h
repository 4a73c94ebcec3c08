// The engine hooks as the main window answers them.
#pragma once

void install_window_hooks();
