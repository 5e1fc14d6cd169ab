// The number text of any 80-bit pattern: error 6 for the encodings the unit refuses (infinities,
// NaNs, unnormals), else 2 to 23 bytes of " -.0123456789E+" with the sign position first, the
// item form the same text less its blank, and no flag left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "numbers/NumberText.h"
#include "platform/runtime/FloatUnit.h"
#include "platform/runtime/RunTimeError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 10) return 0;
    Extended value;
    std::memcpy(&value.significand, data, 8);
    std::memcpy(&value.signExponent, data + 8, 2);
    const unsigned exponent = value.signExponent & 0x7FFF;
    const bool refused = exponent == 0x7FFF || (exponent != 0 && !(value.significand >> 63));
    NumberString text;
    try {
        text = formatNumber(value);
    } catch (const ProgramEnd& end) {
        if (!refused || end.code != errorCode::overflow) std::abort();
        return 0;
    }
    if (refused) std::abort();
    std::string_view number = text.view();
    if (number.size() < 2 || number.size() > 23) std::abort();
    if (number.find_first_not_of(" -.0123456789E+") != std::string_view::npos) std::abort();
    if (number[0] != ' ' && number[0] != '-') std::abort();
    if (extendedFlagsRaised() != 0 || heldFault.code != 0) std::abort();
    NumberString item = formatNumberItem(value);
    if (item.view() != (number[0] == ' ' ? number.substr(1) : number)) std::abort();
    return 0;
}
