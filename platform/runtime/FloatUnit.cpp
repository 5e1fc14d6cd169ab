// FloatUnit: the arithmetic settings and the fault classes.
#include "platform/runtime/FloatUnit.h"

void loadArithmeticSettings() {
    startExtendedArithmetic();
}

ErrorCode classifyFault(uint16_t flags, FloatOperation operation) {
    // Invalid is tested first, so an integer store that raised it together with another fault
    // still gives 6. Each of the three operations returns, so the tests below serve flags without
    // invalid.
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
