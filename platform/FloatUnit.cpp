// FloatUnit: control word, status flags and fault classes of the x87 unit.
#include "platform/FloatUnit.h"

// Loads the x87 unit's settings and turns the fault bits it raises into error codes. The bits stay
// up until cleared, so taking them after one operation also keeps them from being blamed on the
// next.
static_assert(hostControlWord == 0x037F, "all six exceptions masked, PC 64-bit, RC nearest");

#ifdef __EMSCRIPTEN__
// The page's build until the software arithmetic: no unit, no flags.
void loadArithmeticSettings() {}
uint16_t currentControlWord() {
    return hostControlWord;
}
uint16_t takeFaultFlags() {
    return 0;
}
void clearFloatFlags() {}
#else
void loadArithmeticSettings() {
    uint16_t word = hostControlWord;
    asm volatile("fninit\n\tfldcw %0" : : "m"(word) : "memory");
}

uint16_t currentControlWord() {
    uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word) : : "memory");
    return word;
}

uint16_t takeFaultFlags() {
    uint16_t status = 0;
    asm volatile("fnstsw %0" : "=m"(status) : : "memory");
    uint16_t raised = status & faultFlags;
    // An inexact flag alone does not count as a fault and stays up, which spares the slow clear.
    if (raised != 0) clearFloatFlags();
    return raised;
}

void clearFloatFlags() {
    asm volatile("fnclex" : : : "memory");
}
#endif

ErrorCode classifyFault(uint16_t flags, FloatOperation operation) {
    // 0/0 raises invalid, not zero divide, and the division case still gives 11; 40000 stored as a
    // 16-bit integer gives 6.
    if (flags & invalidFlag) {
        switch (operation) {
            case FloatOperation::integerStore:
                return errorCode::overflow;
            case FloatOperation::division:
                return errorCode::divisionByZero;
            case FloatOperation::arithmetic:
                return errorCode::illegalFunctionCall;
        }
    }
    if (flags & divideByZeroFlag) return errorCode::divisionByZero;
    if (flags & overflowFlag) return errorCode::overflow;
    return 0;
}
