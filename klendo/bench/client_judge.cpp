// The pass's judgement of one client, both options N.
#include "klendo/bench/client_judge.h"

#include "klendo/klendo.h"
#include "klendo/line_table.h"

// Splits the text into the shared line table, edits it there and joins what remains into kept; a
// 'D' at offset 123 of LineAt(1) returns false first, leaving kept untouched.
bool JudgeClient(const char* text, std::string* kept) {
    SplitRecord(text);
    if (LineAt(1)[123] == 'D') return false;
    CurrentLine = 0;
    while (FindNextLine("M1") == 0)
        if (IsOldQuotation()) RemoveLines(5);
    ConvertHistoryBlocks();
    CurrentLine = 0;
    while (FindNextLine("X1") == 0)
        if (IsOldExtraLine()) RemoveLines(1);
    kept->clear();
    for (int i = 0; i < LineCount; ++i) kept->append(LineTable[i], LineLength(LineTable[i]));
    return true;
}
