// Keeping the OpenGL driver loaded: the driver modules are opened once the
// loader's walk over its modules has ended, never from inside it (a dlopen
// there takes the loader's locks in the opposite order of a dlopen on
// another thread), and then stay loaded. A small module named as drivers
// are stands in for one.
#include "platform/gl_driver.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct open_seen {
    std::string file;
    int mode;
    bool in_walk;  // called from inside the loader's walk over its modules
};

std::vector<open_seen>* opens_seen = nullptr;  // recording while set
bool looking = false;                          // the unwinder may itself open a module

bool inside_module_walk() {
    void* frames[64];
    int n = backtrace(frames, 64);
    for (int i = 0; i < n; i++) {
        Dl_info info;
        if (dladdr(frames[i], &info) && info.dli_sname && strstr(info.dli_sname, "dl_iterate_phdr")) return true;
    }
    return false;
}

}  // namespace

// Every dlopen of this test program passes here and goes on to the system.
extern "C" void* dlopen(const char* file, int mode) {
    static auto real = reinterpret_cast<void* (*)(const char*, int)>(dlsym(RTLD_NEXT, "dlopen"));
    if (opens_seen && !looking) {
        looking = true;
        opens_seen->push_back({file ? file : "", mode, inside_module_walk()});
        looking = false;
    }
    return real(file, mode);
}

namespace {

TEST(GlDriver, TheDriverIsOpenedAfterTheWalkAndStaysLoaded) {
    void* frame[1];
    backtrace(frame, 1);  // the unwinder is loaded now, outside the watch
    void* driver = dlopen(ZEL_STAND_IN_DRIVER, RTLD_NOW);
    ASSERT_NE(driver, nullptr) << dlerror();
    std::vector<open_seen> seen;
    opens_seen = &seen;
    keep_gl_driver_loaded();
    opens_seen = nullptr;
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].file, ZEL_STAND_IN_DRIVER);
    EXPECT_EQ(seen[0].mode, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    EXPECT_FALSE(seen[0].in_walk) << "the driver was opened from inside the loader's walk over its modules";
    dlclose(driver);
    EXPECT_NE(dlopen(ZEL_STAND_IN_DRIVER, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the driver was unloaded";
}

}  // namespace
