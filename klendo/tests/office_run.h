// End-to-end runs of the real klendo program in a scratch office directory,
// on 20/12/26 fixed from outside by faketime: either in a real terminal
// (tmux on a private socket, 80 x 25) or on the headless console with a key
// script and a text dump of the last screen. The stand-in OVARDO.EXE and
// LOFTEN.EXE note their start in a file outside the office.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "klendo/tests/client_fixture.h"
#include "klendo/tests/pair_io.h"
#include "suite/host/clock.h"
#include "suite/host/session_lock.h"
#include "suite/runtime/config.h"
#include "suite/runtime/title.h"
#include "tests/support/scratch.h"
#include "tests/support/tmux.h"

namespace e2e {

namespace fs = std::filesystem;
using FileSet = std::map<std::string, std::string>;

constexpr char kToday[] = "2026-12-20 10:00:00";
constexpr char kHeader[] = "CLIENTS OF THE TEST OFFICE";

class Office {
  public:
    Office() {
        EXPECT_TRUE(dir_.ok() && outside_.ok());
        mark_ = outside_ / "started.txt";
        Configure("00", 4);
        Put("UDETS.DAT", "Test Insurance Brokers Ltd\r\n");
        Put("DB.LOK", "");
        StandIn("OVARDO.EXE");
        StandIn("LOFTEN.EXE");
    }

    const std::string& Dir() const { return dir_.path(); }
    std::string Path(const std::string& name) const { return dir_ / name; }
    std::string Outside(const std::string& name) const { return outside_ / name; }

    void Put(const std::string& name, const std::string& bytes) const {
        EXPECT_TRUE(testsupport::WriteBytes(Path(name), bytes)) << name;
    }
    std::string Bytes(const std::string& name) const {
        return testsupport::ReadBytes(Path(name)).value_or("(absent)");
    }
    bool Has(const std::string& name) const { return testsupport::Exists(Path(name)); }

    // CCONF.DAT with the terminal number and display type.
    void Configure(const char* terminal, int displayType) const {
        std::string conf =
            "Test office\r\n" + std::to_string(displayType) + "\r\nN" + terminal + ",\r\n,\r\n";
        for (int i = 5; i <= 10; ++i) conf += ",\r\n";
        conf += "TEST,\r\n";
        Put("CCONF.DAT", conf);
    }

    // A stand-in that notes "NAME, N arguments" and ends.
    void StandIn(const char* name) const {
        Put(name, std::string("#!/bin/sh\nprintf '%s, %s arguments\\n' ") + name + " \"$#\" >> '" +
                      mark_ + "'\n");
        fs::permissions(Path(name), fs::perms::owner_all);
    }
    // What was started, one line each; empty when nothing was.
    std::string Started() const { return testsupport::ReadBytes(mark_).value_or(""); }

    // Every file of the office and its bytes; without withSessionLock the
    // maintenance session's lock file, which every run past the main
    // computer check takes and writes, left out.
    FileSet Snapshot(bool withSessionLock = false) const {
        FileSet files;
        for (const auto& e : fs::directory_iterator(Dir()))
            if (e.is_regular_file() &&
                (withSessionLock || e.path().filename() != host::kSessionLockName))
                files[e.path().filename().string()] = *testsupport::ReadBytes(e.path().string());
        return files;
    }

