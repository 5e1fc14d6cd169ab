// longdiv: divides one number by another to any number of places, by long division, shows the
// digits as a picture and writes them to answer.txt.
#include <cstdlib>
#include <string_view>

#include "app/CommandLine.h"
#include "app/CycleCommand.h"
#include "app/StartUp.h"
#include "app/WindowModule.h"
#include "division/DigitCycle.h"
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
    if (argc >= 4 && std::string_view(argv[1]) == "--cycle")
        runCycleCommand(argv[2], argv[3], argc >= 5 ? argv[4] : nullptr);
    readCommandLine(argc, argv);
    selectDisplay(std::getenv("LONGDIV_DISPLAY"));
    // For the tests and benchmarks that compare the digits made with and without the cycle.
    const char* cycle = std::getenv("LONGDIV_DIGIT_CYCLE");
    if (cycle != nullptr && std::string_view(cycle) == "off") digitCycleAllowed = false;
    // exit rather than return: in the page, main's own return is lost once a wait has slept.
    std::exit(startUp());
}
