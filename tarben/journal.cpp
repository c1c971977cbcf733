// The conversion journal: the conversion as a journal of the suite's file
// changes, and the file services that journal's steps are made with.
#include "tarben/journal.h"

#include <vector>

#include "suite/host/files.h"

using filechange::ChangeJournal;
using filechange::ChangeStep;

namespace {

// Part of the journal's text: with another word here, ParseJournal would no longer accept a
// journal written before the change.
constexpr char kConvertKind[] = "convert";

FileMark Absent(const char* role) {
    FileMark mark;
    mark.role = role;
    return mark;
}

// Works on its own copy, so the marks in a ConversionJournal need no role; ConversionPlan gives
// them one each time.
FileMark Named(FileMark mark, const char* role) {
    mark.role = role;
    return mark;
}

// The conversion services the file-change services below go through.
const ConversionFiles* current = nullptr;

// The probe comes first so that a missing file keeps its own result; ReadSmallFile would report it
// as kFileProbeError. The limit is 123,001 bytes, the converted size and one byte more.
int ReadWhole(const char* name, std::string* bytes) {
    const int found = current->probe(name, nullptr);
    if (found != host::kFilePresent) return found;
    return ReadSmallFile(*current, name, static_cast<std::size_t>(kNewFileSize) + 1, bytes);
}

// A short write counts as a failure, and the flush is tried only after a full one. The file is
// closed in every case, and a failing close also makes the result -1. What was written by then
// stays under the name.
int WriteWhole(const char* name, const std::string& bytes) {
    const int handle = current->create(name, host::kFileRaw, true);
    if (handle < 0) return -1;
    bool written =
        current->write(handle, bytes.data(), bytes.size()) == static_cast<long>(bytes.size()) &&
        current->flush(handle) == 0;
    if (current->close(handle) != 0) written = false;
    return written ? 0 : -1;
}

// The source is read whole before the target is created, so a source that cannot be read leaves
// the target as it was.
int Copy(const char* from, const char* to) {
    std::string bytes;
    if (ReadWhole(from, &bytes) != host::kFilePresent) return -1;
    return WriteWhole(to, bytes);
}

// The conversion writes nothing in place.
int Overwrite(const char*, const char*) {
    return -1;
}

// This and the functions below take no services as an argument and reach them through current, so
// ChangeFilesOf must have been called first.
int Checksum(const char* name, long long* size, uint32_t* crc) {
    return current->checksum(name, size, crc);
}
int Rename(const char* from, const char* to) {
    return current->rename(from, to);
}
int Replace(const char* from, const char* to) {
    return current->replace(from, to);
}
int Remove(const char* name) {
    return current->remove(name);
}
int FlushDirectory(const char* name) {
    return current->flushDirectory(name);
}
int LastError() {
    return current->lastError();
}

}  // namespace

FileMark MarkOf(const uint8_t* data, std::size_t size) {
    FileMark mark;
    mark.kind = FileMark::kPresent;
    mark.size = static_cast<long long>(size);
    mark.crc = host::ChecksumBytes(0, data, size);
    return mark;
}

ChangeJournal ConversionPlan(const ConversionJournal& j) {
    ChangeJournal plan;
    plan.kind = kConvertKind;
    // The order is fixed: ParseJournal takes the old codes, the converted codes and the earlier
    // backup from places 0, 1 and 2.
    plan.start = {
        {kCodesFile, Named(j.old, "old codes")},
        {kNewFile, Named(j.converted, "converted codes")},
        {kOldFile, j.hadEarlier ? Named(j.earlier, "earlier backup") : Absent("earlier backup")},
        {kEarlierFile, Absent("earlier backup set aside")},
    };
    // The move must come before the copy, which truncates CCODE.OLD and would destroy the earlier
    // backup.
    if (j.hadEarlier) plan.steps.push_back({ChangeStep::kMove, kOldFile, kEarlierFile});
    plan.steps.push_back({ChangeStep::kCopy, kCodesFile, kOldFile});
    // The copy is on the disk before the old file gives way to the new.
    plan.steps.push_back({ChangeStep::kFlush, kCodesFile, ""});
    plan.steps.push_back({ChangeStep::kReplace, kNewFile, kCodesFile});
    // The earlier backup goes only once the switch is on the disk.
    plan.steps.push_back({ChangeStep::kFlush, kCodesFile, ""});
    if (j.hadEarlier) plan.steps.push_back({ChangeStep::kRemove, kEarlierFile, ""});
    return plan;
}

// Counts the steps pushed by ConversionPlan: move, copy and flush come before the switch, or just
// copy and flush. A step added there before the switch changes these numbers too.
std::size_t SwitchStep(const ConversionJournal& journal) {
    return journal.hadEarlier ? 3 : 2;
}

std::string FormatJournal(const ConversionJournal& journal) {
    return filechange::FormatJournal(ConversionPlan(journal));
}

bool ParseJournal(const std::string& text, ConversionJournal* journal) {
    ChangeJournal read;
    // Four entries are required before any is read by its index. On each false return the caller's
    // journal is left unchanged.
    if (!filechange::ParseJournal(text, &read) || read.start.size() != 4) return false;
    ConversionJournal j;
    j.old = read.start[0].second;
    j.converted = read.start[1].second;
    j.hadEarlier = read.start[2].second.kind == FileMark::kPresent;
    if (j.hadEarlier) j.earlier = read.start[2].second;
    if (j.old.kind != FileMark::kPresent || j.converted.kind != FileMark::kPresent) return false;
    // Only the plan this program writes for these files counts as its
    // journal: the same text, name for name and step for step.
    if (FormatJournal(j) != text) return false;
    *journal = j;
    return true;
}

int ReadSmallFile(const ConversionFiles& files, const char* name, std::size_t maxSize,
                  std::string* text) {
    const int handle = files.open(name, host::kFileRead, host::kFileRaw);
    if (handle < 0) return host::kFileProbeError;
    const long size = files.size(handle);
    // A file of exactly maxSize bytes is accepted, one byte more is refused unread. An empty file
    // counts as present and gives an empty text.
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

const filechange::ChangeFiles& ChangeFilesOf(const ConversionFiles& files) {
    // Only the address is kept, so files must outlive the use of the table. The same table is
    // returned for each call, and a later call with other services redirects it for earlier
    // holders as well.
    current = &files;
    static const filechange::ChangeFiles changeFiles = {
        Checksum,   Rename,    Replace, Remove,    FlushDirectory,
        WriteWhole, ReadWhole, Copy,    Overwrite, LastError,
    };
    return changeFiles;
}

int PlaceJournal(const ConversionFiles& files, const ConversionJournal& journal) {
    std::string failed;
    return filechange::PlaceJournal(kJournalTemp, kJournalFile, ConversionPlan(journal),
                                    ChangeFilesOf(files), &failed);
}
