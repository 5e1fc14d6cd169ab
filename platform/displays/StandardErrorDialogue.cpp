// StandardErrorDialogue: the prompts, the keys typed ahead and the messages on standard error.
#include "platform/displays/StandardErrorDialogue.h"

#include <unistd.h>

#include "platform/displays/DisplayChoice.h"
#include "platform/displays/NoneDisplay.h"
#include "platform/runtime/RunSettings.h"
#include "platform/runtime/StandardError.h"

namespace {

// The precision bounds the read, since a view need not end in NUL, and a percent sign in the text
// is printed as it stands.
void writeDialogue(std::string_view text) {
    sayOnStandardError("%.*s", static_cast<int>(text.size()), text.data());
}

}  // namespace

bool dialogueOnStandardError() {
#ifdef __EMSCRIPTEN__
    return false;
#else
    // Asked at the first call only; the display and the setting below are looked at afresh each
    // time.
    static const bool typedOnTerminal = isatty(STDIN_FILENO);
    return &currentDisplay() == &noneDisplay && typedOnTerminal && runSettings.dialogueOnTerminal;
#endif
}

void echoPrompt(std::string_view prompt) {
    if (dialogueOnStandardError()) writeDialogue(prompt);
}

void echoTypedAheadKey(KeyPress key) {
    if (!dialogueOnStandardError()) return;
    // Enter arrives as 13 and ends the line; other control codes, such as 8 or 27, and 127 write
    // nothing.
    if (key.character == 13) {
        writeDialogue("\n");
    } else if (key.character >= 32 && key.character != 127) {
        char byte = static_cast<char>(key.character);
        writeDialogue(std::string_view(&byte, 1));
    }
}

void announceMessage(std::string_view message) {
    // Needs no terminal, unlike the echoes above, so messages still appear when input is piped.
    if (&currentDisplay() != &noneDisplay) return;
    sayOnStandardError("%.*s\n", static_cast<int>(message.size()), message.data());
}
