// The file services on real files in scratch directories: text and raw
// mode, positioned access, failures, unique names, renames, flushing, free
// space, probes and checksums.
#include "suite/host/files.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "suite/host/files_internal.h"
#include "suite/host/settings.h"
#include "tests/support/scratch.h"

namespace {

using testsupport::CurrentDir;
using testsupport::EnvVar;
using testsupport::ReadBytes;
using testsupport::ScratchDir;
using testsupport::WriteBytes;

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(cwd.ok());
        host::ReloadSettings();
    }
    void TearDown() override {
        host::CloseAllFiles();
        host::ReloadSettings();
    }

    // Reads a whole text-mode file in pieces of the given size.
    std::string ReadAllText(const char* dos, std::size_t piece) {
        int h = host::OpenFile(dos, host::kFileRead, host::kFileText);
        EXPECT_GE(h, 0);
        std::string out;
        std::string buf(piece, '\0');
        long n;
        while ((n = host::ReadFile(h, buf.data(), piece)) > 0) out.append(buf.data(), n);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(host::CloseFile(h), 0);
        return out;
    }

    ScratchDir dir;
    CurrentDir cwd{dir.path()};
    EnvVar noSettings{"XDG_CONFIG_HOME", "/nonexistent"};
};

TEST_F(FilesTest, TextModeWritesCrLf) {
    int h = host::CreateFile("LOG.TXT", host::kFileText, true);
    ASSERT_GE(h, 0);
    const std::string text = "one\ntwo\r\n\nend";
    EXPECT_EQ(host::WriteFile(h, text.data(), text.size()), static_cast<long>(text.size()));
    // Longer than any internal chunk, all line ends.
    const std::string lines(20000, '\n');
    EXPECT_EQ(host::WriteFile(h, lines.data(), lines.size()), 20000);
    EXPECT_EQ(host::CloseFile(h), 0);

    std::string want = "one\r\ntwo\r\r\n\r\nend";
    for (int i = 0; i < 20000; ++i) want += "\r\n";
    EXPECT_EQ(ReadBytes(dir / "LOG.TXT"), want);
}

TEST_F(FilesTest, TextModeReadTranslatesAndStopsAtCtrlZ) {
    // A CR LF split across the bytes fetched for one read: at the 7-byte
    // piece's end in the first case, at 4096 bytes in the second.
    const std::string longLine = std::string(4095, 'q');
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"lone\rcr\r", "lone\rcr\r"},  // CR without LF is data, also at the end
        {"x\r\r\ny", "x\r\ny"},
        {"a\r\nbcde\r\nf", "a\nbcde\nf"},
        {longLine + "\r\n" + "r\r\n", longLine + "\n" + "r\n"},
        {"name\r\n\x1a"
         "after",
         "name\n"},
        {"\x1a", ""},
        {"", ""},
    };
    for (std::size_t piece : {7, 10000}) {
        for (const Case& c : cases) {
            ASSERT_TRUE(WriteBytes(dir / "IN.TXT", c.bytes));
            EXPECT_EQ(ReadAllText("IN.TXT", piece), c.text)
                << "piece " << piece << ": " << c.bytes.substr(0, 20);
        }
    }
}

