// The number reader on any line: no read outside it, a finite result (the largest extended
// value at most), no fault held or flag left, and a line that reads whole reads the same with
// blanks in front.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "numbers/NumberReader.h"
#include "platform/runtime/FloatUnit.h"
#include "platform/runtime/RunTimeError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    Extended value = parseNumber(line);
    if ((value.signExponent & 0x7FFF) == 0x7FFF) std::abort();  // an infinity or a NaN
    if (extendedFlagsRaised() != 0 || heldFault.code != 0) std::abort();
    if (readsWhole(line)) {
        std::string padded = "  " + std::string(line);
        if (!(parseNumber(padded) == value) || !readsWhole(padded)) std::abort();
    }
    return 0;
}
