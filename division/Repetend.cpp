// Repetend: lowest terms, the factors 2 and 5, and the order of 10 by factoring.
#include "division/Repetend.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "platform/runtime/CountText.h"

namespace {

using Wide = unsigned __int128;

uint64_t mulMod(uint64_t a, uint64_t b, uint64_t m) {
    return static_cast<uint64_t>(static_cast<Wide>(a) * b % m);
}

uint64_t powMod(uint64_t base, uint64_t exponent, uint64_t m) {
    uint64_t result = 1 % m;
    base %= m;
    for (; exponent > 0; exponent >>= 1) {
        if (exponent & 1) result = mulMod(result, base, m);
        base = mulMod(base, base, m);
    }
    return result;
}

// Miller-Rabin with the first twelve primes as witnesses: exact for every 64-bit number.
bool isPrime(uint64_t n) {
    if (n < 2) return false;
    static constexpr uint64_t witnesses[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
    for (uint64_t p : witnesses)
        if (n % p == 0) return n == p;
    uint64_t odd = n - 1;
    int twos = 0;
    for (; odd % 2 == 0; odd /= 2)
        ++twos;
    for (uint64_t a : witnesses) {
        uint64_t x = powMod(a, odd, n);
        if (x == 1 || x == n - 1) continue;
        bool composite = true;
        for (int i = 1; i < twos && composite; ++i) {
            x = mulMod(x, x, n);
            composite = x != n - 1;
        }
        if (composite) return false;
    }
    return true;
}

// A factor of n (composite, odd, with no factor below 41), by Pollard's rho with Brent's cycle
// search, trying constants until one splits n.
uint64_t splitOf(uint64_t n) {
    for (uint64_t constant = 1;; ++constant) {
        auto next = [&](uint64_t x) { return (mulMod(x, x, n) + constant) % n; };
        uint64_t x = 2, y = 2, factor = 1;
        for (uint64_t power = 1; factor == 1; power *= 2) {
            x = y;
            for (uint64_t i = 0; i < power && factor == 1; ++i) {
                y = next(y);
                factor = std::gcd(x > y ? x - y : y - x, n);
            }
        }
        if (factor != n) return factor;
    }
}

// The distinct primes of n, added to primes.
void addPrimes(uint64_t n, std::vector<uint64_t>& primes) {
    for (uint64_t p = 2; p < 41 && n > 1; ++p) {
        if (n % p != 0) continue;
        primes.push_back(p);
        while (n % p == 0)
            n /= p;
    }
    if (n == 1) return;
    if (isPrime(n)) {
        primes.push_back(n);
        return;
    }
    const uint64_t factor = splitOf(n);
    addPrimes(factor, primes);
    addPrimes(n / factor, primes);
}

std::vector<uint64_t> distinctPrimes(uint64_t n) {
    std::vector<uint64_t> primes;
    addPrimes(n, primes);
    std::sort(primes.begin(), primes.end());
    primes.erase(std::unique(primes.begin(), primes.end()), primes.end());
    return primes;
}

// The order of 10 modulo k (k > 1, prime to 10): from Carmichael's lambda(k), a multiple of
// it, every prime factor taken out while 10 to the rest is still 1.
uint64_t orderOfTen(uint64_t k) {
    uint64_t lambda = 1;
    for (uint64_t p : distinctPrimes(k)) {
        uint64_t power = p;  // the prime's power in k
        while (k / power % p == 0)
            power *= p;
        lambda = std::lcm(lambda, power / p * (p - 1));  // phi(p^e), odd p
    }
    uint64_t order = lambda;
    for (uint64_t q : distinctPrimes(lambda))
        while (order % q == 0 && powMod(10, order / q, k) == 1)
            order /= q;
    return order;
}

}  // namespace

Repetend repetendOf(uint64_t top, uint64_t bottom) {
    const uint64_t fraction = top % bottom;
    if (fraction == 0) return {1, 1};  // every digit a 0
    uint64_t k = bottom / std::gcd(fraction, bottom);
    uint64_t twos = 0, fives = 0;
    for (; k % 2 == 0; k /= 2)
        ++twos;
    for (; k % 5 == 0; k /= 5)
        ++fives;
    return {std::max(twos, fives) + 1, k == 1 ? 1 : orderOfTen(k)};
}

namespace {

// Places are below 2^53 wherever a run can reach them, so the count's double is exact.
std::string placesText(uint64_t places) {
    return countText(static_cast<double>(places)).text;
}

}  // namespace

std::string repetendText(Repetend repetend) {
    return "the digits repeat from place " + placesText(repetend.from) +
           (repetend.period == 1 ? ", every place"
                                 : ", every " + placesText(repetend.period) + " places");
}
