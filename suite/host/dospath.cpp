// DOS paths to host paths.
//
// "X:" takes the host directory of the setting "drive.x". A path that starts
// with a separator but has no drive is taken from the root of the current
// drive: the setting "drive.current" names it (a drive letter, whose mapping
// is then used, or a host directory); without that setting it is the working
// directory, so that "\MVARDO\" never reaches outside the installation by
// accident. A path without either is relative to the working directory.
//
// Components are matched one by one: the exact name when it exists, else
// the existing entry that differs from it only in ASCII case (the first in
// byte order when there are several, so the choice never depends on the
// directory's order), else the DOS spelling, which is what a new file gets.
#include "suite/host/dospath.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "suite/host/files_internal.h"
#include "suite/host/settings.h"

namespace host {
namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool SameIgnoringCase(const char* a, const std::string& b) {
    std::size_t i = 0;
    for (; a[i] != '\0'; ++i) {
        if (i >= b.size()) return false;
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == b.size();
}

// Whether path names an entry: 1 yes, 0 certainly not (ENOENT, ENOTDIR),
// -1 the system could not tell (errno kept in *error).
int Exists(const std::string& path, int* error) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) return 1;
    if (errno == ENOENT || errno == ENOTDIR) return 0;
    *error = errno;
    return -1;
}

// The existing entry of dir spelt like name up to case, or "" when none
// (or when the directory cannot be read: then *error is set).
std::string FindIgnoringCase(const std::string& dir, const std::string& name, int* error) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) {
        // A directory that is not there, or a plain file where the path
        // needs a directory, holds no entry: that is an answer, not a fault.
        if (errno != ENOENT && errno != ENOTDIR) *error = errno;
        return "";
    }
    std::string best;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(d);
        if (entry == nullptr) {
            if (errno != 0) {
                *error = errno;
                best.clear();
            }
            break;
        }
        if (!SameIgnoringCase(entry->d_name, name)) continue;
        if (best.empty() || best.compare(entry->d_name) > 0) best = entry->d_name;
    }
    closedir(d);
    return best;
}

bool DriveRoot(char letter, std::string* root) {
    std::string key = "drive.";
    key += static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    *root = Setting(key.c_str());
    return !root->empty();
}

// The host directory for "\..." without a drive ("" = working directory).
bool CurrentDriveRoot(std::string* root) {
    std::string current = Setting("drive.current");
    if (current.empty()) {
        root->clear();
        return true;
    }
    if ((current.size() == 1 || (current.size() == 2 && current[1] == ':')) &&
        std::isalpha(static_cast<unsigned char>(current[0])))
        return DriveRoot(current[0], root);
    *root = current;
    return true;
}

// Where a DOS path starts (the host directory prefix, "" = working
// directory) and where its components begin in the text; false when the
// drive has no mapping.
bool PathStart(std::string_view path, std::string* prefix, std::size_t* pos) {
    prefix->clear();
    *pos = 0;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        if (!DriveRoot(path[0], prefix)) return false;
        *pos = 2;
    } else if (!path.empty() && IsSeparator(path[0])) {
        if (!CurrentDriveRoot(prefix)) return false;
    }
    return true;
}

// The component that starts at or after *pos, passing over separators in a
// row, and *pos moved past it; empty when no component is left.
std::string_view NextComponent(std::string_view path, std::size_t* pos) {
    while (*pos < path.size() && IsSeparator(path[*pos])) ++*pos;
    const std::size_t start = *pos;
    while (*pos < path.size() && !IsSeparator(path[*pos])) ++*pos;
    return path.substr(start, *pos - start);
}

// The components from pos on.
std::vector<std::string> Components(std::string_view path, std::size_t pos) {
    std::vector<std::string> parts;
    for (std::string_view part; !(part = NextComponent(path, &pos)).empty();)
        parts.emplace_back(part);
    return parts;
}

// Appends the components from pos on to *out, which holds the prefix,
// joined by '/': the host path spelt exactly as the DOS path, found without
// asking the file system. True when the path has a component at all.
bool AppendExactly(std::string_view path, std::size_t pos, std::string* out) {
    bool anyPart = false;
    for (std::string_view part; !(part = NextComponent(path, &pos)).empty();) {
        if (!out->empty() && out->back() != '/') *out += '/';
        out->append(part);
        anyPart = true;
    }
    return anyPart;
}

// The final form of a resolved path: "." for the working directory, and
// the DOS path's trailing separator kept.
void Finish(std::string_view path, bool anyPart, std::string* hostPath) {
    if (hostPath->empty()) *hostPath = ".";
    if (anyPart && IsSeparator(path.back())) *hostPath += '/';
}

}  // namespace

bool ExactHostPath(const char* dosPath, std::string* hostPath) {
    std::string_view path = dosPath != nullptr ? dosPath : "";
    std::size_t pos;
    if (!PathStart(path, hostPath, &pos)) return false;
    hostPath->reserve(hostPath->size() + path.size() + 2);
    bool anyPart = AppendExactly(path, pos, hostPath);
    Finish(path, anyPart, hostPath);
    return true;
}

bool ResolveDosPath(const char* dosPath, std::string* hostPath) {
    // A failed lookup on the way still gives a path (the DOS spelling from
    // there on); only a drive without a mapping gives none.
    int error = 0;
    return ResolveDosPathChecked(dosPath, hostPath, &error) || error != 0;
}

bool ResolveDosPathChecked(const char* dosPath, std::string* hostPath, int* error) {
    *error = 0;
    std::string_view path = dosPath != nullptr ? dosPath : "";
    std::string prefix;  // host directory the rest is relative to, "" = cwd
    std::size_t pos;
    if (!PathStart(path, &prefix, &pos)) return false;
    std::string exact = prefix;
    bool anyPart = AppendExactly(path, pos, &exact);
    if (!anyPart || Exists(exact, error) == 1) {
        *hostPath = exact;
    } else {
        // Walk the components; once one is missing the rest cannot exist.
        std::string built = prefix;
        bool present = true;
        for (const std::string& p : Components(path, pos)) {
            std::string dir = built;
            if (!built.empty() && built.back() != '/') built += '/';
            std::string name = p;
            if (present && p != "." && p != ".." && Exists(built + p, error) != 1) {
                name = FindIgnoringCase(dir, p, error);
                if (name.empty()) {
                    name = p;
                    present = false;
                }
            }
            built += name;
        }
        *hostPath = built;
    }
    Finish(path, anyPart, hostPath);
    return *error == 0;
}

}  // namespace host
