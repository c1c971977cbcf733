// What the port settings and the serial set-up byte say, read from their
// text and bits alone: the kind of target a setting value names, a queue
// command's words, the names of numbered PDF files, the serial line of the
// PC initialisation byte. Reaching the targets is the host's
// (suite/host/port_targets.h, which describes the setting values).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::ports {

enum class TargetKind { kFile, kDevice, kQueue, kPdfFile, kPdfQueue };

// What a setting value names (see port_targets.h).
struct TargetSetting {
    TargetKind kind = TargetKind::kFile;
    bool configured = false;         // the value is not empty
    std::string path;                // file, device or PDF file pattern
    std::vector<std::string> words;  // queue command
    // A bare path: a device when it names a character device, else a file
    // (kind is kFile until the host has looked).
    bool deviceOrFile = false;
};
// The setting value taken apart; an empty value names fallback, the file
// named after the port.
TargetSetting ReadTargetSetting(const std::string& value, const std::string& fallback);

// Splits a command into words at blanks and tabs; "..." groups a word.
std::vector<std::string> SplitWords(const std::string& command);

// The name of the PDF file numbered number (0001 ...) of a pdf: target's
// pattern: "{n}" replaced, else the number before the extension; a pattern
// that is empty or ends in "/" is a directory, the files named after port.
std::string NumberedName(const std::string& pattern, const std::string& port, int number);

// Line parameters of a serial port.
struct LineSettings {
    long baud = 9600;
    char parity = 'n';  // 'n' none, 'o' odd, 'e' even
    int dataBits = 8;
    int stopBits = 1;
};
// Decodes the PC serial initialisation byte: bits 7-5 baud rate (110, 150,
// 300, 600, 1200, 2400, 4800, 9600), bits 4-3 parity (x0 none, 01 odd, 11
// even), bit 2 two stop bits, bits 1-0 word length 5 to 8.
LineSettings LineFromParams(uint8_t params);

}  // namespace host::ports
