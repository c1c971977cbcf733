// Host settings: the suite.ini file and SUITE_* environment overrides.
//
// The file is read once, on the first lookup. Only the first settings file
// found is used; the others are not merged in. Environment overrides are
// read on every lookup, so a value exported for one run always wins.
#include "suite/host/settings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace host {
namespace {

bool loaded = false;
std::map<std::string, std::string> fileValues;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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

std::string EnvironmentName(const std::string& key) {
    std::string name = "SUITE_";
    for (char c : key)
        name += c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

std::string Setting(const char* key, const char* fallback) {
    std::string wanted = Lower(key != nullptr ? key : "");
    if (const char* env = std::getenv(EnvironmentName(wanted).c_str())) return env;
    Load();
    auto it = fileValues.find(wanted);
    if (it != fileValues.end()) return it->second;
    return fallback != nullptr ? fallback : "";
}

void ReloadSettings() {
    loaded = false;
    fileValues.clear();
}

}  // namespace host
