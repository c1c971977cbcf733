// The conversion's file steps: whichever step fails, the company codes stay
// complete under CCODE.DAT or CCODE.OLD and nothing half-written is left.
#include <gtest/gtest.h>

#include <set>

#include "suite/host/files.h"
#include "tarben/conversion.h"
#include "tarben/tests/codes_files.h"

namespace {

using namespace codes_test;

enum Op { kOpen, kRead, kCreate, kWrite, kFlush, kClose, kRemove, kRename, kFlushDir, kNoOp };

// The calls of one operation that fail (counted from 1).
Op failingOp = kNoOp;
int failFirst = 0, failLast = 0, calls = 0;

bool Fails(Op op) {
    if (op != failingOp) return false;
    ++calls;
    return calls >= failFirst && calls <= failLast;
}

int Open(const char* p, int a, int m) {
    return Fails(kOpen) ? -1 : host::OpenFile(p, a, m);
}
long Read(int h, void* b, std::size_t n) {
    return Fails(kRead) ? -1 : host::ReadFile(h, b, n);
}
int Create(const char* d, char* out, std::size_t n) {
    return Fails(kCreate) ? -1 : host::CreateUniqueFile(d, out, n);
}
long Write(int h, const void* b, std::size_t n) {
    return Fails(kWrite) ? -1 : host::WriteFile(h, b, n);
}
int Flush(int h) {
    return Fails(kFlush) ? -1 : host::FlushFile(h);
}
int Close(int h) {
    int result = host::CloseFile(h);  // the handle goes either way
    return Fails(kClose) ? -1 : result;
}
int Remove(const char* p) {
    return Fails(kRemove) ? -1 : host::DeleteFile(p);
}
int Rename(const char* f, const char* t) {
    return Fails(kRename) ? -1 : host::RenameFile(f, t);
}
int FlushDir(const char* p) {
    return Fails(kFlushDir) ? -1 : host::FlushDirectory(p);
}

const ConversionFiles kFaultyFiles = {Open,    host::FileSize, Read,   Create, Write,
                                      Flush,   Close,          Remove, Rename, host::FileExists,
                                      FlushDir};

enum Contents { kAbsent, kOriginal, kPrevious, kNewLayout };

struct FaultCase {
    const char* name;
    Op op;
    int first, last;
    int result;
    Contents dat, old;
    bool flagLeft;
    bool says;  // a message for the console
};

class TarbenConversion : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        cwd_ = fs::current_path();
        fs::current_path(dir_.path());
        original_ = RecordFile(400);
        previous_ = "an older backup of the company codes\r\n";
        WriteFiles();
    }
    void TearDown() override {
        failingOp = kNoOp;
        fs::current_path(cwd_);
    }

    // CCODE.DAT, an earlier CCODE.OLD and CODECNV.FLG, and nothing else.
    void WriteFiles() {
        for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
        WriteBytes("CCODE.DAT", original_);
        WriteBytes("CCODE.OLD", previous_);
        WriteBytes("CODECNV.FLG", "");
    }

    std::string Expected(Contents c) const {
        if (c == kOriginal) return original_;
        if (c == kPrevious) return previous_;
        std::string converted(static_cast<std::size_t>(kNewFileSize), '\0');
        BuildNewLayout(reinterpret_cast<const uint8_t*>(original_.data()),
                       reinterpret_cast<uint8_t*>(converted.data()));
        return converted;
    }

    testsupport::ScratchDir dir_;
    fs::path cwd_;
    std::string original_, previous_;
};

TEST_F(TarbenConversion, EveryFailedStepKeepsTheCompanyCodes) {
    const FaultCase cases[] = {
        {"open of CCODE.DAT", kOpen, 1, 1, kStepFailed, kOriginal, kPrevious, true, true},
        {"read of CCODE.DAT", kRead, 1, 1, kStepFailed, kOriginal, kPrevious, true, true},
        {"create of the new file", kCreate, 1, 1, kStepFailed, kOriginal, kPrevious, true, true},
        {"write of the new file", kWrite, 1, 1, kStepFailed, kOriginal, kPrevious, true, true},
        {"flush of the new file", kFlush, 1, 1, kStepFailed, kOriginal, kPrevious, true, true},
        {"close of the new file", kClose, 2, 2, kStepFailed, kOriginal, kPrevious, true, true},
        {"delete of the previous CCODE.OLD", kRemove, 1, 1, kStepFailed, kOriginal, kPrevious, true,
         true},
        {"rename of CCODE.DAT", kRename, 1, 1, kStepFailed, kOriginal, kAbsent, true, true},
        {"rename of the new file, put back", kRename, 2, 2, kStepFailed, kOriginal, kAbsent, true,
         true},
        {"rename of the new file, not put back", kRename, 2, 3, kStepFailed, kAbsent, kOriginal,
         true, true},
        {"flush of the directory", kFlushDir, 1, 1, kConverted, kNewLayout, kOriginal, false, true},
        {"delete of CODECNV.FLG", kRemove, 2, 2, kConverted, kNewLayout, kOriginal, true, true},
        {"close of the read-only CCODE.DAT", kClose, 1, 1, kConverted, kNewLayout, kOriginal, false,
         false},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFiles();
        failingOp = c.op;
        failFirst = c.first;
        failLast = c.last;
        calls = 0;
        char message[512];
        EXPECT_EQ(ConvertCompanyCodes(kFaultyFiles, message, sizeof message), c.result);
        EXPECT_GE(calls, c.first) << "the step was never reached";
        EXPECT_EQ(message[0] != '\0', c.says) << message;

        std::set<std::string> want = {"CODECNV.FLG"};
        if (c.dat != kAbsent) want.insert("CCODE.DAT");
        if (c.old != kAbsent) want.insert("CCODE.OLD");
        if (!c.flagLeft) want.erase("CODECNV.FLG");
        auto files = Snapshot(".");
        std::set<std::string> names;
        for (const auto& [name, bytes] : files) names.insert(name);
        EXPECT_EQ(names, want) << "no stray or missing files";
        if (c.dat != kAbsent) {
            EXPECT_TRUE(files["CCODE.DAT"] == Expected(c.dat));
        }
        if (c.old != kAbsent) {
            EXPECT_TRUE(files["CCODE.OLD"] == Expected(c.old));
        }
    }
}

TEST_F(TarbenConversion, NewLayoutHasTheFreeRunsInPlace) {
    std::string out(static_cast<std::size_t>(kNewFileSize), '\0');
    BuildNewLayout(reinterpret_cast<const uint8_t*>(original_.data()),
                   reinterpret_cast<uint8_t*>(out.data()));
    // New record ranges and what they hold: an old record offset, or free.
    struct Run {
        int first, last, oldFirst;  // oldFirst -1: free records
    };
    const Run runs[] = {
        {0, 149, 0}, {150, 174, -1}, {175, 310, 150}, {311, 385, -1}, {386, 499, 286}};
    for (const Run& r : runs)
        for (int m = r.first; m <= r.last; ++m)
            ASSERT_EQ(RecordAt(out, m),
                      r.oldFirst < 0 ? FreeRecord() : OldRecord(r.oldFirst + m - r.first))
                << "new record " << m;
}

}  // namespace
