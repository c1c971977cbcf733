// The injector's execs: the counts so far are written, and the new program
// starts without the injector and its settings.
#include <unistd.h>

#include "tools/faults/fault_real.h"
#include "tools/faults/fault_state.h"

// Each exec here writes the counts before calling the real function, since a successful exec never
// returns and discards this process's memory, and gives the new program the environment that
// fault::ChildEnvironment makes.
extern char** environ;

extern "C" int execve(const char* path, char* const argv[], char* const envp[]) {
    FAULT_REAL("execve", int (*)(const char*, char* const[], char* const[]));
    fault::WriteCounts();
    return real(path, argv, fault::ChildEnvironment(envp));
}

extern "C" int execv(const char* path, char* const argv[]) {
    // Goes to the real execve because execv has no environment parameter; environ is what execv
    // would have passed on.
    FAULT_REAL("execve", int (*)(const char*, char* const[], char* const[]));
    fault::WriteCounts();
    return real(path, argv, fault::ChildEnvironment(environ));
}

extern "C" int execvpe(const char* file, char* const argv[], char* const envp[]) {
    FAULT_REAL("execvpe", int (*)(const char*, char* const[], char* const[]));
    fault::WriteCounts();
    return real(file, argv, fault::ChildEnvironment(envp));
}

extern "C" int execvp(const char* file, char* const argv[]) {
    // The real execvpe keeps execvp's PATH search while accepting an explicit environment.
    FAULT_REAL("execvpe", int (*)(const char*, char* const[], char* const[]));
    fault::WriteCounts();
    return real(file, argv, fault::ChildEnvironment(environ));
}
