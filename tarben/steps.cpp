// Messages and look-ups shared by the conversion's steps.
#include "tarben/steps.h"

#include <cstdio>
#include <cstring>

// Fills the caller's message buffer and looks files up for the conversion's steps. Say starts the
// message afresh and AddSay extends it, cutting what does not fit. Probe and Checksum return a
// Seen, whose error state callers pass on to LookupFailed; Unexplained reports files that
// contradict the journal. Both of these return the result code for the caller to hand on.
void Say(char* message, std::size_t size, const char* text) {
    if (size > 0) std::snprintf(message, size, "%s", text);
}

void AddSay(char* message, std::size_t size, const char* text) {
    std::size_t used = std::strlen(message);
    // Needs a terminated message. With size 10 and 9 characters used there is no room for another,
    // so the text is dropped.
    if (used + 1 >= size) return;
    std::snprintf(message + used, size - used, "%s%s", used > 0 ? "\n" : "", text);
}

Seen Probe(const ConversionFiles& files, const char* name) {
    Seen seen;
    seen.found = files.probe(name, &seen.facts);
    return seen;
}

Seen Checksum(const ConversionFiles& files, const char* name) {
    Seen seen;
    seen.found = files.checksum(name, &seen.mark.size, &seen.mark.crc);
    // The mark counts as present only after a successful read; otherwise its kind keeps its
    // default.
    if (seen.found == host::kFilePresent) seen.mark.kind = FileMark::kPresent;
    return seen;
}

int LookupFailed(const ConversionFiles& files, const char* name, char* message, std::size_t size) {
    // Fetched first, before a later call can replace the error.
    const int error = files.lastError();
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s could not be read (%s). No file was changed; the company codes were not "
                  "converted.",
                  name, error != 0 ? std::strerror(error) : "unknown error");
    Say(message, size, text);
    return kLookupFailed;
}

int Unexplained(const char* what, const char* todo, char* message, std::size_t size) {
    Say(message, size, what);
    AddSay(message, size, "No file was changed.");
    // Follows the sentence that no file was changed, so callers must come here before their first
    // change.
    AddSay(message, size,
           todo != nullptr ? todo
                           : "Keep copies of CCODE.DAT, CCODE.OLD, CCODE.NEW and CCODE.PRV, put "
                             "the right company codes under CCODE.DAT, delete CODECNV.JNL and run "
                             "TARBEN again.");
    return kUnexplained;
}
