// The headless console: key scripts turned into PC key bytes, the key queue,
// the screen read back from the text memory, dumps, and tones recorded.
#include "suite/host/headless_console.h"

#include <cstdio>
#include <cstring>

#include "suite/host/clock.h"
#include "suite/host/console.h"
#include "suite/host/fatal.h"
#include "suite/host/host_messages.h"
#include "suite/host/screenshot.h"
#include "suite/render/cp437.h"
#include "suite/render/keymap.h"

namespace host {
namespace {

// Feeds programs scripted keys and lets the caller read back what they draw. A key script is
// turned into bytes first, the bytes join one queue, and PollByte takes them from its front. The
// screen getters and the savers read the shared text memory as it stands now, while Present keeps
// a separate copy of the last refresh. Restore writes the dump at most once between two refreshes,
// and PollByte ends a run whose keys have run out.
bool Inside(int column, int row) {
    return column >= 0 && column < kScreenColumns && row >= 0 && row < kScreenRows;
}

// A key beyond the 8-bit codes goes out as two bytes, a 0 and then its scan code: 315 gives 0 and
// 59.
void AppendKeyCode(std::string* bytes, int code) {
    if (code >= kExtendedKey) {
        *bytes += '\0';
        *bytes += static_cast<char>(code - kExtendedKey);
    } else {
        *bytes += static_cast<char>(code);
    }
}

// Decodes one UTF-8 character starting at text[*i] and leaves *i on its
// last byte; -1 when it is broken.
long DecodeUtf8(std::string_view text, size_t* i) {
    unsigned char lead = static_cast<unsigned char>(text[*i]);
    // The lead byte tells how many bytes follow; a continuation byte in its place (0x80..0xBF) or
    // a value from 0xF8 up is broken.
    int more = lead >= 0xF8 ? -1 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0 || *i + more >= text.size()) return -1;
    // The longer the sequence, the fewer bits the lead holds. For C2 A3 the mask is 0x1F and
    // leaves 2, then 2 << 6 | 0x23 gives 163, the pound sign.
    long cp = lead & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
        unsigned char c = static_cast<unsigned char>(text[*i + k]);
        if ((c & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (c & 0x3F);
    }
    *i += more;
    return cp;
}

}  // namespace

// The result grows in a local string and is assigned at the end, so a script that fails leaves
// *bytes as it was.
int ParseKeyScript(std::string_view script, std::string* bytes) {
    std::string out;
    for (size_t i = 0; i < script.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(script[i]);
        if (c == '{') {
            if (i + 1 < script.size() && script[i + 1] == '{') {
                out += '{';
                ++i;
                continue;
            }
            size_t close = script.find('}', i + 1);
            if (close == std::string_view::npos) return -1;
            std::string_view name = script.substr(i + 1, close - i - 1);
            i = close;
            if (!name.empty() && name[0] == '#') {
                int value = 0;
                // One to three digits may follow the #: "{#156}" runs through 1, 15 and 156.
                if (name.size() < 2 || name.size() > 4) return -1;
                for (char d : name.substr(1)) {
                    if (d < '0' || d > '9') return -1;
                    value = value * 10 + (d - '0');
                }
                if (value > 255) return -1;
                out += static_cast<char>(value);
                continue;
            }
            int code = KeyCodeByName(name);
            if (code < 0) return -1;
            AppendKeyCode(&out, code);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            long cp = DecodeUtf8(script, &i);
            int pc = cp < 0 ? -1 : UnicodeToCp437(static_cast<char32_t>(cp));
            if (pc < 0) return -1;
            out += static_cast<char>(pc);
        }
    }
    *bytes = out;
    return 0;
}

void HeadlessConsole::PushBytes(std::string_view bytes) {
    // Unsigned bytes keep codes from 128 up positive, so PollByte can return them without a clash
    // with its -1.
    for (char c : bytes) keys_.push_back(static_cast<uint8_t>(c));
}

void HeadlessConsole::PushKey(int keyCode) {
    std::string bytes;
    AppendKeyCode(&bytes, keyCode);
    PushBytes(bytes);
}

int HeadlessConsole::PushKeys(std::string_view script) {
    std::string bytes;
    if (ParseKeyScript(script, &bytes) != 0) return -1;
    PushBytes(bytes);
    return 0;
}

// A cell is two bytes, character then attribute: column 10 of row 3 has its character at (3 * 80 +
// 10) * 2 = 500. Off the screen the answer is 0.
uint8_t HeadlessConsole::Char(int column, int row) const {
    return Inside(column, row) ? TextMemory()[(row * kScreenColumns + column) * 2] : 0;
}

uint8_t HeadlessConsole::Attr(int column, int row) const {
    return Inside(column, row) ? TextMemory()[(row * kScreenColumns + column) * 2 + 1] : 0;
}

// Characters outside ASCII take several bytes, so a byte offset equals the column only while the
// text before it is ASCII.
std::string HeadlessConsole::Text(int row) const {
    std::string out;
    if (row < 0 || row >= kScreenRows) return out;
    for (int c = 0; c < kScreenColumns; ++c) AppendUtf8(out, Cp437ToUnicode(Char(c, row)));
    return out;
}

std::string HeadlessConsole::Screen() const {
    std::string out;
    for (int r = 0; r < kScreenRows; ++r) out += Text(r) + "\n";
    return out;
}

// Rows are searched one at a time, so text that runs on into the next row is not found.
bool HeadlessConsole::Shows(std::string_view utf8) const {
    for (int r = 0; r < kScreenRows; ++r)
        if (Text(r).find(utf8) != std::string::npos) return true;
    return false;
}

int HeadlessConsole::CursorColumn() const {
    int column;
    GetCursorPosition(&column, nullptr);
    return column;
}

int HeadlessConsole::CursorRow() const {
    int row;
    GetCursorPosition(nullptr, &row);
    return row;
}

int HeadlessConsole::CursorShapeNow() const {
    return CursorShape();
}

int HeadlessConsole::SaveText(const char* path) const {
    return SaveScreenText(path, TextMemory(), CursorColumn(), CursorRow(), CursorShape());
}

int HeadlessConsole::SavePng(const char* path) const {
    return SaveScreenPng(path, TextMemory(), CursorColumn(), CursorRow(), CursorShape());
}

// cells must hold kTextMemorySize bytes. Clearing savedSinceRefresh_ lets the next Restore save
// again.
void HeadlessConsole::Present(const uint8_t* cells, int column, int row, int shape) {
    ++presents;
    savedSinceRefresh_ = false;
    std::memcpy(presented, cells, kTextMemorySize);
    presentedColumn = column;
    presentedRow = row;
    presentedShape = shape;
}

int HeadlessConsole::PollByte() {
    if (!keys_.empty()) {
        dryPollsSinceMs_ = -1;
        int b = keys_.front();
        keys_.pop_front();
        return b;
    }
    if (idleExitMs > 0) {
        long long now = MonotonicMs();
        // The first empty poll starts the clock: with idleExitMs 500 and that poll at 1000, the
        // run ends at the first empty poll from 1500 on.
        if (dryPollsSinceMs_ < 0) dryPollsSinceMs_ = now;
        if (now - dryPollsSinceMs_ >= idleExitMs) {
            EndFatally(124, host_messages::kNoMoreKeys);
        }
    }
    return -1;
}

void HeadlessConsole::Tone(int hertz, int milliseconds) {
    tones.push_back({hertz, milliseconds});
}

void HeadlessConsole::Restore() {
    ++restores;
    if (dumpPath.empty() || savedSinceRefresh_) return;
    // Set before the attempt, so a failed save is not repeated until the next refresh.
    savedSinceRefresh_ = true;
    // The size test keeps size() - 4 from wrapping around on a short path. The match is
    // case-sensitive.
    bool png = dumpPath.size() >= 4 && dumpPath.compare(dumpPath.size() - 4, 4, ".png") == 0;
    int rc = png ? SavePng(dumpPath.c_str()) : SaveText(dumpPath.c_str());
    if (rc != 0) std::fprintf(stderr, host_messages::kScreenNotSaved, dumpPath.c_str());
}

// previous_ is taken before SetConsole replaces it. Nested objects must end in reverse order,
// since each puts back the console it found.
ScopedHeadlessConsole::ScopedHeadlessConsole() : previous_(InstalledConsole()) {
    ResetTextMemory();
    SetConsole(this);
}

ScopedHeadlessConsole::~ScopedHeadlessConsole() {
    SetConsole(previous_);
}

}  // namespace host
