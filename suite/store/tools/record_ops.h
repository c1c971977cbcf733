// The operations file of "recordtool apply": one JSON object a line,
//   {"op": "add", "key": "...", "text": "..."}
//   {"op": "replace", "key": "...", "text": "..."}
//   {"op": "delete", "key": "..."}
// with key and text as byte strings (see json_line.h). Blank lines are
// passed over. The whole file is checked before anything is applied.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class RecordOpKind { Add, Replace, Delete };

struct RecordOp {
    int line;  // 1-based line of the operations file
    RecordOpKind kind;
    std::string key;   // as given
    std::string text;  // add and replace only
};

const char* RecordOpName(RecordOpKind kind);

// The longest text the tool writes: what a reader's 25,000-byte record
// buffer holds with its terminator.
constexpr std::size_t kMaxToolTextLength = 24999;

// Why key cannot be stored as a record key, or "" when it can: empty, longer
// than 79 characters, holding a zero byte, or with the deletion mark (255)
// as its third character.
std::string KeyProblem(std::string_view key);
// Why text cannot be stored as a record text, or "": a zero byte, byte 251
// or 252 (the store's own codes), or longer than kMaxToolTextLength.
std::string TextProblem(std::string_view text);

// Parses and checks the whole operations file. Returns true with every
// operation in ops, or false with one message per faulty line in errors
// ("line N: ...", at most maxErrors of them) and ops empty.
bool ParseRecordOps(std::string_view content, std::vector<RecordOp>* ops,
                    std::vector<std::string>* errors, std::size_t maxErrors = 20);
