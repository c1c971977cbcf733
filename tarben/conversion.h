// The company codes conversion: CCODE.DAT from 400 to 500 records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "suite/host/files.h"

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
    kConverted = 0,      // CCODE.DAT holds 500 records, CCODE.OLD the 400
    kNoCodesFile = 1,    // refused: no CCODE.DAT; no file touched
    kAlreadyNew = 2,     // refused: CCODE.DAT already holds 500 records
    kNotOldLayout = 3,   // refused: CCODE.DAT is not 400 whole records
    kStepFailed = 4,     // a file step failed; the message tells where the data is
    kLookupFailed = 5,   // a file could not be looked up or read; no file touched
    kUnexplained = 6,    // the files are not as a conversion leaves them; no file touched
    kNotPlainCodes = 7,  // refused: CCODE.DAT is a pipe, device or directory
};

// The file services the conversion uses; the host's unless a test puts
// failing ones in their place.
struct ConversionFiles {
    int (*probe)(const char* dosPath, host::FileFacts* facts);
    int (*checksum)(const char* dosPath, long long* size, uint32_t* crc);
    int (*open)(const char* dosPath, int access, int mode);
    int (*create)(const char* dosPath, int mode, bool truncate);
    long (*size)(int handle);
    long (*read)(int handle, void* buffer, std::size_t size);
    long (*write)(int handle, const void* buffer, std::size_t size);
    int (*flush)(int handle);
    int (*close)(int handle);
    int (*remove)(const char* dosPath);
    int (*rename)(const char* fromDos, const char* toDos);   // never replaces
    int (*replace)(const char* fromDos, const char* toDos);  // replaces in one step
    int (*flushDirectory)(const char* dosPath);
    int (*lastError)();
};

const ConversionFiles& HostConversionFiles();

// Converts CCODE.DAT in the current directory, keeping the old file as
// CCODE.OLD and removing CODECNV.FLG; first finishes or takes back a
// conversion that was cut short (see CODECNV.JNL in docs/architecture.md).
// At every instant CCODE.DAT holds either the old company codes or all of
// the converted ones, and an earlier CCODE.OLD is given up only once the
// converted CCODE.DAT is in place. message (messageSize bytes) receives the
// console text to show, empty when there is nothing to say.
int ConvertCompanyCodes(const ConversionFiles& files, char* message, std::size_t messageSize);
