// What the conversion's steps share: messages, and looking files up so that
// an error is never taken for absence.
#pragma once

#include <cstddef>

#include "tarben/conversion.h"
#include "tarben/journal.h"

// The message so far replaced, or a further sentence added on a new line.
void Say(char* message, std::size_t size, const char* text);
void AddSay(char* message, std::size_t size, const char* text);

// What a look-up found: kFilePresent, kFileAbsent or kFileProbeError, and
// for a checksum the contents' mark.
struct Seen {
    int found = host::kFileAbsent;
    host::FileFacts facts;
    FileMark mark;
    bool present() const { return found == host::kFilePresent; }
};
Seen Probe(const ConversionFiles& files, const char* name);
Seen Checksum(const ConversionFiles& files, const char* name);

// Says that name could not be looked up or read, and that nothing changed.
int LookupFailed(const ConversionFiles& files, const char* name, char* message, std::size_t size);

// Says what is wrong with the files, then todo (or, when null, how to sort
// out the files by hand); nothing changed.
int Unexplained(const char* what, const char* todo, char* message, std::size_t size);
