// The store's one fatal error, and its replaceable handler.
#include "suite/store/fatal_error.h"

#include "suite/host/fatal.h"
#include "suite/host/files.h"
#include "suite/store/store.h"

const char kStoreFatalMessage[] = "WARNING - Error writing data please report to Support Line";

namespace {

// Closes every file, then the host's fatal end: the terminal back, the
// reason, a failure status.
void ShowAndEnd(const char* message) {
    host::CloseAllFiles();
    host::EndFatally(1, message);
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
