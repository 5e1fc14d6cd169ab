// The calls the display table makes to the display in use, with the tests' scripted display:
// the progress of a long run, shown from the run's second second on and cleared at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/displays/Display.h"
#include "tests/ScriptedDisplay.h"

namespace {

using scripted::script;

// A run that ends within its first second shows no progress (the ticks of 50 digit lines in a
// moment); one that goes on shows it, digits of digits, and it is cleared when the display
// closes.
TEST(DisplayTest, ProgressFromTheSecondSecondOn) {
    script = {};
    const Display* previousDisplay = &currentDisplay();
    useDisplay(scripted::display);
    ASSERT_TRUE(openDisplay());
    for (int line = 1; line <= 50; ++line)
        tickDisplay(250.0 * line, 1e6);
    EXPECT_TRUE(script.progress.empty()) << script.progress.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    tickDisplay(13000, 1e6);
    ASSERT_EQ(script.progress.size(), 1u);
    EXPECT_EQ(script.progress[0].rfind("13,000 of 1,000,000 digits, ", 0), 0u)
        << script.progress[0];
    closeDisplay();
    ASSERT_EQ(script.progress.size(), 2u);
    EXPECT_EQ(script.progress[1], "");
    useDisplay(*previousDisplay);
}

}  // namespace
