// recordtool end to end: the real program on real pairs in a scratch
// directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "suite/host/files.h"
#include "suite/store/tools/json_line.h"
#include "tests/support/scratch.h"

namespace {

using testsupport::ReadBytes;
using testsupport::ScratchDir;
using testsupport::WriteBytes;

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

class RecordToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        ASSERT_TRUE(WriteBytes(dir_ / "DB.LOK", ""));
    }

    // Starts recordtool with args (no shell), standard input from stdinFile
    // when given, the output caught in files of the scratch directory, and
    // with fileSizeLimit > 0 the files it writes limited to that size.
    pid_t Start(const std::vector<std::string>& args, const std::string& stdinFile = "",
                long fileSizeLimit = 0) {
        std::string tool = std::string(SUITE_BIN) + "/recordtool";
        pid_t pid = fork();
        if (pid == 0) {
            int out = open((dir_ / "tool.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open((dir_ / "tool.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int in = open(stdinFile.empty() ? "/dev/null" : stdinFile.c_str(), O_RDONLY);
            dup2(out, 1);
            dup2(err, 2);
            dup2(in, 0);
            if (fileSizeLimit > 0) {
                signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
                struct rlimit limit = {static_cast<rlim_t>(fileSizeLimit),
                                       static_cast<rlim_t>(fileSizeLimit)};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::vector<char*> argv{tool.data()};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(tool.c_str(), argv.data());
            _exit(127);
        }
        return pid;
    }

    ToolRun Finish(pid_t pid) {
        ToolRun run;
        int ws = 0;
        if (pid > 0 && waitpid(pid, &ws, 0) == pid && WIFEXITED(ws)) run.status = WEXITSTATUS(ws);
        run.out = ReadBytes(dir_ / "tool.out").value_or("");
        run.err = ReadBytes(dir_ / "tool.err").value_or("");
        return run;
    }

    ToolRun Run(const std::vector<std::string>& args, const std::string& stdinFile = "",
                long fileSizeLimit = 0) {
        return Finish(Start(args, stdinFile, fileSizeLimit));
    }

    std::string Base(const std::string& name = "CLIENT") const { return dir_ / name; }

    // Writes the lines into an operations file and returns its path.
    std::string Ops(const std::vector<std::string>& lines, const std::string& name = "ops.jsonl") {
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        EXPECT_TRUE(WriteBytes(dir_ / name, text));
        return dir_ / name;
    }

    static std::string Json(const std::string& bytes) {
        std::string out;
        AppendJsonString(&out, bytes);
        return out;
    }
    static std::string OpLine(const char* op, const std::string& key, const std::string* text) {
        std::string line = std::string("{\"op\": \"") + op + "\", \"key\": " + Json(key);
        if (text != nullptr) line += ", \"text\": " + Json(*text);
        return line + "}";
    }
    static std::string Add(const std::string& key, const std::string& text) {
        return OpLine("add", key, &text);
    }
    static std::string Replace(const std::string& key, const std::string& text) {
        return OpLine("replace", key, &text);
    }
    static std::string Delete(const std::string& key) { return OpLine("delete", key, nullptr); }

    // The pair's two files, to show that a refusal changed nothing.
    std::string PairBytes(const std::string& name = "CLIENT") const {
        return ReadBytes(Base(name) + ".DB1").value_or("?") + "|" +
               ReadBytes(Base(name) + ".DB2").value_or("?");
    }

    void Create(const std::string& name = "CLIENT") {
        ToolRun r = Run({"create", Base(name)});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    ScratchDir dir_;
};

// A client line: 124 characters of text, then the line code.
std::string Line(const std::string& text, const char* code) {
    std::string line = text;
    line.resize(124, ' ');
    return line + code;
}

TEST_F(RecordToolTest, CreateApplyDumpAndCheckAPair) {
    ToolRun made = Run({"create", Base(), "--header", "Brown & Co \xC2\xA3 ledger"});
    ASSERT_EQ(made.status, 0) << made.err;
    auto index = ReadBytes(Base() + ".DB1");
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(index->size(), 1536u);
    EXPECT_EQ(index->substr(1408 + 54, 20), std::string("Brown & Co \x9C ledger\0", 20));
    EXPECT_EQ(ReadBytes(Base() + ".DB2"), "");

    const std::string smith = Line("JOHN SMITH", "A1") + Line("12 HIGH STREET", "A2");
    const std::string brown = Line(
        "ANNE BROWN \x9C"
        "50",
        "A1");
    ToolRun applied =
        Run({"apply", Base(),
             Ops({Add("SMITH\tJOHN", "first"), Add("BROWN\tANNE", brown),
                  Add("1ST\tCLIENT", "digit"), Add("SMITH", "blocked by prefix"),
                  Replace("SMITH\tJOHN", smith), Delete("1ST\tCLIENT"), Delete("NOBODY"), ""})});
    // Two requests were not carried out: the status says so, and the
    // summary tells which kind.
    EXPECT_EQ(applied.status, 3) << applied.err;
    EXPECT_EQ(applied.err, "recordtool: 7 requests: 5 done, 1 not found, 1 blocked\n");
    EXPECT_EQ(applied.out,
              "{\"line\": 1, \"op\": \"add\", \"key\": \"SMITH\\tJOHN\", \"StoreStatus\": 0}\n"
              "{\"line\": 2, \"op\": \"add\", \"key\": \"BROWN\\tANNE\", \"StoreStatus\": 0}\n"
              "{\"line\": 3, \"op\": \"add\", \"key\": \"1ST\\tCLIENT\", \"StoreStatus\": 0}\n"
              "{\"line\": 4, \"op\": \"add\", \"key\": \"SMITH\", \"StoreStatus\": 1}\n"
              "{\"line\": 5, \"op\": \"replace\", \"key\": \"SMITH\\tJOHN\", \"StoreStatus\": 0}\n"
              "{\"line\": 6, \"op\": \"delete\", \"key\": \"1ST\\tCLIENT\", \"StoreStatus\": 0}\n"
              "{\"line\": 7, \"op\": \"delete\", \"key\": \"NOBODY\", \"StoreStatus\": 1}\n");

    ToolRun json = Run({"dump", "--json", Base()});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, "{\"key\": \"BROWN\\tANNE\", \"text\": " + Json(brown) +
                            "}\n{\"key\": \"SMITH\\tJOHN\", \"text\": " + Json(smith) + "}\n");

    ToolRun people = Run({"dump", Base()});
    ASSERT_EQ(people.status, 0) << people.err;
    std::string brownShown = Line("ANNE BROWN #50", "A1");
    brownShown.replace(brownShown.find('#'), 1, "\xC2\xA3");  // the pound sign in UTF-8
    EXPECT_EQ(people.out,
              "BROWN\xE2\x86\x92"
              "ANNE\n    " +
                  brownShown + "\n\nSMITH\xE2\x86\x92JOHN\n    " + Line("JOHN SMITH", "A1") +
                  "\n    " + Line("12 HIGH STREET", "A2") + "\n\n");

    ToolRun check = Run({"check", Base()});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("sound"), std::string::npos);
}

// Every byte a key or text may hold survives dump --json and apply.
TEST_F(RecordToolTest, AnyByteSurvivesARoundTrip) {
    std::string text, key = "KEY";
    for (int b = 1; b < 256; ++b) {
        if (b != 251 && b != 252) text.push_back(static_cast<char>(b));
        if (b != 255) key.push_back(static_cast<char>(b));
        if (key.size() == 79) break;
    }
    text += std::string(1200, ' ') + "after a run longer than one code holds";
    Create("FIRST");
    ASSERT_EQ(
        Run({"apply", Base("FIRST"), Ops({Add(key, text), Add("\x01\x02\x03", "\x7F")})}).status,
        0);
    ToolRun dumped = Run({"dump", "--json", Base("FIRST")});
    ASSERT_EQ(dumped.status, 0) << dumped.err;

    // The dump, each line made an add, builds the same records elsewhere.
    std::vector<std::string> adds;
    for (std::size_t at = 0; at < dumped.out.size();) {
        std::size_t end = dumped.out.find('\n', at);
        adds.push_back("{\"op\": \"add\", " + dumped.out.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    ASSERT_EQ(adds.size(), 2u);
    Create("SECOND");
    ASSERT_EQ(Run({"apply", Base("SECOND"), Ops(adds, "copy.jsonl")}).status, 0);
    EXPECT_EQ(Run({"dump", "--json", Base("SECOND")}).out, dumped.out);

    std::vector<JsonMember> members;
    std::string error;
    std::string first = dumped.out.substr(0, dumped.out.find('\n'));
    ASSERT_TRUE(ParseJsonObjectLine(dumped.out.substr(dumped.out.find('\n') + 1), &members, &error))
        << error;
    EXPECT_EQ(members[0].value, "\x01\x02\x03");  // slot Z walks after K
    ASSERT_TRUE(ParseJsonObjectLine(first, &members, &error)) << error;
    EXPECT_EQ(members[0].value, key);
    EXPECT_EQ(members[1].value, text);
}

// replace and delete act on exactly the key given, never on a longer key
// that merely begins with it.
TEST_F(RecordToolTest, ReplaceAndDeleteNeedTheExactKey) {
    Create();
    ASSERT_EQ(
        Run({"apply", Base(), Ops({Add("SMITHERS", "keep me"), Add("AB", "short key")})}).status,
        0);
    ToolRun r =
        Run({"apply", Base(),
             Ops({Replace("SMITH", "overwritten"), Delete("SMITH"), Replace("AB", "new")})});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("3 requests: 1 done, 2 not found, 0 blocked"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"key\": \"SMITH\", \"StoreStatus\": 1}\n{\"line\": 2"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"op\": \"delete\", \"key\": \"SMITH\", \"StoreStatus\": 1"),
              std::string::npos);
    EXPECT_NE(r.out.find("\"key\": \"AB\", \"StoreStatus\": 0"), std::string::npos) << r.out;
    EXPECT_EQ(
        Run({"dump", "--json", Base()}).out,
        "{\"key\": \"AB \", \"text\": \"new\"}\n{\"key\": \"SMITHERS\", \"text\": \"keep me\"}\n");
}

TEST_F(RecordToolTest, BadOperationsChangeNothing) {
    Create();
    ASSERT_EQ(Run({"apply", Base(), Ops({Add("KEPT", "as it was")})}).status, 0);
    const std::string before = PairBytes();
    struct Case {
        std::string badLine;
        const char* says;
    };
    const Case cases[] = {
        {"{\"op\": \"add\", \"key\": \"X\", \"text\": \"unclosed}", "line 3: column"},
        {Add("", "empty key"), "line 3: the key is empty"},
        {Add(std::string(80, 'K'), "long key"), "line 3: the key is longer than 79"},
        {Add("AB\xFF", "deleted mark"), "line 3: the key has byte 255"},
        {Add("TEXT", "end \xFC mark"), "line 3: the text holds byte 252"},
        {Add("TEXT", std::string(25000, 'x')), "line 3: the text is longer than 24999"},
        {"{\"op\": \"add\", \"key\": \"NOTEXT\"}", "line 3: no \"text\""},
        {"{\"op\": \"move\", \"key\": \"A\"}", "line 3: \"op\" must be"},
        {"{\"op\": \"add\", \"key\": \"A\", \"txt\": \"typo\"}", "line 3: unknown field \"txt\""},
        {"{\"op\": \"add\", \"key\": \"\\u20ac\", \"text\": \"\"}", "line 3: column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        ToolRun r = Run({"apply", Base(), Ops({Add("NEW1", "good"), Delete("KEPT"), c.badLine})});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing was applied"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(PairBytes(), before);
    }
}

TEST_F(RecordToolTest, RefusesWhatItCannotDoSafely) {
    Create();
    const std::string before = PairBytes();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{"dump", Base("NOSUCH")}, 1, "NOSUCH.DB1 is missing"},
        {{"check", Base("NOSUCH")}, 2, "NOSUCH.DB1 is missing"},
        {{"apply", Base("NOSUCH"), Ops({Add("A", "b")})}, 1, "NOSUCH.DB1 is missing"},
        {{"apply", Base(), dir_ / "no-such-ops"}, 1, "cannot read"},
        {{"create", Base()}, 1, "CLIENT.DB1 exists already"},
        {{"create", Base("NEW"), "--header", std::string(70, 'h')}, 1, "longer than 69"},
        {{"dump", dir_.path() + "/nodir/CLIENT"}, 1, "cannot use the directory"},
        {{}, 2, "no command"},
        {{"frobnicate", Base()}, 2, "unknown command"},
        {{"dump", "--xml", Base()}, 2, "unknown option --xml"},
        {{"apply", Base()}, 2, "wrong arguments for apply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        ToolRun r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(PairBytes(), before);
    EXPECT_FALSE(testsupport::Exists(Base("NEW") + ".DB1"));

    // Without the suite's lock file nothing is made or changed.
    ASSERT_EQ(std::remove((dir_ / "DB.LOK").c_str()), 0);
    for (const auto& args : {std::vector<std::string>{"create", Base("OTHER")},
                             std::vector<std::string>{"apply", Base(), Ops({Add("A", "b")})}}) {
        ToolRun r = Run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("DB.LOK is missing in " + dir_.path()), std::string::npos) << r.err;
    }
    EXPECT_EQ(Run({"check", Base()}).status, 2);
    EXPECT_FALSE(testsupport::Exists(Base("OTHER") + ".DB1"));
    EXPECT_FALSE(testsupport::Exists(dir_ / "DB.LOK"));
    EXPECT_EQ(PairBytes(), before);
}

// A pair written by hand from the format rules: the tool lists what the
// bytes say, and names a fault put into them.
TEST_F(RecordToolTest, ListsAndChecksAHandBuiltPair) {
    std::string index(1536, '\0');
    auto put16 = [](std::string& s, std::size_t at, unsigned v) {
        s[at] = static_cast<char>(v & 0xFF);
        s[at + 1] = static_cast<char>(v >> 8);
    };
    put16(index, 1408 + 124, 14);  // next free index block
    put16(index, 1408 + 126, 4);   // next free data block
    // Slot of "AB" is 1: its chain starts in block 13.
    put16(index, 2 * 1, 13);
    std::string block(128, '\0');
    std::string entries;
    // In byte order: the tab (9) sorts before 'C'.
    entries += std::string("\x07\x00", 2) + "AB\tXY" + std::string("\x02\x00", 2);
    entries += std::string("\x05\x00", 2) + "ABC" + std::string("\x01\x00", 2);
    block.replace(0, entries.size(), entries);
    index += block;

    std::string data(3 * 128, '\0');
    std::string first =
        "HELLO\xFB"
        "007WORLD\xFC";
    data.replace(0, first.size(), first);
    put16(data, 126, 65535);
    std::string second = std::string(126, 'y');  // continues in block 3 (link 0)
    data.replace(128, 126, second);
    put16(data, 128 + 126, 0);
    data.replace(256, 2, "z\xFC");
    put16(data, 256 + 126, 65535);
    ASSERT_TRUE(WriteBytes(Base("HAND") + ".DB1", index));
    ASSERT_TRUE(WriteBytes(Base("HAND") + ".DB2", data));

    ToolRun json = Run({"dump", "--json", Base("HAND")});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, "{\"key\": \"AB\\tXY\", \"text\": \"" + std::string(126, 'y') +
                            "z\"}\n{\"key\": \"ABC\", \"text\": \"HELLO       WORLD\"}\n");
    ToolRun people = Run({"dump", Base("HAND")});
    EXPECT_EQ(people.out, "AB\xE2\x86\x92XY\n    " + std::string(126, 'y') + "\n    z\n\n" +
                              "ABC\n    HELLO       WORLD\n\n");
    EXPECT_EQ(Run({"check", Base("HAND")}).status, 0);

    // The second record's last block now links back to the first block of
    // its chain.
    put16(data, 256 + 126, 2);
    ASSERT_TRUE(WriteBytes(Base("HAND") + ".DB2", data));
    ToolRun check = Run({"check", Base("HAND")});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("cycle"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("damaged"), std::string::npos) << check.out;
    EXPECT_EQ(Run({"dump", Base("HAND")}).status, 1);

    // A pair whose index file cannot be opened at all.
    std::filesystem::remove(Base("HAND") + ".DB1");
    std::filesystem::create_directory(Base("HAND") + ".DB1");
    EXPECT_EQ(Run({"check", Base("HAND")}).status, 2);
}

// BASE may be given as a DOS path on a mapped drive, and with an extension.
TEST_F(RecordToolTest, TakesDosPathsAndExtensions) {
    Create();
    // The operations may come from standard input.
    ASSERT_EQ(Run({"apply", Base() + ".DB1", "-"}, Ops({Add("DOS", "path")})).status, 0);
    testsupport::EnvVar drive("SUITE_DRIVE_Q", dir_.path().c_str());
    ToolRun r = Run({"dump", "--json", "Q:\\client"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"key\": \"DOS\", \"text\": \"path\"}\n");
    EXPECT_EQ(Run({"dump", "R:\\CLIENT"}).status, 1);  // an unmapped drive
}

// The names of a process's descriptors (in its /proc directory) that are
// open on the file.
std::set<std::string> DescriptorsOn(const std::string& proc, const struct stat& file) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", error)) {
        struct stat target;
        if (stat(fd.path().c_str(), &target) == 0 && target.st_dev == file.st_dev &&
            target.st_ino == file.st_ino)
            names.insert(fd.path().filename());
    }
    return names;
}

