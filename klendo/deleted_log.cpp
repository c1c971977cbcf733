// The deleted-client log DELETED.TXT and the counter file DB.DAT.
#include <cstdio>
#include <cstring>
#include <string>

#include "klendo/klendo.h"
#include "suite/host/files.h"
#include "suite/runtime/config.h"
#include "suite/store/store.h"

const char kKindAddress[] = "  -  Address";
const char kKindClient[] = "  -  Client";
const char kKindMotor[] = "  -  Motor";

namespace {

constexpr char kClosingText[] = "No. deleted records = ";
constexpr int kCounterLineLength = 128;
constexpr int kCounterMax = 99999;  // what five digits hold

// The lines wait here and go to the file in pieces of about this size: on
// a network file system every write is a round trip to the server.
constexpr std::size_t kLogPieceBytes = 64 * 1024;

int LogFile = -1;
std::string LogPending;

int WriteAll(int handle, const char* text, std::size_t length) {
    return host::WriteFile(handle, text, length) == static_cast<long>(length) ? 0 : -1;
}

int WritePending() {
    const int status = WriteAll(LogFile, LogPending.data(), LogPending.size());
    LogPending.clear();
    return status;
}

}  // namespace

int OpenDeletedLog() {
    // The log is made afresh below: what the old handle held is not wanted.
    if (LogFile >= 0) (void)host::CloseFile(LogFile);
    LogFile = host::CreateFile(kNewLogName, host::kFileText, true);
    LogPending.clear();
    return LogFile >= 0 ? 0 : -1;
}

int WriteLogLine(const char* key, const char* kind) {
    if (LogFile < 0) return -1;
    char line[kKeyLength + 32];
    std::size_t n = 0;
    for (const char* k = key; *k != '\0' && n < kKeyLength; ++k) line[n++] = *k == '\t' ? '_' : *k;
    const std::size_t kindLength = std::strlen(kind);
    std::memcpy(line + n, kind, kindLength);
    n += kindLength;
    line[n++] = '\n';
    LogPending.append(line, n);
    return LogPending.size() >= kLogPieceBytes ? WritePending() : 0;
}

int CloseDeletedLog() {
    if (LogFile < 0) return -1;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%s%d\n", kClosingText, DeletedCount);
    LogPending.append(line, static_cast<std::size_t>(n));
    int status = WritePending();
    // The closing line tells a later run that this pass ran to its end, so
    // it must be on the disk before the client pair is touched.
    if (status == 0 && host::FlushFile(LogFile) != 0) status = -1;
    if (host::CloseFile(LogFile) != 0) status = -1;
    LogFile = -1;
    return status;
}

void AbandonDeletedLog() {
    LogPending.clear();
    if (LogFile >= 0) {
        // Given up: its lines are not wanted, and a DELETED.TMP left behind
        // is made afresh by the next pass.
        (void)host::CloseFile(LogFile);
        (void)host::DeleteFile(kNewLogName);
    }
    LogFile = -1;
}

bool DeletedLogIsComplete() {
    const int handle = host::OpenFile(kNewLogName, host::kFileRead, host::kFileRaw);
    if (handle < 0) return false;
    char tail[80] = {};
    const long size = host::FileSize(handle);
    long start = size > 64 ? size - 64 : 0;
    long n = -1;
    if (size > 0 && host::SeekFile(handle, start, host::kSeekSet) == start)
        n = host::ReadFile(handle, tail, static_cast<std::size_t>(size - start));
    (void)host::CloseFile(handle);  // read only
    if (n <= 2 || tail[n - 2] != '\r' || tail[n - 1] != '\n') return false;
    // The last line: after the previous line end, or the whole file.
    long lineStart = n - 2;
    while (lineStart > 0 && tail[lineStart - 1] != '\n') --lineStart;
    if (lineStart == 0 && start != 0) return false;
    const std::size_t closing = sizeof kClosingText - 1;
    if (static_cast<std::size_t>(n - 2 - lineStart) <= closing) return false;
    if (std::memcmp(tail + lineStart, kClosingText, closing) != 0) return false;
    for (long i = lineStart + static_cast<long>(closing); i < n - 2; ++i)
        if (tail[i] < '0' || tail[i] > '9') return false;
    return true;
}

int WriteCounterFile(const char* name) {
    char line[kCounterLineLength + 2];
    std::memset(line, ' ', kCounterLineLength);

    char path[sizeof Config.DataPath + 16];
    std::snprintf(path, sizeof path, "%.*s%s", static_cast<int>(sizeof Config.DataPath),
                  Config.DataPath, name);
    const int32_t output = OutputCount < kCounterMax ? OutputCount : kCounterMax;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05d", static_cast<int>(output));
    std::memcpy(CodeCounts[0], digits, 5);
    CodeCounts[0][5] = '\0';
    for (int i = 0; i < kCodeCountEntries; ++i) std::memcpy(line + 5 * i, CodeCounts[i], 5);
    line[kCounterLineLength] = '\n';

    // Made new (an earlier DB.DAT is given up only when it is a plain file
    // of its own, never written through a link), then flushed with its
    // directory before the run says it is done.
    const int handle = host::CreateNewFile(path, host::kFileText);
    if (handle < 0) return -1;
    int status = WriteAll(handle, line, kCounterLineLength + 1);
    if (status == 0 && host::FlushFile(handle) != 0) status = -1;
    if (host::CloseFile(handle) != 0) status = -1;
    if (status == 0 && host::FlushDirectory(path) != 0) status = -1;
    return status;
}
