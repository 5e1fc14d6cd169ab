// DigitEngine: the six steps of one long-division step, in x87 extended precision.
#include "division/DigitEngine.h"

#include <cmath>

#include "io/RunTimeError.h"

long double currentDigit(double top, double bottom) {
    long double quotient = static_cast<long double>(top) / bottom;
    return floorl(quotient);  // exact: the floor of an extended value is an extended value
}

void advanceRemainder(double& top, double bottom) {
    long double quotient = static_cast<long double>(top) / bottom;
    long double digit = floorl(quotient);
    long double product = digit * bottom;
    long double remainder = top - product;
    long double tenfold = remainder * 10;
    top = static_cast<double>(tenfold);
    // Steps 1 to 5 cannot overflow the extended range for any two doubles, and bottom is never
    // zero; the one fault left is the overflow of the store, read from the unit's status.
    holdFloatFaults(FloatOperation::arithmetic);
}
