// The tests' one fake console: the headless console, installed for the
// test's lifetime over a blank text memory, with scripted polls in front of
// its key queue. Never touches a terminal.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "suite/host/headless_console.h"
#include "suite/render/keycodes.h"

namespace testsupport {

class FakeConsole : public host::ScopedHeadlessConsole {
  public:
    // Bytes handed out first, one a poll; -1 is a poll that finds nothing.
    std::vector<int> script;
    std::size_t next = 0;
    // Polls that find no key before the queued keys are read (a user who
    // has not typed yet); whenDry runs on each of them (to look at the
    // screen while the program waits).
    int dryPolls = 0;
    std::function<void()> whenDry;
    // When set, each queued key is handed out only on the pollsPerKey-th
    // poll since the last one: a program that waits for a key gets it, one
    // that polls once in passing does not. The next `immediate` polls take
    // a key at once.
    int pollsPerKey = 0;
    int immediate = 0;
    // Runs on a poll that finds no key queued and may push more.
    std::function<void()> whenEmpty;
    // Runs each time a queued key is handed out (to look at the screen the
    // key answers).
    std::function<void()> whenKey;
    // When set, once script and queue have been empty for a thousand polls
    // every poll answers Esc, so that a loop waiting for Esc cannot hang a
    // test; ranDry() tells.
    bool escWhenDry = false;
    bool ranDry() const { return emptyPolls_ > kDryLimit; }

    int PollByte() override {
        if (next < script.size()) return script[next++];
        if (immediate > 0) {
            --immediate;
            return TakeKey();
        }
        if (dryPolls > 0) {
            --dryPolls;
            if (whenDry) whenDry();
            return -1;
        }
        if (pollsPerKey > 0) {
            if (++sinceKey_ < pollsPerKey) return -1;
            const int byte = TakeKey();
            if (byte >= 0) sinceKey_ = 0;
            return byte;
        }
        if (whenEmpty && PendingBytes() == 0) whenEmpty();
        const int byte = TakeKey();
        if (byte >= 0 || !escWhenDry) return byte;
        return ++emptyPolls_ > kDryLimit ? host::kEsc : -1;
    }

  private:
    int TakeKey() {
        const int byte = ScopedHeadlessConsole::PollByte();
        if (byte >= 0 && whenKey) whenKey();
        return byte;
    }

    static constexpr int kDryLimit = 1000;
    int emptyPolls_ = 0;
    int sinceKey_ = 0;
};

}  // namespace testsupport
