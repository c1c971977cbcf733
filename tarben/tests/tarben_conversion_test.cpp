// The conversion's file steps, with failing file services: whichever step
// fails, the company codes stay complete under CCODE.DAT, the earlier
// backup stays until the converted file is in place, a look-up that fails
// changes nothing, and the next run finishes what was left.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "suite/host/files.h"
#include "tarben/conversion.h"
#include "tarben/tests/codes_files.h"

namespace {

using namespace codes_test;

// The file services that can be made to fail. A fault is keyed by one of these and a file name, so
// a kind of call can fail for one file and still work for the others.
enum Op {
    kProbe,
    kChecksum,
    kOpen,
    kCreate,
    kRead,
    kWrite,
    kFlush,
    kClose,
    kRemove,
    kRename,
    kReplace,
    kFlushDir
};

// Calls nth to nth + count - 1 of op on the file of that name fail.
struct Fault {
    // The name must equal the path the conversion passes, character for character. {kFlushDir,
    // "CCODE.DAT", 2} lets the first such flush through and fails the second.
    Op op;
    const char* file;
    int nth = 1;
    int count = 1;
};

// The wrappers below take no context argument, so the faults, counts and handle names they share
// live at file scope. Run sets the faults and resets the counts for each conversion.
std::vector<Fault> faults;
std::map<std::pair<int, std::string>, int> calls;  // by op and file
// Read, Write, Flush and Close are given just a handle; this map leads back to the name their
// faults are keyed by.
std::map<int, std::string> handleNames;
bool injected = false;  // the last failure was a fault, not the host's

bool Fails(Op op, const std::string& file) {
    // Counted whether or not a fault applies, so that calls also shows afterwards which steps were
    // reached.
    const int n = ++calls[{op, file}];
    // With nth 2 and count 1, call 1 passes, call 2 fails and call 3 passes again.
    for (const Fault& f : faults)
        if (f.op == op && file == f.file && n >= f.nth && n < f.nth + f.count) {
            injected = true;
            return true;
        }
    return false;
}
std::string NameOf(int handle) {
    auto it = handleNames.find(handle);
    return it != handleNames.end() ? it->second : "";
}

// The comma expression clears injected before the host is asked, so that an error of the host's
// own is reported as such by LastError and not as EIO.
int Probe(const char* p, host::FileFacts* f) {
    return Fails(kProbe, p) ? host::kFileProbeError : (injected = false, host::ProbeFile(p, f));
}
int Checksum(const char* p, long long* s, uint32_t* c) {
    return Fails(kChecksum, p) ? host::kFileProbeError
                               : (injected = false, host::FileChecksum(p, s, c));
}
// A failed open is decided before the host is called, so no handle exists that would need closing.
int Open(const char* p, int a, int m) {
    if (Fails(kOpen, p)) return -1;
    injected = false;
    const int h = host::OpenFile(p, a, m);
    if (h >= 0) handleNames[h] = p;
    return h;
}
int Create(const char* p, int m, bool t) {
    // Failing here leaves no file behind, as the host is not asked to create one.
    if (Fails(kCreate, p)) return -1;
    injected = false;
    const int h = host::CreateFile(p, m, t);
    if (h >= 0) handleNames[h] = p;
    return h;
}
long Read(int h, void* b, std::size_t n) {
    return Fails(kRead, NameOf(h)) ? -1 : host::ReadFile(h, b, n);
}
long Write(int h, const void* b, std::size_t n) {
    return Fails(kWrite, NameOf(h)) ? -1 : host::WriteFile(h, b, n);
}
int Flush(int h) {
    return Fails(kFlush, NameOf(h)) ? -1 : host::FlushFile(h);
}
int Close(int h) {
    // The name is needed for the fault check but is gone from the map after the erase, so it is
    // fetched first. The entry has to go because the host may give the same handle number to the
    // next file opened.
    const std::string name = NameOf(h);
    handleNames.erase(h);
    const int result = host::CloseFile(h);  // the handle goes either way
    return Fails(kClose, name) ? -1 : result;
}
int Remove(const char* p) {
    return Fails(kRemove, p) ? -1 : host::DeleteFile(p);
}
// Keyed by the name renamed from: a fault on CCODE.OLD hits moving the earlier backup aside, one
// on CCODE.PRV hits moving it back.
int Rename(const char* f, const char* t) {
    return Fails(kRename, f) ? -1 : host::RenameFile(f, t);
}
int Replace(const char* f, const char* t) {
    return Fails(kReplace, f) ? -1 : host::ReplaceFile(f, t);
}
// Keyed by the path handed over, which names a file in the directory. That is how the cases tell
// the flush after the journal (CODECNV.JNL) from those around the switch (CCODE.DAT).
int FlushDir(const char* p) {
    return Fails(kFlushDir, p) ? -1 : host::FlushDirectory(p);
}
// An injected failure leaves the host's error untouched, so EIO stands in for it.
int LastError() {
    return injected ? EIO : host::LastError();
}

// The initialisers are matched by position, so their order must be that of the members of
// ConversionFiles. host::FileSize goes in directly and cannot be made to fail here.
const ConversionFiles kFaultyFiles = {Probe,  Checksum, Open,     Create,   host::FileSize,
                                      Read,   Write,    Flush,    Close,    Remove,
                                      Rename, Replace,  FlushDir, LastError};

// What a file is expected to hold; kAnything asks just that the file exists, as for the journal
// and the flag file.
enum Contents { kOriginal, kPrevious, kNewLayout, kAnything };
using Files = std::vector<std::pair<const char*, Contents>>;

class TarbenConversion : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed assertion leaves SetUp here. This must come before WriteFiles, which deletes
        // the files of the current directory and may therefore run nowhere but in the scratch
        // directory.
        ASSERT_TRUE(dir_.ok());
        cwd_ = fs::current_path();
        // The conversion and the tests use bare file names, so the working directory of the whole
        // process decides which files they touch.
        fs::current_path(dir_.path());
        // 400 records of 246 bytes, 98,400 bytes in all.
        original_ = RecordFile(400);
        // Differs from the original in size and text, so that a mix-up of the two backups shows.
        previous_ = "an older backup of the company codes\r\n";
        WriteFiles();
    }
    void TearDown() override {
        faults.clear();
        // Members are destroyed after TearDown, so the process has left the scratch directory by
        // the time dir_ goes.
        fs::current_path(cwd_);
    }

    // CCODE.DAT, an earlier CCODE.OLD and CODECNV.FLG, and nothing else.
    void WriteFiles() {
        // The tables of cases run inside one test, so whatever the case before left must go first.
        for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
        WriteBytes("CCODE.DAT", original_);
        WriteBytes("CCODE.OLD", previous_);
        WriteBytes("CODECNV.FLG", "");
    }

    // Runs the conversion with these faults.
    int Run(std::vector<Fault> withFaults, std::string* said = nullptr) {
        faults = std::move(withFaults);
        // Reset at the start and not at the end, because the tests read the counts after Run
        // returns.
        calls.clear();
        char message[1024];
        const int result = ConvertCompanyCodes(kFaultyFiles, message, sizeof message);
        faults.clear();
        // The buffer is not initialised here, so the conversion must leave a terminated string in
        // it on every path, an empty one when it has nothing to say.
        if (said != nullptr) *said = message;
        return result;
    }

    std::string Expected(Contents c) const {
        if (c == kOriginal) return original_;
        if (c == kPrevious) return previous_;
        // Built with the program's own BuildNewLayout, so a comparison with it shows that the
        // right contents are under the right name. The layout itself is checked by
        // NewLayoutHasTheFreeRunsInPlace.
        std::string converted(static_cast<std::size_t>(kNewFileSize), '\0');
        BuildNewLayout(reinterpret_cast<const uint8_t*>(original_.data()),
                       reinterpret_cast<uint8_t*>(converted.data()));
        return converted;
    }

    // The directory holds exactly these files with these contents.
    void ExpectFiles(const Files& want) {
        auto files = Snapshot(".");
        std::set<std::string> names, wantNames;
        for (const auto& [name, bytes] : files) names.insert(name);
        for (const auto& [name, contents] : want) wantNames.insert(name);
        // Comparing the whole sets of names catches a leftover CCODE.NEW or CODECNV.TMP as well as
        // a file that is missing.
        EXPECT_EQ(names, wantNames) << "stray or missing files";
        for (const auto& [name, contents] : want)
            if (contents != kAnything && files.count(name) > 0) {
                // EXPECT_TRUE on the comparison, since EXPECT_EQ would print both files, some
                // hundred thousand bytes, on a mismatch.
                EXPECT_TRUE(files[name] == Expected(contents)) << name << " holds the wrong data";
            }
    }

    testsupport::ScratchDir dir_;
    fs::path cwd_;
    std::string original_, previous_;
};

