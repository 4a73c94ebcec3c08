// Every fsync and renameat of a test program built with fsync_hook.cpp
// passes through here first, so that a test can act at the moment a save
// has written everything and not yet renamed it, or just before the rename
// itself. The call itself goes to the system.
#pragma once
#include <functional>
#include <string>

// Called with the descriptor synced and the path it names, while set.
extern std::function<void(int fd, const std::string& path)>* on_fsync;
// Called with the paths of what is renamed and of where it goes, while set.
extern std::function<void(const std::string& from, const std::string& to)>* on_renameat;
