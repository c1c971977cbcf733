// The record tool's commands: create, dump, apply, check.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <vector>

#include "suite/host/files.h"
#include "suite/render/cp437.h"
#include "suite/store/check.h"
#include "suite/store/store.h"
#include "suite/store/tools/json_line.h"
#include "suite/store/tools/record_ops.h"
#include "suite/store/tools/recordtool.h"

namespace {

// Records longer than a client record (other programs may write them) are
// still dumped whole up to this size.
constexpr std::size_t kDumpBufferSize = 1 << 20;
// Shortest index entry: length word, three key bytes, data block number.
constexpr long kShortestEntry = 7;
// How a tab of a key is shown in the people's dump.
constexpr char kTabMark[] = "\xE2\x86\x92";  // U+2192

std::string StatusWords(uint16_t status) {
    switch (status) {
        case kStoreOk:
            return "done";
        case kStoreNotFound:
            return "not found";
        case kStoreDamaged:
            return "the pair is damaged (run recordtool check)";
        case kStoreAccessFailed:
            return "a file of the pair would not open, lock or read";
        case kStoreWriteError:
            return "writing the pair failed or would pass the block limit";
        case kStoreTruncated:
            return "the record is too long to read";
        case kStoreRefused:
            return "the store refused the request";
    }
    return "status " + std::to_string(status);
}

bool OpenPair(const std::string& shown, const ToolOutput& io) {
    OpenRecordSet(0);
    if (SelectedSet.StoreStatus == kStoreOk) return true;
    std::string why = SelectedSet.StoreStatus == kStoreNotFound
                          ? "it cannot be opened"
                          : StatusWords(SelectedSet.StoreStatus);
    ToolMessage(io, "cannot open the pair " + shown + ": " + why);
    return false;
}

// Everything written to out must have arrived (a dump into a full disk
// must not look like a complete dump).
int FinishOutput(const ToolOutput& io, int status) {
    if (std::fflush(io.out) != 0 || std::ferror(io.out)) {
        ToolMessage(io, std::string("writing the output failed: ") + std::strerror(errno));
        return kToolFailed;
    }
    return status;
}

// Command-line text (UTF-8) as PC characters.
bool Utf8ToPcText(const std::string& utf8, std::string* bytes, std::string* problem) {
    static const char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    bytes->clear();
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char lead = static_cast<unsigned char>(utf8[i]);
        std::size_t extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        bool valid = (lead < 0x80 || lead >= 0xC2) && lead <= 0xF4 && utf8.size() - i > extra;
        for (std::size_t k = 1; valid && k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = c << 6 | (next & 0x3F);
        }
        if (!valid || c < kLeast[extra]) {
            *problem = "is not valid UTF-8";
            return false;
        }
        int b = host::UnicodeToCp437(c);
        if (b <= 0) {
            *problem = "holds a character the PC character set has no place for";
            return false;
        }
        bytes->push_back(static_cast<char>(b));
        i += 1 + extra;
    }
    return true;
}

void AppendPeopleRecord(std::string* out, std::string_view key, std::string_view text) {
    AppendCp437Shown(out, key, kTabMark);
    out->push_back('\n');
    for (std::size_t at = 0; at < text.size(); at += kLineLength) {
        *out += "    ";
        AppendCp437Shown(out, text.substr(at, kLineLength), {});
        out->push_back('\n');
    }
    out->push_back('\n');
}

