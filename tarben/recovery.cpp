// Finishing or taking back a conversion that was cut short.
#include "tarben/recovery.h"

#include <cstdio>
#include <string>

using filechange::SameContent;

namespace {

// Undoes or completes an interrupted conversion, chosen by comparing CCODE.DAT with two checksums
// kept in CODECNV.JNL. ResumeConversion reads the journal and sends the old contents to TakeBack
// and the converted contents to FinishConversion; any other contents stop it with a message. Both
// paths delete the journal after their other changes, so a run that dies halfway leaves the next
// one enough to go on from. Steps already done are found done by look-up and passed over, which
// lets either path be repeated.
int TakeBackFailed(const char* what, char* message, std::size_t size) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "An interrupted conversion could not be taken back: %s. CCODE.DAT holds the "
                  "company codes unchanged; CODECNV.JNL stays, and TARBEN run again takes the "
                  "conversion back.",
                  what);
    Say(message, size, text);
    return kStepFailed;
}

}  // namespace

// Adds to the message instead of replacing it, so the news that the conversion succeeded stays in
// front of what is left to do.
void NotFinished(const char* what, char* message, std::size_t size) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "The company codes were converted, but %s. CODECNV.JNL stays, and TARBEN run "
                  "again finishes the conversion.",
                  what);
    AddSay(message, size, text);
}

int TakeBack(const ConversionFiles& files, const ConversionJournal& journal, char* message,
             std::size_t size) {
    // Before the journal was placed CCODE.NEW and CCODE.PRV were absent, and
    // CCODE.OLD too unless journal.earlier was under it: so whatever now
    // stands under these names, beyond the earlier backup, is this
    // program's own.
    const Seen newFile = Probe(files, kNewFile);
    // An error must not pass for absence here: CCODE.NEW would be left lying while the journal
    // that explains it is deleted.
    if (newFile.found == host::kFileProbeError) return LookupFailed(files, kNewFile, message, size);
    // CCODE.PRV and CCODE.OLD are checksummed, not just probed, because their contents tell the
    // earlier backup from this program's copy.
    const Seen earlier = Checksum(files, kEarlierFile);
    if (earlier.found == host::kFileProbeError)
        return LookupFailed(files, kEarlierFile, message, size);
    const Seen old = Checksum(files, kOldFile);
    if (old.found == host::kFileProbeError) return LookupFailed(files, kOldFile, message, size);

    bool restoreEarlier = false;
    // Under CCODE.PRV nothing but the earlier backup is accepted, since it is about to be renamed
    // over to CCODE.OLD.
    if (earlier.present()) {
        if (!journal.hadEarlier || !SameContent(earlier.mark, journal.earlier))
            return Unexplained(
                "CCODE.PRV is not the earlier CCODE.OLD that CODECNV.JNL tells of, so the "
                "interrupted conversion cannot be taken back.",
                nullptr, message, size);
        restoreEarlier = true;
    } else if (journal.hadEarlier && !(old.present() && SameContent(old.mark, journal.earlier))) {
        return Unexplained(
            "The earlier CCODE.OLD that CODECNV.JNL tells of is neither under CCODE.OLD nor "
            "under CCODE.PRV, so the interrupted conversion cannot be taken back.",
            nullptr, message, size);
    }
    // CCODE.OLD is this program's copy when the earlier backup sits in CCODE.PRV or never existed.
    // Stopped while writing the copy, with an earlier backup: CCODE.PRV matches, so CCODE.OLD,
    // even half written, goes. Stopped before the backup was set aside: CCODE.OLD matches
    // journal.earlier, removeCopy is false and it stays.
    const bool removeCopy = old.present() && (restoreEarlier || !journal.hadEarlier);

    if (newFile.present() && files.remove(kNewFile) != 0)
        return TakeBackFailed("CCODE.NEW could not be deleted", message, size);
    // A stop between this deletion and the rename leaves the backup in CCODE.PRV and no CCODE.OLD.
    // The next run then finds removeCopy false and restoreEarlier true, and just renames.
    if (removeCopy && files.remove(kOldFile) != 0)
        return TakeBackFailed("the new CCODE.OLD could not be deleted", message, size);
    if (restoreEarlier && files.rename(kEarlierFile, kOldFile) != 0)
        return TakeBackFailed(
            "CCODE.PRV could not be renamed back to CCODE.OLD (it holds the earlier CCODE.OLD)",
            message, size);
    // The deletions and the rename must be on disk before the journal goes; otherwise a power cut
    // could bring CCODE.NEW back with no journal to explain it.
    if (files.flushDirectory(kCodesFile) != 0)
        return TakeBackFailed("the directory could not be flushed to disk", message, size);
    if (files.remove(kJournalFile) != 0)
        return TakeBackFailed("CODECNV.JNL could not be deleted", message, size);
    files.flushDirectory(kCodesFile);  // a journal back after a crash is taken back again
    return kConverted;
}

