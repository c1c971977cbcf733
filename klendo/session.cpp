// The refusals of KLENDO's maintenance session: the failure box, and the
// line on standard error.
#include "klendo/session.h"

#include <cstdio>
#include <string>
#include <vector>

#include "klendo/screens.h"
#include "suite/host/terminal.h"
#include "suite/runtime/maintenance_session.h"

namespace {

// The text in lines of the failure box's width, cut at blanks where it can.
std::vector<std::string> Wrapped(const std::string& text) {
    constexpr std::size_t kWidth = 56;
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (text.size() - pos > kWidth) {
        std::size_t cut = text.rfind(' ', pos + kWidth);
        if (cut == std::string::npos || cut <= pos) cut = pos + kWidth;
        lines.push_back(text.substr(pos, cut - pos));
        pos = cut;
        while (pos < text.size() && text[pos] == ' ') ++pos;
    }
    lines.push_back(text.substr(pos));
    return lines;
}

}  // namespace

bool TakeReorganisationSession() {
    std::string refusal;
    if (BeginMaintenanceSession("KLENDO", true, &refusal) == kSessionStarted) return true;
    std::vector<std::string> lines = Wrapped(refusal);
    lines.push_back("");
    lines.push_back("Press any key to continue.");
    std::vector<const char*> text;
    for (const std::string& line : lines) text.push_back(line.c_str());
    text.push_back(nullptr);
    ShowFailure(text.data());
    // The terminal back as it was, so that the line stays where the person
    // who started the run looks next.
    host::RestoreConsole();
    std::fprintf(stderr, "klendo: %s\n", refusal.c_str());
    return false;
}

bool TakeRestoreSession() {
    std::string refusal;
    if (BeginMaintenanceSession("KLENDO --restore-backup", true, &refusal) == kSessionStarted)
        return true;
    std::fprintf(stderr, "klendo: %s\n", refusal.c_str());
    return false;
}
