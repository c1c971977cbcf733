// The journal of a set of renames, and finding and finishing them after a
// stop.
#include "klendo/file_moves.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "suite/host/files.h"

namespace {

// Carries a set of renames through a stop by comparing what the disk holds with what the journal
// foretells. FormatJournal and ParseJournal turn a MoveJournal into checksummed text and back.
// FindMovePosition takes one mark per name through MarkOf and tries them against the states
// StateAfter computes, changing nothing; CompleteMoves then makes what is left, so it must be
// given the position found for the same journal. Every disk access of these steps goes through the
// MoveFiles table, and no state is kept between calls.
constexpr char kJournalTitle[] = "OFFICE FILE MOVES 1";

uint32_t Crc(const std::string& bytes) {
    uLong sum = crc32(0L, Z_NULL, 0);
    return static_cast<uint32_t>(
        crc32(sum, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Splits a line at its tabs (names never hold a tab).
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

bool Number(const std::string& text, int base, unsigned long long* value) {
    // strtoull reads an empty text as 0 and stops at its terminator, which would pass the test
    // below as a number.
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtoull(text.c_str(), &end, base);
    // The whole text must be used up: "12x" is refused, though *value has been set to 12 by then.
    return end != nullptr && *end == '\0';
}

// The order of the arguments matters: kAny counts only on the expected side, where it accepts even
// an absent file. Size and checksum are compared only when both are present.
bool Matches(const FileMark& actual, const FileMark& expected) {
    if (expected.kind == FileMark::kAny) return true;
    if (expected.kind != actual.kind) return false;
    return expected.kind == FileMark::kAbsent ||
           (expected.size == actual.size && expected.crc == actual.crc);
}

// Two absent files are not the same content here; the link test in FindMovePosition needs a file
// that really stands there.
bool SameContent(const FileMark& a, const FileMark& b) {
    return a.kind == FileMark::kPresent && b.kind == FileMark::kPresent && a.size == b.size &&
           a.crc == b.crc;
}

int HostWriteWhole(const char* dosPath, const std::string& bytes) {
    const int handle = host::CreateFile(dosPath, host::kFileRaw, true);
    if (handle < 0) return -1;
    int status =
        host::WriteFile(handle, bytes.data(), bytes.size()) == static_cast<long>(bytes.size()) ? 0
                                                                                               : -1;
    // A short write skips the flush, but the handle is closed on every path, and a failed close
    // also fails the write.
    if (status == 0 && host::FlushFile(handle) != 0) status = -1;
    if (host::CloseFile(handle) != 0) status = -1;
    return status;
}

int HostReadWhole(const char* dosPath, std::string* bytes) {
    // The probe comes first so that an absent file is told apart from one that cannot be opened; a
    // file that goes between the probe and the open counts as an error. *bytes is left as it was
    // until the open succeeds.
    const int found = host::ProbeFile(dosPath, nullptr);
    if (found != host::kFilePresent) return found;
    const int handle = host::OpenFile(dosPath, host::kFileRead, host::kFileRaw);
    if (handle < 0) return host::kFileProbeError;
    bytes->clear();
    char buffer[4096];
    for (;;) {
        const long n = host::ReadFile(handle, buffer, sizeof buffer);
        if (n < 0) {
            (void)host::CloseFile(handle);  // read only; the read error is reported
            return host::kFileProbeError;
        }
        if (n == 0) break;
        bytes->append(buffer, static_cast<std::size_t>(n));
    }
    return host::CloseFile(handle) == 0 ? host::kFilePresent : host::kFileProbeError;
}

}  // namespace

const MoveFiles& HostMoveFiles() {
    // The entries are matched to MoveFiles by position. rename and replace have the same
    // signature, as have remove and flushDirectory, so a swapped pair would still compile.
    static const MoveFiles files = {
        host::FileChecksum,   host::RenameFile, host::ReplaceFile, host::DeleteFile,
        host::FlushDirectory, HostWriteWhole,   HostReadWhole,     host::LastError,
    };
    return files;
}

// Fields are joined by tabs and lines by line ends with no escaping, so names, roles and the kind
// must hold neither. A present file gives six fields, an absent or any one four, which
// ParseJournal checks by count. An empty kind would be written but refused on reading.
std::string FormatJournal(const MoveJournal& journal) {
    std::string text = std::string(kJournalTitle) + "\n";
    text += "kind\t" + journal.kind + "\n";
    for (const auto& [name, mark] : journal.start) {
        char line[64];
        if (mark.kind == FileMark::kPresent)
            std::snprintf(line, sizeof line, "\t%lld\t%08x", mark.size, mark.crc);
        text += "file\t" + name + "\t" + mark.role + "\t" +
                (mark.kind == FileMark::kPresent  ? std::string("present") + line
                 : mark.kind == FileMark::kAbsent ? std::string("absent")
                                                  : std::string("any")) +
                "\n";
    }
    for (const FileMove& move : journal.moves)
        text += std::string(move.replace ? "replace" : "move") + "\t" + move.from + "\t" + move.to +
                "\n";
    char end[32];
    // The sum covers every byte before this line, the last line end included; ParseJournal cuts at
    // the same place.
    std::snprintf(end, sizeof end, "end\t%08x\n", Crc(text));
    return text + end;
}

// On false, *journal may be partly filled and must not be used.
bool ParseJournal(const std::string& bytes, MoveJournal* journal) {
    *journal = MoveJournal{};
    // The search runs from the back because the closing line is the last one. The test for a final
    // line end also keeps the length below from wrapping: after "end\t" there is then at least one
    // byte, so size - endAt - 5 is 0 or more.
    const std::size_t endAt = bytes.rfind("end\t");
    if (endAt == std::string::npos || bytes.empty() || bytes.back() != '\n') return false;
    unsigned long long sum = 0;
    if (!Number(bytes.substr(endAt + 4, bytes.size() - endAt - 5), 16, &sum) ||
        sum != Crc(bytes.substr(0, endAt)))
        return false;
    std::size_t pos = 0;
    bool titled = false;
    while (pos < endAt) {
        const std::size_t eol = bytes.find('\n', pos);
        const std::string line = bytes.substr(pos, eol - pos);
        pos = eol + 1;
        if (!titled) {
            if (line != kJournalTitle) return false;
            titled = true;
            continue;
        }
        const auto f = Fields(line);
        if (f[0] == "kind" && f.size() == 2) {
            journal->kind = f[1];
        } else if (f[0] == "file" && f.size() >= 4) {
            FileMark mark;
            mark.role = f[2];
            unsigned long long size = 0, crc = 0;
            if (f[3] == "present" && f.size() == 6 && Number(f[4], 10, &size) &&
                Number(f[5], 16, &crc)) {
                mark.kind = FileMark::kPresent;
                mark.size = static_cast<long long>(size);
                mark.crc = static_cast<uint32_t>(crc);
            } else if (f[3] == "absent" && f.size() == 4) {
                mark.kind = FileMark::kAbsent;
            } else if (f[3] == "any" && f.size() == 4) {
                mark.kind = FileMark::kAny;
            } else {
                return false;
            }
            journal->start.emplace_back(f[1], mark);
        } else if ((f[0] == "move" || f[0] == "replace") && f.size() == 3) {
            journal->moves.push_back({f[0] == "replace", f[1], f[2]});
        } else {
            return false;
        }
    }
    // Every rename's names are among the files.
    std::map<std::string, int> names;
    for (const auto& entry : journal->start) names[entry.first] = 1;
    for (const FileMove& move : journal->moves)
        if (!names.count(move.from) || !names.count(move.to) || move.from == move.to) return false;
    // A lone closing line with the sum 00000000 gets this far, since the CRC-32 of no bytes is 0;
    // the missing title refuses it.
    return titled && !journal->kind.empty();
}

// The role is left alone, and on a probe error the whole mark is.
int MarkOf(const MoveFiles& files, const std::string& name, FileMark* mark) {
    long long size = 0;
    uint32_t crc = 0;
    const int found = files.checksum(name.c_str(), &size, &crc);
    if (found == host::kFilePresent) {
        mark->kind = FileMark::kPresent;
        mark->size = size;
        mark->crc = crc;
    } else if (found == host::kFileAbsent) {
        mark->kind = FileMark::kAbsent;
    }
    return found;
}

std::vector<std::pair<std::string, FileMark>> StateAfter(const MoveJournal& journal,
                                                         std::size_t k) {
    auto state = journal.start;
    auto at = [&state](const std::string& name) -> FileMark& {
        for (auto& entry : state)
            if (entry.first == name) return entry.second;
        return state.front().second;  // names are checked when parsed
    };
    // A k beyond the last rename gives the final state. Example: A holds x, B is absent, C holds
    // y, with the moves A to B and C to A. k = 1 gives A absent, B x, C y; k = 2 gives A y, B x, C
    // absent.
    for (std::size_t i = 0; i < k && i < journal.moves.size(); ++i) {
        const FileMove& move = journal.moves[i];
        // Taken as a copy, since both entries are overwritten below. The role travels with the
        // content, and the emptied name keeps it too, so a message can still say what stood there.
        FileMark moved = at(move.from);
        at(move.to) = moved;
        FileMark gone;
        gone.role = moved.role;
        at(move.from) = gone;
    }
    return state;
}

MovePosition FindMovePosition(const MoveJournal& journal, const MoveFiles& files) {
    MovePosition position;
    std::vector<FileMark> actual(journal.start.size());
    // All names are read before any state is tried, so one unreadable file ends the search with no
    // position. The error is fetched at once, before another call can replace it.
    for (std::size_t i = 0; i < journal.start.size(); ++i) {
        if (MarkOf(files, journal.start[i].first, &actual[i]) == host::kFileProbeError) {
            position.result = kMovesUnreadable;
            position.failedName = journal.start[i].first;
            position.error = files.lastError();
            return position;
        }
    }
    // The furthest state the files match. Two states can look alike only
    // when the files they differ in hold the same bytes, and then going on
    // from either ends the same.
    for (std::size_t k = journal.moves.size() + 1; k-- > 0;) {
        const auto expected = StateAfter(journal, k);
        bool all = true;
        std::size_t leftover = journal.start.size();  // a rename's earlier name still there
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (Matches(actual[i], expected[i].second)) continue;
            // A rename made as a link and an unlink, stopped in between:
            // the file stands under both names.
            if (k > 0 && expected[i].first == journal.moves[k - 1].from &&
                !journal.moves[k - 1].replace && leftover == journal.start.size()) {
                const auto before = StateAfter(journal, k - 1);
                if (SameContent(actual[i], before[i].second)) {
                    leftover = i;
                    continue;
                }
            }
            all = false;
            break;
        }
        if (all) {
            position.result = kMovesDone;
            position.made = k;
            position.linkLeftover = leftover != journal.start.size();
            return position;
        }
    }
    position.result = kMovesUnexplained;
    return position;
}

// position.result is not looked at here: call this only when it is kMovesDone. An unexplained
// position has made = 0 and would start from the first rename.
int CompleteMoves(const MoveJournal& journal, const MovePosition& position, const MoveFiles& files,
                  std::string* failedName) {
    // The leftover goes first, because a later move may need that name as its target and rename
    // never replaces.
    if (position.linkLeftover) {
        const FileMove& move = journal.moves[position.made - 1];
        if (files.remove(move.from.c_str()) != 0) {
            *failedName = move.from;
            return kMovesFailed;
        }
    }
    // made counts the renames done, so it is also the index of the next one: with made = 1 the
    // second move comes first. A failure stops at once, since later moves may rely on this one.
    for (std::size_t i = position.made; i < journal.moves.size(); ++i) {
        const FileMove& move = journal.moves[i];
        const int status = move.replace ? files.replace(move.from.c_str(), move.to.c_str())
                                        : files.rename(move.from.c_str(), move.to.c_str());
        if (status != 0) {
            *failedName = move.from;
            return kMovesFailed;
        }
    }
    // Each directory once; the renames are durable once it is flushed.
    std::vector<std::string> flushed;
    // All the moves are walked, not just those made now: an earlier run may have stopped after a
    // rename but before its flush.
    for (const FileMove& move : journal.moves) {
        for (const std::string* name : {&move.from, &move.to}) {
            const std::size_t cut = name->find_last_of("\\/:");
            // The directory keeps its separator, and a bare name gives "". It serves only to spot
            // repeats by exact text; flushDirectory is handed the file's name.
            const std::string dir = cut == std::string::npos ? "" : name->substr(0, cut + 1);
            bool seen = false;
            for (const auto& d : flushed) seen = seen || d == dir;
            if (seen) continue;
            flushed.push_back(dir);
            if (files.flushDirectory(name->c_str()) != 0) {
                *failedName = *name;
                return kMovesFailed;
            }
        }
    }
    return kMovesDone;
}
