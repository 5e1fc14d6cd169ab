// RunSettings: the run's switches in one record.
#include "platform/runtime/RunSettings.h"

RunSettings runSettings;

void resetRunSettings() {
    runSettings = RunSettings{};
}
