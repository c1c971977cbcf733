// The run state of one reorganisation.
#include <cstring>

#include "klendo/klendo.h"

// Keeps the run's options, counters and fault code as globals that ResetRunState returns to their
// starting values.
char DeleteOldQuotations = 'N';
char DeleteAddressOnly = 'N';
int32_t InputCount = 0;
int32_t OutputCount = 0;
int32_t DeletedCount = 0;
int32_t AddedCount = 0;
char CodeCounts[kCodeCountEntries][6];
int RunFault = kRunOk;

void ResetRunState() {
    DeleteOldQuotations = 'N';
    DeleteAddressOnly = 'N';
    InputCount = 0;
    OutputCount = 0;
    DeletedCount = 0;
    AddedCount = 0;
    // Copies five digits and the terminator; before the first reset the entries are empty strings.
    for (auto& entry : CodeCounts) std::memcpy(entry, "00000", 6);
    RunFault = kRunOk;
}
