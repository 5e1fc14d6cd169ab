// WholeNumberText: an extended whole number written out in full, every decimal digit exact.
//
// The results file shows a large integer part in NumberText's form (1.42857142857143E+16); the
// plain digits on standard output show the whole number the division step gave, which can be
// up to 4933 digits long. Used once a run, so it may allocate.
#pragma once

#include <string>

#include "platform/arithmetic/ExtendedArithmetic.h"

// The decimal digits of a finite whole extended value, with "-" in front of a negative one
// ("0" for either zero). A fraction part, which a whole value has not, would be cut off; an
// infinity or NaN gives the empty text.
std::string wholeNumberText(Extended whole);