// True once the process has opened the file itself (not merely kept this
// process's descriptor on it) and sits in a pause, as /proc shows them: the
// store pauses only to retry a lock that another holds. False when the
// process ends first. The time limit only ends a hung run.
bool PausesWithFileOpen(pid_t pid, const std::string& path) {
    struct stat file;
    if (stat(path.c_str(), &file) != 0) return false;
    const std::set<std::string> inherited = DescriptorsOn("/proc/self", file);
    const std::string proc = "/proc/" + std::to_string(pid);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        const std::string state = ReadBytes(proc + "/stat").value_or("");
        const std::size_t name = state.rfind(')');
        if (name == std::string::npos || name + 2 >= state.size() || state[name + 2] == 'Z')
            return false;  // gone, or ended and not yet reaped
        bool opened = false;
        for (const std::string& fd : DescriptorsOn(proc, file)) opened |= !inherited.contains(fd);
        const long call = std::atol(ReadBytes(proc + "/syscall").value_or("-1").c_str());
        if (opened && (call == SYS_clock_nanosleep || call == SYS_nanosleep)) return true;
        usleep(1000);
    }
    return false;
}

// The tool takes the locks a workstation takes: while another holds the
// store lock or the pair's lock byte, it waits, and then does its work.
TEST_F(RecordToolTest, WaitsForAnotherWorkstationsLocks) {
    Create();
    ASSERT_EQ(Run({"apply", Base(), Ops({Add("HELD", "text")})}).status, 0);
    testsupport::CurrentDir cwd(dir_.path());  // the host layer's names are DOS names
    for (const char* file : {"DB.LOK", "CLIENT.DB1", "CLIENT.DB2"}) {
        SCOPED_TRACE(file);
        int holder = host::OpenFile(file, host::kFileReadWrite, host::kFileRaw);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(host::LockRegion(holder, 0, 1), host::kLockGranted);
        pid_t tool = Start({"dump", "--json", Base()});
        EXPECT_TRUE(PausesWithFileOpen(tool, dir_ / file)) << "did not wait for the lock";
        int ws = 0;
        EXPECT_EQ(waitpid(tool, &ws, WNOHANG), 0) << "did not wait for the lock";
        ASSERT_EQ(host::UnlockRegion(holder, 0, 1), host::kLockGranted);
        ToolRun r = Finish(tool);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "{\"key\": \"HELD\", \"text\": \"text\"}\n");
        EXPECT_EQ(host::CloseFile(holder), 0);
    }
}

