// Host settings: the suite.ini file and SUITE_* environment overrides.
//
// The file is read once, on the first lookup. Only the first settings file
// found is used; the others are not merged in. Environment overrides are
// read on every lookup, so a value exported for one run always wins. A
// lookup is made often (every open of a file on a mapped drive asks for the
// drive's directory), so it builds its names on the stack and finds the
// file's value without copying the key.
#include "suite/host/settings.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

namespace host {
namespace {

bool loaded = false;
std::map<std::string, std::string, std::less<>> fileValues;

// Keys are ASCII: letters fold to lower case, every other byte stays.
char LowerByte(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char UpperByte(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Lower(std::string text) {
    for (char& c : text) c = LowerByte(c);
    return text;
}

std::string Trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Cuts a comment off a line: '#' or ';' at the start of the line or after a
// blank, so that values such as "a;b" keep their text.
std::string StripComment(const std::string& line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if ((line[i] == '#' || line[i] == ';') &&
            (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
            return line.substr(0, i);
    }
    return line;
}

bool ReadSettingsFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        line = StripComment(line);
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;  // blank, section header or junk
        std::string key = Lower(Trim(line.substr(0, eq)));
        if (key.empty()) continue;
        fileValues[key] = Trim(line.substr(eq + 1));
    }
    return true;
}

void Load() {
    if (loaded) return;
    loaded = true;
    fileValues.clear();
    if (ReadSettingsFile("suite.ini")) return;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        if (ReadSettingsFile(std::string(xdg) + "/office-suite/suite.ini")) return;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        if (ReadSettingsFile(std::string(home) + "/.config/office-suite/suite.ini")) return;
    }
    ReadSettingsFile("/etc/office-suite/suite.ini");
}

constexpr char kEnvironmentPrefix[] = "SUITE_";
constexpr std::size_t kPrefixLength = sizeof kEnvironmentPrefix - 1;
// Keys up to this long are looked up without allocating.
constexpr std::size_t kShortKey = 64;

// The value of key (lower case, length n) from the environment and the
// file; names holds room for the prefix, the key and a terminator.
std::string Lookup(const char* lower, std::size_t n, char* name, const char* fallback) {
    std::memcpy(name, kEnvironmentPrefix, kPrefixLength);
    for (std::size_t i = 0; i < n; ++i)
        name[kPrefixLength + i] = lower[i] == '.' ? '_' : UpperByte(lower[i]);
    name[kPrefixLength + n] = '\0';
    if (const char* env = std::getenv(name)) return env;
    Load();
    auto it = fileValues.find(std::string_view(lower, n));
    if (it != fileValues.end()) return it->second;
    return fallback != nullptr ? fallback : "";
}

}  // namespace

std::string Setting(const char* key, const char* fallback) {
    const std::size_t n = key != nullptr ? std::strlen(key) : 0;
    if (n <= kShortKey) {
        char lower[kShortKey];
        char name[kPrefixLength + kShortKey + 1];
        for (std::size_t i = 0; i < n; ++i) lower[i] = LowerByte(key[i]);
        return Lookup(lower, n, name, fallback);
    }
    std::string lower = Lower(key);
    std::string name(kPrefixLength + n + 1, '\0');
    return Lookup(lower.data(), n, name.data(), fallback);
}

void ReloadSettings() {
    loaded = false;
    fileValues.clear();
}

}  // namespace host
