// The store's one fatal error.
#pragma once

// Shows kStoreFatalMessage through the installed handler. When the handler
// returns, the operation stops, having written nothing, with
// kStoreWriteError and StoreWriteFailed set.
void ReportStoreFatal();
