// Putting the terminal back when the program is ended by a signal: handlers
// for the ending signals (SIGTERM, SIGHUP, SIGINT, SIGQUIT and the fatal
// ones) that call a restore function and then end the program as the signal
// would have. Used by the terminal console while it holds the terminal.
#pragma once

namespace host {

// The restore function runs inside a signal handler: only
// async-signal-safe calls.
using TerminalRestore = void (*)();

// Installs the handlers, keeping the handlers they replace. restore is
// called once per signal, before the signal's own action (the default one,
// so the program ends as the sender meant).
void InstallTerminalRestore(TerminalRestore restore);

// Puts back the handlers that InstallTerminalRestore replaced, but only for
// the signals whose handler is still this unit's: a handler somebody
// installed after ours is left in place.
void RemoveTerminalRestore();

}  // namespace host
