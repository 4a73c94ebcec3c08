// Registering the program as the handler of structure-file extensions, the
// freedesktop way, in the user's data directory ($XDG_DATA_HOME, or
// ~/.local/share): a desktop entry whose command is the program's full path
// followed by the file, one MIME type of ours ("Zelmoranthe File") whose
// globs are the registered extensions, and that type's default application
// in applications/mimeapps.list. Nothing of other programs is touched.
#pragma once
#include <string>
#include <vector>

// The MIME type of our files and the name of our desktop entry.
extern const char* const zel_mime_type;
extern const char* const zel_desktop_file;

// The user's data directory.
std::string user_data_dir();

// Writes the desktop entry for `program`; false when it cannot be written
// (the caller's "Can't access system registry.").
bool write_open_command(const char* program);
// Adds (on) or removes (off) the extensions ("pdb") from our MIME type in
// one write and one rebuild of the MIME cache, and keeps our
// default-application line while any extension is ours. A name that is not
// a plain extension ("../pdb") is skipped; false when one was skipped or
// the files cannot be written (either skipped silently by the caller).
bool set_extensions_registered(const std::vector<std::string>& extensions, bool on);
// The extensions that are ours now, and whether one of them is.
std::vector<std::string> registered_extensions();
bool extension_registered(const std::string& extension);