TEST_F(FilesTest, TextReadKeepsRawFilePositions) {
    // Fixed records of 244 characters and CR LF, read 245 bytes at a time.
    std::string file;
    for (int r = 0; r < 3; ++r) file += std::string(244, static_cast<char>('A' + r)) + "\r\n";
    file += "\x1a";
    ASSERT_TRUE(WriteBytes(dir / "CCODE.DAT", file));
    int h = host::OpenFile("CCODE.DAT", host::kFileRead, host::kFileText);
    ASSERT_GE(h, 0);
    char rec[245];
    for (int r : {2, 0, 1}) {
        ASSERT_EQ(host::SeekFile(h, r * 246L, host::kSeekSet), r * 246L);
        ASSERT_EQ(host::ReadFile(h, rec, sizeof rec), 245);
        EXPECT_EQ(std::string(rec, 245), std::string(244, static_cast<char>('A' + r)) + "\n");
        EXPECT_EQ(host::SeekFile(h, 0, host::kSeekCur), (r + 1) * 246L);
    }
    // At the Ctrl-Z every read gives 0, until the position is moved away.
    ASSERT_EQ(host::SeekFile(h, 3 * 246L, host::kSeekSet), 738);
    EXPECT_EQ(host::ReadFile(h, rec, sizeof rec), 0);
    EXPECT_EQ(host::ReadFile(h, rec, sizeof rec), 0);
    ASSERT_EQ(host::SeekFile(h, 2 * 246L + 243, host::kSeekSet), 735);
    EXPECT_EQ(host::ReadFile(h, rec, sizeof rec), 2);
    EXPECT_EQ(std::string(rec, 2), "C\n");
    EXPECT_EQ(host::FileSize(h), static_cast<long>(file.size()));
}

TEST_F(FilesTest, RawModeAndCreateKeepBytes) {
    ASSERT_TRUE(WriteBytes(dir / "existing.db1", "old\r\ncontent\x1a"));
    // Create opens an existing file in any case; without truncate it keeps data.
    int h = host::CreateFile("EXISTING.DB1", host::kFileRaw, false);
    ASSERT_GE(h, 0);
    EXPECT_FALSE(testsupport::Exists(dir / "EXISTING.DB1"));
    EXPECT_EQ(host::FileSize(h), 13);
    EXPECT_EQ(host::SeekFile(h, 0, host::kSeekEnd), 13);
    EXPECT_EQ(host::WriteFile(h, "\n+", 2), 2);
    ASSERT_EQ(host::SeekFile(h, 0, host::kSeekSet), 0);
    char buf[32];
    EXPECT_EQ(host::ReadFile(h, buf, sizeof buf), 15);
    EXPECT_EQ(std::string(buf, 15), std::string("old\r\ncontent\x1a\n+"));
    EXPECT_EQ(host::CloseFile(h), 0);

    h = host::CreateFile("existing.db1", host::kFileRaw, true);
    ASSERT_GE(h, 0);
    EXPECT_EQ(host::FileSize(h), 0);
    EXPECT_EQ(host::CloseFile(h), 0);
}

TEST_F(FilesTest, BadHandlesAndMissingFilesFail) {
    char buf[4];
    EXPECT_EQ(host::OpenFile("NOFILE.DAT", host::kFileRead, host::kFileRaw), -1);
    EXPECT_EQ(host::LastError(), ENOENT);
    ASSERT_EQ(mkdir((dir / "SUB").c_str(), 0755), 0);
    EXPECT_EQ(host::OpenFile("SUB", host::kFileRead, host::kFileRaw), -1);
    EXPECT_EQ(host::LastError(), EISDIR);
    EXPECT_FALSE(host::FileExists("SUB"));  // a directory is not a file
    for (int bad : {-1, 999}) {
        EXPECT_EQ(host::ReadFile(bad, buf, 1), -1);
        EXPECT_EQ(host::WriteFile(bad, "x", 1), -1);
        EXPECT_EQ(host::SeekFile(bad, 0, host::kSeekSet), -1);
        EXPECT_EQ(host::CloseFile(bad), -1);
        EXPECT_EQ(host::FileSize(bad), -1);
        EXPECT_EQ(host::HostDescriptor(bad), -1);
    }
    int h = host::CreateFile("RO.DAT", host::kFileRaw, true);
    ASSERT_EQ(host::CloseFile(h), 0);
    EXPECT_EQ(host::CloseFile(h), -1);  // closed twice
    h = host::OpenFile("RO.DAT", host::kFileRead, host::kFileRaw);
    EXPECT_EQ(host::WriteFile(h, "x", 1), -1);  // read-only handle
    EXPECT_EQ(host::LastError(), EBADF);
}

