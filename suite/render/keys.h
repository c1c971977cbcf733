// Turning the bytes a terminal sends into PC keyboard bytes.
//
// KeyDecoder is a pure state machine: feed it the bytes read from the
// terminal, one at a time, and tell it when no further byte came within the
// escape delay (Timeout). It hands out PC keyboard bytes in the order the
// keys were typed: an ordinary key as its character byte (1 to 255), an
// extended key as 0 followed by its scan code; both bytes of an extended
// key are queued together, so a reader never sees one without the other.
//
// Understood: the sequences of xterm and its relatives (CSI and SS3 keys
// with xterm modifier parameters, CSI u and CSI 27;m;c~ key reports), the
// Linux console (ESC [ [ A .. E for F1 to F5), rxvt ($ ^ @ finals, ESC O a..d),
// vt220-style ESC [ n ~ keys as sent by tmux and screen, and typed UTF-8,
// which becomes the PC character byte where one exists (£ is 156).
// A lone Esc stays pending until Timeout(); Esc quickly followed by a
// character is Alt with that key. Unknown sequences are dropped whole.
// The terminal's answer to a Primary Device Attributes request (CSI ? Ps ;
// ... c) is no key either: it is kept for TakeAttributesReply.
#pragma once

#include <cstdint>
#include <deque>

namespace host {

class KeyDecoder {
  public:
    // One byte from the terminal.
    void Feed(uint8_t byte);
    void Feed(const uint8_t* bytes, int count) {
        for (int i = 0; i < count; ++i) Feed(bytes[i]);
    }
    // The escape delay passed with no new byte: what is pending completes
    // (a lone Esc becomes the Esc key, a cut-off sequence is dropped).
    void Timeout();
    // True while bytes of an unfinished sequence are held back.
    bool Pending() const { return state_ != State::Ground; }
    // The Linux console sends Shift+F1 and Shift+F2 as the strings of F11
    // and F12 (ESC [ 23 ~, ESC [ 24 ~); there they are read as Shift+F1 and
    // Shift+F2, elsewhere as F11 and F12.
    void SetLinuxConsole(bool on) { linuxConsole_ = on; }

    // The next PC byte, or -1 when none is ready.
    int Next();
    // Number of PC bytes ready.
    int Ready() const { return static_cast<int>(out_.size()); }

    // The last Primary Device Attributes reply that came since the last
    // call: -1 none, 1 one listing attribute 4 (the terminal draws sixel
    // images), 0 any other.
    int TakeAttributesReply() {
        int reply = attributesReply_;
        attributesReply_ = -1;
        return reply;
    }

  private:
    enum class State : uint8_t { Ground, Escape, Csi, Ss3, LinuxF, Utf8, Skip };
    static constexpr int kMaxParams = 4;
    static constexpr int kMaxSequence = 32;
    // A device attributes reply lists a dozen attributes and more.
    static constexpr int kMaxReply = 128;

    void Ordinary(uint8_t byte);
    void Extended(int scan);
    void EscapeByte(uint8_t byte);
    // A byte that ends a CSI or SS3 sequence unfinished (a control, Esc,
    // or one byte too many) is handled here; true when it was.
    bool LeftSequence(uint8_t byte);
    void CsiByte(uint8_t byte);
    void Ss3Byte(uint8_t byte);
    void Utf8Byte(uint8_t byte);
    void FinishCsi(uint8_t final);
    void KeyReport(int code, int modifiers);
    void EndAttribute();
    void StartSequence(State state);

    std::deque<uint8_t> out_;
    State state_ = State::Ground;
    // CSI / SS3 parameters.
    int params_[kMaxParams] = {};
    int paramCount_ = 0;
    bool paramStarted_ = false;
    bool privateMarker_ = false;
    uint8_t marker_ = 0;
    // The attribute being read in a private sequence, and whether one
    // after the first (the terminal's class) was 4.
    int attribute_ = 0;
    int attributeIndex_ = 0;
    bool attributeFour_ = false;
    int attributesReply_ = -1;
    int length_ = 0;
    // UTF-8 collection.
    char32_t codePoint_ = 0;
    int utf8Left_ = 0;
    // True after ESC: the sequence or character that follows carries Alt.
    bool alt_ = false;
    bool linuxConsole_ = false;
};

}  // namespace host