bool ReadWhole(const std::string& path, std::string* content) {
    if (path == "-") {
        content->assign(std::istreambuf_iterator<char>(std::cin), {});
        return !std::cin.bad();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    content->assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

}  // namespace

void AppendCp437Shown(std::string* out, std::string_view bytes, std::string_view tabMark) {
    for (char c : bytes) {
        if (c == '\t' && !tabMark.empty()) {
            out->append(tabMark);
        } else {
            host::AppendUtf8(*out, host::Cp437ToUnicode(static_cast<uint8_t>(c)));
        }
    }
}

int CreateCommand(const std::string& base, const std::string* header, const ToolOutput& io) {
    std::string headerBytes;
    if (header != nullptr) {
        std::string problem;
        if (!Utf8ToPcText(*header, &headerBytes, &problem)) {
            ToolMessage(io, "the header text " + problem);
            return kToolFailed;
        }
        if (headerBytes.size() > static_cast<std::size_t>(kHeaderTextLength)) {
            ToolMessage(io, "the header text is longer than " + std::to_string(kHeaderTextLength) +
                                " characters");
            return kToolFailed;
        }
    }
    std::string shown;
    if (!PreparePair(base, false, io, &shown)) return kToolFailed;
    if (!SafeToChange(io)) return kToolUnsafeMount;
    for (const char* ext : {".DB1", ".DB2"}) {
        std::string file = std::string(SelectedSet.BaseName) + ext;
        if (host::FileExists(file.c_str())) {
            ToolMessage(io, file + " exists already; nothing was changed");
            return kToolFailed;
        }
    }
    std::memcpy(SelectedSet.HeaderText, headerBytes.c_str(), headerBytes.size() + 1);
    StoreWriteFailed = 0;
    uint16_t result = CreateRecordFiles();
    if (result == kStoreOk && StoreWriteFailed == 0) {
        std::fprintf(io.out, "created %s.DB1 and %s.DB2\n", shown.c_str(), shown.c_str());
        return FinishOutput(io, kToolOk);
    }
    ToolMessage(io, "cannot create the pair " + shown + ": " +
                        (result == kStoreExists ? "it exists already" : StatusWords(result)));
    return kToolFailed;
}

namespace {

// The walk of a dump, the records appended to out as they are shown;
// kToolOk, or kToolFailed (said why) with out holding the records before
// the failure.
int DumpRecords(bool json, const ToolOutput& io, std::string* out) {
    // A sound walk meets each entry of the index file at most once.
    std::string indexName = std::string(SelectedSet.BaseName) + SelectedSet.IndexExt;
    int handle = host::OpenFile(indexName.c_str(), host::kFileRead, host::kFileRaw);
    long indexSize = handle >= 0 ? host::FileSize(handle) : -1;
    if (handle >= 0) (void)host::CloseFile(handle);  // read only
    long mostRecords = indexSize > 0 ? indexSize / kShortestEntry + 1 : 0;

    std::vector<char> buffer(kDumpBufferSize);
    long count = 0;
    SelectedSet.CurrentKey[0] = '\0';
    for (;;) {
        NextRecord();
        uint16_t status = SelectedSet.StoreStatus;
        if (status == kStoreNotFound) break;
        if (status != kStoreOk) {
            ToolMessage(io, "the walk stopped after " + std::to_string(count) +
                                " records: " + StatusWords(status));
            return kToolFailed;
        }
        if (++count > mostRecords) {
            ToolMessage(io, "the walk does not end: the pair is damaged (run recordtool check)");
            return kToolFailed;
        }
        std::string key = SelectedSet.CurrentKey;
        ReadRecord(buffer.data(), buffer.size());
        if (SelectedSet.StoreStatus != kStoreOk) {
            std::string shownKey;
            AppendJsonString(&shownKey, key);
            ToolMessage(io, "cannot read the record " + shownKey + ": " +
                                StatusWords(SelectedSet.StoreStatus));
            return kToolFailed;
        }
        std::string_view text(buffer.data());
        if (json) {
            *out += "{\"key\": ";
            AppendJsonString(out, key);
            *out += ", \"text\": ";
            AppendJsonString(out, text);
            *out += "}\n";
        } else {
            AppendPeopleRecord(out, key, text);
        }
    }
    return kToolOk;
}

}  // namespace

int DumpCommand(const std::string& base, bool json, const ToolOutput& io) {
    std::string shown;
    if (!PreparePair(base, true, io, &shown) || !OpenPair(shown, io)) return kToolFailed;
    // The whole walk is one held operation: the files and their locks are
    // taken by its first step and kept to its end, so the pair is read
    // once, in large pieces, and other workstations wait until it is let
    // go. The records are shown only then, so a reader of the output that
    // takes its time (a pager) keeps nobody waiting.
    SelectedSet.KeepOpen = 1;
    std::string out;
    int result = DumpRecords(json, io, &out);
    // Reading only: the pair is let go, not closed, which would stamp its
    // header. What the walk mended is written through before the locks go.
    if (ReleaseRecordSet() != kStoreOk && result == kToolOk) {
        ToolMessage(io, "the walk ended, but " + StatusWords(kStoreWriteError));
        result = kToolFailed;
    }
    std::fwrite(out.data(), 1, out.size(), io.out);
    return FinishOutput(io, result);
}

int ApplyCommand(const std::string& base, const std::string& opsPath, const ToolOutput& io) {
    std::string content;
    if (!ReadWhole(opsPath, &content)) {
        ToolMessage(io, "cannot read " + opsPath + ": " + std::strerror(errno));
        return kToolFailed;
    }
    std::vector<RecordOp> ops;
    std::vector<std::string> errors;
    if (!ParseRecordOps(content, &ops, &errors)) {
        for (const std::string& e : errors) ToolMessage(io, opsPath + ": " + e);
        ToolMessage(io, "nothing was applied");
        return kToolFailed;
    }
    std::string shown;
    if (!PreparePair(base, true, io, &shown)) return kToolFailed;
    if (!SafeToChange(io)) return kToolUnsafeMount;
    if (!OpenPair(shown, io)) return kToolFailed;

    // Each request is one locked operation: ReplaceRecord and DeleteRecord
    // act only on a record with exactly the key and say whether it was
    // there, so no separate look-up (which another workstation's change
    // could answer wrongly in between) is made first.
    StoreWriteFailed = 0;
    int result = kToolOk;
    std::size_t done = 0, notFound = 0, blocked = 0, tried = 0;
    for (const RecordOp& op : ops) {
        std::memcpy(SelectedSet.CurrentKey, op.key.c_str(), op.key.size() + 1);
        uint16_t status = kStoreOk;
        switch (op.kind) {
            case RecordOpKind::Add:
                AddRecord(op.text.c_str());
                status = SelectedSet.StoreStatus;
                break;
            case RecordOpKind::Replace:
                ReplaceRecord(op.text.c_str());
                status = SelectedSet.StoreStatus;
                break;
            case RecordOpKind::Delete:
                status = DeleteRecord();
                break;
        }
        ++tried;
        std::string line = "{\"line\": " + std::to_string(op.line) + ", \"op\": \"" +
                           RecordOpName(op.kind) + "\", \"key\": ";
        AppendJsonString(&line, op.key);
        line += ", \"StoreStatus\": " + std::to_string(status) + "}\n";
        std::fwrite(line.data(), 1, line.size(), io.out);
        if (status >= kStoreDamaged || StoreWriteFailed != 0) {
            ToolMessage(io,
                        "stopped at line " + std::to_string(op.line) + " of " + opsPath + ": " +
                            StatusWords(status == kStoreOk ? uint16_t{kStoreWriteError} : status) +
                            "; the lines before it were applied, none after it");
            result = kToolFailed;
            break;
        }
        if (status == kStoreOk) {
            ++done;
        } else if (op.kind == RecordOpKind::Add) {
            ++blocked;
        } else {
            ++notFound;
        }
    }
    CloseRecordSet();
    std::string summary = std::to_string(ops.size()) + " requests: " + std::to_string(done) +
                          " done, " + std::to_string(notFound) + " not found, " +
                          std::to_string(blocked) + " blocked";
    if (result == kToolFailed)
        summary += ", 1 failed, " + std::to_string(ops.size() - tried) + " not tried";
    ToolMessage(io, summary);
    if (result == kToolOk && done < ops.size()) result = kToolNotAllDone;
    return FinishOutput(io, result);
}

int CheckCommand(const std::string& base, const ToolOutput& io) {
    std::string shown;
    if (!PreparePair(base, true, io, &shown)) return kToolUnusable;
    // One held operation, as for dump: the check reads each block once,
    // in large pieces, under locks it keeps from its first read to its last.
    SelectedSet.KeepOpen = 1;
    PairCheck check;
    int result = CheckRecordPair(&check);
    ReleaseRecordSet();
    if (result == kPairUnreadable) {
        ToolMessage(io, "cannot read the pair " + shown);
        return FinishOutput(io, kToolUnusable);
    }
    for (const std::string& m : check.damage) std::fprintf(io.out, "%s\n", m.c_str());
    for (const std::string& m : check.notes) std::fprintf(io.out, "note: %s\n", m.c_str());
    if (result == kPairSound) {
        std::fprintf(io.out, "%s: the pair is sound, %ld live records\n", shown.c_str(),
                     check.liveRecords);
        return FinishOutput(io, kToolOk);
    }
    std::fprintf(io.out, "%s: the pair is damaged (%zu faults listed)\n", shown.c_str(),
                 check.damage.size());
    return FinishOutput(io, kToolFailed);
}
