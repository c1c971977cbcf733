// The tests' one tmux driver: a private tmux server (its own socket) with
// one 80 x 25 session, driven through argument vectors only (fork and exec,
// never a shell): keys sent with send-keys, the pane read with
// capture-pane, the awaited text polled for instead of fixed sleeps.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Runs argv (no shell) with extra environment settings ("NAME=value") and
// returns its exit status (128 + signal when killed, -1 when it could not
// be started); its standard output goes to *out when given. Standard input
// is /dev/null; standard error is kept, or /dev/null when quiet, or goes to
// the file errFile when one is named.
inline int RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr,
                      const std::vector<std::string>& env = {}, bool quiet = false,
                      const std::string& errFile = "") {
    if (argv.empty()) return -1;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return -1;
    }
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            if (quiet) dup2(null, STDERR_FILENO);
        }
        if (!errFile.empty()) {
            const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) dup2(err, STDERR_FILENO);
        }
        unsetenv("TMUX");
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A private tmux server. The session is named "t"; configFile is read when
// the server starts ("/dev/null": tmux's defaults).
class TmuxServer {
  public:
    explicit TmuxServer(const std::string& prefix, std::string configFile = "/dev/null")
        : socket_(prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(++made_)),
          config_(std::move(configFile)) {}
    ~TmuxServer() { Run({"kill-server"}, nullptr, true); }
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    // Starts the detached 80 x 25 session in dir (empty: the working
    // directory) running program, its words passed to tmux one by one.
    bool NewSession(const std::vector<std::string>& program, const std::string& dir = "") {
        std::vector<std::string> args = {"new-session", "-d", "-x", "80", "-y", "25", "-s", "t"};
        if (!dir.empty()) args.insert(args.end(), {"-c", dir});
        args.insert(args.end(), program.begin(), program.end());
        return Run(args) == 0;
    }

    // One tmux command on this server; its exit status.
    int Run(const std::vector<std::string>& args, std::string* out = nullptr,
            bool quiet = false) const {
        std::vector<std::string> argv = {"tmux", "-L", socket_, "-f", config_};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, out, {}, quiet);
    }
    // What a tmux command writes, or "" when it fails.
    std::string Output(const std::vector<std::string>& args) const {
        std::string out;
        if (Run(args, &out, true) != 0) return "";
        return out;
    }

    // Keys as tmux names them ("y", "Enter", "Escape"), or with literal the
    // text as typed; true when tmux took them.
    bool SendKeys(const std::vector<std::string>& keys, bool literal = false) const {
        std::vector<std::string> args = {"send-keys", "-t", "t"};
        if (literal) args.push_back("-l");
        args.insert(args.end(), keys.begin(), keys.end());
        return Run(args) == 0;
    }
    // The pane's text, or with colours its text with colour sequences.
    std::string Capture(bool colours = false) const {
        std::vector<std::string> args = {"capture-pane", "-p", "-t", "t"};
        if (colours) args.push_back("-e");
        return Output(args);
    }
    // The first line of a display-message format on the pane.
    std::string Show(const std::string& format) const {
        const std::string out = Output({"display-message", "-p", "-t", "t", format});
        return out.substr(0, out.find('\n'));
    }
    bool Resize(int columns, int rows) const {
        return Run({"resize-window", "-t", "t", "-x", std::to_string(columns), "-y",
                    std::to_string(rows)}) == 0;
    }

    // Polls the pane every 50 ms until shows(pane text) holds; false when
    // it has not after ms.
    template <typename Shows>
    bool WaitUntil(Shows shows, int ms = 10000) const {
        for (int waited = 0;; waited += 50) {
            if (shows(Capture())) return true;
            if (waited >= ms) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // Waits for the pane's program to end (the server's configuration keeps
    // the pane: remain-on-exit); its exit status, or -1 after ms.
    int WaitForEnd(int ms = 8000) const {
        for (int waited = 0;; waited += 50) {
            const int status = EndStatus();
            if (status >= 0) return status;
            if (waited >= ms) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    const std::string& socket() const { return socket_; }

  private:
    // The exit status of the pane's program once it has ended, else -1. The
    // pane counts as dead as soon as its terminal closes, and tmux may not
    // have reaped the program yet (on some runs it leaves it a zombie): the
    // status is then read from the zombie's /proc entry.
    int EndStatus() const {
        const std::string dead =
            Show("#{pane_dead},#{pane_dead_status},#{pane_dead_signal},#{pane_pid}");
        std::vector<std::string> fields(1);
        for (char c : dead) {
            if (c == ',')
                fields.emplace_back();
            else
                fields.back().push_back(c);
        }
        if (fields.size() != 4 || fields[0] != "1") return -1;
        if (!fields[1].empty()) return std::atoi(fields[1].c_str());
        if (!fields[2].empty()) return 128 + std::atoi(fields[2].c_str());
        std::ifstream stat("/proc/" + fields[3] + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)),
                               std::istreambuf_iterator<char>());
        // The state follows the command name in parentheses; the exit code
        // as waitpid gives it is the last field.
        const std::size_t comm = text.rfind(')');
        if (comm == std::string::npos || text.compare(comm, 3, ") Z") != 0) return -1;
        const int code = std::atoi(text.c_str() + text.find_last_of(' ', text.size() - 2) + 1);
        return WIFEXITED(code) ? WEXITSTATUS(code) : 128 + WTERMSIG(code);
    }

    static inline int made_ = 0;
    std::string socket_;
    std::string config_;
};

}  // namespace testsupport