TEST_F(FilesTest, WriteBeyondFileSizeLimitFailsWithoutKillingTheProgram) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rlimit limit{1000, 1000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
        int h = host::CreateFile("BIG.DAT", host::kFileRaw, true);
        if (h < 0) _exit(11);
        std::string block(600, 'x');
        if (host::WriteFile(h, block.data(), block.size()) != 600) _exit(12);
        // Only 400 of these fit: a short write must be reported.
        if (host::WriteFile(h, block.data(), block.size()) != -1) _exit(13);
        if (host::LastError() != EFBIG) _exit(14);
        // A positioned write is cut at the limit the same way.
        if (host::WriteAt(h, block.data(), 100, 950) != -1) _exit(15);
        if (host::LastError() != EFBIG) _exit(16);
        // And a gathered one, part way into its last piece.
        const host::WritePiece pieces[] = {{"abc", 3}, {"", 0}, {"defgh", 5}, {"ijklmno", 7}};
        if (host::WriteAtPieces(h, pieces, 4, 990) != -1) _exit(17);
        if (host::LastError() != EFBIG) _exit(18);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto bytes = ReadBytes(dir / "BIG.DAT");
    ASSERT_EQ(bytes->size(), 1000u);
    EXPECT_EQ(bytes->substr(990), "abcdefghij");
}

TEST_F(FilesTest, PositionedReadsAndWritesLeaveThePositionAlone) {
    int h = host::CreateFile("POS.DAT", host::kFileRaw, true);
    ASSERT_GE(h, 0);
    ASSERT_EQ(host::WriteFile(h, "0123456789", 10), 10);
    EXPECT_EQ(host::WriteAt(h, "ab", 2, 3), 2);
    EXPECT_EQ(host::WriteAt(h, "z", 1, 12), 1);  // past the end: a hole of zeros
    EXPECT_EQ(host::SeekFile(h, 0, host::kSeekCur), 10);
    struct Case {
        long offset;
        std::size_t size;
        std::string expected;
    } cases[] = {
        {2, 4, "2ab5"},
        {8, 10, std::string("89\0\0z", 5)},  // short at the end of the file
        {13, 4, ""},
        {100, 4, ""},
    };
    for (const Case& c : cases) {
        char buf[16] = {};
        long n = host::ReadAt(h, buf, c.size, c.offset);
        EXPECT_EQ(n, static_cast<long>(c.expected.size())) << c.offset;
        EXPECT_EQ(std::string(buf, n > 0 ? n : 0), c.expected) << c.offset;
    }
    // The plain read goes on from where the plain write left off.
    char rest[4] = {};
    EXPECT_EQ(host::ReadFile(h, rest, sizeof rest), 3);
    EXPECT_EQ(std::string(rest, 3), std::string("\0\0z", 3));
    // Gathered pieces land one after another, an empty one taking no room.
    const host::WritePiece pieces[] = {{"AB", 2}, {"", 0}, {"CDE", 3}};
    EXPECT_EQ(host::WriteAtPieces(h, pieces, 3, 6), 5);
    EXPECT_EQ(host::SeekFile(h, 0, host::kSeekCur), 13);
    EXPECT_EQ(host::CloseFile(h), 0);
    EXPECT_EQ(*ReadBytes(dir / "POS.DAT"), std::string("012ab5ABCDE\0z", 13));
}

TEST_F(FilesTest, PositionedAccessRefusesWhatItCannotDo) {
    ASSERT_TRUE(WriteBytes(dir / "T.TXT", "a\r\nb"));
    int text = host::OpenFile("T.TXT", host::kFileReadWrite, host::kFileText);
    int raw = host::OpenFile("T.TXT", host::kFileRead, host::kFileRaw);
    ASSERT_GE(text, 0);
    ASSERT_GE(raw, 0);
    char buf[4];
    struct Case {
        int handle;
        long offset;
        int readError, writeError;
    } cases[] = {
        {text, 0, EINVAL, EINVAL},  // text mode has no byte positions to give
        {raw, -1, EINVAL, EINVAL},
        {raw, 0, 0, EBADF},  // a read-only handle reads but does not write
        {-1, 0, EBADF, EBADF},
        {999, 0, EBADF, EBADF},
    };
    for (const Case& c : cases) {
        long n = host::ReadAt(c.handle, buf, sizeof buf, c.offset);
        if (c.readError == 0) {
            EXPECT_EQ(n, 4) << c.handle;
        } else {
            EXPECT_EQ(n, -1) << c.handle << " " << c.offset;
            EXPECT_EQ(host::LastError(), c.readError) << c.handle << " " << c.offset;
        }
        EXPECT_EQ(host::WriteAt(c.handle, "x", 1, c.offset), -1) << c.handle << " " << c.offset;
        EXPECT_EQ(host::LastError(), c.writeError) << c.handle << " " << c.offset;
    }
    EXPECT_EQ(*ReadBytes(dir / "T.TXT"), "a\r\nb");
}

