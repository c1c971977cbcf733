// The sample office's files.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "klendo/sample/sample_office.h"
#include "suite/host/files.h"
#include "suite/runtime/config.h"
#include "suite/store/store.h"

namespace {

// Writes the contents of a sample office into the current directory: a client pair built through
// the record store, and text files and shell scripts assembled as strings. The strings go out
// through WriteText, and WriteProgram adds execute bits to the scripts. WriteClientPair works on
// the shared SelectedSet and StoreWriteFailed, which it overwrites, and its steps depend on their
// order: names and block size, create, open, add, close. A failure gives -1 at once and leaves the
// files already written in place.
int WriteText(const char* name, const std::string& text) {
    const int handle = host::CreateFile(name, host::kFileRaw, true);
    if (handle < 0) return -1;
    const bool ok =
        host::WriteFile(handle, text.data(), text.size()) == static_cast<long>(text.size());
    // The close comes first in the expression, so the handle is released even after a short write,
    // and a failing close fails the call too.
    return host::CloseFile(handle) == 0 && ok ? 0 : -1;
}

int WriteProgram(const char* name, const std::string& script) {
    if (WriteText(name, script) != 0) return -1;
    namespace fs = std::filesystem;
    std::error_code failed;
    // Mode 0755: without the execute bits the script could not be started as a program. The
    // error_code form reports a failure instead of throwing.
    fs::permissions(name,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    failed);
    return failed ? -1 : 0;
}

// Both stand-ins note their start in HANDBACK.TXT and show what the run
// left behind, then wait for Enter so that it can be read.
const char kShowFiles[] =
    "show() {\n"
    "  if [ -f \"$1\" ]; then\n"
    "    lines=$(wc -l < \"$1\")\n"
    "    echo \"--- $1 ($lines lines) ---\"\n"
    "    head -n 15 \"$1\" | tr -d '\\r' | tr '\\t' '_'\n"
    "    [ \"$lines\" -gt 15 ] && echo \"    ... ($((lines - 15)) more lines)\"\n"
    "  else\n"
    "    echo \"--- $1: not there ---\"\n"
    "  fi\n"
    "}\n";

// Without "|| true", a read that meets end of input would end the script with a failing status.
const char kWaitForEnter[] =
    "echo\n"
    "printf 'Files are in %s. Press Enter to finish. ' \"$(pwd)\"\n"
    "read answer || true\n";

// Both name and what land inside a single-quoted echo, so neither may hold an apostrophe: it would
// end the quoting early.
std::string StandIn(const char* name, const char* what) {
    std::string s = "#!/bin/sh\n# Stand-in for ";
    s += name;
    s += " in a sample office.\n";
    s += "echo \"$(date '+%d/%m/%y %H:%M:%S') ";
    s += name;
    s += " started\" >> HANDBACK.TXT\n";
    s += kShowFiles;
    s += "printf '\\033[0m\\033[2J\\033[H'\n";
    s += "echo '";
    s += name;
    s += " (sample stand-in): ";
    s += what;
    s += "'\necho\nshow DELETED.TXT\nshow DB.DAT\nls -l CLIENT.DB1 CLIENT.DB2 2>/dev/null\n";
    s += kWaitForEnter;
    return s;
}

}  // namespace

int WriteClientPair(const std::vector<SampleRecord>& records, const char* headerText) {
    std::strcpy(SelectedSet.BaseName, "CLIENT");
    std::strcpy(SelectedSet.IndexExt, ".DB1");
    std::strcpy(SelectedSet.DataExt, ".DB2");
    SelectedSet.DataBlockSize = 128;
    std::snprintf(SelectedSet.HeaderText, sizeof SelectedSet.HeaderText, "%s", headerText);
    // Cleared here so that the check after the close sees failures of this run only.
    StoreWriteFailed = 0;
    if (CreateRecordFiles() != kStoreOk) return -1;
    OpenRecordSet(0);
    if (SelectedSet.StoreStatus != kStoreOk) return -1;
    // One held set: the same bytes as single adds, written in large pieces.
    SelectedSet.KeepOpen = 1;
    for (const SampleRecord& r : records) {
        std::snprintf(SelectedSet.CurrentKey, sizeof SelectedSet.CurrentKey, "%s", r.key.c_str());
        AddRecord(r.text.c_str());
        if (SelectedSet.StoreStatus != kStoreOk) {
            ReleaseRecordSet();
            return -1;
        }
    }
    CloseRecordSet();
    // Read after the close, since records held for large writes may reach the file only then.
    return StoreWriteFailed == 0 ? 0 : -1;
}

int WriteCompanyCodes() {
    // 400 records of 244 characters and CR LF, as the suite's programs keep
    // them before the conversion: a code and a company name, and free
    // "Available" records among them.
    static const char* const kInsurers[] = {
        "Severn Insurance", "Avon Mutual",    "Mendip General",   "Cotswold Assurance",
        "Quantock Marine",  "Exmoor Farmers", "Wye Valley Motor", "Purbeck Life",
    };
    std::string text;
    text.reserve(400 * 246);
    for (int n = 0; n < 400; ++n) {
        char line[245];
        // Every seventh record is free: n = 6, 13, up to 398, which makes 57. Of the others, n =
        // 10 gives "011 Mendip General 2".
        if (n % 7 == 6)
            std::snprintf(line, sizeof line, "    Available");
        else
            std::snprintf(line, sizeof line, "%03d %s %d", n + 1, kInsurers[n % 8], n / 8 + 1);
        std::string record(line);
        // Keeps every record at 244 + 2 = 246 bytes, whatever the length of its name.
        record.resize(244, ' ');
        text += record + "\r\n";
    }
    return WriteText("CCODE.DAT", text);
}

int WriteOfficeFiles(const char* terminal) {
    std::string conf = "Sample office configuration\r\n9\r\nN";
    conf += terminal;
    conf += ",\r\n,\r\n";
    for (int i = 5; i <= 10; ++i) conf += ",\r\n";
    conf += "SAMPLE,\r\n";
    if (WriteText("CCONF.DAT", conf) != 0) return -1;
    if (WriteText("UDETS.DAT", "Sample Insurance Brokers Ltd\r\n") != 0) return -1;
    if (WriteText("DB.LOK", "") != 0) return -1;
    if (WriteProgram("OVARDO.EXE", StandIn("OVARDO.EXE",
                                           "KLENDO handed control back to the main office "
                                           "program.")) != 0)
        return -1;
    return WriteProgram("LOFTEN.EXE", StandIn("LOFTEN.EXE",
                                              "the reorganisation was not confirmed, so KLENDO "
                                              "handed control to LOFTEN. No file was changed."));
}
