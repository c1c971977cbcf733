// Port targets: what a printer or serial port is connected to, from the host
// settings lpt1, lpt2, com1, com2. Internal to the port services; what a
// setting value says is read by suite/render/port_settings.h.
//
// Setting values:
//   queue:WORDS    a print queue command, split into words at blanks
//                  ("double quotes" keep blanks inside one word)
//   queue-pdf:WORDS  the same, given each job drawn as a PDF document
//   pdf:PATH       each job drawn as a PDF document in a new file: PATH with
//                  the job's number (0001 ...) for "{n}", or before the
//                  extension ("LPT1.pdf": LPT1-0001.pdf); a PATH ending in
//                  "/" is a directory, the files named after the port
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

#include "suite/render/port_settings.h"

namespace host::ports {

struct Target {
    std::string name;      // "LPT1", "COM2"
    std::string fallback;  // "LPT1.PRN": where bytes go that the target refused
    TargetKind kind = TargetKind::kFile;
    bool configured = false;         // the settings name the target
    std::string path;                // file, device or PDF file pattern
    std::vector<std::string> words;  // queue command
    bool serial = false;
    int timeoutMs = 1000;

    int fd = -1;
    pid_t queuePid = -1;
    int queueErrors = -1;          // the queue command's standard error (a memory file)
    bool queueBroken = false;      // the queue command stopped reading
    std::vector<uint8_t> jobCopy;  // a queue or PDF job's bytes, kept until it succeeds
    bool parallelDevice = false;   // a parallel port device: LPGETSTATUS works

    // The job under way.
    bool wrote = false;   // bytes reached the file or device
    bool kept = false;    // bytes went to the fallback file instead
    std::string problem;  // why the target refused bytes of this job
    // The last job a queue or PDF target refused, for a retry.
    std::vector<uint8_t> lastJob;
};

// The target of parallel port 0..1 and serial port 0..1 (settings read on
// first use, kept until ResetTargets).
Target& ParallelTarget(int port);
Target& SerialTarget(int port);

// The target of a port by its name ("LPT1"), nullptr when it is not in use.
Target* FindTarget(const std::string& name);

// Opens the target for output when it is not open: a file for appending, a
// device without blocking, a queue by starting its command. False when it
// cannot be opened.
[[nodiscard]] bool OpenTarget(Target& target);

enum class WriteResult { kWritten, kTimedOut, kFailed };
// Writes bytes, waiting up to the target's time-out for room. kFailed when
// the target refused them (the caller keeps them safe).
WriteResult WriteTarget(Target& target, const uint8_t* bytes, std::size_t size);

// Appends bytes to the target's fallback file. False when even that fails.
[[nodiscard]] bool AppendFallback(const Target& target, const uint8_t* bytes, std::size_t size);

// Starts a queue command reading from a new pipe (*input), its standard
// output on the null device and its standard error in a memory file
// (*errors). False with the reason when it cannot start.
[[nodiscard]] bool SpawnQueue(const std::vector<std::string>& words, int* input, pid_t* pid, int* errors,
                std::string* reason);
// Waits for a queue command; returns why it failed (its first line of
// standard error, or its exit status), empty when it succeeded. Closes errors.
std::string WaitQueue(const std::string& program, pid_t pid, int errors);
// write() with a queue's SIGPIPE kept away.
ssize_t WriteNoSigpipe(int fd, const void* data, std::size_t size);
// Full path of the target's fallback file.
std::string FallbackPath(const Target& target);
// The reason text of an errno value after what failed ("cannot write X").
std::string Failure(const std::string& what, int error);

// Ends the target's job: closes it; a queue command is waited for; a PDF
// job is drawn and delivered. A job the target refused goes to the fallback
// file. What became of the job is kept for TakePortJobReports.
void EndJob(Target& target);
// Ends the job on every target and forgets the settings.
void ResetTargets();
// Every target in use (for EndPortJobs).
void ForEachTarget(void (*action)(Target&));

}  // namespace host::ports