    // Waits until no process holds the office's session lock: a guardian
    // that finishes a killed program's change holds it (with the pair's
    // locks) until the change is whole.
    void WaitForSessionEnd() const {
        const int fd = open(Path(host::kSessionLockName).c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return;
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 0;  // the whole file: conflicts with any region of it
        while (fcntl(fd, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) {
        }
        close(fd);
    }

    // Writes a pair here through the store, dated 20/12/26.
    void WritePair(const char* base, const std::vector<fixture::Record>& records,
                   const char* headerText = kHeader) const {
        InOffice([&] { EXPECT_TRUE(pairio::Write(base, records, headerText)) << base; });
    }
    std::vector<fixture::Record> ReadPair(const char* base) const {
        std::vector<fixture::Record> records;
        InOffice([&] { records = pairio::Read(base); });
        return records;
    }

    // The bytes of a pair built by the store from records in the order
    // given, dated 20/12/26, in a directory of its own.
    static std::pair<std::string, std::string> PairBytes(
        const std::vector<fixture::Record>& records, const char* headerText = kHeader) {
        testsupport::ScratchDir elsewhere;
        testsupport::CurrentDir cwd(elsewhere.path());
        WithFixedDate([&] { EXPECT_TRUE(pairio::Write("EXPECTED", records, headerText)); });
        return {*testsupport::ReadBytes(elsewhere / "EXPECTED.DB1"),
                *testsupport::ReadBytes(elsewhere / "EXPECTED.DB2")};
    }

  private:
    static void WithFixedDate(const std::function<void()>& work) {
        host::FakeClock clock;
        clock.now = host::DateTime{2026, 12, 20, 10, 0, 0, 0};
        host::SetClockSource(&clock);
        std::memcpy(Config.StationCode, "N00", 4);
        Config.DataPath[0] = '\0';
        work();
        host::SetClockSource(nullptr);
    }
    void InOffice(const std::function<void()>& work) const {
        testsupport::CurrentDir cwd(Dir());
        WithFixedDate(work);
    }

    testsupport::ScratchDir dir_, outside_;
    std::string mark_;
};

// The command line that runs klendo on the fixed date.
// Set in a run's child (beforeExec) to start klendo itself, on the real
// date: for a run whose own preload must see every call klendo makes, with
// no clock library around them.
inline bool& WithoutFaketime() {
    static bool without = false;
    return without;
}

// libfaketime preloaded directly (before whatever is preloaded already),
// its clock starting at kToday, rather than through the faketime wrapper,
// which refuses to start when a killed wrapper left a semaphore named
// after the process id it is given.
inline std::vector<std::string> FixedDatePrefix() {
    const char* preloaded = std::getenv("LD_PRELOAD");
    std::string preload = SUITE_LIBFAKETIME;
    if (preloaded != nullptr && *preloaded != '\0') preload += std::string(":") + preloaded;
    return {"env", "LD_PRELOAD=" + preload, std::string("FAKETIME=@") + kToday};
}

inline std::vector<std::string> KlendoCommand() {
    if (WithoutFaketime()) return {SUITE_BIN "/klendo"};
    std::vector<std::string> command = FixedDatePrefix();
    command.push_back(SUITE_BIN "/klendo");
    return command;
}

struct HeadlessRun {
    int status = -1;     // exit status; 128 + signal when killed
    std::string screen;  // the text dump of the last screen
    std::string errors;  // what the program wrote to standard error
};

// Runs klendo in the office on the headless console with the key script.
// beforeExec runs in the child (limits, signal settings); whilePid gets the
// child's pid while it runs (to watch it, or kill it).
inline HeadlessRun RunHeadless(const Office& office, const std::string& keys,
                               const std::function<void()>& beforeExec = {},
                               const std::function<void(pid_t)>& whilePid = {}) {
    const std::string dump = office.Outside("screen.txt");
    std::error_code ignored;
    fs::remove(dump, ignored);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(office.Dir().c_str()) != 0) _exit(126);
        setenv("SUITE_CONSOLE", "headless", 1);
        setenv("SUITE_CONSOLE_KEYS", keys.c_str(), 1);
        setenv("SUITE_CONSOLE_DUMP", dump.c_str(), 1);
        setenv("SUITE_CONSOLE_IDLE", "3000", 1);
        setenv("SUITE_SOUND", "off", 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        if (beforeExec) beforeExec();
        std::vector<std::string> words = KlendoCommand();
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const int err = std::freopen(office.Outside("stderr.txt").c_str(), "w", stderr) ? 0 : 1;
        (void)err;
        execvp(argv[0], argv.data());
        _exit(127);
    }
    HeadlessRun run;
    if (child < 0) return run;
    if (whilePid) whilePid(child);
    int status = 0;
    waitpid(child, &status, 0);
    // A guardian that finishes a stopped change of the run holds the
    // session until the change is whole: the office is looked at after it.
    office.WaitForSessionEnd();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.screen = testsupport::ReadBytes(dump).value_or("");
    run.errors = testsupport::ReadBytes(office.Outside("stderr.txt")).value_or("");
    return run;
}

// Row (1-based) of a headless text dump, as it stands between its bars.
inline std::string DumpRow(const std::string& dump, int row) {
    char label[8];
    std::snprintf(label, sizeof label, "\n%2d|", row);
    const auto at = dump.find(label);
    if (at == std::string::npos) return "";
    const auto start = at + std::strlen(label);
    const auto end = dump.find("|\n", start);
    return dump.substr(start, end - start);
}

// True when some row of a headless text dump holds text.
inline bool ScreenShows(const std::string& dump, const std::string& text) {
    for (int row = 1; row <= 25; ++row)
        if (DumpRow(dump, row).find(text) != std::string::npos) return true;
    return false;
}

// A real terminal: the tests' tmux driver, 80 x 25, no status line, the
// pane kept after its program ends.
class Tmux {
  public:
    explicit Tmux(const std::string& configDir)
        : conf_(configDir + "/tmux.conf"), server_("klendo-e2e", conf_) {
        EXPECT_TRUE(testsupport::WriteBytes(
            conf_, "set -g status off\nset -g remain-on-exit on\nset -g history-limit 0\n"));
    }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Starts klendo in dir.
    bool Start(const std::string& dir) {
        std::vector<std::string> program = {"env", "SUITE_SOUND=off",
                                            "ASAN_OPTIONS=verify_asan_link_order=0"};
        for (const auto& w : KlendoCommand()) program.push_back(w);
        return server_.NewSession(program, dir);
    }
    // A key as tmux names it ("y", "Enter", "Escape").
    void Keys(const std::string& key) { server_.SendKeys({key}); }

