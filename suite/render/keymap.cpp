// PC key codes: the scan code table of the extended keys and the key names
// of key scripts and the screen demo.
#include "suite/render/keymap.h"

#include <cctype>
#include <cstdio>

#include "suite/render/cp437.h"

namespace host {
namespace {

// Key codes are translated here in both directions between numbers and script names. Ordinary keys
// keep their character code, while an extended key is a scan code added to kExtendedKey.
// KeyCodeByName strips at most one modifier prefix and looks up the rest, and KeyName searches the
// same tables backwards. The scan table and the key names are both indexed by PcKey, so their
// entries must stay in the same order.
struct ScanRow {
    uint8_t plain, shift, ctrl, alt;
};

// Indexed by PcKey.
constexpr ScanRow kScans[] = {
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
    {72, 72, 141, 152}, {80, 80, 145, 160}, {75, 75, 115, 155},   {77, 77, 116, 157},
    {71, 71, 119, 151}, {79, 79, 117, 159}, {73, 73, 132, 153},   {81, 81, 118, 161},
    {82, 82, 146, 162}, {83, 83, 147, 163},
};

constexpr const char* kPcKeyNames[] = {
    "F1",  "F2", "F3",   "F4",   "F5",    "F6",   "F7",  "F8",   "F9",   "F10", "F11",
    "F12", "Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del",
};
// Bounds the loops that cast an index to PcKey and read kScans with it, so every name needs a scan
// row.
constexpr int kPcKeyCount = sizeof(kPcKeyNames) / sizeof(kPcKeyNames[0]);

// Alt + letter: the scan code of the letter's key, A to Z.
constexpr uint8_t kLetterScans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

struct CharScan {
    char c;
    uint8_t scan;
};
constexpr CharScan kPunctuationScans[] = {
    {'-', 130}, {'=', 131}, {'[', 26}, {']', 27}, {';', 39}, {'\'', 40},
    {'`', 41},  {'\\', 43}, {',', 51}, {'.', 52}, {'/', 53},
};

struct NamedCode {
    const char* name;
    int code;
};
constexpr NamedCode kOrdinaryNames[] = {
    {"Enter", 13}, {"Esc", 27}, {"Tab", 9}, {"Backspace", 8}, {"Space", 32},
};
constexpr int kShiftTab = kExtendedKey + 15;

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The name must be longer than the prefix, so a bare "Ctrl+" stays whole and later matches
// nothing. On a miss the view is unchanged, which lets the caller try the next prefix.
bool TakePrefix(std::string_view& name, std::string_view prefix) {
    if (name.size() <= prefix.size() || !SameName(name.substr(0, prefix.size()), prefix))
        return false;
    name.remove_prefix(prefix.size());
    return true;
}

}  // namespace

// When several modifiers are set, Alt wins over Ctrl and Ctrl over Shift. The key indexes the
// table without a range check, so it must be a real PcKey.
int ExtendedScan(PcKey key, int modifiers) {
    const ScanRow& row = kScans[static_cast<int>(key)];
    if (modifiers & kModAlt) return row.alt;
    if (modifiers & kModCtrl) return row.ctrl;
    if (modifiers & kModShift) return row.shift;
    return row.plain;
}

int AltScan(uint8_t c) {
    if (c >= 'a' && c <= 'z') return kLetterScans[c - 'a'];
    if (c >= 'A' && c <= 'Z') return kLetterScans[c - 'A'];
    // The digit scans run from 120 for '1' to 128 for '9', and '0' follows at 129.
    if (c >= '1' && c <= '9') return 120 + (c - '1');
    if (c == '0') return 129;
    if (c == 8 || c == 127) return 14;
    if (c == 13) return 28;
    for (const CharScan& p : kPunctuationScans)
        if (p.c == static_cast<char>(c)) return p.scan;
    return -1;
}

int KeyCodeByName(std::string_view name) {
    for (const NamedCode& n : kOrdinaryNames)
        if (SameName(name, n.name)) return n.code;
    // Tested before any prefix is stripped, since Tab is not among the PC key names and the
    // remainder would match nothing.
    if (SameName(name, "Shift+Tab")) return kShiftTab;
    int modifiers = 0;
    std::string_view rest = name;
    if (TakePrefix(rest, "Shift+"))
        modifiers = kModShift;
    else if (TakePrefix(rest, "Ctrl+"))
        modifiers = kModCtrl;
    else if (TakePrefix(rest, "Alt+"))
        modifiers = kModAlt;
    for (int k = 0; k < kPcKeyCount; ++k)
        if (SameName(rest, kPcKeyNames[k])) {
            PcKey key = static_cast<PcKey>(k);
            // Shift with a cursor key is the plain key: no name of its own.
            if (modifiers == kModShift && key > PcKey::F12) return -1;
            return kExtendedKey + ExtendedScan(key, modifiers);
        }
    if (rest.size() == 1 && modifiers != kModShift) {
        unsigned char c = static_cast<unsigned char>(rest[0]);
        // Letters count from 1, so Ctrl+C gives 3 in either case. Ctrl+M gives 13, which KeyName
        // reports as "Enter".
        if (modifiers == kModCtrl && std::isalpha(c)) return std::toupper(c) - 'A' + 1;
        if (modifiers == kModAlt && std::isalnum(c)) return kExtendedKey + AltScan(c);
    }
    return -1;
}

std::string KeyName(int code) {
    if (code >= kExtendedKey) {
        int scan = code - kExtendedKey;
        if (code == kShiftTab) return "Shift+Tab";
        static const char* const kPrefixes[] = {"", "Shift+", "Ctrl+", "Alt+"};
        static const int kMods[] = {0, kModShift, kModCtrl, kModAlt};
        // Plain keys are searched first, which settles shared scans: 72 is Up both plain and
        // shifted, and comes back as "Up".
        for (int m = 0; m < 4; ++m)
            for (int k = 0; k < kPcKeyCount; ++k)
                if (ExtendedScan(static_cast<PcKey>(k), kMods[m]) == scan)
                    return std::string(kPrefixes[m]) + kPcKeyNames[k];
        // Lower-case letters are skipped because AltScan gives both cases the same scan, so 30 is
        // named "Alt+A".
        for (int c = 0; c < 128; ++c)
            if (std::isalnum(c) && !std::islower(c) && AltScan(static_cast<uint8_t>(c)) == scan)
                return std::string("Alt+") + static_cast<char>(c);
        return "Scan " + std::to_string(scan);
    }
    for (const NamedCode& n : kOrdinaryNames)
        if (n.code == code) return n.name;
    if (code >= 1 && code <= 26) return std::string("Ctrl+") + static_cast<char>('A' + code - 1);
    // Codes left without a name or a typeable character, such as 0 and 127, fall through to the
    // "Char" form.
    if (code > 32 && code <= 255 && code != 127) {
        std::string s;
        AppendUtf8(s, Cp437ToUnicode(static_cast<uint8_t>(code)));
        return s;
    }
    return "Char " + std::to_string(code);
}

}  // namespace host
