// longdiv: divides one number by another to any number of places, by long division, shows the
// digits as a picture and writes them to answer.txt.
#include <unistd.h>

#include <cstdlib>

#include "app/CommandLine.h"
#include "app/StartUp.h"
#include "app/WindowModule.h"
#include "platform/displays/Display.h"
#include "platform/host/HostFiles.h"

#if defined(__SANITIZE_THREAD__)
// In a build for the thread sanitizer: the window's OpenGL driver (Mesa's, not built for the
// sanitizer) runs threads of its own whose locking the sanitizer cannot follow; what it reports
// inside the driver is not this program's.
extern "C" const char* __tsan_default_suppressions() {
    return "race:_dri.so\n";
}
#endif

int main(int argc, char** argv) {
    openMissingStandardDescriptors();
    offerCarriedWindowModule();
    readCommandLine(argc, argv, environ);
    selectDisplay();
    // exit rather than return: in the page, main's own return is lost once a wait has slept.
    std::exit(startUp());
}
