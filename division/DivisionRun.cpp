// DivisionRun: the main sequence (being assembled).
#include "division/DivisionRun.h"

#include "platform/Display.h"

void waitForKey() {
    presentForKeyWait();
    KeyPress key;
    while (!takeKey(&key)) awaitKey();
}
