// The port settings' and the serial set-up byte's meaning, from their text
// and bits alone (no file, device or setting is looked at here).
#include "suite/render/port_settings.h"

#include <cstdio>

namespace host::ports {

TargetSetting ReadTargetSetting(const std::string& value, const std::string& fallback) {
    TargetSetting setting;
    setting.configured = !value.empty();
    // rfind with position 0 matches only at the start of value, and each substr skips exactly the
    // length of its prefix.
    if (value.rfind("queue-pdf:", 0) == 0) {
        setting.kind = TargetKind::kPdfQueue;
        setting.words = SplitWords(value.substr(10));
    } else if (value.rfind("pdf:", 0) == 0) {
        setting.kind = TargetKind::kPdfFile;
        setting.path = value.substr(4);
    } else if (value.rfind("queue:", 0) == 0) {
        setting.kind = TargetKind::kQueue;
        setting.words = SplitWords(value.substr(6));
    } else if (value.rfind("file:", 0) == 0) {
        setting.kind = TargetKind::kFile;
        setting.path = value.substr(5);
    } else if (value.rfind("device:", 0) == 0) {
        setting.kind = TargetKind::kDevice;
        setting.path = value.substr(7);
    } else if (value.empty()) {
        setting.kind = TargetKind::kFile;
        setting.path = fallback;
    } else {
        // A value with an unknown prefix also ends up here, whole, as a path.
        setting.kind = TargetKind::kFile;
        setting.path = value;
        setting.deviceOrFile = true;
    }
    return setting;
}

std::vector<std::string> SplitWords(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : command) {
        if (c == '"') {
            quoted = !quoted;
            // A quote opens a word even if nothing follows, so "" yields an empty word instead of
            // vanishing. Quotes may also sit inside a word: a"b c"d is the single word ab cd.
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it. An unclosed quote simply runs to the end of the
    // command.
    if (inWord) words.push_back(word);
    return words;
}

std::string NumberedName(const std::string& pattern, const std::string& port, int number) {
    char digits[16];
    // Four digits is the least width: 7 gives 0007, and 12345 keeps all five.
    std::snprintf(digits, sizeof digits, "%04d", number);
    std::string name = pattern;
    // The port's name is added before the number is placed: out/ with port LPT1 and number 7
    // becomes out/LPT1-0007.pdf.
    if (name.empty() || name.back() == '/') name += port + ".pdf";
    std::size_t mark = name.find("{n}");
    // Only the first {n} is replaced.
    if (mark != std::string::npos) return name.replace(mark, 3, digits);
    std::size_t slash = name.rfind('/');
    std::size_t dot = name.rfind('.');
    // A dot in a directory name, or one that begins the file name, starts no extension. So a.b/out
    // becomes a.b/out-0007.pdf, where cutting at the dot would change the directory.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return name + "-" + digits + ".pdf";
    return name.substr(0, dot) + "-" + digits + name.substr(dot);
}

LineSettings LineFromParams(uint8_t params) {
    static constexpr long kBauds[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
    LineSettings line;
    // The shift leaves 0 to 7, so the index stays within the table. For example 0xDA is 110 11 0
    // 10: 4800 baud, even parity, one stop bit, 7 data bits.
    line.baud = kBauds[params >> 5];
    int parity = (params >> 3) & 3;
    // Both 0 and 2 mean no parity, since the low bit of the pair switches it on.
    line.parity = parity == 1 ? 'o' : parity == 3 ? 'e' : 'n';
    line.stopBits = (params & 4) != 0 ? 2 : 1;
    line.dataBits = 5 + (params & 3);
    return line;
}

}  // namespace host::ports
