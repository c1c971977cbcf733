// TARBEN: converts the company codes file to 500 records and hands control
// back to the main office program.
#include <cstdio>
#include <cstring>
#include <string>

#include "suite/runtime/chaining.h"
#include "suite/runtime/config.h"
#include "suite/runtime/library_build.h"
#include "suite/runtime/maintenance_session.h"
#include "suite/runtime/program_options.h"
#include "tarben/conversion.h"
#include "tarben/message_pause.h"

// Nothing of this program needs cleaning up on an abort.
void AbortHook() {}

namespace {

constexpr char kUsage[] =
    "usage: tarben\n"
    "Run in the directory that holds CCONF.DAT and CCODE.DAT. Converts the\n"
    "company codes file CCODE.DAT from 400 to 500 records, keeps the previous\n"
    "file as CCODE.OLD, removes CODECNV.FLG and starts OVARDO.EXE. A conversion\n"
    "that was stopped is finished or taken back first (see tarben(1)).\n"
    "--help, --version: this text, the version.\n";

}  // namespace

int main(int argc, char** argv) {
    const int status = StandardOptions(argc, argv, "tarben", kUsage, nullptr);
    if (status >= 0) return status;
    // Nothing of the library runs before the hand-back, but should any of it
    // ever run it behaves as this program's build.
    LibraryBuild = TarbenLibrary;
    std::strcpy(CurrentProgram, "TARBEN.EXE");

    // No other maintenance run of the office while this one converts or
    // finishes a conversion; the configuration only names the terminal.
    LoadConfiguration();
    std::string refusal;
    if (BeginMaintenanceSession("TARBEN", false, &refusal) != kSessionStarted) {
        std::fprintf(stderr, "tarben: %s\n", refusal.c_str());
        return 1;
    }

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
