// Programs started where the terminal console cannot work: no terminal on
// standard input, a terminal type that cannot place the cursor, a locale
// that cannot show the PC characters. Each is refused at the console's
// start-up with one line on standard error and status 1, before anything
// reaches the terminal; a run that asks for the headless console, or says
// that the terminal takes UTF-8, is not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "suite/host/clock.h"
#include "tests/support/scratch.h"
#include "tests/support/tmux.h"

extern char** environ;

namespace {

// A pseudo-terminal, 80 x 25, whose slave the program gets by its path.
struct Terminal {
    Terminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = ptsname(master);
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        ioctl(master, TIOCSWINSZ, &ws);
    }
    ~Terminal() {
        if (master >= 0) close(master);
    }
    // Everything the program has sent so far, without waiting.
    const std::string& Sent() {
        char buffer[4096];
        for (pollfd p{master, POLLIN, 0}; poll(&p, 1, 0) > 0;) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            received.append(buffer, static_cast<size_t>(n));
        }
        return received;
    }
    int master = -1;
    std::string slave;
    std::string received;
};

struct Outcome {
    int status = -1;
    std::string stderrText;
    std::string firstLine() const { return stderrText.substr(0, stderrText.find('\n')); }
};

// The environment of this process with changes: a value, or "" to remove.
std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (changes.count(name) || name.rfind("SUITE_", 0) == 0 || name.rfind("LC_", 0) == 0)
            continue;
        env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty()) env.push_back(name + "=" + value);
    return env;
}

// Starts program in dir with the terminal's slave as standard output and,
// unless noTerminalInput, standard input. whileRunning gets the terminal
// while the program runs (to type into it); the program is killed if it
// has not ended ten seconds after that.
Outcome RunProgram(const std::string& program, const std::string& dir, Terminal& terminal,
                   bool noTerminalInput, const std::map<std::string, std::string>& changes,
                   const std::function<void(Terminal&)>& whileRunning = {}) {
    Outcome run;
    int errPipe[2];
    if (pipe(errPipe) != 0) return run;
    std::vector<std::string> env = Environment(changes);
    pid_t pid = fork();
    if (pid == 0) {
        int tty = open(terminal.slave.c_str(), O_RDWR | O_NOCTTY);
        int input = noTerminalInput ? open("/dev/null", O_RDONLY) : tty;
        if (tty < 0 || input < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(input, STDIN_FILENO);
        dup2(tty, STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(errPipe[0]);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(errPipe[1]);
    if (whileRunning) whileRunning(terminal);
    const long long until = host::MonotonicMs() + 10000;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (host::MonotonicMs() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << program << " did not end";
            break;
        }
        terminal.Sent();  // read on, so that a program that draws never blocks
        usleep(5000);
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(errPipe[0], buffer, sizeof buffer)) > 0)
        run.stderrText.append(buffer, static_cast<size_t>(n));
    close(errPipe[0]);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Runs a command (no shell), its output dropped; true when it ended with
// status 0.
bool Succeeds(const std::vector<std::string>& argv) {
    std::string dropped;
    return testsupport::RunProgram(argv, &dropped, {}, true) == 0;
}

// A Latin-1 locale made for the test in its own locale directory (LOCPATH),
// so that nothing of the machine changes. Empty when it cannot be made.
std::string MakeLatin1Locale(const testsupport::ScratchDir& dir) {
    const std::string path = dir / "en_US.ISO-8859-1";
    if (!Succeeds({"localedef", "-c", "-i", "en_US", "-f", "ISO-8859-1", path})) return "";
    return testsupport::Exists(path + "/LC_CTYPE") ? dir.path() : "";
}

const std::string kUtf8 = "C.UTF-8";

struct Refusal {
    const char* what;
    std::map<std::string, std::string> env;
    bool noTerminalInput;
    const char* line;  // the line after "program: "
    bool latin1 = false;
};

TEST(ConsoleStartUp, BadEnvironmentsAreRefusedWithOneLineAndStatus1) {
    testsupport::ScratchDir scratch, locales;
    ASSERT_TRUE(scratch.ok() && locales.ok());
    const std::string office = scratch / "office";
    ASSERT_TRUE(Succeeds({SUITE_BIN "/sampleoffice", office, "--clients", "5"}));
    const std::string latin1 = MakeLatin1Locale(locales);
    const std::string latin1Line =
        "the locale's character set is ISO-8859-1, not UTF-8, so the PC characters cannot be "
        "shown: run in a UTF-8 locale (such as LANG=C.UTF-8), or set console.utf8 = on if the "
        "terminal takes UTF-8";
    const std::vector<Refusal> refusals = {
        {"no terminal on standard input",
         {{"TERM", "xterm-256color"}, {"LANG", kUtf8}},
         true,
         "needs a terminal, and standard input is not one (for a run without a terminal set "
         "console = headless)"},
        {"TERM=dumb",
         {{"TERM", "dumb"}, {"LANG", kUtf8}},
         false,
         "the terminal type TERM=dumb cannot place the cursor; a terminal with cursor addressing "
         "is needed (such as xterm or linux)"},
        {"TERM unset",
         {{"TERM", ""}, {"LANG", kUtf8}},
         false,
         "needs a terminal type, and TERM is not set"},
        {"an unknown terminal type",
         {{"TERM", "no-such-terminal"}, {"LANG", kUtf8}},
         false,
         "the terminal type TERM=no-such-terminal is unknown (no terminfo entry)"},
        {"the C locale, even on a terminal that takes UTF-8",
         {{"TERM", "xterm-256color"}, {"LANG", "C"}},
         false,
         "the locale's character set is ANSI_X3.4-1968, not UTF-8, so the PC characters cannot "
         "be shown: run in a UTF-8 locale (such as LANG=C.UTF-8), or set console.utf8 = on if "
         "the terminal takes UTF-8"},
        {"a Latin-1 locale",
         {{"TERM", "xterm-256color"}, {"LANG", "en_US.ISO-8859-1"}, {"LOCPATH", latin1}},
         false,
         latin1Line.c_str(),
         true},
    };
    bool latin1Skipped = false;
    for (const char* program : {"klendo", "screendemo"}) {
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(std::string(program) + ", " + r.what);
            if (r.latin1 && latin1.empty()) {
                latin1Skipped = true;
                continue;
            }
            Terminal terminal;
            ASSERT_GE(terminal.master, 0);
            const Outcome run = RunProgram(std::string(SUITE_BIN "/") + program, office, terminal,
                                           r.noTerminalInput, r.env);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.firstLine(), std::string(program) + ": " + r.line);
            EXPECT_EQ(run.stderrText.find('\n'), run.stderrText.size() - 1) << "one line";
            EXPECT_EQ(terminal.Sent(), "") << "nothing reached the terminal";
        }
    }
    if (latin1Skipped) GTEST_SKIP() << "no Latin-1 locale could be made with localedef";
}

