// One damaged-pair run of the fuzz harness: the input taken apart into a
// record file pair and a script of store operations, and the script run.
#include "suite/store/fuzz/fuzz_pair.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <vector>

#include "suite/runtime/config.h"
#include "suite/store/check.h"
#include "suite/store/store.h"

namespace {

// Far more steps than any walk of a pair made from a fuzz input can take
// (an 8 KB index holds fewer than 1,200 entries).
constexpr int kMostWalkSteps = 20000;

// Takes the input apart from front to back. Past its end Byte gives 0 and Bytes gives a shorter or
// empty string, so an input of any length, even none, still decodes to a run.
class InputReader {
  public:
    InputReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::size_t Word() {
        // Low byte first, as MakeFuzzInput writes it: 0x34 then 0x12 gives 0x1234. The low byte
        // has its own statement because the operands of | have no fixed order of evaluation.
        std::size_t low = Byte();
        return low | static_cast<std::size_t>(Byte()) << 8;
    }
    std::string Bytes(std::size_t n) {
        // Cuts the request to what is left: asking for 5 with 3 bytes remaining gives 3, and at_
        // stops at size_.
        n = std::min(n, size_ - std::min(at_, size_));
        std::string out(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return out;
    }

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

bool WriteWholeFile(const char* name, const std::string& bytes) {
    int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // close stands first so that the descriptor is released even after a short or failed write,
    // which still makes the result false.
    return ::close(fd) == 0 && ok;
}

std::string ReadWholeFile(const char* name) {
    std::string bytes;
    int fd = ::open(name, O_RDONLY);
    if (fd < 0) return bytes;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
    ::close(fd);
    return bytes;
}

// The default handler ends the process. Returning instead lets ReportStoreFatal set its error
// status, and the run goes on to its next operation.
void IgnoreFatal(const char*) {}

void SetKey(const std::string& key) {
    std::size_t n = std::min(key.size(), sizeof SelectedSet.CurrentKey - 1);
    std::memcpy(SelectedSet.CurrentKey, key.data(), n);
    SelectedSet.CurrentKey[n] = '\0';
}

// The length byte is taken modulo 16, so a key has 0 to 15 bytes: 18 asks for 2. Empty keys and
// keys with odd bytes do occur.
std::string KeyArgument(InputReader& in) {
    return in.Bytes(in.Byte() % 16);
}

// A text with words and space runs of 1 to 7 (so some are coded), or one
// run longer than a single space-run code can hold.
std::string TextArgument(InputReader& in) {
    uint8_t t = in.Byte();
    if (t == 255) return std::string(1500, ' ') + "x";
    std::string text;
    std::size_t length = 2u * t;
    // Words have 1 to 5 letters, and the text is cut at twice t. For t = 3 the length is 6: "D",
    // four spaces, then "K", where the second word is cut short. t = 0 gives an empty text.
    for (int word = 0; text.size() < length; ++word) {
        for (int i = 0; i <= word % 5 && text.size() < length; ++i)
            text.push_back(static_cast<char>('A' + (word * 7 + i + t) % 26));
        for (int i = 0; i <= (word * 3 + t) % 7 && text.size() < length; ++i) text.push_back(' ');
    }
    return text;
}

// Store order: directory slot first, then the key's bytes as unsigned values.
bool Before(const std::string& a, const std::string& b) {
    int sa = SlotOfKey(a.c_str());
    int sb = SlotOfKey(b.c_str());
    if (sa != sb) return sa < sb;
    // The extra byte takes in the shorter key's closing zero, so "AB" sorts before "ABC"; without
    // it the two would compare equal. Equal keys give false, which makes the order strict.
    return std::memcmp(a.c_str(), b.c_str(), std::min(a.size(), b.size()) + 1) < 0;
}

// The walks return an empty string when their rules hold, else the fault in words. Ending, and
// meeting no key twice, are asked of damaged pairs too; store order only when sound_ is set.
class FuzzRun {
  public:
    explicit FuzzRun(bool sound) : sound_(sound) {}

    std::string Walk(std::vector<char>& buffer) {
        SelectedSet.CurrentKey[0] = '\0';
        std::set<std::string> seen;
        std::string last;
        for (int step = 0;; ++step) {
            if (step > kMostWalkSteps) return "a forward walk does not end";
            NextRecord();
            // Any status but kStoreOk ends the walk without a fault, whether the records ran out
            // or the store reported damage.
            if (SelectedSet.StoreStatus != kStoreOk) return "";
            std::string key = SelectedSet.CurrentKey;
            if (!seen.insert(key).second) return "a forward walk met the key \"" + key + "\" twice";
            if (sound_ && !last.empty() && !Before(last, key))
                return "a forward walk of a sound pair left store order at \"" + key + "\"";
            last = key;
            ReadRecord(buffer.data(), buffer.size());
        }
    }

    std::string WalkBack() {
        // The first step from a key the store does not hold goes to the
        // first record, wherever that is; from then on every step must go
        // back, until the walk stays on the first record.
        std::set<std::string> seen;
        std::string last;
        for (int step = 0;; ++step) {
            if (step > kMostWalkSteps) return "a backward walk does not end";
            PreviousRecord();
            std::string key = SelectedSet.CurrentKey;
            // A repeated last key is how the walk ends on the first record, so this test must come
            // before the one on seen, which would report that key as met twice.
            if (SelectedSet.StoreStatus != kStoreOk || key.empty() || key == last) return "";
            if (!seen.insert(key).second)
                return "a backward walk met the key \"" + key + "\" twice";
            if (sound_ && step > 0 && !Before(key, last))
                return "a backward walk of a sound pair left store order at \"" + key + "\"";
            last = key;
        }
    }

  private:
    bool sound_;
};

}  // namespace

// Builds the layout RunFuzzPair reads: two choice bytes, each file behind its two-byte length,
// then the operations. An index file "AB" and an empty data file give 02 00 41 42 00 00 after the
// choices. Files are cut at 65535 bytes, the most a length can say.
std::string MakeFuzzInput(uint8_t flags, uint8_t blockSizeChoice, const std::string& indexFile,
                          const std::string& dataFile, const std::string& ops) {
    std::string input;
    input.push_back(static_cast<char>(flags));
    input.push_back(static_cast<char>(blockSizeChoice));
    for (const std::string* file : {&indexFile, &dataFile}) {
        std::size_t n = std::min<std::size_t>(file->size(), 0xFFFF);
        input.push_back(static_cast<char>(n & 0xFF));
        input.push_back(static_cast<char>(n >> 8));
        input.append(*file, 0, n);
    }
    return input + ops;
}

// Returns an empty string when the run kept all its rules, else the first failure. It overwrites
// the pair in the working directory and sets the store's global state afresh, so two runs must not
// share a directory at the same time.
std::string RunFuzzPair(const uint8_t* data, std::size_t size) {
    InputReader in(data, size);
    uint8_t flags = in.Byte();
    uint8_t blockSizeChoice = in.Byte();
    std::string indexFile = in.Bytes(in.Word());
    std::string dataFile = in.Bytes(in.Word());
    bool locks = (flags & 1) != 0;

    if (!WriteWholeFile("FUZZ.DB1", indexFile) || !WriteWholeFile("FUZZ.DB2", dataFile))
        return "cannot write the pair into the working directory";
    if (locks) {
        if (!WriteWholeFile("DB.LOK", "")) return "cannot write DB.LOK";
    } else {
        ::unlink("DB.LOK");  // a workstation "00" needs none
    }
    std::strcpy(Config.StationCode, locks ? " 11" : " 00");
    Config.DataPath[0] = '\0';
    SetStoreFatalHandler(IgnoreFatal);
    ResetRecordSet();
    std::strcpy(SelectedSet.BaseName, "FUZZ");
    std::strcpy(SelectedSet.IndexExt, ".DB1");
    std::strcpy(SelectedSet.DataExt, ".DB2");
    // Sizes run from 3 to 256: choice 0 gives 3, 253 gives 256 and 254 starts again at 3. The
    // smallest leaves one text byte before a block's two-byte link.
    SelectedSet.DataBlockSize = (flags & 2) != 0 ? 3 + blockSizeChoice % 254 : 128;
    StoreWriteFailed = 0;

    std::vector<std::string> faults;
    // Soundness is settled before any operation runs, since it decides what the walks and the last
    // check may demand. Comparing the files next holds the check to its promise to write nothing.
    bool sound = CheckRecordFiles(&faults) == kPairSound;
    if (ReadWholeFile("FUZZ.DB1") != indexFile || ReadWholeFile("FUZZ.DB2") != dataFile)
        return "checking the pair changed its files";
    FuzzRun run(sound);
    std::vector<char> walkBuffer(kRecordBufferSize);
    std::string failure;

    OpenRecordSet(0);
    // Each operation is one byte followed by its own arguments. An operation whose arguments run
    // out still runs, with zeros or shorter strings in their place.
    for (int n = 0; n < kFuzzMaxOps && !in.Empty() && failure.empty(); ++n) {
        switch (in.Byte() % kFuzzOpCount) {
            case kFuzzFirst:
                SelectedSet.CurrentKey[0] = '\0';
                NextRecord();
                break;
            case kFuzzNext:
                NextRecord();
                break;
            case kFuzzPrevious:
                PreviousRecord();
                break;
            case kFuzzRead: {
                // Exactly the size asked for, so that the sanitizer sees
                // any byte written past it.
                std::vector<char> buffer(1 + 100u * in.Byte());
                ReadRecord(buffer.data(), buffer.size());
                break;
            }
            case kFuzzAdd: {
                SetKey(KeyArgument(in));
                std::string text = TextArgument(in);
                AddRecord(text.c_str());
                break;
            }
            case kFuzzReplace: {
                SetKey(KeyArgument(in));
                std::string text = TextArgument(in);
                ReplaceRecord(text.c_str());
                break;
            }
            case kFuzzDelete:
                SetKey(KeyArgument(in));
                DeleteRecord();
                break;
            case kFuzzWalk:
                failure = run.Walk(walkBuffer);
                break;
            case kFuzzReopen:
                CloseRecordSet();
                OpenRecordSet(0);
                break;
            case kFuzzWalkBack:
                failure = run.WalkBack();
                break;
            case kFuzzKeepOpen:
                SelectedSet.KeepOpen = in.Byte() & 1;
                if (SelectedSet.KeepOpen == 0) EndAccess();
                break;
            case kFuzzCheck:
                CheckRecordFiles(&faults);
                break;
        }
    }
    // An operation may have left KeepOpen set, so it is cleared before EndAccess; only then must
    // FilesOpen be 0.
    SelectedSet.KeepOpen = 0;
    EndAccess();
    if (failure.empty() && SelectedSet.FilesOpen != 0) failure = "the pair's files stayed open";
    // Only a pair that began sound must end sound; one damaged from the start may stay so.
    if (failure.empty() && sound) {
        // Check operations in the script append to the same list, and an old message would
        // otherwise be shown as faults[0].
        faults.clear();
        if (CheckRecordFiles(&faults) != kPairSound)
            failure = "the operations damaged a sound pair: " +
                      (faults.empty() ? std::string("cannot read it") : faults[0]);
    }
    return failure;
}