    // The 25 rows as code points, padded to 80 columns.
    std::vector<std::u32string> Screen() { return Rows(server_.Capture()); }
    static std::vector<std::u32string> Rows(const std::string& text) {
        std::vector<std::u32string> rows;
        std::size_t start = 0;
        while (start < text.size() && rows.size() < 25) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::u32string row = Decode(text.substr(start, end - start));
            row.resize(80, U' ');
            rows.push_back(row);
            start = end + 1;
        }
        while (rows.size() < 25) rows.push_back(std::u32string(80, U' '));
        return rows;
    }
    // The text at (column, row), 1-based, of the given length.
    std::string At(int column, int row, std::size_t length) {
        return Encode(Screen()[row - 1].substr(column - 1, length));
    }
    // Waits up to ms for text to show anywhere on the screen.
    bool WaitFor(const std::string& text, int ms = 8000) {
        const std::u32string wanted = Decode(text);
        return server_.WaitUntil(
            [&](const std::string& pane) {
                for (const auto& row : Rows(pane))
                    if (row.find(wanted) != std::u32string::npos) return true;
                return false;
            },
            ms);
    }
    // Waits for the program to end; its exit status, or -1 on time-out.
    int WaitForEnd(int ms = 8000) { return server_.WaitForEnd(ms); }

    static std::u32string Decode(const std::string& s) {
        std::u32string out;
        for (std::size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            char32_t cp = more == 0 ? c : (c & (0x3F >> more));
            for (int k = 1; k <= more && i + k < s.size(); ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            out.push_back(cp);
            i += 1 + more;
        }
        return out;
    }
    static std::string Encode(const std::u32string& s) {
        std::string out;
        for (char32_t cp : s) {
            if (cp < 0x80) {
                out += static_cast<char>(cp);
            } else if (cp < 0x800) {
                out += static_cast<char>(0xC0 | (cp >> 6));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (cp >> 12));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        return out;
    }

  private:
    std::string conf_;
    testsupport::TmuxServer server_;
};

// Checks that every entry of a text list ("CC,RR,text") stands at its
// place on the screen.
inline void ExpectTexts(Tmux& tmux, const std::vector<const char*>& list) {
    const auto screen = tmux.Screen();
    for (const char* entry : list) {
        const int column = std::atoi(entry);
        const int row = std::atoi(entry + 3);
        const std::string text = entry + 6;
        EXPECT_EQ(Tmux::Encode(screen[row - 1].substr(column - 1, text.size())), text)
            << "at column " << column << ", row " << row;
    }
}

}  // namespace e2e
