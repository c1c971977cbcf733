// The company codes conversion: CCODE.DAT from 400 to 500 records.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kRecordSize = 246;  // 244 characters of text, CR, LF
constexpr int kOldRecords = 400;
constexpr int kNewRecords = 500;
constexpr long kOldFileSize = static_cast<long>(kOldRecords) * kRecordSize;  // 98,400
constexpr long kNewFileSize = static_cast<long>(kNewRecords) * kRecordSize;  // 123,000

// The new layout of old (kOldFileSize bytes) into out (kNewFileSize bytes):
// old records 0-149 stay, 25 free records follow, old 150-285 move up 25,
// 75 free records follow, old 286-399 move up 100.
void BuildNewLayout(const uint8_t* old, uint8_t* out);

// What a conversion came to.
enum ConversionResult : int {
    kConverted = 0,     // CCODE.DAT holds 500 records, CCODE.OLD the 400
    kNoCodesFile = 1,   // refused: no CCODE.DAT; no file touched
    kAlreadyNew = 2,    // refused: CCODE.DAT already holds 500 records
    kNotOldLayout = 3,  // refused: CCODE.DAT is not 400 whole records
    kStepFailed = 4,    // a file step failed; the message tells where the data is
};

// The file services the conversion uses; the host's unless a test puts
// failing ones in their place.
struct ConversionFiles {
    int (*open)(const char* dosPath, int access, int mode);
    long (*size)(int handle);
    long (*read)(int handle, void* buffer, std::size_t size);
    int (*createUnique)(const char* dosDir, char* pathOut, std::size_t pathOutSize);
    long (*write)(int handle, const void* buffer, std::size_t size);
    int (*flush)(int handle);
    int (*close)(int handle);
    int (*remove)(const char* dosPath);
    int (*rename)(const char* fromDos, const char* toDos);
    bool (*exists)(const char* dosPath);
    int (*flushDirectory)(const char* dosPath);
};

const ConversionFiles& HostConversionFiles();

// Converts CCODE.DAT in the current directory, keeping the old file as
// CCODE.OLD and removing CODECNV.FLG. The new file is written completely
// under a unique name and flushed before it takes the name CCODE.DAT; a
// refusal or a failed step leaves the original company codes complete
// under CCODE.DAT or CCODE.OLD. message (messageSize bytes) receives the
// console text to show, empty when there is nothing to say.
int ConvertCompanyCodes(const ConversionFiles& files, char* message, std::size_t messageSize);
