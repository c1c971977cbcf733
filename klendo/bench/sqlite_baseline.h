// SQLite doing the reorganisation's job on the same records, as the
// benchmark's baseline: the clients stored in a SQLite file with their
// space runs coded exactly as the client pair stores them, read one by one,
// judged in the program by the pass's own line-table code, the survivors
// inserted into a fresh file in one transaction, committed and synced.
#pragma once

#include <string>
#include <vector>

#include "klendo/sample/sample_office.h"

// Writes the records into a fresh SQLite file at path (table clients: key
// and stored text, the text's space runs coded and its end mark kept).
// False when it could not be written.
bool WriteSqliteClients(const std::string& path, const std::vector<SampleRecord>& records);

// Reads every client of source, judges it as the pass does with both
// options N (dropped when marked for deletion, history blocks converted,
// old dated lines dropped; the key the pass passes over is passed over),
// and inserts the survivors, coded again, into a fresh file at target in
// one transaction, committed with SQLite's full sync. The seconds it took,
// or -1 on failure; *kept is the number of clients inserted.
double TimeSqliteReorganisation(const std::string& source, const std::string& target, long* kept);