// Also the state after a take back that succeeded: no journal, CCODE.NEW or CCODE.PRV remains, and
// CCODE.OLD is the earlier backup again.
const Files kUnchanged = {
    {"CCODE.DAT", kOriginal}, {"CCODE.OLD", kPrevious}, {"CODECNV.FLG", kAnything}};
// The original has become the backup; the earlier backup, the flag file and the journal are gone.
const Files kDone = {{"CCODE.DAT", kNewLayout}, {"CCODE.OLD", kOriginal}};

struct FaultCase {
    const char* name;
    std::vector<Fault> faults;
    int result;
    Files left;
    const char* says;  // part of the message; "" for no message at all
};

TEST_F(TarbenConversion, EveryFailedStepKeepsTheCompanyCodesAndTheNextRunFinishes) {
    const char* const kUnchangedSays = "CCODE.DAT is unchanged.";
    const char* const kTakeBackFailed = "could not be taken back";
    // The converted file is in place but no tidying has been done. Both a failed directory flush
    // and a failed delete of CCODE.PRV must stop here, with the later deletes not tried.
    const Files kSwitched = {{"CCODE.DAT", kNewLayout},
                             {"CCODE.OLD", kOriginal},
                             {"CCODE.PRV", kPrevious},
                             {"CODECNV.FLG", kAnything},
                             {"CODECNV.JNL", kAnything}};
    // In the order of the conversion's steps. Where two faults are given, the first starts the
    // take back and the second breaks it: when renaming CCODE.PRV back fails, CCODE.NEW and the
    // copy under CCODE.OLD are already removed, so neither is in the list of files left.
    const FaultCase cases[] = {
        {"create of the journal",
         {{kCreate, "CODECNV.TMP"}},
         kStepFailed,
         kUnchanged,
         kUnchangedSays},
        {"write of the journal",
         {{kWrite, "CODECNV.TMP"}},
         kStepFailed,
         kUnchanged,
         kUnchangedSays},
        {"rename of the journal",
         {{kRename, "CODECNV.TMP"}},
         kStepFailed,
         kUnchanged,
         kUnchangedSays},
        {"flush of the directory after the journal",
         {{kFlushDir, "CODECNV.JNL"}},
         kStepFailed,
         kUnchanged,
         kUnchangedSays},
        {"create of the new file",
         {{kCreate, "CCODE.NEW"}},
         kStepFailed,
         kUnchanged,
         kUnchangedSays},
        {"write of the new file", {{kWrite, "CCODE.NEW"}}, kStepFailed, kUnchanged, kUnchangedSays},
        {"flush of the new file", {{kFlush, "CCODE.NEW"}}, kStepFailed, kUnchanged, kUnchangedSays},
        {"close of the new file", {{kClose, "CCODE.NEW"}}, kStepFailed, kUnchanged, kUnchangedSays},
        {"rename of the earlier CCODE.OLD aside",
         {{kRename, "CCODE.OLD"}},
         kStepFailed,
         kUnchanged,
         kUnchangedSays},
        {"create of the copy as CCODE.OLD",
         {{kCreate, "CCODE.OLD"}},
         kStepFailed,
         kUnchanged,
         kUnchangedSays},
        {"write of the copy as CCODE.OLD",
         {{kWrite, "CCODE.OLD"}},
         kStepFailed,
         kUnchanged,
         kUnchangedSays},
        {"flush of the copy as CCODE.OLD",
         {{kFlush, "CCODE.OLD"}},
         kStepFailed,
         kUnchanged,
         kUnchangedSays},
        {"flush of the directory before the switch",
         {{kFlushDir, "CCODE.DAT"}},
         kStepFailed,
         kUnchanged,
         kUnchangedSays},
        {"naming the new file CCODE.DAT",
         {{kReplace, "CCODE.NEW"}},
         kStepFailed,
         kUnchanged,
         "The converted file could not be named CCODE.DAT. CCODE.DAT is unchanged."},
        // The take back fails too: the journal stays for the next run.
        {"switch, then deleting CCODE.NEW",
         {{kReplace, "CCODE.NEW"}, {kRemove, "CCODE.NEW"}},
         kStepFailed,
         {{"CCODE.DAT", kOriginal},
          {"CCODE.NEW", kNewLayout},
          {"CCODE.OLD", kOriginal},
          {"CCODE.PRV", kPrevious},
          {"CODECNV.FLG", kAnything},
          {"CODECNV.JNL", kAnything}},
         kTakeBackFailed},
        {"switch, then renaming the earlier backup back",
         {{kReplace, "CCODE.NEW"}, {kRename, "CCODE.PRV"}},
         kStepFailed,
         {{"CCODE.DAT", kOriginal},
          {"CCODE.PRV", kPrevious},
          {"CODECNV.FLG", kAnything},
          {"CODECNV.JNL", kAnything}},
         kTakeBackFailed},
        // After the switch: converted, and the journal stays until the
        // tidying is done.
        {"flush of the directory after the switch",
         {{kFlushDir, "CCODE.DAT", 2}},
         kConverted,
         kSwitched,
         "the directory could not be flushed to disk"},
        {"delete of the earlier backup",
         {{kRemove, "CCODE.PRV"}},
         kConverted,
         kSwitched,
         "CCODE.PRV (the earlier CCODE.OLD) could not be deleted"},
        {"look-up of CODECNV.FLG",
         {{kProbe, "CODECNV.FLG"}},
         kConverted,
         {{"CCODE.DAT", kNewLayout},
          {"CCODE.OLD", kOriginal},
          {"CODECNV.FLG", kAnything},
          {"CODECNV.JNL", kAnything}},
         "CODECNV.FLG could not be looked up"},
        {"delete of CODECNV.FLG",
         {{kRemove, "CODECNV.FLG"}},
         kConverted,
         {{"CCODE.DAT", kNewLayout},
          {"CCODE.OLD", kOriginal},
          {"CODECNV.FLG", kAnything},
          {"CODECNV.JNL", kAnything}},
         "CODECNV.FLG could not be deleted"},
        {"delete of the journal",
         {{kRemove, "CODECNV.JNL"}},
         kConverted,
         {{"CCODE.DAT", kNewLayout}, {"CCODE.OLD", kOriginal}, {"CODECNV.JNL", kAnything}},
         "CODECNV.JNL could not be deleted"},
        {"close of the read-only CCODE.DAT", {{kClose, "CCODE.DAT"}}, kConverted, kDone, ""},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFiles();
        std::string said;
        EXPECT_EQ(Run(c.faults, &said), c.result) << said;
        // Without this a case could pass although its fault never struck, for instance after a
        // file is renamed in the program. A fault with nth 2 needs at least two calls.
        for (const Fault& f : c.faults)
            EXPECT_GE((calls[{f.op, f.file}]), f.nth) << "a step was never reached";
        // Searching for an empty text succeeds in any message, so a case that wants silence needs
        // its own comparison.
        if (c.says[0] == '\0') {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
        }
        ExpectFiles(c.left);

        // The next run, with nothing failing, converts or finishes; a
        // conversion that is complete is refused.
        bool journalLeft = false;
        for (const auto& [name, contents] : c.left)
            journalLeft = journalLeft || std::string(name) == "CODECNV.JNL";
        // A failed step was taken back or left its journal, so the next run converts. A converted
        // result with the journal left is finished and also gives kConverted; without the journal,
        // as after the failed close of CCODE.DAT, nothing is left to do and the answer is
        // kAlreadyNew.
        const bool complete = c.result == kConverted && !journalLeft;
        EXPECT_EQ(Run({}, &said), complete ? kAlreadyNew : kConverted) << said;
        // Wherever the first run stopped, the second must end in the same state.
        ExpectFiles(kDone);
    }
}

