// FreeDiskSpace: the space of a drive.
#include <cstdio>

#include "suite/host/files.h"
#include "suite/store/store.h"

uint32_t FreeBytes = 0;
uint32_t FreeClusters = 0;
uint32_t TotalBytes = 0;

// Drive 0 keeps the working directory, and 3 gives "C:\"; a number outside 0 to 26 reports no free
// space. FreeBytes stops at 0xFFFFFFFF, while FreeClusters comes from the uncapped figure.
void FreeDiskSpace(int drive) {
    char path[8] = ".";
    if (drive >= 1 && drive <= 26) std::snprintf(path, sizeof path, "%c:\\", 'A' + drive - 1);
    long long free = drive >= 0 && drive <= 26 ? host::FreeSpace(path) : -1;
    if (free < 0) free = 0;
    FreeBytes = free > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(free);
    FreeClusters = static_cast<uint32_t>(free / kClusterBytes);
    TotalBytes = 0;
}