// Opening tries the name as spelt before looking for it in other cases;
// both roads must end where the case-insensitive lookup does, and
// directories stay refused whichever road and access is taken.
TEST_F(FilesTest, OpenFindsTheSameFileByEitherRoad) {
    ASSERT_EQ(mkdir((dir / "Data").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "Data/Sub").c_str(), 0755), 0);
    ASSERT_TRUE(WriteBytes(dir / "Data/udets.dat", "lower"));
    ASSERT_TRUE(WriteBytes(dir / "Data/UDETS.DAT", "upper"));
    ASSERT_TRUE(WriteBytes(dir / "Data/Client.db1", "mixed"));
    struct Case {
        const char* dos;
        const char* content;  // nullptr: the open fails with error
        int error;
    } cases[] = {
        {"Data\\udets.dat", "lower", 0},  // exact names win
        {"Data\\UDETS.DAT", "upper", 0},
        {"data\\Udets.dat", "upper", 0},  // variants: the first in byte order
        {"DATA\\CLIENT.DB1", "mixed", 0},
        {"DATA\\NONE.DB1", nullptr, ENOENT},
        {"DATA\\CLIENT.DB1\\X", nullptr, ENOTDIR},
        {"Data\\Sub", nullptr, EISDIR},
        {"DATA\\SUB", nullptr, EISDIR},
    };
    for (int access : {host::kFileRead, host::kFileReadWrite}) {
        for (const Case& c : cases) {
            int h = host::OpenFile(c.dos, access, host::kFileRaw);
            if (c.content == nullptr) {
                EXPECT_EQ(h, -1) << c.dos << " access " << access;
                EXPECT_EQ(host::LastError(), c.error) << c.dos << " access " << access;
                continue;
            }
            ASSERT_GE(h, 0) << c.dos << " access " << access;
            char buf[8] = {};
            EXPECT_EQ(host::ReadFile(h, buf, sizeof buf), 5) << c.dos;
            EXPECT_STREQ(buf, c.content) << c.dos << " access " << access;
            EXPECT_EQ(host::CloseFile(h), 0);
        }
    }
    // Creating over a directory is refused as well, in any case.
    for (const char* dos : {"Data\\Sub", "DATA\\SUB"}) {
        EXPECT_EQ(host::CreateFile(dos, host::kFileRaw, false), -1) << dos;
        EXPECT_EQ(host::LastError(), EISDIR) << dos;
    }
}

TEST_F(FilesTest, CloseAllFilesClosesOnlyLayerFiles) {
    int a = host::CreateFile("A.DAT", host::kFileRaw, true);
    int b = host::CreateFile("B.DAT", host::kFileRaw, true);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    int fdA = host::HostDescriptor(a);
    int other = dup(2);  // stands for the terminal
    ASSERT_GE(other, 0);
    host::CloseAllFiles();
    EXPECT_EQ(host::HostDescriptor(a), -1);
    EXPECT_EQ(host::HostDescriptor(b), -1);
    EXPECT_EQ(fcntl(fdA, F_GETFD), -1);
    EXPECT_NE(fcntl(other, F_GETFD), -1);
    EXPECT_NE(fcntl(2, F_GETFD), -1);
    close(other);
    // Handles are reused after closing.
    int c = host::CreateFile("C.DAT", host::kFileRaw, true);
    EXPECT_TRUE(c == a || c == b);
}

