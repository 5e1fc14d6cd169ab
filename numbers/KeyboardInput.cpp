// KeyboardInput: the line editor over PC key pairs, and the key poll.
#include "numbers/KeyboardInput.h"

#include "graphics/GraphicsText.h"
#include "io/SequentialFile.h"
#include "numbers/NumberReader.h"
#include "platform/displays/Display.h"
#include "platform/pc/PcKeyboard.h"
#include "platform/runtime/RunSettings.h"
#include "platform/runtime/RunTimeError.h"
#ifdef __EMSCRIPTEN__
#include "platform/displays/WebDisplay.h"
#endif

namespace {

// The line being typed.
struct TypedLine {
    char bytes[lineCapacity];
    size_t length = 0;
};
TypedLine line;

// Drops the last byte of the line and erases its cell.
void eraseLast() {
    --line.length;
    stepBack();
    writeChars(" ");
    stepBack();
}

}  // namespace

Extended inputNumber(std::string_view prompt) {
    writeChars(prompt);
    echoPrompt(prompt);
#ifdef __EMSCRIPTEN__
    postWebPrompt(prompt);
#endif
    readLine();
#ifdef __EMSCRIPTEN__
    postWebTypedLine(typedLine());
#endif
    endLine();
    return parseNumber(typedLine());
}

KeyText pollKey() {
    KeyPress key;
    if (!takeKey(&key)) return KeyText{{0, 0}, 0};
    if (key.character != 0) return KeyText{{key.character, 0}, 1};
    return KeyText{{0, key.scanCode}, 2};
}

void readLine() {
    line.length = 0;
    toggleCursorBlock();
    for (;;) {
#ifdef __EMSCRIPTEN__
        postWebEditedLine(typedLine());
#endif
        presentForTyping();
        KeyPress key = waitKey();
        if (key.character == 8 || (key.character == 0 && key.scanCode == scanCode::left)) {
            if (line.length == 0) continue;
            toggleCursorBlock();
            eraseLast();
            toggleCursorBlock();
        } else if (key.character == 27) {
            if (line.length == 0) continue;
            toggleCursorBlock();
            while (line.length > 0)
                eraseLast();
            toggleCursorBlock();
        } else if (key.character == 13) {
            echoTypedKey(key);
            toggleCursorBlock();
            return;
        } else if (line.length < lineCapacity) {
            echoTypedKey(key);
            char byte = static_cast<char>(key.character);
            line.bytes[line.length++] = byte;
            writeChars(std::string_view(&byte, 1));  // drawn opaque: it replaces the block
            toggleCursorBlock();
        }
    }
}

KeyPress waitKey() {
    // The interrupt is looked at before every key, not only when none is waiting: keys that keep
    // coming (standard input from /dev/zero) would otherwise never let it be seen.
    checkInterrupted();
    KeyPress key;
    while (!takeKey(&key)) {
        awaitKey();
        checkInterrupted();
    }
    return key;
}

void waitForKey() {
    // A wait that shows nothing, saves nothing and goes on by itself (--no-wait) or finds its
    // key already there (typed ahead, or standard input at its end) is over before it begins:
    // no reader can find the file behind a picture, so the lines stay with the writer and its
    // time bound, and a failed one is raised at the next hand-over, with its own location, as
    // ever. Standard input open and silent makes no difference then.
    KeyPress key;
    if (keyWaitIsUnseen() && (runSettings.keyWaitsSkipped || takeKey(&key))) {
        checkInterrupted();
        return;
    }
    // Every line handed to the file is written before the wait: what the wait shows (and the
    // picture it saves) comes after them, and a line that failed ends the run here, with its
    // own error, as if it had been written at once.
    completeFileWrites();
    presentForKeyWait();
    if (runSettings.keyWaitsSkipped) {
        checkInterrupted();
        return;
    }
    waitKey();  // any key ends the wait; every key makes a text of one or two bytes
}

std::string_view typedLine() {
    return {line.bytes, line.length};
}
