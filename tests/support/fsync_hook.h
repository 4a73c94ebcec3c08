// Every fsync of a test program built with fsync_hook.cpp passes through
// here first, so that a test can act at the moment a save has written
// everything and not yet renamed it. The call itself goes to the system.
#pragma once
#include <functional>
#include <string>

// Called with the descriptor synced and the path it names, while set.
extern std::function<void(int fd, const std::string& path)>* on_fsync;
