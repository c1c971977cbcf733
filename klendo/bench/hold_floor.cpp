// The floor of holding the pair: fresh memory filled from the files and a
// new pair written from fresh memory, timed in a child process. The memory
// comes from the system as the held files' pages do (host page memory, in
// huge pages where the kernel has them), not from this program's heap,
// whose pages a forked child would have to copy before writing them.
#include "klendo/bench/hold_floor.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "suite/host/files.h"
#include "suite/host/page_memory.h"

namespace {

constexpr std::size_t kReadBytes = host::kHugePageBytes;  // a held read
constexpr std::size_t kWriteBytes = 1u << 20;             // a held write-through

struct Fresh {
    unsigned char* bytes = nullptr;
    std::size_t size = 0;
    explicit Fresh(std::size_t n)
        : bytes(static_cast<unsigned char*>(host::TakePageMemory(n))), size(n) {}
    ~Fresh() { host::GivePageMemory(bytes, size); }
};

// The file read whole, as much at a time as a held file reads, into fresh
// memory.
bool ReadWhole(const char* name, Fresh* into, std::size_t* size) {
    const int handle = host::OpenFile(name, host::kFileRead, host::kFileRaw);
    if (handle < 0 || into->bytes == nullptr) return false;
    *size = 0;
    long n = 0;
    while (*size < into->size) {
        const std::size_t want = into->size - *size < kReadBytes ? into->size - *size : kReadBytes;
        n = host::ReadFile(handle, into->bytes + *size, want);
        if (n <= 0) break;
        *size += static_cast<std::size_t>(n);
    }
    return host::CloseFile(handle) == 0 && n >= 0;
}

// The bytes copied into fresh memory, written out in large pieces, flushed.
bool WriteFromFresh(const char* name, const unsigned char* from, std::size_t size) {
    Fresh copy(size > 0 ? size : 1);
    if (copy.bytes == nullptr) return false;
    std::memcpy(copy.bytes, from, size);
    const int handle = host::CreateFile(name, host::kFileRaw, true);
    if (handle < 0) return false;
    bool ok = true;
    for (std::size_t at = 0; ok && at < size; at += kWriteBytes) {
        const std::size_t n = size - at < kWriteBytes ? size - at : kWriteBytes;
        ok = host::WriteFile(handle, copy.bytes + at, n) == static_cast<long>(n);
    }
    ok = ok && host::FlushFile(handle) == 0;
    return host::CloseFile(handle) == 0 && ok;
}

double HoldOnce(const char* index, const char* data) {
    constexpr std::size_t kRoom = 16u << 20;  // more than the largest pair's files
    const auto start = std::chrono::steady_clock::now();
    Fresh indexBytes(kRoom), dataBytes(kRoom);
    std::size_t indexSize = 0, dataSize = 0;
    const bool ok = ReadWhole(index, &indexBytes, &indexSize) &&
                    ReadWhole(data, &dataBytes, &dataSize) &&
                    WriteFromFresh("NEW.DB1", indexBytes.bytes, indexSize) &&
                    WriteFromFresh("NEW.DB2", dataBytes.bytes, dataSize) &&
                    host::FlushDirectory("NEW.DB1") == 0;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (void)host::DeleteFile("NEW.DB1");  // scratch copies: a leftover is harmless
    (void)host::DeleteFile("NEW.DB2");
    return ok ? seconds : -1;
}

}  // namespace

double TimeHoldFloor(const char* index, const char* data) {
    int answer[2];
    if (pipe(answer) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) {
        close(answer[0]);
        close(answer[1]);
        return -1;
    }
    if (child == 0) {
        close(answer[0]);
        const double seconds = HoldOnce(index, data);
        const bool sent =
            write(answer[1], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
        _exit(sent ? 0 : 1);
    }
    close(answer[1]);
    double seconds = -1;
    if (read(answer[0], &seconds, sizeof seconds) != static_cast<ssize_t>(sizeof seconds))
        seconds = -1;
    close(answer[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return seconds;
}