// Waits for the demo's screen on the terminal, then presses F10 to end it.
void EndDemoOnceDrawn(Terminal& terminal) {
    const long long until = host::MonotonicMs() + 10000;
    while (terminal.Sent().find("\xe2\x95\x94") == std::string::npos &&
           host::MonotonicMs() < until) {
        pollfd p{terminal.master, POLLIN, 0};
        poll(&p, 1, 100);
    }
    EXPECT_NE(terminal.Sent().find("\xe2\x95\x94"), std::string::npos) << "the frame, in UTF-8";
    const char f10[] = "\x1b[21~";
    EXPECT_EQ(write(terminal.master, f10, sizeof f10 - 1), static_cast<ssize_t>(sizeof f10 - 1));
}

TEST(ConsoleStartUp, HeadlessOrUtf8AskedForIsNotRefused) {
    testsupport::ScratchDir scratch, locales;
    ASSERT_TRUE(scratch.ok() && locales.ok());
    const std::string demo = SUITE_BIN "/screendemo";
    {
        SCOPED_TRACE("console = headless without a terminal");
        Terminal terminal;
        const Outcome run = RunProgram(demo, scratch.path(), terminal, true,
                                       {{"TERM", "dumb"},
                                        {"LANG", "C"},
                                        {"SUITE_CONSOLE", "headless"},
                                        {"SUITE_CONSOLE_KEYS", "{F10}"}});
        EXPECT_EQ(run.status, 0) << run.stderrText;
        EXPECT_EQ(run.stderrText, "");
    }
    const std::string latin1 = MakeLatin1Locale(locales);
    std::vector<std::map<std::string, std::string>> utf8Anyway = {
        {{"TERM", "xterm-256color"}, {"LANG", "C"}, {"SUITE_CONSOLE_UTF8", "on"}}};
    if (!latin1.empty())
        utf8Anyway.push_back({{"TERM", "xterm-256color"},
                              {"LANG", "en_US.ISO-8859-1"},
                              {"LOCPATH", latin1},
                              {"SUITE_CONSOLE_UTF8", "on"}});
    for (const auto& env : utf8Anyway) {
        SCOPED_TRACE("console.utf8 = on with LANG=" + env.at("LANG"));
        Terminal terminal;
        const Outcome run =
            RunProgram(demo, scratch.path(), terminal, false, env, EndDemoOnceDrawn);
        EXPECT_EQ(run.status, 0) << run.stderrText;
    }
    if (latin1.empty()) GTEST_SKIP() << "no Latin-1 locale could be made with localedef";
}

}  // namespace
