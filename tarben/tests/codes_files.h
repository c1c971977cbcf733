// Company codes files for the conversion tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "suite/host/session_lock.h"
#include "tests/support/scratch.h"

namespace codes_test {

namespace fs = std::filesystem;

constexpr int kRecord = 246;

// Old record k: recognisable text of 244 characters, then CR LF.
inline std::string OldRecord(int k) {
    std::string text = std::to_string(1000 + k) + " Insurance Company number " + std::to_string(k);
    for (int i = static_cast<int>(text.size()); i < 244; ++i)
        text += static_cast<char>('A' + (i + k) % 26);
    return text + "\r\n";
}

inline std::string RecordFile(int records) {
    std::string file;
    for (int k = 0; k < records; ++k) file += OldRecord(k);
    return file;
}

// A free record written out in full: four blanks, the word, 231 blanks.
inline std::string FreeRecord() {
    return "    Available" + std::string(231, ' ') + "\r\n";
}

inline std::string RecordAt(const std::string& file, int n) {
    return file.substr(static_cast<std::size_t>(n) * kRecord, kRecord);
}

// A whole file ("" when it cannot be read) and a whole file written.
inline std::string ReadBytes(const fs::path& path) {
    return testsupport::ReadBytes(path.string()).value_or("");
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    ASSERT_TRUE(testsupport::WriteBytes(path.string(), bytes)) << path;
}

// Every file of a directory by name, with its contents; the maintenance
// session's lock file, which every run takes and writes, left out.
inline std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename() != host::kSessionLockName)
            files[entry.path().filename().string()] = ReadBytes(entry.path());
    return files;
}

}  // namespace codes_test