TEST_F(FilesTest, DescriptorsAreInheritedAcrossExec) {
    int h = host::CreateFile("PASS.DAT", host::kFileRaw, true);
    ASSERT_GE(h, 0);
    int flags = fcntl(host::HostDescriptor(h), F_GETFD);
    EXPECT_EQ(flags & FD_CLOEXEC, 0);
}

TEST_F(FilesTest, UniqueFilesGetFreshEightCharacterNames) {
    ASSERT_EQ(mkdir((dir / "MVARDO").c_str(), 0755), 0);
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        char path[80];
        int h = host::CreateUniqueFile(i % 2 ? "MVARDO" : "MVARDO\\", path, sizeof path);
        ASSERT_GE(h, 0);
        std::string p = path;
        ASSERT_EQ(p.size(), 15u) << p;
        EXPECT_EQ(p.substr(0, 7), "MVARDO\\");
        for (char ch : p.substr(7))
            EXPECT_TRUE(std::isupper(static_cast<unsigned char>(ch)) ||
                        std::isdigit(static_cast<unsigned char>(ch)))
                << p;
        EXPECT_TRUE(names.insert(p).second) << p;
        EXPECT_TRUE(host::FileExists(path));
        EXPECT_EQ(host::FileSize(h), 0);
        EXPECT_EQ(host::CloseFile(h), 0);
    }
    char path[80];
    int h = host::CreateUniqueFile("", path, sizeof path);
    ASSERT_GE(h, 0);
    EXPECT_EQ(std::string(path).size(), 8u);
    EXPECT_TRUE(testsupport::Exists(dir / path));
    char small[10];
    EXPECT_EQ(host::CreateUniqueFile("MVARDO\\", small, sizeof small), -1);
    EXPECT_EQ(host::CreateUniqueFile("NODIR\\", path, sizeof path), -1);
}

// Candidate names from a fixed list, to make them collide on purpose.
const char* const* scriptedNames = nullptr;
bool ScriptedName(char name[9]) {
    if (*scriptedNames == nullptr) return false;
    std::memcpy(name, *scriptedNames++, 9);
    return true;
}

TEST_F(FilesTest, UniqueFileNeverTakesAnExistingNameInAnyCase) {
    ASSERT_TRUE(WriteBytes(dir / "AAAAAAAA", "keep"));
    ASSERT_TRUE(WriteBytes(dir / "bbbbbbbb", "keep too"));
    const char* const names[] = {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", nullptr};
    scriptedNames = names;
    host::SetUniqueNameSource(ScriptedName);
    char path[80];
    int h = host::CreateUniqueFile("", path, sizeof path);
    host::SetUniqueNameSource(nullptr);
    ASSERT_GE(h, 0);
    EXPECT_STREQ(path, "CCCCCCCC");
    EXPECT_EQ(ReadBytes(dir / "AAAAAAAA"), "keep");
    EXPECT_EQ(ReadBytes(dir / "bbbbbbbb"), "keep too");

    const char* const taken[] = {"AAAAAAAA", "BBBBBBBB", nullptr};
    scriptedNames = taken;
    host::SetUniqueNameSource(ScriptedName);
    EXPECT_EQ(host::CreateUniqueFile("", path, sizeof path), -1);
    host::SetUniqueNameSource(nullptr);
}

// A pipe in a file's place is refused before any byte is taken from it.
TEST_F(FilesTest, OpenRefusesAPipeAndTakesNoBytes) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "ab\r\ncd", 6), 6);
    close(fds[1]);
    EnvVar fdDir("SUITE_DRIVE_P", "/proc/self/fd");
    std::string dos = "P:\\" + std::to_string(fds[0]);
    for (int mode : {host::kFileText, host::kFileRaw}) {
        EXPECT_EQ(host::OpenFile(dos.c_str(), host::kFileRead, mode), -1);
        EXPECT_EQ(host::LastError(), host::kNotRegularFile);
    }
    char buf[8];
    EXPECT_EQ(read(fds[0], buf, sizeof buf), 6);  // nothing was taken
    close(fds[0]);
}