// A look-up that fails is never taken for absence: the run stops, names the
// file it could not read, and changes nothing, whatever state it found.
TEST_F(TarbenConversion, AFailedLookupStopsAndChangesNothing) {
    // With no faults to set up, no first run is made and the look-up fails on the files as
    // WriteFiles left them.
    const std::vector<Fault> kFresh = {};
    // The journal left beside the old CCODE.DAT, and beside the new one.
    const std::vector<Fault> kBeforeSwitch = {{kReplace, "CCODE.NEW"}, {kRemove, "CCODE.NEW"}};
    // The switch has succeeded and the tidying stops at its first delete, so the journal stays
    // beside the converted CCODE.DAT.
    const std::vector<Fault> kAfterSwitch = {{kRemove, "CCODE.PRV"}};
    const struct {
        const char* state;
        std::vector<Fault> setup;
        Fault lookup;
    } cases[] = {
        {"fresh", kFresh, {kProbe, "CODECNV.JNL"}},
        {"fresh", kFresh, {kProbe, "CCODE.DAT"}},
        {"fresh", kFresh, {kOpen, "CCODE.DAT"}},
        {"fresh", kFresh, {kRead, "CCODE.DAT"}},
        {"fresh", kFresh, {kChecksum, "CCODE.OLD"}},
        {"fresh", kFresh, {kProbe, "CCODE.NEW"}},
        {"fresh", kFresh, {kProbe, "CCODE.PRV"}},
        {"fresh", kFresh, {kProbe, "CODECNV.TMP"}},
        {"before the switch", kBeforeSwitch, {kOpen, "CODECNV.JNL"}},
        {"before the switch", kBeforeSwitch, {kChecksum, "CCODE.DAT"}},
        {"before the switch", kBeforeSwitch, {kProbe, "CCODE.NEW"}},
        {"before the switch", kBeforeSwitch, {kChecksum, "CCODE.PRV"}},
        {"before the switch", kBeforeSwitch, {kChecksum, "CCODE.OLD"}},
        {"after the switch", kAfterSwitch, {kChecksum, "CCODE.DAT"}},
        {"after the switch", kAfterSwitch, {kChecksum, "CCODE.OLD"}},
        {"after the switch", kAfterSwitch, {kProbe, "CCODE.NEW"}},
        {"after the switch", kAfterSwitch, {kChecksum, "CCODE.PRV"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.state) + ", " + c.lookup.file);
        WriteFiles();
        if (!c.setup.empty()) Run(c.setup);
        // Taken after the setup run, since the state it left is the one that must survive the
        // failed look-up.
        const auto before = Snapshot(".");
        std::string said;
        EXPECT_EQ(Run({c.lookup}, &said), kLookupFailed) << said;
        // Run has reset the counts, so this speaks of the second run and not of look-ups made
        // during the setup.
        EXPECT_GE((calls[{c.lookup.op, c.lookup.file}]), 1) << "never looked up";
        EXPECT_NE(said.find(std::string(c.lookup.file) + " could not be read"), std::string::npos)
            << said;
        // Compares contents as well as names, so a file rewritten under its own name is noticed
        // too.
        EXPECT_TRUE(Snapshot(".") == before) << "a file was changed";
    }
}

