// The parallel printer ports on their targets.
#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "suite/host/port_targets.h"
#include "suite/host/ports.h"
#include "suite/host/process.h"

namespace host {
namespace {

using ports::Target;
using ports::TargetKind;

PrinterStatusSource* statusSource = nullptr;

bool ValidPort(int port) {
    return port >= 0 && port < kParallelPorts;
}

// A file target is ready when it can be written, without creating it yet.
bool FileWritable(const std::string& path) {
    if (access(path.c_str(), F_OK) == 0) return access(path.c_str(), W_OK) == 0;
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    return access(dir.c_str(), W_OK | X_OK) == 0;
}

// The kernel's printer status register as the PC printer service reports it:
// the error and acknowledge lines are active low in the register.
uint8_t DeviceStatus(Target& target) {
    if (target.parallelDevice) {
        int status = 0;
        if (ioctl(target.fd, LPGETSTATUS, &status) == 0)
            return static_cast<uint8_t>((status & 0xF8) ^ 0x48);
    }
    struct pollfd p = {target.fd, POLLOUT, 0};
    bool writable = poll(&p, 1, 0) > 0 && (p.revents & POLLOUT) != 0;
    return writable ? kPrinterReady : kPrinterSelected;
}

// A port number the machine has no port for: nothing can ever take the
// byte, so reporting a time-out would hold the sender for ever. The byte is
// kept in a file named after the port (LPT3.PRN ...) and reported as an I/O
// error; the port's status still says "not responding".
uint8_t NoSuchPortWrite(int port, uint8_t byte) {
    if (port < 0) return kPrinterIoError;
    ports::Target none;
    none.fallback = "LPT" + std::to_string(port + 1) + ".PRN";
    return ports::AppendFallback(none, &byte, 1) ? kPrinterReady | kPrinterIoError
                                                 : kPrinterIoError;
}

}  // namespace

void SetPrinterStatusSource(PrinterStatusSource* source) {
    statusSource = source;
}

uint8_t PrinterPortStatus(int port) {
    if (statusSource != nullptr) return statusSource->Status(port);
    if (!ValidPort(port)) return kPrinterTimeOut;
    Target& target = ports::ParallelTarget(port);
    switch (target.kind) {
        case TargetKind::kFile:
            return target.fd >= 0 || FileWritable(target.path) ? kPrinterReady : kPrinterTimeOut;
        case TargetKind::kQueue:
        case TargetKind::kPdfQueue:
            if (target.fd >= 0) return kPrinterReady;
            return !target.words.empty() && !FindExecutable(target.words[0]).empty()
                       ? kPrinterReady
                       : kPrinterTimeOut;
        case TargetKind::kPdfFile:
            return kPrinterReady;  // the file is made when the job ends
        case TargetKind::kDevice:
            if (!ports::OpenTarget(target)) return kPrinterTimeOut;
            return DeviceStatus(target);
    }
    return kPrinterTimeOut;
}

std::string PrinterPortProblem(int port) {
    if (statusSource != nullptr || !ValidPort(port)) return "";
    Target& target = ports::ParallelTarget(port);
    switch (target.kind) {
        case TargetKind::kFile:
            if (target.fd >= 0 || FileWritable(target.path)) return "";
            return "cannot write " + target.path;
        case TargetKind::kQueue:
        case TargetKind::kPdfQueue:
            if (target.fd >= 0) return "";
            if (target.words.empty()) return "no queue command is set for " + target.name;
            if (FindExecutable(target.words[0]).empty())
                return "cannot start " + target.words[0] + ": no such program";
            return "";
        case TargetKind::kDevice:
            if (ports::OpenTarget(target)) return "";
            return target.problem;
        case TargetKind::kPdfFile:
            return "";
    }
    return "";
}

uint8_t PrinterPortWrite(int port, uint8_t byte) {
    if (!ValidPort(port)) return NoSuchPortWrite(port, byte);
    Target& target = ports::ParallelTarget(port);
    switch (ports::WriteTarget(target, &byte, 1)) {
        case ports::WriteResult::kWritten:
            return target.kind == TargetKind::kDevice ? DeviceStatus(target) : kPrinterReady;
        case ports::WriteResult::kTimedOut:
            return kPrinterTimeOut;
        case ports::WriteResult::kFailed:
            break;
    }
    // The target refused the byte: keep it in the port's own file (and a
    // queue job's copy, for sending it again).
    target.kept = true;
    if (target.kind == TargetKind::kQueue) target.jobCopy.push_back(byte);
    return ports::AppendFallback(target, &byte, 1) ? kPrinterReady | kPrinterIoError
                                                   : kPrinterIoError;
}

void EndPortJobs() {
    ports::ForEachTarget(ports::EndJob);
}

void ResetPorts() {
    ports::ResetTargets();
}

}  // namespace host
