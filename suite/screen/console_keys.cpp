// The console keyboard: one key without waiting, extended keys as one code.
#include "suite/host/clock.h"
#include "suite/host/terminal.h"
#include "suite/screen/screen.h"

uint16_t ConsoleKey() {
    const int first = host::PollConsoleByte();
    if (first < 0) return 0;
    if (first != 0) return static_cast<uint16_t>(first);
    // An extended key: 0, then its scan code, which the console always has
    // ready with it. Both bytes are taken here so no caller sees half a key.
    for (;;) {
        const int scan = host::PollConsoleByte();
        if (scan >= 0) return static_cast<uint16_t>(256 + scan);
        host::Pause(1);
    }
}

void PollKey(KeyEvent* event) {
    if (event == nullptr) return;
    const uint16_t key = ConsoleKey();
    event->Extended = static_cast<uint8_t>(key >> 8);
    event->Code = static_cast<uint8_t>(key & 0xFF);
}
