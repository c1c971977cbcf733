// The host layer's one error report: the system's reason for the last
// failed call of any host service (files, locks, processes).
#pragma once

namespace host {

// The errno of the last host call that failed (ENXIO: a drive without a
// mapping). A call that succeeds leaves it as it was.
[[nodiscard]] int LastError();

}  // namespace host
