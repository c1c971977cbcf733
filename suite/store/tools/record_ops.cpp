// The operations file of "recordtool apply": each JSON line checked and
// turned into an add, replace or delete.
#include "suite/store/tools/record_ops.h"

#include "suite/store/store.h"
#include "suite/store/tools/json_line.h"

namespace {

// Checks one parsed line and fills op; returns "" or what is wrong.
std::string OpFromMembers(const std::vector<JsonMember>& members, RecordOp* op) {
    // These point into members rather than copying, and null means the field was absent. An empty
    // "text" is therefore accepted for an add, while a missing one is refused below.
    const std::string* name = nullptr;
    const std::string* key = nullptr;
    const std::string* text = nullptr;
    for (const JsonMember& m : members) {
        if (m.name == "op") {
            name = &m.value;
        } else if (m.name == "key") {
            key = &m.value;
        } else if (m.name == "text") {
            text = &m.value;
        } else {
            return "unknown field \"" + m.name + "\" (only \"op\", \"key\" and \"text\")";
        }
    }
    if (name == nullptr) return "no \"op\"";
    // The kind is settled before key and text are looked at, because a delete is complete without
    // a text.
    if (*name == "add") {
        op->kind = RecordOpKind::Add;
    } else if (*name == "replace") {
        op->kind = RecordOpKind::Replace;
    } else if (*name == "delete") {
        op->kind = RecordOpKind::Delete;
    } else {
        return "\"op\" must be \"add\", \"replace\" or \"delete\"";
    }
    if (key == nullptr) return "no \"key\"";
    std::string problem = KeyProblem(*key);
    if (!problem.empty()) return "the key " + problem;
    op->key = *key;
    if (op->kind == RecordOpKind::Delete) {
        // A line copied from a dump may still carry its text: it is not used.
        op->text.clear();
        return "";
    }
    if (text == nullptr) return std::string("no \"text\" for ") + *name;
    problem = TextProblem(*text);
    if (!problem.empty()) return "the text " + problem;
    op->text = *text;
    return "";
}

}  // namespace

const char* RecordOpName(RecordOpKind kind) {
    switch (kind) {
        case RecordOpKind::Add:
            return "add";
        case RecordOpKind::Replace:
            return "replace";
        case RecordOpKind::Delete:
            return "delete";
    }
    return "?";
}

// The answer is the end of a sentence that the caller begins: OpFromMembers turns "is empty" into
// "the key is empty". Only the first fault found is told.
std::string KeyProblem(std::string_view key) {
    if (key.empty()) return "is empty";
    if (key.size() > static_cast<std::size_t>(kKeyLength))
        return "is longer than " + std::to_string(kKeyLength) + " characters";
    // ApplyCommand hands the key to the store as a zero-terminated string, so a zero byte inside
    // would cut it short.
    if (key.find('\0') != std::string_view::npos) return "holds a zero byte";
    // The size test keeps key[2] in range. The cast matters where char is signed: byte 255 would
    // otherwise read as -1.
    if (key.size() >= 3 && static_cast<unsigned char>(key[2]) == kDeletedKeyMark)
        return "has byte 255 as its third character (the deletion mark)";
    return "";
}

std::string TextProblem(std::string_view text) {
    if (text.size() > kMaxToolTextLength)
        return "is longer than " + std::to_string(kMaxToolTextLength) + " characters";
    for (char c : text) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b == 0) return "holds a zero byte";
        if (b == kSpaceRunCode || b == kRecordEndMark)
            return "holds byte " + std::to_string(b) + " (a code of the record format)";
    }
    return "";
}

bool ParseRecordOps(std::string_view content, std::vector<RecordOp>* ops,
                    std::vector<std::string>* errors, std::size_t maxErrors) {
    ops->clear();
    errors->clear();
    int lineNumber = 0;
    std::size_t start = 0;
    std::size_t faults = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(start, end - start);
        // Steps over the newline. A last line without one gives end = size and start = size + 1,
        // which ends the loop; a final newline adds no extra line.
        start = end + 1;
        // Counted before the blank test, so reported numbers match what an editor shows.
        ++lineNumber;
        if (IsBlankJsonLine(line)) continue;
        std::vector<JsonMember> members;
        std::string problem;
        RecordOp op{lineNumber, RecordOpKind::Add, {}, {}};
        // A failed parse leaves its message in problem and skips the second check; a good parse
        // has problem overwritten by that check's verdict.
        if (ParseJsonObjectLine(line, &members, &problem)) problem = OpFromMembers(members, &op);
        if (problem.empty()) {
            ops->push_back(std::move(op));
            continue;
        }
        // Counting goes on past the cap: 23 faults with maxErrors 20 give 20 line messages and
        // "... and 3 more faulty lines".
        if (++faults <= maxErrors)
            errors->push_back("line " + std::to_string(lineNumber) + ": " + problem);
    }
    if (faults > maxErrors)
        errors->push_back("... and " + std::to_string(faults - maxErrors) + " more faulty lines");
    if (faults == 0) return true;
    // Drops the good operations too, so a caller cannot apply half a file.
    ops->clear();
    return false;
}
