// The purge pass: every live client record of slot 0 judged, trimmed and,
// when it stays, added to slot 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "klendo/klendo.h"
#include "klendo/line_table.h"
#include "klendo/screens.h"
#include "suite/runtime/config.h"
#include "suite/screen/screen.h"
#include "suite/store/store.h"

namespace {

constexpr int kClientSlot = 0;
constexpr int kNewSlot = 1;

// Counted codes, in DB.DAT order (CodeCounts entries 1 .. 14).
constexpr const char* kCountedCodes[kCodeCountEntries - 1] = {
    "M1", "C1", "H1", "G1", "P1", "F1", "V1", "R1", "Y1", "S1", "B1", "Z1", "D1", "N1",
};
constexpr long kCodeCountMax = 99999;

// A record that does not fit the 25,000-byte buffer is read again into a
// larger one, up to this size (far beyond any pair the format allows to
// be written by the suite's programs).
constexpr std::size_t kLongRecordLimit = 64u << 20;

char RecordBuffer[kRecordBufferSize];
// RecordBuffer's bytes from here on are zero: the record read last ended
// here.
std::size_t RecordBufferUsed = 0;
// The kept text: room for a whole line table, so it is never cut.
char NewText[kLineTableSize * kLineLength + 1];

void ShowCounter(int row, int32_t value) {
    if (IsColourDisplay()) SetTextAttr(kCounterAttr);
    // The value in decimal, as "%d" writes it.
    char text[16];
    char* at = text + sizeof text;
    *--at = '\0';
    uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--at = '-';
    PlaceCursor(47, static_cast<uint16_t>(row));
    WriteText(at);
}

// The key and 18 spaces after it, which wipe the end of a longer key shown
// before.
void ShowKey(const char* key) {
    constexpr std::size_t kWipe = 18;
    char text[kKeyLength + kWipe + 1];
    const std::size_t length = strnlen(key, kKeyLength);
    std::memcpy(text, key, length);
    std::memset(text + length, ' ', kWipe);
    text[length + kWipe] = '\0';
    SetTextAttr(RoleAttr(Bright));
    PlaceCursor(19, 23);
    WriteText(text);
}

void Fail(int fault) {
    if (RunFault == kRunOk) RunFault = fault;
}

// Adds one to a count held as five digits, in place, stopping at 99999;
// false when the entry is not five digits.
bool StepDigits(char* count) {
    for (int i = 0; i < 5; ++i)
        if (count[i] < '0' || count[i] > '9') return false;
    if (count[5] != '\0') return false;
    int i = 4;
    while (i >= 0 && count[i] == '9') --i;
    if (i < 0) return true;  // 99999 stays
    ++count[i];
    for (int j = i + 1; j < 5; ++j) count[j] = '0';
    return true;
}

void CountCode(const char* line) {
    const LineCode code{line[kLineTextLength], line[kLineTextLength + 1]};
    if (code.Number != '1') return;
    if (code.Kind == 'A' || code.Kind == 'X' || code.Kind == 'N' || code.Kind == 'Z') return;
    for (int k = 0; k < kCodeCountEntries - 1; ++k) {
        if (!code.Is(kCountedCodes[k])) continue;
        if (StepDigits(CodeCounts[k + 1])) return;
        long value = std::atol(CodeCounts[k + 1]) + 1;
        if (value > kCodeCountMax) value = kCodeCountMax;
        char digits[24];
        std::snprintf(digits, sizeof digits, "%05ld", value);
        std::memcpy(CodeCounts[k + 1], digits, 6);
        return;
    }
}

// Adds text to the selected new pair under the saved key; when a key
// already copied blocks it (a saved key whose asterisks became spaces can
// meet a key copied before), under the key as stored. False, with the
// fault set, when it could not be added at all.
bool AddKept(const char* saved, const char* stored, const char* text) {
    std::strcpy(SelectedSet.CurrentKey, saved);
    AddRecord(text);
    if (SelectedSet.StoreStatus == kStoreNotFound && std::strcmp(saved, stored) != 0) {
        std::strcpy(SelectedSet.CurrentKey, stored);
        AddRecord(text);
    }
    if (SelectedSet.StoreStatus == kStoreOk) return true;
    Fail(SelectedSet.StoreStatus == kStoreNotFound ? kFaultKeyBlocked : kFaultNewPair);
    return false;
}

// The copy step for a text: into slot 1, counted, and back to slot 0.
bool CopyToNewPair(const char* saved, const char* stored, const char* text, bool drop) {
    SaveRecordSet(kClientSlot);
    SelectRecordSet(kNewSlot);
    const bool added = !drop && AddKept(saved, stored, text);
    if (added) ++AddedCount;
    const bool ok = drop || added;
    if (ok) {
        ++OutputCount;
        ShowCounter(10, OutputCount);
    }
    SaveRecordSet(kNewSlot);
    SelectRecordSet(kClientSlot);
    return ok;
}

// A record longer than the buffer: read whole and copied as it is, its
// lines counted but not judged.
bool CopyLongRecord(const char* saved, const char* stored) {
    std::vector<char> text;
    std::size_t size = kRecordBufferSize;
    do {
        size *= 4;
        text.assign(size, '\0');
        ReadRecord(text.data(), size);
    } while (SelectedSet.StoreStatus == kStoreTruncated && size < kLongRecordLimit);
    if (SelectedSet.StoreStatus != kStoreOk) {
        Fail(kFaultStore);
        return false;
    }
    ++InputCount;
    ShowCounter(9, InputCount);
    const std::size_t length = std::strlen(text.data());
    for (std::size_t at = 0; at + kLineLength <= length; at += kLineLength)
        CountCode(text.data() + at);
    return CopyToNewPair(saved, stored, text.data(), false);
}

// Steps 5 to 13 of the pass for the record just reached. False when the
// pass must stop.
bool ProcessRecord(const char* stored) {
    char saved[kKeyLength + 1];
    std::strcpy(saved, stored);
    for (char* c = saved; *c != '\0'; ++c)
        if (*c == '*') *c = ' ';
    ShowKey(saved);

    ReadRecord(RecordBuffer, sizeof RecordBuffer);
    // The read wrote this text and its terminator from the start on; what
    // the record before left past them is cleared, which leaves the buffer
    // as a clearing of the whole before the read would.
    const std::size_t used = strnlen(RecordBuffer, sizeof RecordBuffer);
    if (used < RecordBufferUsed) std::memset(RecordBuffer + used, 0, RecordBufferUsed - used);
    RecordBufferUsed = used;
    if (SelectedSet.StoreStatus == kStoreTruncated) return CopyLongRecord(saved, stored);
    if (SelectedSet.StoreStatus != kStoreOk) {
        Fail(kFaultStore);
        return false;
    }
    SplitRecord(RecordBuffer, used);
    const bool addressOnly = LineCount <= 3 && DeleteAddressOnly == 'Y';

    ++InputCount;
    ShowCounter(9, InputCount);

    if (addressOnly || LineAt(1)[123] == 'D') {
        ++DeletedCount;
        ShowCounter(11, DeletedCount);
        if (WriteLogLine(saved, addressOnly ? kKindAddress : kKindClient) != 0) {
            Fail(kFaultLog);
            return false;
        }
        return true;
    }

    CurrentLine = 0;
    while (FindNextLine("M1") == 0) {
        if (!IsOldQuotation()) continue;
        ++DeletedCount;
        ShowCounter(11, DeletedCount);
        RemoveLines(5);
        if (WriteLogLine(saved, kKindMotor) != 0) {
            Fail(kFaultLog);
            return false;
        }
    }

    ConvertHistoryBlocks();

    CurrentLine = 0;
    while (FindNextLine("X1") == 0) {
        if (!IsOldExtraLine()) continue;
        RemoveLines(1);
    }

    std::size_t length = 0;
    for (int i = 0; i < LineCount; ++i) {
        const std::size_t piece = LineLength(LineTable[i]);
        std::memcpy(NewText + length, LineTable[i], piece);
        length += piece;
        CountCode(LineTable[i]);
    }
    NewText[length] = '\0';
    const bool drop = DeleteAddressOnly == 'Y' && LineCount <= 3;
    return CopyToNewPair(saved, stored, NewText, drop);
}

}  // namespace

void PurgeClients() {
    SelectRecordSet(kClientSlot);
    SelectedSet.CurrentKey[0] = '\0';
    char stored[kKeyLength + 1];
    for (;;) {
        NextRecord();
        const uint16_t status = SelectedSet.StoreStatus;
        if (status == kStoreNotFound) break;  // the end of the store
        if (status != kStoreOk) {
            Fail(kFaultStore);
            break;
        }
        std::strcpy(stored, SelectedSet.CurrentKey);
        if (std::strcmp(stored, kSkippedKey) == 0) continue;
        if (!ProcessRecord(stored)) break;
        // The walk goes on from the record just done, under its key as
        // stored: the key with asterisks as spaces may name another record.
        std::strcpy(SelectedSet.CurrentKey, stored);
    }
    if (RunFault != kRunOk) {
        AbandonDeletedLog();
        return;
    }
    if (CloseDeletedLog() != 0) Fail(kFaultLog);
}
