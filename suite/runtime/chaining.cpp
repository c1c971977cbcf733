// Program chaining: the running program replaces itself by the next one.
#include "suite/runtime/chaining.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "suite/host/dospath.h"
#include "suite/host/files.h"
#include "suite/host/process.h"

char CurrentProgram[64] = "";

namespace {

// True when the last component of a DOS name has an extension.
bool HasExtension(const char* name) {
    const char* base = name;
    for (const char* p = name; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    return std::strchr(base, '.') != nullptr;
}

bool IsProgram(const char* current, const char* name) {
    return std::strcmp(current, name) == 0;
}

}  // namespace

bool FindProgramFile(const char* file, char* found, int foundSize) {
    if (file == nullptr || *file == '\0' || found == nullptr || foundSize <= 0) return false;
    std::vector<std::string> candidates{file};
    if (!HasExtension(file)) {
        candidates.push_back(std::string(file) + ".COM");
        candidates.push_back(std::string(file) + ".EXE");
    }
    for (const std::string& name : candidates) {
        if (!host::FileExists(name.c_str())) continue;
        if (name.size() >= static_cast<std::size_t>(foundSize)) return false;
        std::memcpy(found, name.c_str(), name.size() + 1);
        return true;
    }
    return false;
}

int BuildCommandTail(const char* const* args, char* tail) {
    std::size_t length = 0;
    int count = 0;
    tail[0] = '\0';
    if (args == nullptr) return 0;
    for (; args[count] != nullptr && args[count][0] != '\0'; ++count) {
        std::size_t argLength = std::strlen(args[count]);
        if (length + 1 + argLength > static_cast<std::size_t>(kCommandTailMax)) break;
        tail[length] = ' ';
        std::memcpy(tail + length + 1, args[count], argLength);
        length += 1 + argLength;
        tail[length] = '\0';
    }
    return count;
}

int StartProgram(const char* file, const char* const* args) {
    char found[128];
    std::string hostPath;
    if (!FindProgramFile(file, found, sizeof found) || !host::ResolveDosPath(found, &hostPath))
        return -1;
    char tail[kCommandTailMax + 1];
    int count = BuildCommandTail(args, tail);

    // The new program sees the DOS name it was started by, then each
    // argument of the tail as an argument of its own.
    std::vector<char*> argv;
    argv.push_back(found);
    for (int i = 0; i < count; ++i) argv.push_back(const_cast<char*>(args[i]));
    argv.push_back(nullptr);

    // Console text still buffered would be lost with this process image.
    std::fflush(nullptr);
    return host::ReplaceProgram(hostPath.c_str(), argv.data());  // returns only on failure: -1
}

// A program that needs clean-up on an abort defines its own AbortHook; this
// weak empty one stands in for every program (and test) that defines none,
// so that linking the keyboard dispatcher never requires one.
[[gnu::weak]] void AbortHook() {}

void CloseAllFiles() {
    host::CloseAllFiles();
}

void AbortCleanUp() {
    if (IsProgram(CurrentProgram, "OVD") || IsProgram(CurrentProgram, "NOABORT")) return;
    if (IsProgram(CurrentProgram, "AVARDO") || IsProgram(CurrentProgram, "CLIENT")) AbortHook();
    CloseAllFiles();
}
