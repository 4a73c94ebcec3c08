/*
 * Test helpers that look for a Python interpreter able to import Bio.PDB and run it on the scripts
 * kept in the tools folder beside the test data. They also split a script's text output into the
 * words of each line. run_peer_script gets its interpreter from python_with_biopython, and
 * split_lines parses what the scripts print.
 */
#include "tests/tools/peer_scripts.h"

#include <sstream>

#include "tests/support/external_tool.h"

const std::string& python_with_biopython() {
    // The search runs once, on the first call. Its result, including the empty string when neither
    // candidate imports Bio.PDB, is returned by every later call.
    static const std::string found = [] {
        for (const char* python : {"python3", "/usr/bin/python3"}) {
            bool ok = false;
            run_program({python, "-c", "import Bio.PDB"}, &ok);
            if (ok) return std::string(python);
        }
        return std::string();
    }();
    return found;
}

std::string run_peer_script(const char* script, const std::vector<std::string>& args, bool* ok) {
    // The script path goes one folder up from ZEL_TEST_DATA and then into tools.
    std::vector<std::string> argv = {python_with_biopython(), std::string(ZEL_TEST_DATA) + "/../tools/" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, ok);
}

std::vector<std::vector<std::string>> split_lines(const std::string& text, char separator) {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> words;
        std::istringstream fields(line);
        // A blank separator splits on any run of whitespace and drops empty words. Any other
        // separator keeps empty fields between separators, so "a,,b" gives three words.
        if (separator == ' ') {
            for (std::string w; fields >> w;) words.push_back(w);
        } else {
            for (std::string w; std::getline(fields, w, separator);) words.push_back(w);
        }
        // Lines that yield no words are dropped, so blank lines never produce empty rows.
        if (!words.empty()) out.push_back(words);
    }
    return out;
}
