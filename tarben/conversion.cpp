#include "tarben/conversion.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "suite/host/files.h"

namespace {

constexpr char kCodesFile[] = "CCODE.DAT";
constexpr char kOldFile[] = "CCODE.OLD";
constexpr char kFlagFile[] = "CODECNV.FLG";
constexpr uint8_t kCtrlZ = 0x1A;

// Where the free runs go in the new layout: after old record 149 and after
// old record 285, 25 and 75 records long.
constexpr int kFirstRunStart = 150, kFirstRunEnd = 175;    // new 150-174
constexpr int kSecondRunStart = 311, kSecondRunEnd = 386;  // new 311-385

// How often a CCODE.OLD is deleted before giving up (several spellings of
// the name in one directory each need a delete).
constexpr int kOldFileDeleteTries = 8;

void Say(char* message, std::size_t size, const char* text) {
    if (size > 0) std::snprintf(message, size, "%s", text);
}

// Appends a further sentence to the message.
void AddSay(char* message, std::size_t size, const char* text) {
    std::size_t used = std::strlen(message);
    if (used + 1 >= size) return;
    std::snprintf(message + used, size - used, "%s%s", used > 0 ? "\n" : "", text);
}

void FreeRecord(uint8_t* record) {
    std::memset(record, ' ', kRecordSize - 2);
    std::memcpy(record + 4, "Available", 9);
    record[kRecordSize - 2] = '\r';
    record[kRecordSize - 1] = '\n';
}

bool WholeRecords(const uint8_t* data, int records) {
    for (int i = 0; i < records; ++i) {
        const uint8_t* end = data + static_cast<long>(i) * kRecordSize + kRecordSize - 2;
        if (end[0] != '\r' || end[1] != '\n') return false;
    }
    return true;
}

// Reads all of an open file of the given size; false when it comes short.
bool ReadAll(const ConversionFiles& files, int handle, uint8_t* buffer, long size) {
    long total = 0;
    while (total < size) {
        long n = files.read(handle, buffer + total, static_cast<std::size_t>(size - total));
        if (n <= 0) return false;
        total += n;
    }
    return true;
}

// Reads CCODE.DAT and decides whether it is a 400-record file. On success
// old holds its kOldFileSize bytes.
int ReadOldFile(const ConversionFiles& files, std::vector<uint8_t>* old, char* message,
                std::size_t messageSize) {
    int handle = files.open(kCodesFile, host::kFileRead, host::kFileRaw);
    if (handle < 0) {
        if (!files.exists(kCodesFile)) {
            Say(message, messageSize, "CCODE.DAT not found. The company codes were not converted.");
            return kNoCodesFile;
        }
        Say(message, messageSize,
            "CCODE.DAT could not be opened. The company codes were not converted.");
        return kStepFailed;
    }
    const long size = files.size(handle);
    const bool knownSize = size == kOldFileSize || size == kOldFileSize + 1 ||
                           size == kNewFileSize || size == kNewFileSize + 1;
    std::vector<uint8_t> data(knownSize ? static_cast<std::size_t>(size) : 0);
    const bool read = knownSize && ReadAll(files, handle, data.data(), size);
    files.close(handle);  // read only: nothing to lose
    if (knownSize && !read) {
        Say(message, messageSize,
            "CCODE.DAT could not be read. The company codes were not converted.");
        return kStepFailed;
    }
    // Whole records, and at most one Ctrl-Z after them.
    const int records = static_cast<int>(size / kRecordSize);
    if (!knownSize || (size % kRecordSize == 1 && data.back() != kCtrlZ) ||
        !WholeRecords(data.data(), records)) {
        Say(message, messageSize,
            "CCODE.DAT is not a company codes file of 400 records. It was not converted.");
        return kNotOldLayout;
    }
    if (records == kNewRecords) {
        Say(message, messageSize,
            "CCODE.DAT already holds 500 records. It was not converted again.");
        return kAlreadyNew;
    }
    data.resize(static_cast<std::size_t>(kOldFileSize));
    *old = std::move(data);
    return kConverted;
}

// Writes the new layout to a fresh file in the current directory and flushes
// it to the disk. On success its name is in temp.
bool WriteNewFile(const ConversionFiles& files, const std::vector<uint8_t>& bytes, char* temp,
                  std::size_t tempSize) {
    int handle = files.createUnique("", temp, tempSize);
    if (handle < 0) return false;
    bool written =
        files.write(handle, bytes.data(), bytes.size()) == static_cast<long>(bytes.size()) &&
        files.flush(handle) == 0;
    if (files.close(handle) != 0) written = false;
    if (!written) files.remove(temp);
    return written;
}

bool DeleteOldFile(const ConversionFiles& files) {
    for (int i = 0; i < kOldFileDeleteTries; ++i) {
        if (!files.exists(kOldFile)) return true;
        if (files.remove(kOldFile) != 0) return false;
    }
    return !files.exists(kOldFile);
}

}  // namespace

