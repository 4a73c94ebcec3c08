/*
 * Routes printf-style messages to the status bar, error box or warning box through one formatter,
 * and builds the error texts for refused inputs and unsaved outputs.
 */
#include "files/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/hooks.h"
#include "model/memdebug.h"
#include "platform/replace_file.h"

namespace {

// Formats into a buffer from the counting allocator and hands the text to
// the hook; without memory the text is cut to a fixed buffer instead.
void deliver(void (*hook)(const char*), const char* format, va_list args) {
    va_list again;
    // The first vsnprintf uses up args, so a copy is kept for a second pass when the text outgrows
    // the fixed buffer.
    va_copy(again, args);
    char fallback[256];
    int n = vsnprintf(fallback, sizeof fallback, format, args);
    // n counts the whole text without its terminator: a 300-character text gives 300, which is not
    // below 256, so it is formatted again into 301 bytes.
    if (n < (int)sizeof fallback) {
        hook(fallback);
    } else {
        char* text = (char*)memdebug_malloc((size_t)n + 1);
        if (text) vsnprintf(text, (size_t)n + 1, format, again);
        // Without memory the hook gets the fallback, cut to its first 255 characters.
        hook(text ? text : fallback);
        memdebug_free(text);
    }
    va_end(again);
}

}  // namespace

void status_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    deliver(set_status_text, format, args);
    va_end(args);
}

void error_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    deliver(error_box, format, args);
    va_end(args);
}

void warning_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    deliver(warning_box, format, args);
    va_end(args);
}

void input_refused(const char* refusal) { error_printf("Can't open input file!\n%s\n", refusal); }

void output_not_saved(const replacing_file& out, bool opened, const char* path) {
    std::string why = replacing_refusal(out);
    if (!opened)
        error_printf("Can't open output file!\n%s", why.c_str());
    else if (why.empty())
        error_printf("Error writing output file %s; it was not saved.\n", path);
    else
        error_printf("%s", why.c_str());
}
