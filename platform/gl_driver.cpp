#include "platform/gl_driver.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

// A DRI driver module ("swrast_dri.so", "radeonsi_dri.so", ...).
int keep_if_driver(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (!name || !strstr(name, "_dri.so")) return 0;
    // Opening a module that is already loaded with RTLD_NODELETE marks it as
    // never to be unloaded; the extra reference it takes is never given back.
    dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

}  // namespace

void keep_gl_driver_loaded() { dl_iterate_phdr(keep_if_driver, nullptr); }
