// What the protocol workstation (protocol_workstation.cpp) and the test that
// runs it (protocol_workstations_test.cpp) agree on: the client text a change
// writes, a workstation's paces, and the lines of its tally, one per attempt:
//
//   OUTCOME OP VERSION KEY
//
// OUTCOME is "ack" (the workstation was told the change succeeded),
// "unopened" (a name named no file: nothing was changed), "notfound" (a
// replace found no client under the key) or "failed" (any other store
// status); OP is "add" or "replace"; KEY is the rest of the line (client
// keys hold tabs, never spaces or line ends).
#pragma once

#include <fcntl.h>

#include <cstring>
#include <string>

#include "klendo/tests/client_fixture.h"

namespace protocolws {

// Changes a free-running workstation is told succeeded before it says it
// is ready, and the attempts it makes once it has seen the stop mark.
constexpr int kChangesBefore = 10;
constexpr int kAttemptsAfter = 5;
// Its rest between two attempts, as a person's typing rests (microseconds).
constexpr int kPaceMicros = 500;
// The rest between two lock requests that another holder refused.
constexpr int kRetryMicros = 1000;

// The protocol's lock region, byte 0 of a file, for a request of type
// (F_WRLCK, F_UNLCK) made with F_OFD_SETLK or asked about with F_OFD_GETLK.
inline struct flock ByteZero(short type) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return lock;
}

// A client a reorganisation keeps exactly as it is: an address under the
// key's first part, and a contact line naming the version.
inline std::string ClientText(const std::string& key, int version) {
    return fixture::Record{
        "", fixture::Lines(fixture::Address(key.substr(0, key.find('\t'))),
                           fixture::L("Contact, version " + std::to_string(version), "C1"))}
        .Text();
}

struct TallyLine {
    std::string outcome;
    std::string op;
    int version = 0;
    std::string key;
};

inline std::string FormatTallyLine(const TallyLine& t) {
    return t.outcome + " " + t.op + " " + std::to_string(t.version) + " " + t.key + "\n";
}

// One line without its line end; false when it is not a tally line.
inline bool ParseTallyLine(const std::string& line, TallyLine* t) {
    const auto a = line.find(' ');
    const auto b = a == std::string::npos ? a : line.find(' ', a + 1);
    const auto c = b == std::string::npos ? b : line.find(' ', b + 1);
    if (c == std::string::npos || c + 1 >= line.size()) return false;
    t->outcome = line.substr(0, a);
    t->op = line.substr(a + 1, b - a - 1);
    const std::string version = line.substr(b + 1, c - b - 1);
    if (version.empty() || version.find_first_not_of("0123456789") != std::string::npos)
        return false;
    t->version = std::stoi(version);
    t->key = line.substr(c + 1);
    return t->op == "add" || t->op == "replace";
}

}  // namespace protocolws