TEST_F(FilesTest, RenameRefusesAnExistingTargetInAnyCase) {
    ASSERT_TRUE(WriteBytes(dir / "CTEMP.DB1", "new"));
    ASSERT_TRUE(WriteBytes(dir / "client.db1", "old"));
    EXPECT_EQ(host::RenameFile("CTEMP.DB1", "CLIENT.DB1"), -1);
    EXPECT_EQ(host::LastError(), EEXIST);
    EXPECT_EQ(ReadBytes(dir / "client.db1"), "old");
    EXPECT_EQ(ReadBytes(dir / "CTEMP.DB1"), "new");

    EXPECT_EQ(host::DeleteFile("Client.DB1"), 0);
    EXPECT_FALSE(host::FileExists("CLIENT.DB1"));
    EXPECT_EQ(host::RenameFile("ctemp.db1", "CLIENT.DB1"), 0);
    EXPECT_EQ(ReadBytes(dir / "CLIENT.DB1"), "new");
    EXPECT_FALSE(testsupport::Exists(dir / "CTEMP.DB1"));

    EXPECT_EQ(host::RenameFile("MISSING.DB1", "OTHER.DB1"), -1);
    EXPECT_EQ(host::LastError(), ENOENT);
    EXPECT_EQ(host::DeleteFile("MISSING.DB1"), -1);
}

TEST_F(FilesTest, FlushAndFreeSpace) {
    int h = host::CreateFile("F.DAT", host::kFileRaw, true);
    ASSERT_GE(h, 0);
    EXPECT_EQ(host::WriteFile(h, "abc", 3), 3);
    EXPECT_EQ(host::FlushFile(h), 0);
    EXPECT_EQ(host::FlushDirectory("F.DAT"), 0);
    EXPECT_EQ(host::FlushDirectory("NEW.DAT"), 0);  // the directory exists
    EXPECT_EQ(host::FlushDirectory("NODIR\\F.DAT"), -1);
    EXPECT_GT(host::FreeSpace("F.DAT"), 0);
    EXPECT_GT(host::FreeSpace("NOTYET.DAT"), 0);  // the directory holding it
    EXPECT_EQ(host::FreeSpace("NODIR\\SUB\\X"), -1);
}

}  // namespace

// A FIFO, device or directory in a data file's place is refused at once:
// reading one could wait for ever for a writer.
TEST_F(FilesTest, OnlyPlainFilesOpen) {
    EnvVar devices("SUITE_DRIVE_Z", "/dev");
    ASSERT_EQ(mkfifo("CLIENT.DB2", 0600), 0);
    ASSERT_EQ(mkdir("CCONF.DAT", 0700), 0);
    struct Case {
        const char* name;
        int access;
        int expected;
    } cases[] = {
        {"CLIENT.DB2", host::kFileRead, host::kNotRegularFile},
        {"client.db2", host::kFileReadWrite, host::kNotRegularFile},
        {"CCONF.DAT", host::kFileRead, EISDIR},
        {"Z:\\FULL", host::kFileReadWrite, host::kNotRegularFile},  // /dev/full
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::OpenFile(c.name, c.access, host::kFileRaw), -1) << c.name;
        EXPECT_EQ(host::LastError(), c.expected) << c.name;
    }
    EXPECT_EQ(host::CreateFile("CLIENT.DB2", host::kFileRaw, true), -1);
    EXPECT_EQ(host::LastError(), host::kNotRegularFile);
    // A plain file still opens, and reads as a blocking descriptor would.
    WriteBytes("PLAIN.DAT", "abc");
    const int handle = host::OpenFile("plain.dat", host::kFileRead, host::kFileRaw);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(fcntl(host::HostDescriptor(handle), F_GETFL) & O_NONBLOCK, 0);
    char buffer[4] = {};
    EXPECT_EQ(host::ReadFile(handle, buffer, 3), 3);
    EXPECT_STREQ(buffer, "abc");
}

