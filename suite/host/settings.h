// Host settings: how this installation connects the suite to the machine.
//
// Read once from the first of these that exists: ./suite.ini in the working
// directory, $XDG_CONFIG_HOME/office-suite/suite.ini (or
// ~/.config/office-suite/suite.ini), /etc/office-suite/suite.ini. Lines are
// "key = value"; '#' and ';' start comments. An environment variable
// SUITE_<KEY> (key upper-cased, '.' as '_') overrides a key for one run,
// e.g. SUITE_DRIVE_F=/srv/office overrides drive.f.
#pragma once

#include <string>

namespace host {

// The value of key, or fallback when it is not set anywhere.
std::string Setting(const char* key, const char* fallback = "");

// Drops the cached settings so that the next call reads them again (tests).
void ReloadSettings();

}  // namespace host
