// Display: the table of displays and the calls that go to the one in use.
#include "platform/Display.h"

#include <cstring>

namespace {

bool openNothing() { return true; }
void presentNothing(bool) {}
bool noKey(KeyPress*) { return false; }
void noWait() {}
void closeNothing() {}

const Display noneDisplay = {"none", openNothing, presentNothing, noKey, noWait, closeNothing};

const Display* active = &noneDisplay;
bool isOpen = false;

}  // namespace

bool selectDisplay(const char* requested) {
    if (requested == nullptr || *requested == '\0' || std::strcmp(requested, "none") == 0) {
        active = &noneDisplay;
        return true;
    }
    return false;
}

const Display& currentDisplay() { return *active; }
void useDisplay(const Display& row) { active = &row; }

bool openDisplay() {
    if (isOpen) return true;
    isOpen = active->open();
    return isOpen;
}
void presentDisplay(bool waiting) {
    if (isOpen) active->present(waiting);
}
bool takeKey(KeyPress* key) { return active->takeKey(key); }
void awaitKey() { active->awaitKey(); }
void closeDisplay() {
    active->close();
    isOpen = false;
}
