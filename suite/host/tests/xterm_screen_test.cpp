// The programs in a real xterm, as it comes, on a virtual X display: KLENDO's
// first option question (bright white on light grey) drawn in the PC's
// colours and readable, where the terminal's own colour 7 is almost white;
// Alt+letter reaching the program as the Alt key. The pictures are kept
// under the build directory (screenshots/).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch.h"

extern char** environ;

namespace {

// xterm's own Unicode font at a size a screenshot can be read at.
const char* const kFont = "-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso10646-1";

// Starts argv (no shell) with the environment changes (a value, or "" to
// remove); its output goes to outFile ("" the null device). The pid, or -1.
pid_t Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& outFile = "") {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (env.count(name) || name.rfind("SUITE_", 0) == 0 || name.rfind("LC_", 0) == 0) continue;
        entries.push_back(entry);
    }
    for (const auto& [name, value] : env)
        if (!value.empty()) entries.push_back(name + "=" + value);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = outFile.empty() ? open("/dev/null", O_WRONLY)
                                  : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        setpgid(0, 0);
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (std::string& e : entries) envp.push_back(e.data());
        envp.push_back(nullptr);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs argv to its end; its output in *out.
int Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
        const testsupport::ScratchDir& dir, std::string* out = nullptr) {
    const std::string file = dir / "command.out";
    int status = Wait(Start(argv, env, file));
    if (out) *out = testsupport::ReadBytes(file).value_or("");
    return status;
}

// Waits (at most twenty seconds) until check() holds.
template <typename Check>
bool WaitUntil(Check check) {
    for (int i = 0; i < 400; ++i) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// An X server of its own: Xvfb on the first free display, which it names
// when it is ready to take clients (-displayfd).
class VirtualDisplay {
  public:
    VirtualDisplay() {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            Wait(pid_);
        }
    }
    // "" when the server did not start.
    const std::string& Name() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// A default xterm, 80 x 25, running program in dir, with what it receives
// from the program logged to a file.
class Xterm {
  public:
    Xterm(const VirtualDisplay& x, const testsupport::ScratchDir& scratch, const std::string& dir,
          const std::string& program, const std::map<std::string, std::string>& env = {})
        : display_(x.Name()), scratch_(scratch), log_(scratch / "xterm.log") {
        std::map<std::string, std::string> all = {
            {"DISPLAY", display_}, {"LANG", "C.UTF-8"}, {"COLORTERM", ""}, {"XTERM_VERSION", ""}};
        for (const auto& [name, value] : env) all[name] = value;
        unlink(log_.c_str());
        pid_ =
            Start({"sh", "-c",
                   "cd \"$0\" && exec xterm -geometry 80x25 +sb -fn \"$1\" -l -lf \"$2\" -e \"$3\"",
                   dir, kFont, log_, program},
                  all);
    }
    ~Xterm() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            Wait(pid_);
        }
    }
    // Waits until the program has sent text to the terminal.
    bool WaitForText(const std::string& text) {
        bool shown = WaitUntil([&] {
            return testsupport::ReadBytes(log_).value_or("").find(text) != std::string::npos;
        });
        if (!shown) ADD_FAILURE() << "xterm never received \"" << text << "\"";
        return shown;
    }
    // The window's id, once it is mapped.
    std::string Window() {
        if (window_.empty()) {
            std::string out;
            Run({"xdotool", "search", "--sync", "--onlyvisible", "--class", "xterm"}, Env(),
                scratch_, &out);
            window_ = out.substr(0, out.find('\n'));
        }
        return window_;
    }
    // Types keys (xdotool names: "y", "alt+x") into the window, as a user would.
    void Keys(const std::string& keys) {
        EXPECT_EQ(Run({"xdotool", "windowfocus", "--sync", Window(), "key", "--delay", "30", keys},
                      Env(), scratch_),
                  0);
    }
    // A picture of the window.
    bool Screenshot(const std::string& png) {
        return Run({"import", "-window", Window(), png}, Env(), scratch_) == 0;
    }

  private:
    std::map<std::string, std::string> Env() const { return {{"DISPLAY", display_}}; }
    std::string display_;
    const testsupport::ScratchDir& scratch_;
    std::string log_;
    std::string window_;
    pid_t pid_ = -1;
};

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(unsigned x, unsigned y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    }
};

bool ReadPng(const std::string& path, Picture* picture) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    picture->rgb.resize(PNG_IMAGE_SIZE(image));
    picture->width = image.width;
    picture->height = image.height;
    return png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
}