// A full disk (here a file size limit) stops apply at the operation that
// could not be written; what went before stays, and the pair stays sound.
TEST_F(RecordToolTest, StopsAtAWriteThatFails) {
    Create();
    std::vector<std::string> first, more;
    for (int i = 0; i < 3; ++i)
        first.push_back(Add("FIRST" + std::to_string(i), std::string(2000, 'a' + i)));
    ASSERT_EQ(Run({"apply", Base(), Ops(first)}).status, 0);
    const std::string before = Run({"dump", "--json", Base()}).out;
    long dataSize = static_cast<long>(std::filesystem::file_size(Base() + ".DB2"));
    for (int i = 0; i < 10; ++i)
        more.push_back(Add("MORE" + std::to_string(i), std::string(2000, 'k' + i)));

    // Room for two more records of 16 data blocks, not for three; the limit
    // falls inside a block.
    ToolRun r = Run({"apply", Base(), Ops(more, "more.jsonl")}, "", dataSize + 2 * 16 * 128 + 100);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.out.find("{\"line\": 2, \"op\": \"add\", \"key\": \"MORE1\", \"StoreStatus\": 0}\n"
                   "{\"line\": 3, \"op\": \"add\", \"key\": \"MORE2\", \"StoreStatus\": 4}\n"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("\"line\": 4"), std::string::npos) << "went on after the failure";
    EXPECT_NE(r.err.find("stopped at line 3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("10 requests: 2 done, 0 not found, 0 blocked, 1 failed, 7 not tried"),
              std::string::npos)
        << r.err;

    ToolRun check = Run({"check", Base()});
    EXPECT_EQ(check.status, 0) << check.out;
    std::string expected = before;
    for (int i = 0; i < 2; ++i) {
        expected += "{\"key\": \"MORE" + std::to_string(i) + "\", \"text\": \"" +
                    std::string(2000, 'k' + i) + "\"}\n";
    }
    EXPECT_EQ(Run({"dump", "--json", Base()}).out, expected);
}

}  // namespace
