// The store's one fatal error, and its replaceable handler.
#include "suite/store/fatal_error.h"

#include <cstdio>

#include "suite/host/files.h"
#include "suite/host/process.h"
#include "suite/store/store.h"

const char kStoreFatalMessage[] = "WARNING - Error writing data please report to Support Line";

namespace {

// Closes every file, hands the terminal back, says why and ends with a
// failure status.
void ShowAndEnd(const char* message) {
    host::CloseAllFiles();
    host::RunHandOverHook();
    std::fprintf(stderr, "%s\n", message);
    host::ExitProgram(1);
}

StoreFatalHandler handler = ShowAndEnd;

}  // namespace

void SetStoreFatalHandler(StoreFatalHandler h) {
    handler = h != nullptr ? h : ShowAndEnd;
}

void ReportStoreFatal() {
    handler(kStoreFatalMessage);
    StoreWriteFailed = 1;
    SelectedSet.StoreStatus = kStoreWriteError;
}
