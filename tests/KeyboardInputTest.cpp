// The key poll: a key as a text of one byte, an extended key as 0 and its scan code, nothing
// as the empty text, never waiting.
#include <gtest/gtest.h>

#include "numbers/KeyboardInput.h"
#include "platform/displays/Display.h"
#include "platform/pc/PcKeyboard.h"
#include "tests/ScriptedDisplay.h"

namespace {

TEST(KeyboardInputTest, PollKeyTexts) {
    scripted::script = {};
    scripted::script.enterWhenEmpty = false;
    scripted::script.keys = {characterKey('a'), extendedKey(scanCode::f1),
                             extendedKey(scanCode::left)};
    useDisplay(scripted::display);
    struct Expected {
        uint8_t length, first, second;
    } expected[] = {{1, 0x61, 0}, {2, 0x00, 0x3B}, {2, 0x00, 0x4B}, {0, 0, 0}};
    for (const Expected& e : expected) {
        KeyText text = pollKey();
        ASSERT_EQ(text.length, e.length);
        if (e.length >= 1) {
            EXPECT_EQ(text.bytes[0], e.first);
        }
        if (e.length == 2) {
            EXPECT_EQ(text.bytes[1], e.second);
        }
    }
}

}  // namespace
