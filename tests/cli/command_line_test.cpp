// Every program's command line as a user meets it: --help (usage on
// standard output, status 0), --version (one line, status 0), and an
// option the program does not know (usage on standard error, status 2),
// all answered before the program does anything (run in an empty
// directory, which must stay empty).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace {

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs SUITE_BIN/program with args in dir, standard input from /dev/null.
ProgramRun RunProgram(const std::string& dir, const std::string& program,
                      const std::vector<std::string>& args) {
    const std::string out = dir + "/../" + program + ".out";
    const std::string err = dir + "/../" + program + ".err";
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(out.c_str(), "w", stdout) ||
            !std::freopen(err.c_str(), "w", stderr))
            _exit(126);
        const std::string path = std::string(SUITE_BIN) + "/" + program;
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ProgramRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = testsupport::ReadBytes(out).value_or("");
    run.err = testsupport::ReadBytes(err).value_or("");
    return run;
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

TEST(CommandLine, EveryProgramAnswersHelpVersionAndUnknownOptions) {
    const char* const programs[] = {"klendo",       "tarben",         "screendemo",
                                    "sampleoffice", "klendo_screens", "recordtool"};
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        testsupport::ScratchDir outer;
        const std::string dir = outer / "work";
        std::filesystem::create_directory(dir);

        const ProgramRun help = RunProgram(dir, program, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(FirstLine(help.out).rfind(std::string("usage: ") + program, 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");

        const ProgramRun version = RunProgram(dir, program, {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out.rfind(std::string(program) + " (office-maintenance) ", 0), 0u)
            << version.out;
        EXPECT_EQ(version.out.find('\n'), version.out.size() - 1);

        const ProgramRun unknown = RunProgram(dir, program, {"--bogus"});
        EXPECT_EQ(unknown.status, 2);
        EXPECT_EQ(FirstLine(unknown.err), std::string(program) + ": unknown option --bogus");
        EXPECT_NE(unknown.err.find(std::string("usage: ") + program), std::string::npos);
        EXPECT_EQ(unknown.out, "");

        // Nothing was made or changed where they ran.
        EXPECT_TRUE(std::filesystem::is_empty(dir));
    }
}

// KLENDO's own: --yes belongs to --restore-backup, whose help is its own.
TEST(CommandLine, KlendoRestoreOptions) {
    testsupport::ScratchDir outer;
    const std::string dir = outer / "work";
    std::filesystem::create_directory(dir);
    const ProgramRun yes = RunProgram(dir, "klendo", {"--yes"});
    EXPECT_EQ(yes.status, 2);
    EXPECT_EQ(FirstLine(yes.err), "klendo: --yes goes only with --restore-backup");
    const ProgramRun help = RunProgram(dir, "klendo", {"--restore-backup", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(FirstLine(help.out), "usage: klendo --restore-backup [--yes]");
    const ProgramRun bad = RunProgram(dir, "klendo", {"--restore-backup", "--bogus"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
