// Preloaded into the program by the leak test. The OpenGL driver stays
// loaded until the process ends: the window system unloads it when the
// program closes its display, before the leak check runs at exit, and then
// the blocks the driver keeps for the life of the process (reachable only
// from its own static data) would count as leaked, and every block it
// allocated would be reported without the name of its module. Everything
// else is unloaded as usual.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

extern "C" int dlclose(void* handle) {
    static auto real_dlclose = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_NEXT, "dlclose"));
    link_map* module = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &module) == 0 && module && module->l_name &&
        strstr(module->l_name, "_dri.so"))
        return 0;
    return real_dlclose(handle);
}