// Absence is told apart from a lookup that failed: only ENOENT is absent.
TEST_F(FilesTest, ProbeTellsAbsenceFromFailure) {
    WriteBytes("CLIENT.DB1", "12345");
    ASSERT_EQ(mkdir("LOCKED", 0700), 0);
    WriteBytes("LOCKED/CLIENT.DB2", "x");

    host::FileFacts facts;
    EXPECT_EQ(host::ProbeFile("client.db1", &facts), host::kFilePresent);
    EXPECT_EQ(facts.size, 5);
    EXPECT_TRUE(facts.regular);
    EXPECT_EQ(facts.links, 1u);
    EXPECT_EQ(host::ProbeFile("CTEMP.DB1", nullptr), host::kFileAbsent);
    EXPECT_EQ(host::ProbeFile("NODIR\\CTEMP.DB1", nullptr), host::kFileAbsent);

    // Beside a case variant, each exact spelling is its own file, and a
    // third spelling finds the first of them in byte order, as an open does.
    WriteBytes("PAIR.DB1", "1");
    WriteBytes("pair.db1", "22");
    for (auto [name, size] : {std::pair{"PAIR.DB1", 1}, {"pair.db1", 2}, {"Pair.Db1", 1}}) {
        EXPECT_EQ(host::ProbeFile(name, &facts), host::kFilePresent) << name;
        EXPECT_EQ(facts.size, size) << name;
    }

    // A name the system cannot look up (a link to itself) is an error, in
    // whatever case it is asked for.
    ASSERT_EQ(symlink("CLIENT.DB2", "CLIENT.DB2"), 0);
    for (const char* name : {"CLIENT.DB2", "client.db2"}) {
        EXPECT_EQ(host::ProbeFile(name, nullptr), host::kFileProbeError) << name;
        EXPECT_EQ(host::LastError(), ELOOP) << name;
        long long size = 0;
        uint32_t crc = 0;
        EXPECT_EQ(host::FileChecksum(name, &size, &crc), host::kFileProbeError) << name;
    }
    if (geteuid() != 0) {  // root reads any directory
        ASSERT_EQ(chmod("LOCKED", 0), 0);
        EXPECT_EQ(host::ProbeFile("LOCKED\\CLIENT.DB2", nullptr), host::kFileProbeError);
        EXPECT_EQ(host::LastError(), EACCES);
        EXPECT_EQ(host::ProbeFile("LOCKED\\client.db2", nullptr), host::kFileProbeError);
        long long size = 0;
        uint32_t crc = 0;
        EXPECT_EQ(host::FileChecksum("LOCKED\\CLIENT.DB2", &size, &crc), host::kFileProbeError);
        ASSERT_EQ(chmod("LOCKED", 0700), 0);
    }
    // A name that runs through a plain file as if it were a directory.
    EXPECT_EQ(host::ProbeFile("CLIENT.DB1\\X", nullptr), host::kFileAbsent);
}

TEST_F(FilesTest, ChecksumAndReplace) {
    WriteBytes("A.DAT", "123456789");
    long long size = 0;
    uint32_t crc = 0;
    ASSERT_EQ(host::FileChecksum("a.dat", &size, &crc), host::kFilePresent);
    EXPECT_EQ(size, 9);
    EXPECT_EQ(crc, 0xCBF43926u);  // the CRC-32 check value of "123456789"
    EXPECT_EQ(host::FileChecksum("B.DAT", &size, &crc), host::kFileAbsent);

    WriteBytes("B.DAT", "old");
    ASSERT_EQ(host::ReplaceFile("A.DAT", "B.DAT"), 0);
    EXPECT_EQ(ReadBytes("B.DAT"), "123456789");
    EXPECT_EQ(host::ProbeFile("A.DAT", nullptr), host::kFileAbsent);
    EXPECT_EQ(host::ReplaceFile("A.DAT", "B.DAT"), -1);
    EXPECT_EQ(host::LastError(), ENOENT);
}
