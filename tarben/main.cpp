// TARBEN: converts the company codes file to 500 records and hands control
// back to the main office program.
#include <cstdio>
#include <cstring>

#include "suite/runtime/chaining.h"
#include "suite/runtime/library_build.h"
#include "tarben/conversion.h"
#include "tarben/message_pause.h"

// Nothing of this program needs cleaning up on an abort.
void AbortHook() {}

int main() {
    // Nothing of the library runs before the hand-back, but should any of it
    // ever run it behaves as this program's build.
    LibraryBuild = TarbenLibrary;
    std::strcpy(CurrentProgram, "TARBEN.EXE");

    std::fputs("\nConverting Company Codes Data File. Please Wait.........", stdout);
    std::fflush(stdout);

    char message[1024];
    ConvertCompanyCodes(HostConversionFiles(), message, sizeof message);
    if (message[0] != '\0') std::printf("\n%s\n", message);
    std::fflush(stdout);
    // The main office program clears the screen: the message stays a while.
    PauseAfterMessage(message);

    const char* const noArguments[] = {nullptr};
    StartProgram("OVARDO.EXE", noArguments);
    std::fputs("\nOVARDO.EXE could not be started.\n", stdout);
    return 1;
}
