// NumberReader: the typed line to a number.
//
// Decimal form (sign, digits with one point, an exponent after E, e, D or d) or radix form
// (&H, &O, &Q, &B, or a bare & for octal). Text that holds no number reads as 0; whatever
// follows the number is ignored. Never reads past the line.
#pragma once

#include <string_view>

#include "platform/arithmetic/ExtendedArithmetic.h"

// The number at the start of the line (after blanks, tabs and line feeds), in extended
// precision. Leaves no fault held and no fault flag set: a value beyond the extended range
// comes back as the largest extended value with its sign, so that its store into a double is
// the overflow (error 6); a value below it comes back as zero with its sign.
Extended parseNumber(std::string_view line);

// True when that reading takes the whole line and holds a digit: "22", "-7", ".5", "1D3",
// "&H10" and " 1E400" do; "1,000", "22abc", "0x10", "1 000", "&H10000" (read as 0 from its
// fifth digit on), "Infinity", "-" and the empty line do not.
bool readsWhole(std::string_view line);

// True when the line is a radix number whose digits go past 16 bits ("&H10000", "&B" and 17
// ones): the reading gives 0 there, whatever follows.
bool radixOverflows(std::string_view line);