// The background and text colours of a block of cells (1-based columns and
// rows, as the suite counts them): the commonest colour and the next.
struct CellColours {
    uint32_t background = 0, text = 0;
};
CellColours ColoursOf(const Picture& p, int firstColumn, int lastColumn, int firstRow,
                      int lastRow) {
    // xterm's inner border of 2 pixels, then 80 x 25 cells.
    const unsigned cw = (p.width - 4) / 80, ch = (p.height - 4) / 25;
    std::map<uint32_t, int> counts;
    for (unsigned y = 2 + (firstRow - 1) * ch; y < 2 + lastRow * ch; ++y)
        for (unsigned x = 2 + (firstColumn - 1) * cw; x < 2 + lastColumn * cw; ++x)
            ++counts[p.At(x, y)];
    CellColours c;
    int most = 0, next = 0;
    for (const auto& [colour, n] : counts) {
        if (n > most) {
            c.text = c.background, next = most;
            c.background = colour, most = n;
        } else if (n > next) {
            c.text = colour, next = n;
        }
    }
    return c;
}

// The contrast ratio of two colours (relative luminance, sRGB).
double Contrast(uint32_t a, uint32_t b) {
    auto luminance = [](uint32_t c) {
        auto channel = [](int v) {
            double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c >> 16 & 255) + 0.7152 * channel(c >> 8 & 255) +
               0.0722 * channel(c & 255);
    };
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string Hex(uint32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", c);
    return text;
}

std::string PicturesDir() {
    const std::string dir = SUITE_BIN "/../screenshots";
    mkdir(dir.c_str(), 0755);
    return dir;
}

// KLENDO's first option question in xterm, with the given colour setting:
// the picture saved as name, and the question's colours.
CellColours OptionQuestion(const VirtualDisplay& x, const std::string& colours,
                           const std::string& name) {
    testsupport::ScratchDir scratch;
    const std::string office = scratch / "office";
    EXPECT_EQ(Run({SUITE_BIN "/sampleoffice", office, "--clients", "20"}, {}, scratch), 0);
    Xterm xterm(x, scratch, office, SUITE_BIN "/klendo", {{"SUITE_CONSOLE_COLOURS", colours}});
    if (!xterm.WaitForText("Confirm")) return {};
    xterm.Keys("y");
    if (!xterm.WaitForText("Whilst the re-organisation")) return {};
    // The question's text on rows 16 to 18 from column 12: xterm has drawn
    // it once the box shows text in it.
    const std::string png = PicturesDir() + "/" + name;
    Picture picture;
    CellColours question;
    WaitUntil([&] {
        if (!xterm.Screenshot(png) || !ReadPng(png, &picture) || picture.width < 84) return false;
        question = ColoursOf(picture, 12, 60, 16, 18);
        return question.background != ColoursOf(picture, 2, 8, 16, 18).background &&
               question.text != question.background;
    });
    EXPECT_EQ(picture.width, 804u) << "80 columns of 10 pixels";
    return question;
}

class XtermScreen : public testing::Test {
  protected:
    void SetUp() override {
        if (display_.Name().empty())
            GTEST_SKIP() << "Xvfb cannot start here, so there is no X display for xterm";
    }
    VirtualDisplay display_;
};

TEST_F(XtermScreen, TheFirstOptionQuestionIsReadableInThePcColours) {
    const CellColours pc = OptionQuestion(display_, "auto", "klendo-xterm.png");
    // Bright white on the PC's light grey (0xAAAAAA; the nearest entry of
    // xterm's 256 colours is 0xA8A8A8).
    EXPECT_EQ(Hex(pc.text), "FFFFFF");
    EXPECT_EQ(Hex(pc.background), "A8A8A8");
    EXPECT_GT(Contrast(pc.text, pc.background), 2.2);

    // The terminal's own colours, as before: xterm's colour 7 is almost white.
    const CellColours own = OptionQuestion(display_, "terminal", "klendo-xterm-own-colours.png");
    EXPECT_EQ(Hex(own.text), "FFFFFF");
    EXPECT_EQ(Hex(own.background), "E5E5E5");
    EXPECT_LT(Contrast(own.text, own.background), 1.3) << "what the PC colours put right";
}

TEST_F(XtermScreen, AltWithALetterReachesTheProgramAsTheAltKey) {
    testsupport::ScratchDir scratch;
    Xterm xterm(display_, scratch, scratch.path(), SUITE_BIN "/screendemo");
    ASSERT_TRUE(xterm.WaitForText("Waiting for a key"));
    xterm.Keys("alt+x");
    EXPECT_TRUE(xterm.WaitForText("Alt+X"));
    xterm.Keys("F10");
    EXPECT_TRUE(xterm.WaitForText("\x1b[?1036r")) << "the mode put back as it was";
}

}  // namespace
