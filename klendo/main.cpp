// KLENDO: the client database reorganisation program.
#include <cstdio>
#include <cstring>

#include "klendo/klendo.h"
#include "suite/host/fatal.h"
#include "suite/host/files.h"
#include "suite/host/process.h"
#include "suite/host/terminal.h"
#include "suite/runtime/program_options.h"

namespace {

constexpr char kUsage[] =
    "usage: klendo\n"
    "       klendo --restore-backup [--yes]\n"
    "Run in the office directory (where CCONF.DAT is) on the main computer.\n"
    "Without arguments: the client database reorganisation, from its\n"
    "confirmation on, in this terminal (see klendo(1)).\n"
    "--restore-backup puts the backup pair of the last reorganisation back\n"
    "(klendo --restore-backup --help).\n"
    "--help, --version: this text, the version.\n";
const char* const kKnown[] = {"--restore-backup", "--yes", nullptr};

}  // namespace

// Nothing of this program needs cleaning up on an abort.
void AbortHook() {}

namespace {

// The host layer's fatal end (a run refused the terminal, a scripted run
// out of keys), the terminal already put back: every file of the office
// let go as it stands, nothing held written through, the reason, the end.
void EndKlendo(int status, const char* message) {
    host::CloseAllFiles();
    if (message != nullptr) std::fprintf(stderr, "%s\n", message);
    host::ExitProgram(status);
}

}  // namespace

int main(int argc, char** argv) {
    host::SetFatalHandler(EndKlendo);
    if (argc > 1 && std::strcmp(argv[1], "--restore-backup") == 0)
        return RestoreBackupCommand(argc, argv);
    const int status = StandardOptions(argc, argv, "klendo", kUsage, kKnown);
    if (status >= 0) return status;
    // --yes only goes with --restore-backup.
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "klendo: %s goes only with --restore-backup\n%s", argv[i], kUsage);
            return 2;
        }
    }
    // A run that cannot have the terminal is refused before it looks at
    // any file (a stopped rotation is finished only by a run that can show
    // what it did).
    if (host::StartConsole() != host::kConsoleStarted) return 1;
    return RunReorganisation();
}
