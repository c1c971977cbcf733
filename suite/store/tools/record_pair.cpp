// Finding the pair a command names and selecting it in the store.
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "suite/host/dospath.h"
#include "suite/host/files.h"
#include "suite/host/mounts.h"
#include "suite/runtime/config.h"
#include "suite/store/store.h"
#include "suite/store/tools/recordtool.h"

namespace {

// "F:DATA" and "DATA\CLIENT" count as DOS paths, "data/client" does not. The cast is needed
// because isalpha is undefined for negative values.
bool IsDosPath(const std::string& path) {
    if (path.find('\\') != std::string::npos) return true;
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// Only text is raised to capitals, so tail must be given in capitals or its letters never match.
bool EndsWithIgnoringCase(const std::string& text, const char* tail) {
    std::size_t n = std::strlen(tail);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::toupper(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i])
            return false;
    }
    return true;
}

// The tool is a networked workstation: every operation takes the locks.
void WorkAsToolTerminal() {
    Config.StationCode[0] = ' ';
    Config.StationCode[1] = kToolTerminal[0];
    Config.StationCode[2] = kToolTerminal[1];
    Config.StationCode[3] = '\0';
    Config.DataPath[0] = '\0';  // the pair's directory is the working directory
}

}  // namespace

void ToolMessage(const ToolOutput& io, const std::string& message) {
    std::fprintf(io.err, "recordtool: %s\n", message.c_str());
}

bool PreparePair(const std::string& base, bool mustExist, const ToolOutput& io,
                 std::string* shownName) {
    std::string hostPath = base;
    // A host path skips the resolving and is used as given.
    if (IsDosPath(base) && !host::ResolveDosPath(base.c_str(), &hostPath)) {
        ToolMessage(
            io, "the drive of " + base + " is not mapped to a directory (host setting drive.X)");
        return false;
    }
    // Both extensions are four characters long. Left on, "CLIENT.DB1" would be looked for as
    // "CLIENT.DB1.DB1".
    if (EndsWithIgnoringCase(hostPath, ".DB1") || EndsWithIgnoringCase(hostPath, ".DB2"))
        hostPath.resize(hostPath.size() - 4);

    std::filesystem::path path(hostPath);
    std::string name = path.filename().string();
    std::filesystem::path dir = path.parent_path();
    // A bare name such as "CLIENT" has no parent part, and an empty path cannot be made the
    // working directory.
    if (dir.empty()) dir = ".";
    *shownName = hostPath;
    // A path ending in a slash, such as "data/", has an empty file name.
    if (name.empty() || name == "." || name == "..") {
        ToolMessage(io, base + " names a directory, not a pair (give the path without .DB1)");
        return false;
    }
    // The array's size counts the terminator, so a name of exactly that size is refused too; the
    // memcpy below relies on this.
    if (name.size() >= sizeof SelectedSet.BaseName) {
        ToolMessage(io, "the name " + name + " is longer than " +
                            std::to_string(sizeof SelectedSet.BaseName - 1) + " characters");
        return false;
    }
    std::error_code ec;
    // This changes the directory for the whole process, also when a later step fails. Relative
    // paths mean something else afterwards, which is why ApplyCommand reads its operations file
    // before calling here.
    std::filesystem::current_path(dir, ec);
    if (ec) {
        ToolMessage(io, "cannot use the directory " + dir.string() + ": " + ec.message());
        return false;
    }

    WorkAsToolTerminal();
    // Looked up by bare name, so it must follow the change of directory.
    if (!host::FileExists("DB.LOK")) {
        ToolMessage(io, "DB.LOK is missing in " + dir.string() +
                            ": the store's lock file must exist beside the pair (in a new "
                            "data directory create it as an empty file); nothing was changed");
        return false;
    }

    // The reset goes before the fields are filled, so that it cannot undo them.
    ResetRecordSet();
    std::memcpy(SelectedSet.BaseName, name.c_str(), name.size() + 1);
    std::strcpy(SelectedSet.IndexExt, ".DB1");
    std::strcpy(SelectedSet.DataExt, ".DB2");
    SelectedSet.DataBlockSize = 128;

    if (mustExist) {
        // CreateCommand passes mustExist as false and makes the opposite test itself, refusing
        // when either file is there.
        for (const char* ext : {".DB1", ".DB2"}) {
            std::string file = name + ext;
            if (!host::FileExists(file.c_str())) {
                ToolMessage(io, "no record file pair " + hostPath + ": " + file +
                                    " is missing in " + dir.string());
                return false;
            }
        }
    }
    return true;
}

bool SafeToChange(const ToolOutput& io) {
    std::string why;
    // Any answer other than accepted refuses the change. Callers ask after PreparePair has set the
    // working directory and before they create or open the pair, so a refusal leaves the files
    // untouched.
    if (host::CheckSharedMount("", &why) == host::kMountAccepted) return true;
    ToolMessage(io, "refusing to change the pair: " + why + " Nothing was changed.");
    return false;
}