// Files that no conversion of this program leaves are reported with what to
// do, and left as they are.
TEST_F(TarbenConversion, FilesItDidNotLeaveAreReportedAndKept) {
    const std::vector<Fault> kBeforeSwitch = {{kReplace, "CCODE.NEW"}, {kRemove, "CCODE.NEW"}};
    const std::vector<Fault> kAfterSwitch = {{kRemove, "CCODE.PRV"}};
    // Two of the changes keep the size at 98,400 bytes, so that size alone cannot give them away:
    // 399 records plus record 7 in place of the last, and the original less its first byte with a
    // blank added at the end.
    const struct {
        const char* name;
        std::vector<Fault> setup;
        // Applied between the setup run and the run under test, to put the files into a state that
        // the conversion did not leave.
        std::function<void()> change;
        const char* says;
    } cases[] = {
        {"a CCODE.NEW of someone else's",
         {},
         [] { WriteBytes("CCODE.NEW", "notes"); },
         "Move CCODE.NEW elsewhere"},
        {"a CCODE.PRV of someone else's",
         {},
         [] { WriteBytes("CCODE.PRV", "notes"); },
         "Move CCODE.PRV elsewhere"},
        {"a CODECNV.TMP that is no journal",
         {},
         [] { WriteBytes("CODECNV.TMP", "notes"); },
         "Move CODECNV.TMP elsewhere"},
        {"a journal of something else",
         {},
         [] { WriteBytes("CODECNV.JNL", "CODECNV journal 2"); },
         "CODECNV.JNL is not a journal of this program"},
        {"CCODE.DAT changed beside the journal", kBeforeSwitch,
         [] { WriteBytes("CCODE.DAT", RecordFile(399) + OldRecord(7)); },
         "CCODE.DAT has changed since a conversion that was cut short began"},
        {"CCODE.DAT gone beside the journal", kBeforeSwitch, [] { fs::remove("CCODE.DAT"); },
         "CCODE.DAT is missing"},
        {"the earlier backup changed", kBeforeSwitch, [] { WriteBytes("CCODE.PRV", "other"); },
         "CCODE.PRV is not the earlier CCODE.OLD"},
        {"CCODE.OLD changed after the switch", kAfterSwitch,
         [] { WriteBytes("CCODE.OLD", RecordFile(400).substr(1) + " "); },
         "CCODE.OLD is not the file it came from"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFiles();
        if (!c.setup.empty()) Run(c.setup);
        // Must precede the snapshot, or the test's own change would count as one made by the
        // conversion.
        c.change();
        const auto before = Snapshot(".");
        std::string said;
        // No fault is injected here: the refusal has to come from what the files hold.
        EXPECT_EQ(Run({}, &said), kUnexplained) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_NE(said.find("No file was changed."), std::string::npos) << said;
        EXPECT_TRUE(Snapshot(".") == before) << "a file was changed";
    }
}

TEST_F(TarbenConversion, NewLayoutHasTheFreeRunsInPlace) {
    std::string out(static_cast<std::size_t>(kNewFileSize), '\0');
    BuildNewLayout(reinterpret_cast<const uint8_t*>(original_.data()),
                   reinterpret_cast<uint8_t*>(out.data()));
    // New record ranges and what they hold: an old record offset, or free.
    struct Run {
        // Both ends are included. In the run {175, 310, 150}, new record 180 holds old record 150
        // + 180 - 175 = 155.
        int first, last, oldFirst;  // oldFirst -1: free records
    };
    // The runs follow each other without a gap from 0 to 499. Those of 150, 136 and 114 records
    // take up the 400 old ones in order; the free runs of 25 and 75 make up the other 100.
    const Run runs[] = {
        {0, 149, 0}, {150, 174, -1}, {175, 310, 150}, {311, 385, -1}, {386, 499, 286}};
    // ASSERT_EQ stops at the first wrong record, as one shifted run would otherwise report every
    // record after it.
    for (const Run& r : runs)
        for (int m = r.first; m <= r.last; ++m)
            ASSERT_EQ(RecordAt(out, m),
                      r.oldFirst < 0 ? FreeRecord() : OldRecord(r.oldFirst + m - r.first))
                << "new record " << m;
}

}  // namespace
