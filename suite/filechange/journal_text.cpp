// The journal's text: a title, the kind, every file with its role and
// what it holds, the steps, and a last line with the CRC-32 of the rest.
#include <cstdio>
#include <cstdlib>
#include <map>

#include "suite/filechange/file_change.h"
#include "suite/host/files.h"

namespace filechange {

namespace {

// Turns a ChangeJournal into lines of tab-separated fields and back, so that a later run can pick
// up a change from disk. FormatJournal and ParseJournal share the title, the step words and the
// checksum, so the two must change together. Parsing checks the closing CRC-32 first, then reads
// line by line, and last checks that the steps agree with the listed files. IsJournalBeginning
// recognises a text cut short, which ParseJournal refuses, and NamesOnly limits which files a
// parsed journal may touch.
constexpr char kJournalTitle[] = "OFFICE FILE MOVES 1";

struct StepWord {
    int kind;
    const char* word;
};
constexpr StepWord kStepWords[] = {
    {ChangeStep::kMove, "move"},           {ChangeStep::kReplace, "replace"},
    {ChangeStep::kOverwrite, "overwrite"}, {ChangeStep::kCopy, "copy"},
    {ChangeStep::kRemove, "remove"},       {ChangeStep::kFlush, "flush"},
};

uint32_t Crc(const std::string& bytes) {
    return host::ChecksumBytes(0, bytes.data(), bytes.size());
}

// Splits a line at its tabs (names never hold a tab).
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // For the last field tab is npos, and the oversized count makes substr take the rest.
        // Empty fields are kept, so even an empty line gives one field and f[0] can be read.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

bool Number(const std::string& text, int base, unsigned long long* value) {
    // strtoull would accept a sign or a leading space, and turn -1 into a huge value, so these are
    // turned away first.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    char* end = nullptr;
    *value = std::strtoull(text.c_str(), &end, base);
    return end != nullptr && *end == '\0';
}

bool ParseMark(const std::vector<std::string>& f, FileMark* mark) {
    mark->role = f[2];
    unsigned long long size = 0, crc = 0;
    // A present file needs six fields, such as file, name, role, present, 120, 0000beef; absent
    // and any stop at four. The caller has checked that f[3] exists.
    if (f[3] == "present" && f.size() == 6 && Number(f[4], 10, &size) && Number(f[5], 16, &crc) &&
        crc <= 0xFFFFFFFFull) {
        mark->kind = FileMark::kPresent;
        mark->size = static_cast<long long>(size);
        mark->crc = static_cast<uint32_t>(crc);
        return true;
    }
    if (f.size() != 4) return false;
    if (f[3] == "absent") {
        mark->kind = FileMark::kAbsent;
        return true;
    }
    if (f[3] == "any") {
        mark->kind = FileMark::kAny;
        return true;
    }
    return false;
}

bool ParseStep(const std::vector<std::string>& f, ChangeStep* step) {
    for (const StepWord& word : kStepWords) {
        if (f[0] != word.word) continue;
        step->kind = word.kind;
        if (word.kind == ChangeStep::kRemove || word.kind == ChangeStep::kFlush) {
            if (f.size() != 2) return false;
            step->from = f[1];
            return true;
        }
        if (f.size() != 3) return false;
        step->from = f[1];
        step->to = f[2];
        return true;
    }
    return false;
}

}  // namespace

std::string FormatJournal(const ChangeJournal& journal) {
    std::string text = std::string(kJournalTitle) + "\n";
    text += "kind\t" + journal.kind + "\n";
    for (const auto& [name, mark] : journal.start) {
        char line[64];
        if (mark.kind == FileMark::kPresent)
            std::snprintf(line, sizeof line, "\t%lld\t%08x", mark.size, mark.crc);
        // Names and roles are written as they stand, so they must hold no tab or line break, which
        // would shift the fields when read back.
        text += "file\t" + name + "\t" + mark.role + "\t" +
                (mark.kind == FileMark::kPresent  ? std::string("present") + line
                 : mark.kind == FileMark::kAbsent ? std::string("absent")
                                                  : std::string("any")) +
                "\n";
    }
    for (const ChangeStep& step : journal.steps) {
        const char* word = "move";
        for (const StepWord& w : kStepWords)
            if (w.kind == step.kind) word = w.word;
        text += std::string(word) + "\t" + step.from;
        if (step.kind != ChangeStep::kRemove && step.kind != ChangeStep::kFlush)
            text += "\t" + step.to;
        text += "\n";
    }
    char end[32];
    // The sum covers all text before this line, the same bytes ParseJournal sums up to endAt.
    std::snprintf(end, sizeof end, "end\t%08x\n", Crc(text));
    return text + end;
}

bool ParseJournal(const std::string& bytes, ChangeJournal* journal) {
    *journal = ChangeJournal{};
    const std::size_t endAt = bytes.rfind("end\t");
    if (endAt == std::string::npos || bytes.empty() || bytes.back() != '\n') return false;
    unsigned long long sum = 0;
    // Skips the four characters of the end mark and drops the newline: with endAt 100 and 113
    // bytes in all, the 8 digits from 104 are read. The newline check above keeps this length from
    // falling below zero.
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
            if (!ParseMark(f, &mark)) return false;
            journal->start.emplace_back(f[1], mark);
        } else {
            // What is left must be a step, so an unknown word, or a file line with too few fields,
            // refuses the whole journal.
            ChangeStep step;
            if (!ParseStep(f, &step)) return false;
            journal->steps.push_back(step);
        }
    }
    // Every file once, and every step's names among the files.
    std::map<std::string, int> names;
    for (const auto& entry : journal->start)
        if (names[entry.first]++ != 0) return false;
    for (const ChangeStep& step : journal->steps) {
        if (!names.count(step.from)) return false;
        if (step.kind == ChangeStep::kRemove || step.kind == ChangeStep::kFlush) continue;
        if (!names.count(step.to) || step.from == step.to) return false;
    }
    return titled && !journal->kind.empty();
}

bool IsJournalBeginning(const std::string& text) {
    const std::string head = std::string(kJournalTitle) + "\n";
    if (text.size() > (1u << 16)) return false;
    // A short text is compared with as much of the title line as it has length for, so empty text
    // passes; a longer one must start with the whole line.
    return text.size() <= head.size() ? head.compare(0, text.size(), text) == 0
                                      : text.compare(0, head.size(), head) == 0;
}

bool NamesOnly(const ChangeJournal& journal, const std::vector<std::string>& allowed) {
    // Looking at start alone covers the steps of a parsed journal too, because ParseJournal
    // demands that their names be listed there.
    for (const auto& [name, mark] : journal.start) {
        (void)mark;
        bool known = false;
        for (const std::string& own : allowed) known = known || own == name;
        if (!known) return false;
    }
    return true;
}

}  // namespace filechange
