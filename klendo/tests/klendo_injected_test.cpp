// The real klendo program with one file operation made to fail by the
// preloaded fault injector: every look-up (stat) in turn failing with EIO,
// and every write in turn failing with ENOSPC, each followed by a plain
// run. The office must end with its clients whole, a run must never claim
// success it did not have, and a run that failed must leave the client pair
// and the previous log byte for byte as they were.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "klendo/tests/client_fixture.h"
#include "klendo/tests/office_run.h"
#include "suite/store/tests/damaged_pairs.h"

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
    std::ifstream in(counts);
    std::string line, last;
    while (std::getline(in, line))
        if (line.rfind("pid=", 0) == 0) last = line;
    std::istringstream words(last);
    std::string word;
    while (words >> word)
        if (word.rfind(op + "=", 0) == 0) return std::stoi(word.substr(op.size() + 1));
    return 0;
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
        EXPECT_TRUE(ScreenShows(run.screen, "changed")) << run.screen;
        if (ScreenShows(run.screen, "Nothing has been changed") ||
            ScreenShows(run.screen, "has not been changed")) {
            EXPECT_TRUE(office.Bytes("CLIENT.DB1") == index);
            EXPECT_TRUE(office.Bytes("CLIENT.DB2") == data);
            EXPECT_EQ(office.Bytes("DELETED.TXT"), log);
            EXPECT_FALSE(office.Has("DELETED.TMP"));
        }
    }
    EXPECT_GT(failures, 0);
}

}  // namespace
