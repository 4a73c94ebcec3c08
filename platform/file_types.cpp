/*
 * Keeps the user's registration of the program as handler of its extensions in three files, each
 * written whole through replace_file: a MIME package listing one glob per extension, our line in
 * mimeapps.list, and the desktop entry that line names. The package file is the only record of
 * which extensions are ours; registered_extensions reads the globs back out of it.
 * set_extensions_registered edits that list, rewrites the package and then the mimeapps line, and
 * only then rebuilds the MIME cache. write_open_command writes the desktop entry on its own.
 */
#include "platform/file_types.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/paths.h"
#include "platform/replace_file.h"
#include "platform/process.h"

const char* const zel_mime_type = "application/x-zelmoranthe";
const char* const zel_desktop_file = "zelmoranthe.desktop";

namespace {

const char* const defaults_section = "[Default Applications]";

// The whole text replaces the file in one step; false when replace_file fails.
bool write_whole_file(const std::string& path, const std::string& text) {
    return replace_file(path.c_str(), text.data(), text.size());
}

// A missing or unreadable file gives no lines, which callers treat as an empty file.
std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string package_path() { return user_data_dir() + "/mime/packages/zelmoranthe.xml"; }
std::string mimeapps_path() { return user_data_dir() + "/applications/mimeapps.list"; }

// Letters and digits only, so "../pdb", "p.db" and the empty name are refused.
bool plain_extension(const std::string& e) {
    return !e.empty() && std::all_of(e.begin(), e.end(), [](char c) { return isalnum((unsigned char)c); });
}

bool write_package(const std::vector<std::string>& extensions) {
    // With no extensions left the package is removed, not written empty; a failed unlink, such as
    // of a file already gone, still counts as success.
    if (extensions.empty()) {
        unlink(package_path().c_str());
        return true;
    }
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        << "  <mime-type type=\"" << zel_mime_type << "\">\n"
        << "    <comment>Zelmoranthe File</comment>\n";
    // Above the usual weight of 50: the chosen extensions open with us.
    for (const std::string& e : extensions) xml << "    <glob pattern=\"*." << e << "\" weight=\"80\"/>\n";
    xml << "  </mime-type>\n</mime-info>\n";
    return write_whole_file(package_path(), xml.str());
}

// Our line in the default applications, present or not; every other line
// of the file stays as it was.
bool set_default_line(bool present) {
    std::vector<std::string> lines = read_lines(mimeapps_path());
    std::string ours = std::string(zel_mime_type) + "=";
    // Every line starting with "application/x-zelmoranthe=" is dropped first, so repeated calls
    // never leave two of our lines.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.compare(0, ours.size(), ours) == 0; }),
                lines.end());
    if (present) {
        // The header must match exactly; a header line with other spacing is not found, and a new
        // section is appended.
        auto section = std::find(lines.begin(), lines.end(), defaults_section);
        if (section == lines.end()) {
            // A blank line keeps the new section apart from earlier text.
            if (!lines.empty() && !lines.back().empty()) lines.push_back("");
            lines.push_back(defaults_section);
            section = lines.end() - 1;
        }
        // Our line goes directly under the header.
        lines.insert(section + 1, ours + zel_desktop_file);
    }
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return write_whole_file(mimeapps_path(), text);
}

// A desktop entry's Exec argument: quoted, with the characters the format
// reserves escaped, so any file name stays one argument.
std::string exec_quoted(const std::string& program) {
    // Example: /a/b"c becomes "/a/b\"c" here and "/a/b\\"c" after the second pass; a % is doubled,
    // as 50% to 50%%.
    std::string q = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
        if (c == '%') q += '%';
        q += c;
    }
    q += '"';
    // The desktop entry's own string escapes come on top.
    std::string out;
    for (char c : q) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

// A relative XDG_DATA_HOME is ignored; without HOME the folder is under the working directory.
std::string user_data_dir() {
    const char* data = getenv("XDG_DATA_HOME");
    if (data && *data == '/') return data;
    const char* home = getenv("HOME");
    return std::string(home ? home : ".") + "/.local/share";
}

bool write_open_command(const char* program) {
    std::string entry = std::string("[Desktop Entry]\n") +
                        "Type=Application\n"
                        "Name=Zelmoranthe\n"
                        "Comment=Molecular modeller\n"
                        "Exec=" + exec_quoted(program) + " %f\n" +
                        "MimeType=" + zel_mime_type + ";\n" +
                        "Terminal=false\n"
                        "Categories=Science;Chemistry;\n";
    return write_whole_file(user_data_dir() + "/applications/" + zel_desktop_file, entry);
}

bool set_extensions_registered(const std::vector<std::string>& extensions, bool on) {
    std::vector<std::string> list = registered_extensions();
    bool all_plain = true;
    for (const std::string& e : extensions) {
        // A refused name only sets the result to false; the other names are still applied.
        if (!plain_extension(e)) {
            all_plain = false;
            continue;
        }
        auto at = std::find(list.begin(), list.end(), e);
        if (on && at == list.end()) list.push_back(e);
        if (!on && at != list.end()) list.erase(at);
    }
    // Both files are rewritten even when the list did not change.
    if (!write_package(list) || !set_default_line(!list.empty())) return false;
    // The MIME cache is rebuilt by the system's tool; without it the files
    // written above still take effect at the next rebuild.
    run_and_wait({"update-mime-database", user_data_dir() + "/mime"});
    // True only when the writes succeeded and no name was refused.
    return all_plain;
}

std::vector<std::string> registered_extensions() {
    std::vector<std::string> list;
    // Parsing relies on the layout write_package gives, one glob per line.
    const std::string start = "<glob pattern=\"*.";
    for (const std::string& line : read_lines(package_path())) {
        size_t at = line.find(start);
        if (at == std::string::npos) continue;
        size_t end = line.find('"', at + start.size());
        // A glob without a closing quote is skipped.
        if (end != std::string::npos) list.push_back(line.substr(at + start.size(), end - at - start.size()));
    }
    return list;
}

bool extension_registered(const std::string& extension) {
    std::vector<std::string> list = registered_extensions();
    return std::find(list.begin(), list.end(), extension) != list.end();
}
