// The conversion journal: its text, and writing it whole into place.
#include "tarben/journal.h"

#include <cinttypes>
#include <cstdio>

#include "suite/host/files.h"

namespace {

constexpr char kHead[] = "CODECNV journal 1\r\n";

}  // namespace

FileMark MarkOf(const uint8_t* data, std::size_t size) {
    FileMark mark;
    mark.size = static_cast<long long>(size);
    mark.crc = host::ChecksumBytes(0, data, size);  // the CRC-32 of every journal of the suite
    return mark;
}

std::string FormatJournal(const ConversionJournal& j) {
    char text[kJournalMaxSize];
    int n = std::snprintf(text, sizeof text,
                          "%sold CCODE.DAT to CCODE.OLD %lld %08" PRIX32
                          "\r\nnew CCODE.NEW to CCODE.DAT %lld %08" PRIX32 "\r\n",
                          kHead, j.old.size, j.old.crc, j.converted.size, j.converted.crc);
    if (j.hadEarlier)
        n += std::snprintf(text + n, sizeof text - n,
                           "earlier CCODE.OLD to CCODE.PRV %lld %08" PRIX32 "\r\n", j.earlier.size,
                           j.earlier.crc);
    else
        n += std::snprintf(text + n, sizeof text - n, "earlier none\r\n");
    return std::string(text, static_cast<std::size_t>(n));
}

bool ParseJournal(const std::string& text, ConversionJournal* journal) {
    ConversionJournal j;
    unsigned oldCrc = 0, newCrc = 0, earlierCrc = 0;
    int used = 0;
    const char* s = text.c_str();
    if (std::sscanf(s,
                    "CODECNV journal 1\r\nold CCODE.DAT to CCODE.OLD %lld %8X\r\n"
                    "new CCODE.NEW to CCODE.DAT %lld %8X\r\n%n",
                    &j.old.size, &oldCrc, &j.converted.size, &newCrc, &used) != 4 ||
        used == 0)
        return false;
    long long earlierSize = 0;
    j.hadEarlier = std::sscanf(s + used, "earlier CCODE.OLD to CCODE.PRV %lld %8X", &earlierSize,
                               &earlierCrc) == 2;
    j.old.crc = oldCrc;
    j.converted.crc = newCrc;
    if (j.hadEarlier) j.earlier = {earlierSize, earlierCrc};
    // Only the exact text this program writes counts as a journal.
    if (FormatJournal(j) != text) return false;
    *journal = j;
    return true;
}

bool IsJournalBeginning(const std::string& text) {
    const std::string head = kHead;
    if (text.size() > kJournalMaxSize) return false;
    return text.size() <= head.size() ? head.compare(0, text.size(), text) == 0
                                      : text.compare(0, head.size(), head) == 0;
}

int ReadSmallFile(const ConversionFiles& files, const char* name, std::size_t maxSize,
                  std::string* text) {
    const int handle = files.open(name, host::kFileRead, host::kFileRaw);
    if (handle < 0) return host::kFileProbeError;
    const long size = files.size(handle);
    bool read = size >= 0 && static_cast<std::size_t>(size) <= maxSize;
    std::string data(read ? static_cast<std::size_t>(size) : 0, '\0');
    for (std::size_t total = 0; read && total < data.size();) {
        const long n = files.read(handle, data.data() + total, data.size() - total);
        if (n <= 0) read = false;
        total += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    files.close(handle);  // read only: nothing to lose
    if (!read) return host::kFileProbeError;
    *text = std::move(data);
    return host::kFilePresent;
}

int PlaceJournal(const ConversionFiles& files, const ConversionJournal& journal) {
    const std::string text = FormatJournal(journal);
    const int handle = files.create(kJournalTemp, host::kFileRaw, true);
    if (handle < 0) return -1;
    bool written =
        files.write(handle, text.data(), text.size()) == static_cast<long>(text.size()) &&
        files.flush(handle) == 0;
    if (files.close(handle) != 0) written = false;
    if (!written || files.rename(kJournalTemp, kJournalFile) != 0) {
        files.remove(kJournalTemp);  // a leftover is known by its first line
        return -1;
    }
    return files.flushDirectory(kJournalFile) == 0 ? 0 : -2;
}
