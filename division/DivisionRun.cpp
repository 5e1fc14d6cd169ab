// DivisionRun: the main sequence.
#include "division/DivisionRun.h"

#include "platform/Display.h"

void waitForKey() {
    presentDisplay(true);
    KeyPress key;
    while (!takeKey(&key)) awaitKey();
}
