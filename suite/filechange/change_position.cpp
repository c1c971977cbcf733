// Following a journal's steps: the state after each, where a stopped
// change stands, and making the rest.
#include "suite/filechange/file_change.h"
#include "suite/host/files.h"

namespace filechange {

namespace {

bool Matches(const FileMark& actual, const FileMark& expected) {
    if (expected.kind == FileMark::kAny) return true;
    if (expected.kind != actual.kind) return false;
    return expected.kind == FileMark::kAbsent ||
           (expected.size == actual.size && expected.crc == actual.crc);
}

// A step whose target may hold anything while it is under way, and which
// is made again whole: a copy is made anew, an overwrite writes every byte.
bool RedoneWhole(const ChangeStep& step) {
    return step.kind == ChangeStep::kCopy || step.kind == ChangeStep::kOverwrite;
}

std::string DirectoryOf(const std::string& name) {
    const std::size_t cut = name.find_last_of("\\/:");
    return cut == std::string::npos ? "" : name.substr(0, cut + 1);
}

}  // namespace

bool SameContent(const FileMark& a, const FileMark& b) {
    return a.kind == FileMark::kPresent && b.kind == FileMark::kPresent && a.size == b.size &&
           a.crc == b.crc;
}

int MarkOf(const ChangeFiles& files, const std::string& name, FileMark* mark) {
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

std::vector<std::pair<std::string, FileMark>> StateAfter(const ChangeJournal& journal,
                                                         std::size_t k) {
    auto state = journal.start;
    auto at = [&state](const std::string& name) -> FileMark& {
        for (auto& entry : state)
            if (entry.first == name) return entry.second;
        return state.front().second;  // names are checked when parsed
    };
    for (std::size_t i = 0; i < k && i < journal.steps.size(); ++i) {
        const ChangeStep& step = journal.steps[i];
        FileMark& from = at(step.from);
        switch (step.kind) {
            case ChangeStep::kMove:
            case ChangeStep::kReplace: {
                FileMark moved = from;
                at(step.to) = moved;
                FileMark gone;
                gone.role = moved.role;
                at(step.from) = gone;
                break;
            }
            case ChangeStep::kOverwrite:
            case ChangeStep::kCopy: {
                FileMark& to = at(step.to);
                const std::string role = to.role;
                to = at(step.from);
                to.role = role;
                break;
            }
            case ChangeStep::kRemove: {
                FileMark gone;
                gone.role = from.role;
                from = gone;
                break;
            }
            case ChangeStep::kFlush:
                break;
        }
    }
    return state;
}

bool MarkAfter(const ChangeJournal& journal, std::size_t k, const std::string& name,
               FileMark* mark) {
    for (const auto& entry : StateAfter(journal, k)) {
        if (entry.first != name) continue;
        *mark = entry.second;
        return true;
    }
    return false;
}

ChangePosition FindChangePosition(const ChangeJournal& journal, const ChangeFiles& files) {
    ChangePosition position;
    std::vector<FileMark>& actual = position.actual;
    actual.resize(journal.start.size());
    for (std::size_t i = 0; i < journal.start.size(); ++i) {
        if (MarkOf(files, journal.start[i].first, &actual[i]) == host::kFileProbeError) {
            position.result = kChangeUnreadable;
            position.failedName = journal.start[i].first;
            position.error = files.lastError();
            return position;
        }
    }
    // The furthest state the files match. Two states can look alike only
    // when the files they differ in hold the same bytes, and then going on
    // from either ends the same.
    for (std::size_t k = journal.steps.size() + 1; k-- > 0;) {
        const auto expected = StateAfter(journal, k);
        const ChangeStep* next = k < journal.steps.size() ? &journal.steps[k] : nullptr;
        const ChangeStep* last = k > 0 ? &journal.steps[k - 1] : nullptr;
        bool all = true;
        std::size_t leftover = journal.start.size();  // a rename's earlier name still there
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (Matches(actual[i], expected[i].second)) continue;
            // The next step under way: a copy or an overwrite, whose target
            // is made again whole.
            if (next != nullptr && RedoneWhole(*next) && expected[i].first == next->to) continue;
            // A rename made as a link and an unlink, stopped in between:
            // the file stands under both names.
            if (last != nullptr && last->kind == ChangeStep::kMove &&
                expected[i].first == last->from && leftover == journal.start.size()) {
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
            position.result = kChangeDone;
            position.made = k;
            position.linkLeftover = leftover != journal.start.size();
            return position;
        }
    }
    position.result = kChangeUnexplained;
    return position;
}

namespace {

// Each directory of the journal's names flushed once: the renames and
// removals made so far are durable once it is (copies and overwrites flush
// their files themselves).
bool FlushDirectories(const ChangeJournal& journal, const ChangeFiles& files,
                      std::string* failedName) {
    std::vector<std::string> flushed;
    for (const auto& [name, mark] : journal.start) {
        (void)mark;
        const std::string dir = DirectoryOf(name);
        bool seen = false;
        for (const auto& d : flushed) seen = seen || d == dir;
        if (seen) continue;
        flushed.push_back(dir);
        if (files.flushDirectory(name.c_str()) != 0) {
            *failedName = name;
            return false;
        }
    }
    return true;
}

}  // namespace

int CompleteChange(const ChangeJournal& journal, const ChangePosition& position,
                   const ChangeFiles& files, std::string* failedName, std::size_t* failedStep) {
    auto failed = [&](std::size_t step, const std::string& name) {
        *failedName = name;
        if (failedStep != nullptr) *failedStep = step;
        return kChangeFailed;
    };
    if (position.linkLeftover) {
        const ChangeStep& step = journal.steps[position.made - 1];
        if (files.remove(step.from.c_str()) != 0) return failed(position.made - 1, step.from);
    }
    for (std::size_t i = position.made; i < journal.steps.size(); ++i) {
        const ChangeStep& step = journal.steps[i];
        int status = -1;
        const std::string* name = &step.from;
        switch (step.kind) {
            case ChangeStep::kMove:
                status = files.rename(step.from.c_str(), step.to.c_str());
                break;
            case ChangeStep::kReplace:
                status = files.replace(step.from.c_str(), step.to.c_str());
                break;
            case ChangeStep::kOverwrite:
                status = files.overwrite(step.from.c_str(), step.to.c_str());
                name = &step.to;
                break;
            case ChangeStep::kCopy: {
                // The copy must hold what the journal says its source held.
                status = files.copy(step.from.c_str(), step.to.c_str());
                name = &step.to;
                FileMark expected, copied;
                if (status == 0 &&
                    (!MarkAfter(journal, i, step.from, &expected) ||
                     MarkOf(files, step.to, &copied) != host::kFilePresent ||
                     (expected.kind == FileMark::kPresent && !SameContent(copied, expected))))
                    status = -1;
                break;
            }
            case ChangeStep::kRemove:
                status = files.remove(step.from.c_str());
                break;
            case ChangeStep::kFlush:
                status = files.flushDirectory(step.from.c_str());
                break;
        }
        if (status != 0) return failed(i, *name);
    }
    std::string dirName;
    if (!FlushDirectories(journal, files, &dirName)) return failed(journal.steps.size(), dirName);
    return kChangeDone;
}

int PlaceJournal(const std::string& draft, const std::string& name, const ChangeJournal& journal,
                 const ChangeFiles& files, std::string* failedName) {
    if (files.writeWhole(draft.c_str(), FormatJournal(journal)) != 0) {
        (void)files.remove(draft.c_str());  // a draft no step relies on
        *failedName = draft;
        return kJournalNotPlaced;
    }
    if (files.rename(draft.c_str(), name.c_str()) != 0) {
        (void)files.remove(draft.c_str());
        *failedName = name;
        return kJournalNotPlaced;
    }
    if (files.flushDirectory(name.c_str()) != 0) {
        *failedName = name;
        return kJournalNotFlushed;
    }
    return kJournalPlaced;
}

}  // namespace filechange
