// NumberReader: the typed line to an extended value, decimal or radix form.
#include "numbers/NumberReader.h"

#include <cstdint>

#include "numbers/NumberText.h"
#include "platform/runtime/FloatUnit.h"

namespace {

// Reads bytes of the line and never past its end.
struct LineCursor {
    std::string_view line;
    size_t at = 0;
    bool sawDigit = false;       // the number read holds a digit
    bool radixOverflow = false;  // a radix number's digits went past 16 bits
    bool atEnd() const { return at >= line.size(); }
    unsigned char peek() const { return static_cast<unsigned char>(line[at]); }
};

bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// 18 significant digits always fit: 10^18 - 1 < 2^64, and exactly in the 64-bit significand.
constexpr int64_t accumulatedDigits = 18;
constexpr int32_t exponentLimit = 9999;
// The decades t of a number 0.d1d2... * 10^t taken as beyond the extended range: from 4933 on
// it is at least 10^4932 (the largest extended value is about 1.19 * 10^4932); from -4933 down
// it is below 10^-4933 and reads as zero, as any store of it into a double would give.
constexpr int64_t overflowingDecade = 4933;
constexpr int64_t vanishingDecade = -4933;

// The largest finite extended value, (2^64 - 1) * 2^16320.
constexpr Extended largestExtended = extendedConstant(0xFFFFFFFFFFFFFFFF, 16320);

// Sign, mantissa, exponent; the number is 0.d1d2... * 10^(q + e).
Extended readDecimal(LineCursor& cursor) {
    bool negative = false;
    if (!cursor.atEnd() && (cursor.peek() == '+' || cursor.peek() == '-')) {
        negative = cursor.peek() == '-';
        ++cursor.at;
    }
    const Extended zero = {0, static_cast<uint16_t>(negative ? 0x8000 : 0)};

    // Mantissa: n significant digits (zeros before the first other digit do not count), q of
    // them before the point, less one for each zero between the point and the first of them.
    // 64-bit counts: a line longer than 2^31 bytes cannot wrap them.
    uint64_t accumulator = 0;
    int64_t n = 0, q = 0;
    bool anyDigit = false, seenPoint = false;
    for (; !cursor.atEnd(); ++cursor.at) {
        unsigned char c = cursor.peek();
        if (c == '.') {
            if (seenPoint) break;
            seenPoint = true;
            continue;
        }
        if (!isDigit(c)) break;
        anyDigit = true;
        unsigned digit = c - '0';
        if (n == 0 && digit == 0) {
            if (seenPoint) --q;
            continue;
        }
        if (++n <= accumulatedDigits) accumulator = accumulator * 10 + digit;
        if (!seenPoint) ++q;
    }
    if (!anyDigit) return zero;  // no exponent is read either
    cursor.sawDigit = true;

    int32_t e = 0;
    if (!cursor.atEnd()) {
        unsigned char letter = cursor.peek();
        if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
            ++cursor.at;
            bool negativeExponent = false;
            if (!cursor.atEnd() && (cursor.peek() == '+' || cursor.peek() == '-')) {
                negativeExponent = cursor.peek() == '-';
                ++cursor.at;
            }
            for (; !cursor.atEnd() && isDigit(cursor.peek()); ++cursor.at) {
                e = e * 10 + (cursor.peek() - '0');
                if (e > exponentLimit) e = exponentLimit;
            }
            if (negativeExponent) e = -e;
        }
    }

    if (n == 0) return zero;
    int64_t t = q + e;
    // Beyond the extended range: the largest extended value, so that the store into a double
    // is the overflow it must be (an infinity would store without one).
    if (t >= overflowingDecade) return negative ? extendedNegate(largestExtended) : largestExtended;
    if (t <= vanishingDecade) return zero;

    Extended whole = extendedFromUnsigned(accumulator);  // exact
    int64_t counted = n < accumulatedDigits ? n : accumulatedDigits;
    int32_t m = static_cast<int32_t>(t - counted);  // -4950 .. 4931
    constexpr Extended one = extendedConstant(1);
    Extended power = scaleByPowerOfTen(one, static_cast<int16_t>(m < 0 ? -m : m));
    Extended value = whole;
    if (m > 0) {
        value = extendedMultiply(whole, power);
        // An infinite product: as past the range.
        if (extendedLess(largestExtended, value)) value = largestExtended;
    } else if (m < 0) {
        value = extendedDivide(whole, power);  // 10^4933 and up are infinite: the quotient is 0
    }
    return negative ? extendedNegate(value) : value;
}

// The value of a radix digit byte, 16 for any other byte.
unsigned radixDigit(unsigned char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 16;
}

// After the "&": a base letter (or none: octal, the byte being the first digit), then digits
// into 16 bits, read as signed. No digit, or more than FFFFh, gives 0.
Extended readRadix(LineCursor& cursor) {
    unsigned base = 8;
    if (!cursor.atEnd()) {
        unsigned char letter = cursor.peek();
        if (letter == 'H' || letter == 'h') {
            base = 16;
            ++cursor.at;
        } else if (letter == 'O' || letter == 'o' || letter == 'Q' || letter == 'q') {
            ++cursor.at;
        } else if (letter == 'B' || letter == 'b') {
            base = 2;
            ++cursor.at;
        }
    }
    uint32_t value = 0;
    bool anyDigit = false;
    for (; !cursor.atEnd(); ++cursor.at) {
        unsigned digit = radixDigit(cursor.peek());
        if (digit >= base) break;
        anyDigit = true;
        value = value * base + digit;
        if (value > 0xFFFF) {
            cursor.radixOverflow = true;
            return extendedFromInteger(0);
        }
    }
    if (!anyDigit) return extendedFromInteger(0);
    cursor.sawDigit = true;
    return extendedFromInteger(static_cast<int16_t>(static_cast<uint16_t>(value)));
}

// The number at the cursor, after blanks, tabs and line feeds; the cursor stops where its
// reading stops.
Extended readNumber(LineCursor& cursor) {
    while (!cursor.atEnd() &&
           (cursor.peek() == ' ' || cursor.peek() == '\t' || cursor.peek() == '\n')) {
        ++cursor.at;
    }
    Extended value;
    if (!cursor.atEnd() && cursor.peek() == '&') {
        ++cursor.at;
        value = readRadix(cursor);
    } else {
        value = readDecimal(cursor);
    }
    // The powers of ten and the products may have overflowed or underflowed on the way; none of
    // that is a fault of the input (the store into a double decides), so no flag is left.
    clearFloatFlags();
    return value;
}

}  // namespace

Extended parseNumber(std::string_view line) {
    LineCursor cursor{line};
    return readNumber(cursor);
}

bool readsWhole(std::string_view line) {
    LineCursor cursor{line};
    readNumber(cursor);
    return cursor.sawDigit && cursor.atEnd();
}

bool radixOverflows(std::string_view line) {
    LineCursor cursor{line};
    readNumber(cursor);
    return cursor.radixOverflow;
}
