#include "platform/gl_driver.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Notes a DRI driver module ("swrast_dri.so", "radeonsi_dri.so", ...). The
// loader holds its own locks while it lists the modules: opening one from
// here would take them in the other order than a dlopen on another thread.
int note_if_driver(dl_phdr_info* info, size_t, void* drivers) {
    const char* name = info->dlpi_name;
    if (name && strstr(name, "_dri.so")) static_cast<std::vector<std::string>*>(drivers)->push_back(name);
    return 0;
}

}  // namespace

void keep_gl_driver_loaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(note_if_driver, &drivers);
    // Opening a module that is already loaded with RTLD_NODELETE marks it as
    // never to be unloaded; the extra reference it takes is never given back.
    for (const std::string& name : drivers) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
