// Repetend: where the decimal digits of a fraction of whole numbers begin to repeat, and their
// period, by number theory, exact however far the digits go.
//
// For top / bottom in lowest terms r / d with d = 2^a * 5^b * k and k prime to 10, the digits
// after the point are periodic from place max(a, b) + 1 on, and the least period is the order
// of 10 modulo k (the least n with 10^n = 1 mod k; 1 when k is 1, where the repeating digit is
// a 0). Both figures are the least: no earlier place and no shorter period repeats.
//
// In the order a caller uses them:
//   repetendOf()     the place and the period
//   repetendText()   the two said in words
#pragma once

#include <cstdint>
#include <string>

struct Repetend {
    uint64_t from;    // the first place of the repeat (place 1 is the first after the point)
    uint64_t period;  // the places in one repeat
};

// The repetend of top / bottom, bottom >= 1. Never raises; a few milliseconds at most for any
// 64-bit divisor (the factors of k and of its primes less one, by Pollard's rho).
Repetend repetendOf(uint64_t top, uint64_t bottom);

// "the digits repeat from place 1,569,480, every 4,734,348 places" ("every place" for 1).
std::string repetendText(Repetend repetend);

