// KLENDO: the client database reorganisation program.
#include <cstring>

#include "klendo/klendo.h"
#include "suite/host/terminal.h"

// Nothing of this program needs cleaning up on an abort.
void AbortHook() {}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--restore-backup") == 0)
        return RestoreBackupCommand(argc, argv);
    // A run that cannot have the terminal is refused before it looks at
    // any file (a stopped rotation is finished only by a run that can show
    // what it did).
    if (host::StartConsole() != 0) return 1;
    return RunReorganisation();
}
