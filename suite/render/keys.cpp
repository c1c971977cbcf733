// The key decoder: the byte sequences of xterm, the Linux console, rxvt and
// the multiplexers turned into PC keyboard bytes, with no terminal involved.
#include "suite/render/keys.h"

#include "suite/render/cp437.h"
#include "suite/render/keycodes.h"
#include "suite/render/keymap.h"

namespace host {
namespace {

// Modifiers of an xterm modifier parameter (1 + bit mask: 1 Shift, 2 Alt,
// 4 Ctrl, 8 Meta, which counts as Alt).
int XtermModifiers(int parameter) {
    // A missing parameter is 0 and an explicit 1 means no modifier held, so both give 0. A
    // parameter of 6 leaves the mask 5, which is Shift and Ctrl.
    if (parameter <= 1) return 0;
    int bits = parameter - 1;
    int m = 0;
    if (bits & 1) m |= kModShift;
    if (bits & (2 | 8)) m |= kModAlt;
    if (bits & 4) m |= kModCtrl;
    return m;
}

// The key of a vt220-style "ESC [ n ~" sequence; shift is set for the
// numbers that stand for shifted function keys (F13 and up as sent by the
// Linux console and rxvt, and on the Linux console F11 and F12 too). False
// for numbers that are no key.
bool TildeKey(int n, bool linuxConsole, PcKey* key, int* shift) {
    *shift = 0;
    // The casts below rely on PcKey listing F1 to F12 in a row: 19 gives F6 + 2, which is F8. The
    // numbering has gaps at 16, 22, 27 and 30, so each run of numbers needs its own base. When the
    // result is false, *key has not been set.
    switch (n) {
        case 1:
        case 7:
            *key = PcKey::Home;
            return true;
        case 2:
            *key = PcKey::Insert;
            return true;
        case 3:
            *key = PcKey::Delete;
            return true;
        case 4:
        case 8:
            *key = PcKey::End;
            return true;
        case 5:
            *key = PcKey::PageUp;
            return true;
        case 6:
            *key = PcKey::PageDown;
            return true;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            *key = static_cast<PcKey>(static_cast<int>(PcKey::F1) + n - 11);
            return true;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            *key = static_cast<PcKey>(static_cast<int>(PcKey::F6) + n - 17);
            return true;
        case 23:
        case 24:
            if (linuxConsole) {
                *key = static_cast<PcKey>(static_cast<int>(PcKey::F1) + n - 23);
                *shift = kModShift;
            } else {
                *key = n == 23 ? PcKey::F11 : PcKey::F12;
            }
            return true;
        case 25:
        case 26:
            *key = static_cast<PcKey>(static_cast<int>(PcKey::F3) + n - 25);
            *shift = kModShift;
            return true;
        case 28:
        case 29:
            *key = static_cast<PcKey>(static_cast<int>(PcKey::F5) + n - 28);
            *shift = kModShift;
            return true;
        case 31:
        case 32:
        case 33:
        case 34:
            *key = static_cast<PcKey>(static_cast<int>(PcKey::F7) + n - 31);
            *shift = kModShift;
            return true;
        default:
            return false;
    }
}

// Cursor and function keys named by the final letter of a CSI or SS3 key.
bool LetterKey(uint8_t final, PcKey* key) {
    switch (final) {
        case 'A':
            *key = PcKey::Up;
            return true;
        case 'B':
            *key = PcKey::Down;
            return true;
        case 'C':
            *key = PcKey::Right;
            return true;
        case 'D':
            *key = PcKey::Left;
            return true;
        case 'H':
            *key = PcKey::Home;
            return true;
        case 'F':
            *key = PcKey::End;
            return true;
        case 'P':
            *key = PcKey::F1;
            return true;
        case 'Q':
            *key = PcKey::F2;
            return true;
        case 'R':
            *key = PcKey::F3;
            return true;
        case 'S':
            *key = PcKey::F4;
            return true;
        default:
            return false;
    }
}

}  // namespace

int KeyDecoder::Next() {
    // Queued bytes come back as 0 to 255, so -1 cannot be mistaken for one. After a 0 the next
    // call gives the scan code.
    if (out_.empty()) return -1;
    int b = out_.front();
    out_.pop_front();
    return b;
}

void KeyDecoder::Ordinary(uint8_t byte) {
    if (byte == 0x7F) byte = 8;  // DEL is the Backspace key
    // In the queue a 0 announces a scan code, so this byte must not be queued as a character.
    if (byte == 0) {
        Extended(3);  // Ctrl+Space / Ctrl+@: the PC's Ctrl+2
        return;
    }
    out_.push_back(byte);
}

void KeyDecoder::Extended(int scan) {
    // Callers pass on scan codes unchecked; a -1 from AltScan stops here and queues nothing.
    if (scan < 0) return;
    out_.push_back(0);
    out_.push_back(static_cast<uint8_t>(scan));
}

void KeyDecoder::StartSequence(State state) {
    // params_ must be cleared because FinishCsi reads params_[1] even when no second parameter
    // came. attributesReply_ is left alone: it outlives the sequence until TakeAttributesReply
    // collects it.
    state_ = state;
    for (int& p : params_) p = 0;
    paramCount_ = 0;
    paramStarted_ = false;
    privateMarker_ = false;
    marker_ = 0;
    attribute_ = 0;
    attributeIndex_ = 0;
    attributeFour_ = false;
    length_ = 0;
}

void KeyDecoder::EndAttribute() {
    // The index skips the first number: CSI ? 62 ; 4 c sets the flag, CSI ? 4 c does not.
    if (attributeIndex_ > 0 && attribute_ == 4) attributeFour_ = true;
    ++attributeIndex_;
    attribute_ = 0;
}

void KeyDecoder::Feed(uint8_t byte) {
    // Where a byte breaks off a sequence, the state is changed before the byte is fed again.
    // Otherwise the same branch would receive it again and recurse without end.
    switch (state_) {
        case State::Ground:
            if (byte == kEsc) {
                state_ = State::Escape;
            } else if (byte >= 0x80) {
                Utf8Byte(byte);
            } else {
                Ordinary(byte);
            }
            return;
        case State::Escape:
            EscapeByte(byte);
            return;
        case State::Csi:
            CsiByte(byte);
            return;
        case State::Ss3:
            Ss3Byte(byte);
            return;
        case State::LinuxF:
            // One byte settles this state. C is 2 past A and so gives F3; a control byte or Esc is
            // read again as a new key, and other bytes are dropped.
            state_ = State::Ground;
            if (byte >= 'A' && byte <= 'E')
                Extended(ExtendedScan(static_cast<PcKey>(byte - 'A'), 0));
            else if (byte == kEsc || byte < 0x20)
                Feed(byte);
            return;
        case State::Utf8:
            Utf8Byte(byte);
            return;
        case State::Skip:
            // The rest of an over-long sequence, up to its final byte.
            if (byte == kEsc || byte < 0x20) {
                state_ = State::Ground;
                Feed(byte);
            } else if (byte >= 0x40 && byte <= 0x7E) {
                state_ = State::Ground;
            }
            return;
    }
}

void KeyDecoder::Timeout() {
    switch (state_) {
        case State::Escape:
            out_.push_back(kEsc);
            break;
        case State::Csi:
            // length_ is 0 only while nothing has followed ESC [, so the two bytes were Alt+[
            // typed by hand. The Ss3 case tells Alt+O from a cut-off key in the same way.
            if (length_ == 0) Extended(AltScan('['));
            break;
        case State::Ss3:
            if (length_ == 0) Extended(AltScan('O'));
            break;
        default:
            break;  // a cut-off sequence or character is dropped
    }
    state_ = State::Ground;
}

void KeyDecoder::EscapeByte(uint8_t byte) {
    if (byte == '[') {
        StartSequence(State::Csi);
        return;
    }
    if (byte == 'O') {
        StartSequence(State::Ss3);
        return;
    }
    if (byte == kEsc) {
        // Esc typed twice: the first is a key of its own, the second may
        // still start a sequence.
        out_.push_back(kEsc);
        // The state stays Escape, so ESC ESC [ A gives the Esc key and then Up.
        return;
    }
    state_ = State::Ground;
    // Bytes from 0x80 up start a UTF-8 character and have no Alt code. They take the path below:
    // the Esc key is queued first, then Feed reads the byte from Ground.
    int scan = byte < 0x80 ? AltScan(byte) : -1;
    if (scan >= 0) {
        Extended(scan);
        return;
    }
    out_.push_back(kEsc);
    Feed(byte);
}

bool KeyDecoder::LeftSequence(uint8_t byte) {
    if (byte == kEsc || byte < 0x20 || byte >= 0x80) {
        // Not part of a key sequence: drop what was gathered, start afresh.
        state_ = State::Ground;
        Feed(byte);
        return true;
    }
    // length_ counts the bytes after the introducer. A private marker is recognised on the first
    // of them, so the longer limit holds from the second byte on. The byte that goes over the
    // limit is fed to Skip, because it may itself be the final byte that ends the sequence.
    if (++length_ > (privateMarker_ ? kMaxReply : kMaxSequence)) {
        state_ = State::Skip;
        Feed(byte);
        return true;
    }
    return false;
}

void KeyDecoder::CsiByte(uint8_t byte) {
    // On true the byte has already been dealt with and the state may have changed, so nothing more
    // may be done with it here.
    if (LeftSequence(byte)) return;
    if (length_ == 1 && byte == '[') {
        state_ = State::LinuxF;
        return;
    }
    // A marker counts only as the first byte. It makes FinishCsi drop the whole sequence unless it
    // is an attributes reply.
    if (length_ == 1 && byte >= '<' && byte <= '?') {
        privateMarker_ = true;
        marker_ = byte;
        return;
    }
    // The limit is tested before the multiplication, so the value stays below 1000000 and cannot
    // overflow however many digits come. The parameters use the same guard.
    if (privateMarker_ && byte >= '0' && byte <= '9' && attribute_ < 100000)
        attribute_ = attribute_ * 10 + (byte - '0');
    // The last attribute has no semicolon after it, so the final byte closes it too. This must
    // come before FinishCsi, which reads attributeFour_.
    if (privateMarker_ && (byte == ';' || byte >= 0x40)) EndAttribute();
    if (byte >= '0' && byte <= '9') {
        if (paramCount_ == 0) paramCount_ = 1;
        // paramStarted_ is set by a colon and holds until the next semicolon, so 97:65;5u is read
        // as 97 and 5. Parameters past kMaxParams are counted but not stored, and FinishCsi then
        // rejects the sequence.
        if (!paramStarted_ && paramCount_ <= kMaxParams) {
            int& p = params_[paramCount_ - 1];
            if (p < 100000) p = p * 10 + (byte - '0');
        }
        return;
    }
    if (byte == ';') {
        // An empty first parameter still takes its place: in ;5 the 5 lands in params_[1].
        if (paramCount_ == 0) paramCount_ = 1;
        ++paramCount_;
        paramStarted_ = false;
        return;
    }
    if (byte == ':') {
        paramStarted_ = true;  // sub-parameters are skipped
        return;
    }
    // The dollar sign lies below the usual range of final bytes, but rxvt ends its Shift keys with
    // it.
    if (byte == '$' || byte >= 0x40) {
        state_ = State::Ground;
        FinishCsi(byte);
    }
    // other intermediate bytes are ignored
}

void KeyDecoder::FinishCsi(uint8_t final) {
    if (marker_ == '?' && final == 'c') {
        attributesReply_ = attributeFour_ ? 1 : 0;
        return;
    }
    // The count is checked before the parameters are used, since those past the fourth were lost.
    if (privateMarker_ || paramCount_ > kMaxParams) return;
    int modifiers = XtermModifiers(params_[1]);
    PcKey key;
    if (final == '~' || final == '$' || final == '^' || final == '@') {
        if (final == '$') modifiers |= kModShift;
        if (final == '^') modifiers |= kModCtrl;
        if (final == '@') modifiers |= kModCtrl | kModShift;
        // In this form the modifier is second and the character third: 27;5;97~ is Ctrl+A and
        // queues byte 1. It is tested before TildeKey, which knows no key 27.
        if (params_[0] == 27 && paramCount_ >= 3) {
            KeyReport(params_[2], modifiers);
            return;
        }
        int shift;
        // The shift implied by the number joins the modifiers sent: 25 alone is Shift+F3, and 25;5
        // adds Ctrl to it.
        if (TildeKey(params_[0], linuxConsole_, &key, &shift))
            Extended(ExtendedScan(key, modifiers | shift));
        return;
    }
    if (final == 'u') {
        KeyReport(params_[0], modifiers);
        return;
    }
    if (final == 'Z') {
        Extended(15);  // Shift+Tab
        return;
    }
    // The table follows the letters' order, Right before Left, which differs from the order in
    // PcKey.
    if (final >= 'a' && final <= 'd') {
        // rxvt's Shift+arrow: the plain arrow on the PC.
        static constexpr PcKey kArrows[] = {PcKey::Up, PcKey::Down, PcKey::Right, PcKey::Left};
        Extended(ExtendedScan(kArrows[final - 'a'], 0));
        return;
    }
    // The first parameter is not looked at for these keys: 1;5A is Ctrl+Up.
    if (LetterKey(final, &key)) Extended(ExtendedScan(key, modifiers));
}

void KeyDecoder::Ss3Byte(uint8_t byte) {
    if (LeftSequence(byte)) return;
    if (byte >= '0' && byte <= '9') {
        // Some terminals put the modifier straight after SS3: ESC O 2 P.
        if (params_[0] < 100000) params_[0] = params_[0] * 10 + (byte - '0');
        return;
    }
    if (byte == ';') return;
    state_ = State::Ground;
    int modifiers = XtermModifiers(params_[0]);
    PcKey key;
    // Letters LetterKey knows are taken first; the ranges below hold none of them.
    if (LetterKey(byte, &key)) {
        Extended(ExtendedScan(key, modifiers));
    } else if (byte >= 'a' && byte <= 'd') {
        // rxvt's Ctrl+arrows.
        static constexpr PcKey kArrows[] = {PcKey::Up, PcKey::Down, PcKey::Right, PcKey::Left};
        Extended(ExtendedScan(kArrows[byte - 'a'], kModCtrl));
    } else if (byte == 'M') {
        Ordinary(13);  // keypad Enter in application mode
    } else if (byte >= 'j' && byte <= 'y') {
        // The table runs in step with the letters j to y: p is 6 past j and gives 0, y is 15 past
        // and gives 9.
        static constexpr char kKeypad[] = "*+,-./0123456789";
        Ordinary(static_cast<uint8_t>(kKeypad[byte - 'j']));
    } else if (byte == 'X') {
        Ordinary('=');
    }
}

void KeyDecoder::Utf8Byte(uint8_t byte) {
    if (state_ != State::Utf8) {
        // C0 and C1 could only begin over-long forms, and bytes above F4 only values past
        // Unicode's end, so neither starts a character.
        if (byte >= 0xC2 && byte <= 0xDF) {
            codePoint_ = byte & 0x1F;
            utf8Left_ = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            codePoint_ = byte & 0x0F;
            utf8Left_ = 2;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            codePoint_ = byte & 0x07;
            utf8Left_ = 3;
        } else {
            return;  // not a lead byte: dropped
        }
        // length_ keeps the number of continuation bytes while utf8Left_ counts down; it picks the
        // entry of kMinimum at the end.
        length_ = utf8Left_;
        state_ = State::Utf8;
        return;
    }
    // The byte that breaks the character may be a key of its own, so it is read again from Ground.
    if ((byte & 0xC0) != 0x80) {
        state_ = State::Ground;  // broken character dropped
        Feed(byte);
        return;
    }
    // Each continuation byte adds six bits: C2 A3 gives 2, then 2 * 64 + 0x23 = 0xA3, the pound
    // sign.
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    if (--utf8Left_ > 0) return;
    state_ = State::Ground;
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // E0 82 A3 also works out to 0xA3, but three bytes must reach 0x800, so it is dropped.
    if (codePoint_ < kMinimum[length_]) return;  // over-long form
    int pc = UnicodeToCp437(codePoint_);
    if (pc >= 0) Ordinary(static_cast<uint8_t>(pc));
}

void KeyDecoder::KeyReport(int code, int modifiers) {
    if (code <= 0 || code > 0x10FFFF) return;
    bool alt = modifiers & kModAlt;
    bool ctrl = modifiers & kModCtrl;
    if (code == 9 && (modifiers & kModShift)) {
        Extended(15);
        return;
    }
    if (code < 0x80) {
        uint8_t c = static_cast<uint8_t>(code);
        // Alt is tried before Ctrl, so Ctrl+Alt with a letter gives the Alt code. A character
        // without an Alt code goes on as if Alt were not held.
        if (alt && AltScan(c) >= 0) {
            Extended(AltScan(c));
            return;
        }
        if (ctrl && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            // The low five bits serve both cases: c (0x63) and C (0x43) both give 3.
            Ordinary(static_cast<uint8_t>((c & 0x1F)));
            return;
        }
        // Control codes other than these five are ignored. Ctrl with a digit or sign falls through
        // to here and gives the plain character.
        if (code == 27 || code == 13 || code == 9 || code == 8 || code == 127 || c >= 0x20)
            Ordinary(c);
        return;
    }
    int pc = UnicodeToCp437(static_cast<char32_t>(code));
    if (pc >= 0) Ordinary(static_cast<uint8_t>(pc));
}

}  // namespace host
