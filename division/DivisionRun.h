// DivisionRun: the program's one run, from the graphics set-up to the finishing line.
#pragma once

// Waits until a key is pressed and takes it; the key's value is discarded.
void waitForKey();