void BuildNewLayout(const uint8_t* old, uint8_t* out) {
    uint8_t free[kRecordSize];
    FreeRecord(free);
    for (int m = 0; m < kNewRecords; ++m) {
        int k = m;  // the old record that lands at m, or -1 for a free one
        if (m >= kSecondRunEnd)
            k = m - (kSecondRunEnd - kSecondRunStart) - (kFirstRunEnd - kFirstRunStart);
        else if (m >= kSecondRunStart)
            k = -1;
        else if (m >= kFirstRunEnd)
            k = m - (kFirstRunEnd - kFirstRunStart);
        else if (m >= kFirstRunStart)
            k = -1;
        const uint8_t* from = k < 0 ? free : old + static_cast<long>(k) * kRecordSize;
        std::memcpy(out + static_cast<long>(m) * kRecordSize, from, kRecordSize);
    }
}

const ConversionFiles& HostConversionFiles() {
    static const ConversionFiles files = {
        host::OpenFile,   host::FileSize,   host::ReadFile,       host::CreateUniqueFile,
        host::WriteFile,  host::FlushFile,  host::CloseFile,      host::DeleteFile,
        host::RenameFile, host::FileExists, host::FlushDirectory,
    };
    return files;
}

int ConvertCompanyCodes(const ConversionFiles& files, char* message, std::size_t messageSize) {
    if (messageSize > 0) message[0] = '\0';
    std::vector<uint8_t> old;
    int result = ReadOldFile(files, &old, message, messageSize);
    if (result != kConverted) return result;

    std::vector<uint8_t> converted(static_cast<std::size_t>(kNewFileSize));
    BuildNewLayout(old.data(), converted.data());
    char temp[128] = "";
    if (!WriteNewFile(files, converted, temp, sizeof temp)) {
        Say(message, messageSize,
            "The converted company codes could not be written. CCODE.DAT is unchanged.");
        return kStepFailed;
    }
    // From here on a failure takes the new file away again, so that only
    // the original company codes remain under their usual names.
    if (!DeleteOldFile(files)) {
        files.remove(temp);
        Say(message, messageSize, "CCODE.OLD could not be deleted. CCODE.DAT is unchanged.");
        return kStepFailed;
    }
    if (files.rename(kCodesFile, kOldFile) != 0) {
        files.remove(temp);
        Say(message, messageSize,
            "CCODE.DAT could not be renamed to CCODE.OLD. CCODE.DAT is unchanged.");
        return kStepFailed;
    }
    if (files.rename(temp, kCodesFile) != 0) {
        const bool restored = files.rename(kOldFile, kCodesFile) == 0;
        files.remove(temp);
        Say(message, messageSize,
            restored ? "The converted file could not be named CCODE.DAT. CCODE.DAT is unchanged."
                     : "The converted file could not be named CCODE.DAT. The original company "
                       "codes are in CCODE.OLD.");
        return kStepFailed;
    }
    if (files.flushDirectory(kCodesFile) != 0)
        AddSay(message, messageSize,
               "The company codes were converted, but the directory could not be flushed to "
               "disk.");
    if (files.exists(kFlagFile) && files.remove(kFlagFile) != 0)
        AddSay(message, messageSize, "CODECNV.FLG could not be deleted.");
    return kConverted;
}