// Returns nothing because the codes are already converted: a failed step ends the tidying early
// with a sentence added, and the journal that stays brings the next run here again.
void FinishConversion(const ConversionFiles& files, const ConversionJournal& journal, char* message,
                      std::size_t size) {
    // The earlier backup goes only once the switch is on disk.
    if (files.flushDirectory(kCodesFile) != 0)
        return NotFinished("the directory could not be flushed to disk", message, size);
    // Without an earlier backup in the journal, CCODE.PRV is not touched, as it would not belong
    // to this conversion.
    if (journal.hadEarlier) {
        const Seen earlier = Probe(files, kEarlierFile);
        if (earlier.found == host::kFileProbeError)
            return NotFinished("CCODE.PRV (the earlier CCODE.OLD) could not be looked up", message,
                               size);
        if (earlier.present() && files.remove(kEarlierFile) != 0)
            return NotFinished("CCODE.PRV (the earlier CCODE.OLD) could not be deleted", message,
                               size);
        // Flushed before the journal can go, so that a CCODE.PRV coming back after a crash still
        // has its journal.
        if (earlier.present() && files.flushDirectory(kCodesFile) != 0)
            return NotFinished("the directory could not be flushed to disk", message, size);
    }
    // The flag may rightly be absent, for instance when a former run was stopped between deleting
    // it and deleting the journal.
    const Seen flag = Probe(files, kFlagFile);
    if (flag.found == host::kFileProbeError)
        return NotFinished("CODECNV.FLG could not be looked up", message, size);
    if (flag.present() && files.remove(kFlagFile) != 0)
        return NotFinished("CODECNV.FLG could not be deleted", message, size);
    // NotFinished would not fit here: the tidying is done and just the journal itself is left.
    if (files.remove(kJournalFile) != 0)
        return AddSay(message, size,
                      "The company codes were converted, but CODECNV.JNL could not be deleted. "
                      "TARBEN run again deletes it.");
    files.flushDirectory(kCodesFile);  // a journal back after a crash is finished again
}

int ResumeConversion(const ConversionFiles& files, bool* again, char* message, std::size_t size) {
    *again = false;
    std::string text;
    // The caller has seen the journal, so its absence now counts as a failed read like any other.
    if (ReadSmallFile(files, kJournalFile, kJournalMaxSize, &text) != host::kFilePresent)
        return LookupFailed(files, kJournalFile, message, size);
    ConversionJournal journal;
    if (!ParseJournal(text, &journal))
        return Unexplained("CODECNV.JNL is not a journal of this program.", nullptr, message, size);

    const Seen codes = Checksum(files, kCodesFile);
    if (codes.found == host::kFileProbeError) return LookupFailed(files, kCodesFile, message, size);
    // The old contents mean the converted file was never put in place. With records of 246 bytes,
    // 400 of them make 98,400 bytes and the converted 500 make 123,000, so the two marks cannot be
    // confused.
    if (codes.present() && SameContent(codes.mark, journal.old)) {
        const int result = TakeBack(files, journal, message, size);
        *again = result == kConverted;
        return result;
    }
    // Neither the old nor the converted contents: someone may have changed the codes since, so
    // neither path may run over them.
    if (!codes.present() || !SameContent(codes.mark, journal.converted))
        return Unexplained(
            codes.present() ? "CCODE.DAT has changed since a conversion that was cut short began "
                              "(CODECNV.JNL tells of it)."
                            : "CCODE.DAT is missing, and CODECNV.JNL tells of a conversion that "
                              "was cut short.",
            nullptr, message, size);

    // The converted file is in place: check that nothing else has moved
    // before finishing.
    const Seen old = Checksum(files, kOldFile);
    if (old.found == host::kFileProbeError) return LookupFailed(files, kOldFile, message, size);
    const Seen newFile = Probe(files, kNewFile);
    if (newFile.found == host::kFileProbeError) return LookupFailed(files, kNewFile, message, size);
    const Seen earlier = Checksum(files, kEarlierFile);
    if (earlier.found == host::kFileProbeError)
        return LookupFailed(files, kEarlierFile, message, size);
    // Finishing deletes the earlier backup, so CCODE.OLD must first prove to hold the codes from
    // before the conversion.
    if (!old.present() || !SameContent(old.mark, journal.old))
        return Unexplained("CCODE.DAT is converted, but CCODE.OLD is not the file it came from.",
                           nullptr, message, size);
    // An absent CCODE.PRV is accepted even when the journal tells of an earlier backup, since the
    // stopped run may already have deleted it. One that is present must match the journal.
    if (newFile.present() ||
        (earlier.present() && (!journal.hadEarlier || !SameContent(earlier.mark, journal.earlier))))
        return Unexplained(
            newFile.present() ? "CCODE.DAT is converted, but there is still a CCODE.NEW."
                              : "CCODE.PRV is not the earlier CCODE.OLD that CODECNV.JNL tells of.",
            nullptr, message, size);
    // Said before the tidying, because Say replaces the message while FinishConversion adds to it.
    Say(message, size,
        "A conversion that was cut short has been finished: CCODE.DAT holds 500 records, "
        "CCODE.OLD the 400 of before.");
    FinishConversion(files, journal, message, size);
    return kConverted;
}
