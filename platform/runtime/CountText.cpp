// CountText: whole counts with a comma between thousands.
#include "platform/runtime/CountText.h"

#include <cstdio>
#include <cstring>

// Formats the rounded digits first, then copies them with commas placed by the digits remaining.
CountText countText(double count) {
    CountText shown{};
    // Negated so that NaN also goes this way; below 1e20, 20 digits and 6 commas fit.
    if (!(count >= 0 && count < 1e20)) {
        std::snprintf(shown.text, sizeof shown.text, "%.2g", count);
        return shown;
    }
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%.0f", count);
    size_t out = 0;
    for (int at = 0; at < length; ++at) {
        // For 1234500, commas precede at 1 and 4, with 6 and 3 digits left.
        if (at != 0 && (length - at) % 3 == 0) shown.text[out++] = ',';
        shown.text[out++] = digits[at];
    }
    shown.text[out] = '\0';
    return shown;
}
