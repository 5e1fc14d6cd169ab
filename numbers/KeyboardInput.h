// KeyboardInput: the program's one reader of the keyboard.
//
// inputNumber shows a prompt, lets the user type and edit one line behind it (Backspace and
// the Left arrow erase the last character, Esc the whole line, Enter ends it, at most 255
// bytes) and reads the line as a number; pollKey takes a key without waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/arithmetic/ExtendedArithmetic.h"
#include "platform/displays/Display.h"

// The longest line the editor takes, in bytes.
constexpr size_t lineCapacity = 255;

// A key as text: empty when no key waited, one byte for a character key, two bytes (0 and
// the scan code) for an extended key.
struct KeyText {
    uint8_t bytes[2];
    uint8_t length;
};

// Shows the prompt exactly as given, reads one line, ends the screen line and returns the
// line's number in extended precision (the caller rounds it when it stores it).
Extended inputNumber(std::string_view prompt);

// The next key if one waits, taken; the empty text otherwise. Never blocks.
KeyText pollKey();

// Waits for the next key and takes it. An interrupt (Ctrl-C, a closed window) ends the run
// meanwhile, and before the key: also while keys keep coming.
KeyPress waitKey();

// Waits until a key is pressed and takes it; the key's value is discarded. With
// runSettings.keyWaitsSkipped (platform/runtime/RunSettings.h) the screen is shown (and its picture
// saved) as for the wait, and the run goes on by itself.
void waitForKey();

// The two halves of inputNumber: reads one edited line into lineBuffer (keys are waited for,
// with the block cursor shown at the input position) ...
void readLine();
// ... and the line as it was typed, 0 to 255 bytes (the Enter that ended it is not stored).
std::string_view typedLine();
