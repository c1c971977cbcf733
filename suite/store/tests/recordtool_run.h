// recordtool run from a test: the record lines it reads and prints (one
// JSON object of key and text each), its dump read back, and the tool run
// with an argument vector.
#pragma once

#include <gtest/gtest.h>

#include <istream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "suite/store/tools/json_line.h"
#include "tests/support/tmux.h"

namespace recordtoolrun {

using Records = std::map<std::string, std::string>;

// {"key": ..., "text": ...}, as dump --json prints a record.
inline std::string RecordLine(const std::string& key, const std::string& text) {
    std::string line = "{\"key\": ";
    AppendJsonString(&line, key);
    line += ", \"text\": ";
    AppendJsonString(&line, text);
    return line + "}";
}

// Every non-empty line of in, a record line each, into *records; false at
// a line that is not one.
inline bool ReadRecordLines(std::istream& in, Records* records) {
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<JsonMember> members;
        std::string error;
        if (!ParseJsonObjectLine(line, &members, &error) || members.size() != 2) return false;
        (*records)[members[0].value] = members[1].value;
    }
    return true;
}

// recordtool with args; its standard output in *out, its standard error in
// errFile when one is named. Returns its exit status.
inline int Run(const std::vector<std::string>& args, std::string* out,
               const std::string& errFile = "") {
    std::vector<std::string> argv{std::string(SUITE_BIN) + "/recordtool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunProgram(argv, out, {}, false, errFile);
}

// The records of the pair base, as recordtool dump --json lists them.
inline Records Dump(const std::string& base, int* status) {
    std::string out;
    *status = Run({"dump", "--json", base}, &out);
    std::istringstream lines(out);
    Records records;
    EXPECT_TRUE(ReadRecordLines(lines, &records));
    return records;
}

}  // namespace recordtoolrun
