// The host layer's fatal end, and the program's handler for it.
#include "suite/host/fatal.h"

#include <cstdio>

#include "suite/host/process.h"

namespace host {
namespace {

[[noreturn]] void SayAndEnd(int status, const char* message) {
    if (message != nullptr) std::fprintf(stderr, "%s\n", message);
    ExitProgram(status);
}

FatalHandler handler = SayAndEnd;

}  // namespace

void SetFatalHandler(FatalHandler h) {
    handler = h != nullptr ? h : SayAndEnd;
}

void EndFatally(int status, const char* message) {
    RunHandOverHook();
    handler(status, message);
    SayAndEnd(status, nullptr);
}

}  // namespace host
