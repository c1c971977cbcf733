// The pause after a message, from the host setting tarben.pause.
#include "tarben/message_pause.h"

#include <cstdlib>
#include <string>

#include "suite/host/clock.h"
#include "suite/host/settings.h"

namespace {

// Reads the length of the pause from a host setting, within fixed bounds, and waits that long if
// there is a message.
constexpr int kDefaultPauseMs = 3000;
constexpr long kLongestPauseMs = 60000;

}  // namespace

int MessagePauseMs() {
    const std::string value = host::Setting("tarben.pause");
    if (value.empty()) return kDefaultPauseMs;
    char* end = nullptr;
    const long ms = std::strtol(value.c_str(), &end, 10);
    // Text such as "5s" or a negative number gives the default. A value too large, say 90000, is
    // cut to 60000 instead.
    if (end == value.c_str() || *end != '\0' || ms < 0) return kDefaultPauseMs;
    return static_cast<int>(ms > kLongestPauseMs ? kLongestPauseMs : ms);
}

void PauseAfterMessage(const char* message) {
    if (message == nullptr || message[0] == '\0') return;
    const int ms = MessagePauseMs();
    if (ms > 0) host::Pause(ms);
}
