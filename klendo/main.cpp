// KLENDO: the client database reorganisation program.
#include <cstring>

#include "klendo/klendo.h"

// Nothing of this program needs cleaning up on an abort.
void AbortHook() {}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--restore-backup") == 0)
        return RestoreBackupCommand(argc, argv);
    return RunReorganisation();
}
