// Port targets: what a printer or serial port is connected to, from the host
// settings lpt1, lpt2, com1, com2. Internal to the port services.
//
// Setting values:
//   queue:WORDS    a print queue command, split into words at blanks
//                  ("double quotes" keep blanks inside one word)
//   file:PATH      a file, appended to
//   device:PATH    a device
//   PATH           a device when it names a character device, else a file
// Relative paths are taken from the working directory. No setting (or an
// empty one) means the file named after the port (LPT1.PRN ...) in the
// working directory.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host::ports {

enum class TargetKind { kFile, kDevice, kQueue };

struct Target {
    std::string name;      // "LPT1", "COM2"
    std::string fallback;  // "LPT1.PRN": where bytes go that the target refused
    TargetKind kind = TargetKind::kFile;
    std::string path;                // file or device
    std::vector<std::string> words;  // queue command
    bool serial = false;
    int timeoutMs = 1000;

    int fd = -1;
    pid_t queuePid = -1;
    bool queueBroken = false;      // the queue command stopped reading
    std::vector<uint8_t> jobCopy;  // a queue job's bytes, kept until it succeeds
    bool parallelDevice = false;   // a parallel port device: LPGETSTATUS works
};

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

// The target of parallel port 0..1 and serial port 0..1 (settings read on
// first use, kept until ResetTargets).
Target& ParallelTarget(int port);
Target& SerialTarget(int port);

// Fills a target from a setting value (see above).
void ParseTarget(const std::string& value, Target* target);
// Splits a command into words at blanks and tabs; "..." groups a word.
std::vector<std::string> SplitWords(const std::string& command);
// The host path of the program a word names (PATH searched when it has no
// slash), or empty when no executable file is found.
std::string FindProgram(const std::string& word);

// Opens the target for output when it is not open: a file for appending, a
// device without blocking, a queue by starting its command. False when it
// cannot be opened.
bool OpenTarget(Target& target);

enum class WriteResult { kWritten, kTimedOut, kFailed };
// Writes bytes, waiting up to the target's time-out for room. kFailed when
// the target refused them (the caller keeps them safe).
WriteResult WriteTarget(Target& target, const uint8_t* bytes, std::size_t size);

// Appends bytes to the target's fallback file. False when even that fails.
bool AppendFallback(const Target& target, const uint8_t* bytes, std::size_t size);

// Ends the target's job: closes it; a queue command is waited for, and when it
// did not succeed the job's bytes go to the fallback file.
void EndJob(Target& target);
// Ends the job on every target and forgets the settings.
void ResetTargets();
// Every target in use (for EndPortJobs).
void ForEachTarget(void (*action)(Target&));

}  // namespace host::ports
