// KLENDO: the client database reorganisation program.
#include "klendo/klendo.h"

// Nothing of this program needs cleaning up on an abort.
void AbortHook() {}

int main() {
    return RunReorganisation();
}
