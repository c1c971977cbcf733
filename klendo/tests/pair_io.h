// Writing a client pair from records and reading one back, through the
// Record Store, in the current directory.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "klendo/tests/client_fixture.h"
#include "suite/store/store.h"

namespace pairio {

inline void NameSet(const char* base) {
    std::strcpy(SelectedSet.BaseName, base);
    std::strcpy(SelectedSet.IndexExt, ".DB1");
    std::strcpy(SelectedSet.DataExt, ".DB2");
    SelectedSet.DataBlockSize = 128;
}

// Writes the pair base (".DB1" / ".DB2") holding records, added in the
// order given. False on any store failure.
inline bool Write(const char* base, const std::vector<fixture::Record>& records,
                  const char* headerText) {
    ResetRecordSet();
    NameSet(base);
    std::strcpy(SelectedSet.HeaderText, headerText);
    if (CreateRecordFiles() != kStoreOk) return false;
    OpenRecordSet(4);
    if (SelectedSet.StoreStatus != kStoreOk) return false;
    for (const auto& r : records) {
        std::strcpy(SelectedSet.CurrentKey, r.key.c_str());
        AddRecord(r.Text().c_str());
        if (SelectedSet.StoreStatus != kStoreOk) return false;
    }
    CloseRecordSet();
    ResetRecordSet();
    return true;
}

// Every live record of the pair base in store order (empty when it cannot
// be opened).
inline std::vector<fixture::Record> Read(const char* base) {
    ResetRecordSet();
    NameSet(base);
    OpenRecordSet(4);
    std::vector<fixture::Record> records;
    if (SelectedSet.StoreStatus != kStoreOk) return records;
    static char text[64 * 1024];
    SelectedSet.CurrentKey[0] = '\0';
    for (;;) {
        NextRecord();
        if (SelectedSet.StoreStatus != kStoreOk) break;
        ReadRecord(text, sizeof text);
        fixture::Record r{SelectedSet.CurrentKey, {}};
        const std::string all = text;
        for (std::size_t at = 0; at < all.size(); at += 126) r.lines.push_back(all.substr(at, 126));
        records.push_back(r);
    }
    ResetRecordSet();
    return records;
}

// The kept records in the order the pass adds them.
inline std::vector<fixture::Record> InAddOrder(const fixture::Expected& e) {
    std::vector<fixture::Record> inOrder;
    for (const auto& key : e.addOrder)
        for (const auto& r : e.kept)
            if (r.key == key) inOrder.push_back(r);
    return inOrder;
}

// Reads as the keys and line counts of records, for failure messages.
inline std::string Describe(const std::vector<fixture::Record>& records) {
    std::string out;
    for (const auto& r : records)
        out += r.key + " (" + std::to_string(r.lines.size()) + " lines)\n";
    return out;
}

}  // namespace pairio
