// A small stand-in for the system registry: values live in a text file in
// the user's configuration directory ($XDG_CONFIG_HOME/zelmoranthe/registry,
// or ~/.config/zelmoranthe/registry), one "ROOT\Key\Path\Value=data" per line,
// keeping the key and value names the program has always used.
#pragma once

// Reads an integer value; false when the file, the key or the value is
// missing or the data is not an integer.
bool registry_read_int(const char* root, const char* key, const char* value, int* out);
// Where the registry file lives (for tests and messages).
const char* registry_file_path();
// Writes an integer value, replacing the one there; false when the file
// cannot be written.
bool registry_write_int(const char* root, const char* key, const char* value, int data);
