// Opening a file that the user named, for reading. Only a plain file is
// opened: a pipe that nobody writes blocks the open itself, and a device or
// a pipe never ends, so either would hold whoever reads it for good. The
// path is opened once, without waiting, and what was opened is looked at
// through that same descriptor, so the file checked is the file read.
#pragma once
#include <cstdio>
#include <string>

#include <sys/types.h>

// "<name> is a named pipe (FIFO), not a plain file." and the like, for a
// file of type `mode` that is no plain file.
std::string not_a_plain_file(const char* name, mode_t mode);

// Why `path` could not be opened (open_plain_file gave -1 with errno
// `error` and no refusal) when a symbolic link is to blame: "<path> is a
// symbolic link to <target>, which leads to no file." for a link to nothing,
// "<path> leads into a loop of symbolic links." for a loop; empty for any
// other failure.
std::string broken_link(const char* path, int error);

// The descriptor of the plain file at `path`, open for reading with
// ordinary (waiting) reads and closed on exec. -1 when it cannot be opened
// (errno says why, *refusal is left empty) or when it is no plain file
// (*refusal then names it and says what it is, for example "/dev/zero is a
// character device, not a plain file."). A path that names no plain file is
// not opened at all where that can be seen beforehand: opening some devices
// acts on them. `refusal` may be null.
int open_plain_file(const char* path, std::string* refusal);
// The same for the entry `name` of the open folder `dir_fd`.
int open_plain_file_at(int dir_fd, const char* name, std::string* refusal);
// The plain file at `path` as a C library stream for reading text ("r");
// null as open_plain_file gives -1.
FILE* fopen_plain(const char* path, std::string* refusal);
