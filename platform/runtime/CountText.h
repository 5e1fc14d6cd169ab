// CountText: a count as every text of the program shows it (the progress line, the window's
// title, the terminal's status line, the closing line): whole, with a comma between thousands.
#pragma once

struct CountText {
    char text[32];
};

// "1,234,500" for 1234500, "0" for 0; a count is rounded to a whole number first, and one
// beyond 10^20 or below 0 is shown as it is in exponent form ("1.2e+25").
CountText countText(double count);
