// WindowLoader: the window's module looked for beside the program, where an install puts it, and
// carried inside the program.
#include "platform/displays/WindowLoader.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/runtime/RunSettings.h"

namespace {

// What the look for the window found, once a run.
struct WindowLoaderState {
    bool lookedFor = false;                  // the module is loaded at most once
    const unsigned char* carried = nullptr;  // the module inside the program, if any
    size_t carriedSize = 0;
    const Display* window = nullptr;  // its row, once loaded
    char unavailableReason[600] = "";
};
WindowLoaderState loader;

#ifdef LONGDIV_HAVE_WINDOW
// Failing the module files (a copy of the program), the module the program carries is loaded
// from a file in memory, so that nothing is loaded from a path another user could have written.
// The prefix the build was configured with is not looked in: a copy of the program would load
// whatever module stands there, an older install's or a broken file, before the one it carries.

// Loads the module at path and takes its row; false with the reason when it cannot.
bool loadWindowModule(const char* path) {
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    void* row = module != nullptr ? dlsym(module, "windowDisplay") : nullptr;
    if (row == nullptr) {
        std::snprintf(loader.unavailableReason, sizeof loader.unavailableReason,
                      "the window display cannot be loaded: %s", dlerror());
        return false;
    }
    loader.window = static_cast<const Display*>(row);
    return true;
}

// The carried module written into a memory file and loaded from there. False, with nothing
// loaded and no reason set, when the system has no memory files.
bool loadCarriedWindow() {
    if (loader.carried == nullptr) return false;
    int handle = memfd_create("longdiv-window.so", MFD_CLOEXEC);
    if (handle < 0) return false;
    size_t written = 0;
    while (written < loader.carriedSize) {
        ssize_t count = write(handle, loader.carried + written, loader.carriedSize - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        written += static_cast<size_t>(count);
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", handle);
    bool loaded = written == loader.carriedSize && loadWindowModule(path);
    close(handle);  // a loaded module keeps its mapping
    return loaded;
}

const Display* findWindow() {
    char program[4096];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) {
        if (loadCarriedWindow()) return loader.window;
        std::snprintf(loader.unavailableReason, sizeof loader.unavailableReason,
                      "the window display cannot be found: %s", std::strerror(errno));
        return nullptr;
    }
    program[length] = '\0';
    char* slash = std::strrchr(program, '/');
    if (slash != nullptr) *slash = '\0';
    constexpr const char* moduleName = "longdiv-window.so";
    char places[2][4096];
    std::snprintf(places[0], sizeof places[0], "%s", program);
    std::snprintf(places[1], sizeof places[1], "%.4000s/../lib/longdiv/window", program);
    for (const char* place : places) {
        char path[4096 + 32];
        std::snprintf(path, sizeof path, "%.4095s/%s", place, moduleName);
        if (access(path, F_OK) != 0) continue;
        return loadWindowModule(path) ? loader.window : nullptr;
    }
    if (loadCarriedWindow()) return loader.window;
    if (loader.unavailableReason[0] != '\0') return nullptr;  // the carried module failed
    std::snprintf(loader.unavailableReason, sizeof loader.unavailableReason,
                  "the window display cannot be loaded: %s is neither beside the program (%.120s) "
                  "nor in %.120s/../lib/longdiv/window (copy it beside the program, or install "
                  "both with cmake --install)",
                  moduleName, program, program);
    return nullptr;
}
#endif

}  // namespace

void offerWindowModule(const unsigned char* bytes, size_t size) {
    loader.carried = bytes;
    loader.carriedSize = size;
}

const Display* loadWindowDisplay() {
#ifdef LONGDIV_HAVE_WINDOW
    if (loader.lookedFor) return loader.window;
    loader.lookedFor = true;
    loader.unavailableReason[0] = '\0';
    return findWindow();
#else
    std::snprintf(loader.unavailableReason, sizeof loader.unavailableReason,
                  "the window display is not built into this program");
    return nullptr;
#endif
}

const char* windowUnavailableReason() {
    return loader.unavailableReason;
}

bool displayServerNamed() {
    for (const char* value : {runSettings.x11Display, runSettings.waylandDisplay})
        if (value != nullptr && *value != '\0') return true;
    return false;
}
