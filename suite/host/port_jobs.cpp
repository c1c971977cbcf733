// The end of a job on a port target: the queue command waited for, a PDF
// job drawn and delivered, a refused job kept in the port's file, and the
// reports of what became of each job.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "suite/host/port_targets.h"
#include "suite/host/ports.h"

namespace host {
namespace {

PdfRenderer pdfRenderer = nullptr;
std::vector<PortJobReport> reports;

constexpr int kMostPdfFiles = 99999;

std::string FullPath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char dir[4096];
    if (getcwd(dir, sizeof dir) == nullptr) return path;
    return std::string(dir) + "/" + path;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ports::WriteNoSigpipe(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A new file of the pattern, never one that is there already.
std::string WritePdfFile(const ports::Target& target, const std::vector<uint8_t>& pdf,
                         std::string* file) {
    for (int number = 1; number <= kMostPdfFiles; ++number) {
        std::string name = ports::NumberedName(target.path, target.name, number);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return ports::Failure("cannot create " + name, errno);
        bool written = WriteAll(fd, pdf);
        int error = errno;
        if (close(fd) != 0 && written) {
            written = false;
            error = errno;
        }
        if (!written) {
            unlink(name.c_str());
            return ports::Failure("cannot write " + name, error);
        }
        *file = FullPath(name);
        return "";
    }
    return "no free name for " + ports::NumberedName(target.path, target.name, 1);
}

// The bytes to a queue command's input; why it failed, or empty.
std::string FeedQueue(const std::vector<std::string>& words, const std::vector<uint8_t>& bytes) {
    int input = -1;
    pid_t pid = -1;
    int errors = -1;
    std::string problem;
    if (!ports::SpawnQueue(words, &input, &pid, &errors, &problem)) return problem;
    bool taken = WriteAll(input, bytes);
    close(input);
    problem = ports::WaitQueue(words[0], pid, errors);
    if (problem.empty() && !taken) problem = words[0] + " did not read the whole printout";
    return problem;
}

// Delivers a job to its target; why it failed, or empty. A new PDF file's
// name goes to *file.
std::string Deliver(ports::Target& target, const std::vector<uint8_t>& job, std::string* file) {
    if (target.kind == ports::TargetKind::kQueue) return FeedQueue(target.words, job);
    if (pdfRenderer == nullptr) return "PDF printing is not part of this program";
    std::vector<uint8_t> pdf;
    std::string reason;
    if (!pdfRenderer(job, &pdf, &reason)) return "cannot draw the PDF: " + reason;
    if (pdf.empty()) return "";  // nothing on paper
    if (target.kind == ports::TargetKind::kPdfFile) return WritePdfFile(target, pdf, file);
    return FeedQueue(target.words, pdf);
}

void Report(const ports::Target& target, const std::string& problem, const std::string& file,
            bool retryable) {
    reports.push_back({target.name, problem, file, retryable});
}

// The end of a queue job whose command has been running.
std::string FinishQueue(ports::Target& target) {
    close(target.fd);
    target.fd = -1;
    std::string program = target.words.empty() ? "the queue command" : target.words[0];
    std::string problem = ports::WaitQueue(program, target.queuePid, target.queueErrors);
    target.queuePid = -1;
    target.queueErrors = -1;
    if (problem.empty() && target.queueBroken) problem = program + " did not read the whole job";
    return problem;
}

}  // namespace

namespace ports {

void EndJob(Target& target) {
    switch (target.kind) {
        case TargetKind::kFile:
        case TargetKind::kDevice: {
            bool wrote = target.wrote;
            if (target.fd >= 0) close(target.fd);
            target.fd = -1;
            if (target.kept)
                Report(target,
                       target.problem.empty() ? "the printer refused the output" : target.problem,
                       FallbackPath(target), false);
            else if (wrote && !target.configured)
                Report(target, "", FallbackPath(target), false);
            break;
        }
        case TargetKind::kQueue:
        case TargetKind::kPdfFile:
        case TargetKind::kPdfQueue: {
            // A problem counts when it kept bytes from the target.
            std::string problem = target.kept ? target.problem : "";
            if (target.kept && problem.empty()) problem = "the queue command refused the output";
            std::string file;
            if (target.kind == TargetKind::kQueue && target.fd >= 0)
                problem = FinishQueue(target);
            else if (target.kind != TargetKind::kQueue && !target.jobCopy.empty())
                problem = Deliver(target, target.jobCopy, &file);
            if (!problem.empty()) {
                // Nothing is lost: the bytes go to the port's own file
                // (a queue that could not start has them there already).
                // A failed append loses nothing either: the job stays as
                // the last job, reported as one to send again.
                if (!target.kept && !target.jobCopy.empty())
                    (void)AppendFallback(target, target.jobCopy.data(), target.jobCopy.size());
                target.lastJob = std::move(target.jobCopy);
                Report(target, problem, FallbackPath(target), !target.lastJob.empty());
            } else if (!file.empty()) {
                Report(target, "", file, false);
            }
            break;
        }
    }
    target.jobCopy.clear();
    target.queueBroken = false;
    target.problem.clear();
    target.wrote = false;
    target.kept = false;
}

}  // namespace ports

std::vector<PortJobReport> TakePortJobReports() {
    std::vector<PortJobReport> taken;
    taken.swap(reports);
    return taken;
}

PortJobReport RetryPortJob(const std::string& port) {
    PortJobReport report;
    report.port = port;
    ports::Target* target = ports::FindTarget(port);
    if (target == nullptr || target->lastJob.empty()) {
        report.problem = "there is no job to send again";
        return report;
    }
    std::string file;
    report.problem = Deliver(*target, target->lastJob, &file);
    if (report.problem.empty()) {
        target->lastJob.clear();
        report.file = file;
    } else {
        report.file = ports::FallbackPath(*target);
        report.retryable = true;
    }
    return report;
}

void SetPdfRenderer(PdfRenderer renderer) {
    pdfRenderer = renderer;
}

}  // namespace host
