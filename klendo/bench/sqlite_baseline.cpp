// The SQLite baseline of the reorganisation benchmark.
#include "klendo/bench/sqlite_baseline.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "klendo/bench/client_judge.h"
#include "klendo/klendo.h"
#include "suite/store/store.h"
#include "suite/store/text_coding.h"

namespace {

// Runs the reorganisation's job through SQLite: one function fills a clients table with coded
// texts, the other streams that table through decoder, JudgeClient and encoder into a second file.
// Both write through OpenFresh and Insert inside one explicit transaction, so no row costs its own
// commit. The two small structs release their handles on every return; a return before COMMIT
// leaves the transaction to be rolled back when the connection closes.
struct Database {
    sqlite3* db = nullptr;
    ~Database() {
        if (db != nullptr) sqlite3_close(db);
    }
};

// Declare it after its Database: locals are destroyed in reverse order, and sqlite3_close answers
// SQLITE_BUSY and leaves the connection open while a statement is unfinalized.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() {
        if (stmt != nullptr) sqlite3_finalize(stmt);
    }
};

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool OpenFresh(const std::string& path, Database* d) {
    unlink(path.c_str());
    // A journal left by an earlier file of this name could be taken for a hot one and rolled back
    // into the new database.
    unlink((path + "-journal").c_str());
    return sqlite3_open(path.c_str(), &d->db) == SQLITE_OK &&
           Exec(d->db, "CREATE TABLE clients (key BLOB PRIMARY KEY, text BLOB NOT NULL)");
}

bool Insert(sqlite3_stmt* insert, const char* key, std::size_t keyLength,
            const std::vector<uint8_t>& stored) {
    // A stepped statement must be reset before it takes new bindings. SQLITE_STATIC makes no copy,
    // so key and stored have to stay unchanged until the step below is done.
    sqlite3_reset(insert);
    return sqlite3_bind_blob(insert, 1, key, static_cast<int>(keyLength), SQLITE_STATIC) ==
               SQLITE_OK &&
           sqlite3_bind_blob(insert, 2, stored.data(), static_cast<int>(stored.size()),
                             SQLITE_STATIC) == SQLITE_OK &&
           sqlite3_step(insert) == SQLITE_DONE;
}

}  // namespace

bool WriteSqliteClients(const std::string& path, const std::vector<SampleRecord>& records) {
    Database d;
    Statement insert;
    if (!OpenFresh(path, &d) || !Exec(d.db, "BEGIN") ||
        sqlite3_prepare_v2(d.db, "INSERT INTO clients VALUES (?, ?)", -1, &insert.stmt, nullptr) !=
            SQLITE_OK)
        return false;
    std::vector<uint8_t> stored;
    for (const SampleRecord& r : records)
        if (!EncodeRecordText(r.text.c_str(), &stored) ||
            !Insert(insert.stmt, r.key.data(), r.key.size(), stored))
            return false;
    return Exec(d.db, "COMMIT");
}

double TimeSqliteReorganisation(const std::string& source, const std::string& target, long* kept) {
    using Clock = std::chrono::steady_clock;
    DeleteOldQuotations = 'N';
    DeleteAddressOnly = 'N';
    *kept = 0;
    static char text[kRecordBufferSize];
    std::string judged;
    std::vector<uint8_t> stored;
    const auto start = Clock::now();
    {
        Database in, out;
        Statement select, insert;
        if (sqlite3_open_v2(source.c_str(), &in.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(in.db, "SELECT key, text FROM clients", -1, &select.stmt, nullptr) !=
                SQLITE_OK ||
            !OpenFresh(target, &out) || !Exec(out.db, "BEGIN") ||
            sqlite3_prepare_v2(out.db, "INSERT INTO clients VALUES (?, ?)", -1, &insert.stmt,
                               nullptr) != SQLITE_OK)
            return -1;
        int step;
        while ((step = sqlite3_step(select.stmt)) == SQLITE_ROW) {
            // SQLite owns these bytes and they last only until select is stepped again, so the
            // insert has to finish within this turn of the loop.
            const char* key = static_cast<const char*>(sqlite3_column_blob(select.stmt, 0));
            const std::size_t keyLength =
                static_cast<std::size_t>(sqlite3_column_bytes(select.stmt, 0));
            if (keyLength == sizeof kSkippedKey - 1 &&
                std::memcmp(key, kSkippedKey, keyLength) == 0)
                continue;
            // The stored form expanded as a reader of the pair expands it.
            RecordTextDecoder decoder(text, sizeof text);
            decoder.Feed(static_cast<const uint8_t*>(sqlite3_column_blob(select.stmt, 1)),
                         static_cast<std::size_t>(sqlite3_column_bytes(select.stmt, 1)));
            decoder.Finish();
            if (!JudgeClient(text, &judged)) continue;
            if (!EncodeRecordText(judged.c_str(), &stored) ||
                !Insert(insert.stmt, key, keyLength, stored))
                return -1;
            ++*kept;
        }
        // The loop also ends on an error; only SQLITE_DONE means that the rows ran out.
        if (step != SQLITE_DONE || !Exec(out.db, "COMMIT")) return -1;
    }
    // The block above has closed both databases by now, so that work counts in the time.
    return std::chrono::duration<double>(Clock::now() - start).count();
}
