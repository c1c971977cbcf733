// The real klendo program with one file operation made to fail by the
// preloaded fault injector: every look-up (stat) in turn failing with EIO,
// every write in turn failing with ENOSPC, and every read, write, lock and
// rename of a reorganisation failing as after a lost file server, each
// followed by a plain run. The office must end with its clients whole, a run must never claim
// success it did not have, and a run that failed must leave the client pair
// and the previous log byte for byte as they were.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "klendo/klendo.h"
#include "klendo/tests/client_fixture.h"
#include "klendo/tests/office_run.h"
#include "suite/store/tests/damaged_pairs.h"
#include "tests/support/fault_counts.h"

namespace {

using e2e::ScreenShows;
using fixture::SmallOffice;
using fixture::SmallOfficeReorganised;

using e2e::Office;

std::string Describe(const std::vector<fixture::Record>& records) {
    std::string text;
    for (const auto& r : records) {
        text += r.key + ":";
        for (const auto& line : r.lines) text += line + "|";
        text += "\n";
    }
    return text;
}

// The preload that makes call number at of class op fail (or counts the
// calls of a clean run into counts).
std::function<void()> Inject(const Office& office, const std::string& op, int at, const char* mode,
                             const std::string& counts = "") {
    const std::string dir = office.Dir();
    return [=] {
        e2e::WithoutFaketime() = true;
        setenv("LD_PRELOAD", FAULT_INJECT, 1);
        setenv("FAULT_DIR", dir.c_str(), 1);
        if (!counts.empty()) setenv("FAULT_COUNTS", counts.c_str(), 1);
        if (at > 0) {
            setenv("FAULT_OP", op.c_str(), 1);
            setenv("FAULT_AT", std::to_string(at).c_str(), 1);
            setenv("FAULT_MODE", mode, 1);
        }
    };
}

// A run of klendo itself, on the real date: these runs need no fixed
// date, and faketime's own exec would drop the injector.
e2e::HeadlessRun RunDirect(const Office& office, const std::string& keys,
                           const std::function<void()>& beforeExec = {}) {
    return e2e::RunHeadless(office, keys, [&] {
        e2e::WithoutFaketime() = true;
        if (beforeExec) beforeExec();
    });
}

// The calls of class op in a clean run of the office.
int CallsOf(const Office& office, const std::string& op, const std::string& keys) {
    const std::string counts = office.Outside("counts.txt");
    std::remove(counts.c_str());
    RunDirect(office, keys, Inject(office, op, 0, "", counts));
    return testsupport::CountedCalls(counts, op);
}

// A failed look-up is never taken for a file that is absent: whatever
// look-up fails, the run says so or succeeds, and the next run leaves the
// clients whole (an earlier version read a half-rotated pair as whole and
// lost every client text).
TEST(KlendoInjected, EveryFailedLookUpLeavesTheClientsWhole) {
    Office sizing;
    sizing.WritePair("CLIENT", SmallOffice());
    const int calls = CallsOf(sizing, "stat", "YNNN");
    ASSERT_GT(calls, 10);
    const std::string wanted = Describe(SmallOfficeReorganised());
    for (int at = 1; at <= calls; ++at) {
        SCOPED_TRACE("stat call " + std::to_string(at) + " of " + std::to_string(calls));
        Office office;
        office.WritePair("CLIENT", SmallOffice());
        const auto failed = RunDirect(office, "YNNzN", Inject(office, "stat", at, "EIO"));
        if (ScreenShows(failed.screen, "Printout record of DELETED Clients")) {
            EXPECT_EQ(Describe(office.ReadPair("CLIENT")), wanted) << "a false success";
        }
        // The next run's start finishes or takes back what was left (its
        // message, if any, takes the first key; the confirmation is
        // declined): the clients are the old ones or the new ones, whole.
        RunDirect(office, "zn");
        const std::string now = Describe(office.ReadPair("CLIENT"));
        EXPECT_TRUE(now == wanted || now == Describe(SmallOffice())) << now;
        // And the office is not stuck: a reorganisation runs as usual.
        const auto again = RunDirect(office, "YNNN");
        EXPECT_TRUE(ScreenShows(again.screen, "Printout record of DELETED Clients"))
            << again.screen;
        EXPECT_EQ(Describe(office.ReadPair("CLIENT")), wanted);
    }
}

// A run whose write fails leaves the client pair, in the form the suite's
// other programs write (an entry whose zero last byte lies past its chain,
// which a mending reader would rewrite), and the previous log byte for
// byte as they were.
TEST(KlendoInjected, AFailedWriteLeavesThePairAndTheLogByteForByte) {
    Office reference;
    reference.WritePair("CLIENT", SmallOffice());
    std::string index, data;
    for (const auto& v : damaged_pairs::BenignVariants(reference.Bytes("CLIENT.DB1"),
                                                       reference.Bytes("CLIENT.DB2")))
        if (v.name.find("past its chain") != std::string::npos) {
            index = v.index;
            data = v.data;
        }
    ASSERT_FALSE(index.empty()) << "no past-the-end form of the small office";
    const std::string log = "an earlier run's log\r\n";
    Office sizing;
    sizing.Put("CLIENT.DB1", index);
    sizing.Put("CLIENT.DB2", data);
    const int calls = CallsOf(sizing, "write", "YNNN");
    ASSERT_GT(calls, 5);
    int failures = 0;
    for (int at = 1; at <= calls; ++at) {
        SCOPED_TRACE("write call " + std::to_string(at) + " of " + std::to_string(calls));
        Office office;
        office.Put("CLIENT.DB1", index);
        office.Put("CLIENT.DB2", data);
        office.Put("DELETED.TXT", log);
        const auto run = RunDirect(office, "YNNzN", Inject(office, "write", at, "ENOSPC"));
        if (ScreenShows(run.screen, "Printout record of DELETED Clients")) continue;
        ++failures;
        const bool unchanged = ScreenShows(run.screen, "Nothing has been changed") ||
                               ScreenShows(run.screen, "has not been changed");
        if (unchanged) {
            EXPECT_TRUE(office.Bytes("CLIENT.DB1") == index);
            EXPECT_TRUE(office.Bytes("CLIENT.DB2") == data);
            EXPECT_EQ(office.Bytes("DELETED.TXT"), log);
            EXPECT_FALSE(office.Has("DELETED.TMP"));
            continue;
        }
        // A write of the new bytes over the client files failed: the
        // message names the journal, nothing is started, and the guardian
        // finishes the change before it lets the office go.
        EXPECT_TRUE(ScreenShows(run.screen, "(CLIENT.JNL) says where every file stands"))
            << run.screen;
        EXPECT_EQ(run.status, kConnectionLostStatus);
        EXPECT_EQ(office.Started(), "");
        EXPECT_FALSE(office.Has("CLIENT.JNL"));
        EXPECT_FALSE(office.Has("CTEMP.DB1"));
        EXPECT_TRUE(office.Bytes("CLIENT.BK1") == index);
        EXPECT_TRUE(office.Bytes("CLIENT.BK2") == data);
    }
    EXPECT_GT(failures, 0);
}

// The screen's text as one line: rows joined by blanks, box lines (and any
// other character outside ASCII) as blanks, runs of blanks made one, so
// that a message reads whole wherever its lines broke.
std::string ScreenText(const std::string& dump) {
    std::string text;
    for (int row = 1; row <= 25; ++row) {
        for (char c : e2e::DumpRow(dump, row) + " ") {
            if (static_cast<unsigned char>(c) >= 0x80) c = ' ';
            if (c != ' ' || (!text.empty() && text.back() != ' ')) text += c;
        }
    }
    return text;
}

// A workstation that loses the file server mid-run: a read, a write, a lock
// (or its release) or a rename of the data directory's files fails as a
// network file system's client fails it once its server is gone. Every
// such call after the confirmation is failed in turn (terminal 11, so the
// store takes its locks). A run that does not succeed says that the
// connection was lost, ends with kConnectionLostStatus without starting
// another program, and leaves the office whole: where it says nothing has
// been changed, the client pair and the log byte for byte as they were and
// no journal; otherwise a journal that the next run finishes. The rows
// that can reach the rotation must have failed there too.
TEST(KlendoInjected, ALostConnectionStopsTheRunAndLeavesTheOfficeWhole) {
    const struct {
        const char* op;
        const char* mode;
        bool reachesRotation;  // some call of the class is among the rotation's renames
    } rows[] = {
        {"read", "ENOTCONN", false},  {"read", "ESTALE", false}, {"write", "ENOTCONN", false},
        {"write", "ESTALE", false},   {"lock", "ENOLCK", false}, {"lock", "ENOTCONN", false},
        {"rename", "ENOTCONN", true}, {"fsync", "ESTALE", true},
    };
    const std::string log = "an earlier run's log\r\n";
    auto NewOffice = [&](Office* office) {
        office->Configure("11", 4);
        office->WritePair("CLIENT", SmallOffice());
        office->Put("DELETED.TXT", log);
    };
    Office reference;
    NewOffice(&reference);
    const std::string index = reference.Bytes("CLIENT.DB1"), data = reference.Bytes("CLIENT.DB2");
    const std::string wanted = Describe(SmallOfficeReorganised());
    const std::string old = Describe(SmallOffice());
    for (const auto& row : rows) {
        // Calls before the confirmation are those of a run that declines it.
        const int before = CallsOf(reference, row.op, "n");
        const int calls = CallsOf(reference, row.op, "YNNN");
        ASSERT_GT(calls, before) << row.op;
        int failed = 0, unchanged = 0, rotating = 0;
        for (int at = before + 1; at <= calls; ++at) {
            SCOPED_TRACE(std::string(row.op) + " call " + std::to_string(at) + " of " +
                         std::to_string(calls) + " " + row.mode);
            Office office;
            NewOffice(&office);
            const auto run = RunDirect(office, "YNNzN", Inject(office, row.op, at, row.mode));
            if (ScreenShows(run.screen, "Printout record of DELETED Clients")) {
                EXPECT_EQ(Describe(office.ReadPair("CLIENT")), wanted) << "a false success";
                continue;
            }
            ++failed;
            const std::string text = ScreenText(run.screen);
            EXPECT_NE(text.find("The connection to the data directory was lost ("),
                      std::string::npos)
                << run.screen;
            EXPECT_EQ(run.status, kConnectionLostStatus) << run.screen;
            EXPECT_EQ(office.Started(), "") << "handed over after a lost connection";
            if (text.find("nothing has been changed") != std::string::npos) {
                ++unchanged;
                EXPECT_TRUE(office.Bytes("CLIENT.DB1") == index);
                EXPECT_TRUE(office.Bytes("CLIENT.DB2") == data);
                EXPECT_EQ(office.Bytes("DELETED.TXT"), log);
                EXPECT_FALSE(office.Has("CLIENT.JNL"));
            } else {
                ++rotating;
                EXPECT_NE(text.find("journal (CLIENT.JNL)"), std::string::npos) << run.screen;
                // The guardian finishes the change before it lets go (here
                // the server is back at once); else the journal waits.
                if (!office.Has("CLIENT.JNL")) {
                    EXPECT_EQ(Describe(office.ReadPair("CLIENT")), wanted);
                }
            }
            // The next run's start finishes or takes back what was left: the
            // clients are the old ones or the new ones, whole.
            RunDirect(office, "zn");
            const std::string now = Describe(office.ReadPair("CLIENT"));
            EXPECT_TRUE(now == wanted || now == old) << now;
            EXPECT_FALSE(office.Has("CLIENT.JNL"));
        }
        EXPECT_GT(failed, 0) << row.op;
        EXPECT_GT(unchanged, 0) << row.op;
        if (row.reachesRotation) {
            EXPECT_GT(rotating, 0) << row.op;
        }
    }
}

}  // namespace
