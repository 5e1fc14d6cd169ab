#!/usr/bin/env python3
"""Test vectors for formatNumber from a slow, exact model of the conversion.

Every extended-format rounding is modelled on exact rationals (64-bit significand, nearest with
ties to even, subnormals, overflow to infinity); the decade is found exactly. The C++ conversion
finds its decade differently and must give the same texts. Prints one C++ table row per case:
    {0xSIGN_AND_EXPONENT, 0xSIGNIFICAND, "text"},
Usage: number_text_vectors.py [count] [seed]   (a fixed seed gives the same vectors every time)
"""
import random
import sys
from fractions import Fraction

MIN_EXPONENT = -16382  # of the smallest normal
SUBNORMAL_STEP = Fraction(2) ** (MIN_EXPONENT - 63)
OVERFLOW = Fraction(2) ** 16384


def floor_log2(x):
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if Fraction(2) ** e > x:
        e -= 1
    return e


def to_extended(x):
    """x rounded to the extended format; None for an overflow (infinity)."""
    if x == 0:
        return Fraction(0)
    sign = -1 if x < 0 else 1
    x = abs(x)
    e = floor_log2(x)
    unit = SUBNORMAL_STEP if e < MIN_EXPONENT else Fraction(2) ** (e - 63)
    v = round_half_even(x / unit) * unit  # may carry into the next binade: still exact
    return None if v >= OVERFLOW else sign * v


def round_half_even(x):
    whole = x.numerator // x.denominator
    rest = x - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2):
        whole += 1
    return Fraction(whole)


SMALL = [Fraction(10) ** i for i in range(8)]
LARGE = [to_extended(Fraction(10) ** (8 << i)) for i in range(10)]


def multiply(a, b):
    return None if a is None or b is None else to_extended(a * b)


def scale_by_power_of_ten(value, m):
    if m > 4096:
        value, m = multiply(value, LARGE[9]), m - 4096
    elif m < -4096:
        value, m = to_extended(value / LARGE[9]), m + 4096
    if m == 0:
        return value
    power, bits, i = SMALL[abs(m) % 8], abs(m) // 8, 0
    while bits:
        if bits & 1:
            power = multiply(power, LARGE[i])
        bits, i = bits >> 1, i + 1
    if m > 0:
        return multiply(value, power)
    return Fraction(0) if power is None else to_extended(value / power)


def format_number(x):
    if x == 0:
        return " 0"
    negative, x = x < 0, abs(x)
    k = floor_log2(x) * 30103 // 100000 - 1  # a little low, then exact
    while Fraction(10) ** (k + 1) <= x:
        k += 1
    s = round_half_even(scale_by_power_of_ten(x, 17 - k))
    if s >= 10**18:
        s = round_half_even(to_extended(s / 10))
        k += 1
    s = int(s)
    digits = s // 1000
    if s // 100 % 10 >= 5:
        digits += 1
        if digits == 10**15:
            digits, k = 10**14, k + 1
    n = k + 1
    d = str(digits).rstrip("0")
    p = len(d)
    if p <= n <= 15:
        text = d + "0" * (n - p)
    elif 0 < n < p:
        text = d[:n] + "." + d[n:]
    elif n <= 0 and p - n <= 15:
        text = "." + "0" * -n + d
    else:
        text = d[0] + ("." + d[1:] if p > 1 else "") + "E" + ("+" if n > 1 else "-") + str(abs(n - 1))
    return ("-" if negative else " ") + text


def fields(x):
    """(sign and biased exponent, significand) of an extended value."""
    top = 0x8000 if x < 0 else 0
    x = abs(x)
    e = floor_log2(x)
    if e < MIN_EXPONENT:
        return top, int(x / SUBNORMAL_STEP)
    return top | (e + 16383), int(x / Fraction(2) ** (e - 63))


def from_fields(top, significand):
    e = top & 0x7FFF
    x = Fraction(significand) * Fraction(2) ** (max(e, 1) - 16383 - 63)
    return -x if top & 0x8000 else x


def to_double(x):
    """x rounded to a double (53 bits, normal range only: enough for the cases below)."""
    e = floor_log2(abs(x))
    unit = Fraction(2) ** (e - 52)
    return round_half_even(x / unit) * unit


def cases(count, rng):
    """Values where the conversion's roundings decide: a 16th digit of 5 with little after
    it (as doubles and as extended values), neighbours of powers of ten, random patterns, and
    values past the power of ten in their binade whose 18 digits end in 499.45 to 499.5 (scaled
    from the decade below and divided by ten, they would round up to ...500 instead)."""
    for i in range(count):
        kind = i % 5
        if kind == 4:
            while True:
                k = rng.randrange(-4900, 4900)
                lead = rng.randrange(10**17, 14 * 10**16) // 1000 * 1000 + 499
                x = to_extended((lead + Fraction(rng.randrange(450, 500), 1000)) * Fraction(10) ** (k - 17))
                e = floor_log2(x)
                if Fraction(10) ** k > Fraction(2) ** e:  # 10^k inside the binade, below x
                    break
            yield -x if rng.randrange(2) else x
            continue
        if kind in (0, 1):
            digits = rng.randrange(10**14, 10**15) * 10 + 5
            tail = rng.choice([Fraction(0), Fraction(-1, 1000), Fraction(1, 1000), Fraction(-1, 10**5)])
            e = rng.randrange(-300, 290) if kind == 0 else rng.randrange(-4900, 4900)
            x = (digits + tail) * Fraction(10) ** (e - 15)
            x = to_double(x) if kind == 0 else to_extended(x)
        elif kind == 2:
            j = rng.randrange(-4931, 4932)
            top, significand = fields(to_extended(Fraction(10) ** j))
            significand += rng.randrange(-3, 4)
            if significand >= 2**64:
                top, significand = top + 1, significand >> 1
            x = from_fields(top, max(significand, 2**63))
        else:
            top = rng.randrange(0, 0x7FFF)
            significand = rng.getrandbits(64) | (2**63 if top & 0x7FFF else 0)
            x = from_fields(top, significand)
        if rng.randrange(2):
            x = -x
        if x != 0:
            yield x


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 240
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 20240601
    rng = random.Random(seed)
    for x in cases(count, rng):
        top, significand = fields(x)
        print('        {0x%04X, 0x%016X, "%s"},' % (top, significand, format_number(x)))


if __name__ == "__main__":
    main()
