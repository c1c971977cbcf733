// The conversion run: refusals, a conversion cut short finished or taken
// back, then the conversion itself, every step in an order that keeps the
// company codes whole under CCODE.DAT.
#include "tarben/conversion.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "suite/render/keycodes.h"
#include "tarben/journal.h"
#include "tarben/recovery.h"
#include "tarben/steps.h"

namespace {

using host::kCtrlZ;

// Looks only at the last two bytes of each record: for record 0 that is bytes 244 and 245, for
// record 1 bytes 490 and 491. The text before them is not judged. The caller must have at least
// records * 246 bytes in data; with 0 records the answer is true.
bool WholeRecords(const uint8_t* data, int records) {
    for (int i = 0; i < records; ++i) {
        const uint8_t* end = data + static_cast<long>(i) * kRecordSize + kRecordSize - 2;
        if (end[0] != '\r' || end[1] != '\n') return false;
    }
    return true;
}

// Reads all of an open file of the given size; false when it comes short.
bool ReadAll(const ConversionFiles& files, int handle, uint8_t* buffer, long size) {
    long total = 0;
    // One read may bring fewer bytes than asked for, so the loop goes on from where the last one
    // ended. A read of 0 bytes before size is reached counts as a failure, just as an error does.
    while (total < size) {
        long n = files.read(handle, buffer + total, static_cast<std::size_t>(size - total));
        if (n <= 0) return false;
        total += n;
    }
    return true;
}

// Reads CCODE.DAT and decides whether it is a 400-record file. On success
// old holds the whole file (a Ctrl-Z after the records included).
int ReadOldFile(const ConversionFiles& files, std::vector<uint8_t>* old, char* message,
                std::size_t messageSize) {
    const Seen codes = Probe(files, kCodesFile);
    if (codes.found == host::kFileProbeError)
        return LookupFailed(files, kCodesFile, message, messageSize);
    if (!codes.present()) {
        Say(message, messageSize, "CCODE.DAT not found. The company codes were not converted.");
        // Inside this block old is what was found of CCODE.OLD and hides the parameter of the same
        // name, which stays untouched.
        const Seen old = Probe(files, kOldFile);
        if (old.present())
            AddSay(message, messageSize,
                   "There is a CCODE.OLD: if a conversion was cut short, it holds the company "
                   "codes of before. Copy it to CCODE.DAT and run TARBEN again.");
        return kNoCodesFile;
    }
    if (!codes.facts.regular) {
        Say(message, messageSize,
            "CCODE.DAT is not an ordinary file (a pipe, device or directory). The company codes "
            "were not converted.");
        return kNotPlainCodes;
    }
    int handle = files.open(kCodesFile, host::kFileRead, host::kFileRaw);
    if (handle < 0) {
        // The file can change between the probe and the open, so the open's own refusal of a
        // non-regular file gets the same result as the check above.
        if (files.lastError() == host::kNotRegularFile) {
            Say(message, messageSize,
                "CCODE.DAT is not an ordinary file (a pipe, device or directory). The company "
                "codes were not converted.");
            return kNotPlainCodes;
        }
        return LookupFailed(files, kCodesFile, message, messageSize);
    }
    const long size = files.size(handle);
    // Four sizes pass: 98,400 and 123,000 bytes, and each with one byte more for a Ctrl-Z. With
    // another size the buffer stays empty and nothing is read.
    const bool knownSize = size == kOldFileSize || size == kOldFileSize + 1 ||
                           size == kNewFileSize || size == kNewFileSize + 1;
    std::vector<uint8_t> data(knownSize ? static_cast<std::size_t>(size) : 0);
    const bool read = knownSize && ReadAll(files, handle, data.data(), size);
    files.close(handle);  // read only: nothing to lose
    // A file of a fitting size that cannot be read whole is a failed lookup, not a wrong layout,
    // so this comes before the layout is judged.
    if (knownSize && !read) return LookupFailed(files, kCodesFile, message, messageSize);
    // Whole records, and at most one Ctrl-Z after them.
    const int records = static_cast<int>(size / kRecordSize);
    // The order of the tests matters: knownSize comes first because data is empty without it, and
    // data.back() needs at least one byte. A file of 98,401 bytes gives 400 records and a
    // remainder of 1, so its last byte must be Ctrl-Z.
    if (!knownSize || (size % kRecordSize == 1 && data.back() != kCtrlZ) ||
        !WholeRecords(data.data(), records)) {
        Say(message, messageSize,
            "CCODE.DAT is not a company codes file of 400 records. It was not converted.");
        return kNotOldLayout;
    }
    // Tested after the line ends, so a file of 123,000 bytes with a damaged record is refused as
    // kNotOldLayout and not reported as converted.
    if (records == kNewRecords) {
        Say(message, messageSize,
            "CCODE.DAT already holds 500 records. It was not converted again.");
        return kAlreadyNew;
    }
    *old = std::move(data);
    return kConverted;
}

// The conversion's own names must be free before it begins, but for a
// journal cut short while being written, which goes. Everything is looked
// up before anything changes.
int ClearTheWay(const ConversionFiles& files, char* message, std::size_t size) {
    // CCODE.OLD is not among these names: an earlier one is allowed, and the plan moves it to
    // CCODE.PRV, which therefore has to be free.
    for (const char* name : {kNewFile, kEarlierFile}) {
        const Seen seen = Probe(files, name);
        if (seen.found == host::kFileProbeError) return LookupFailed(files, name, message, size);
        if (seen.present()) {
            char what[160];
            std::snprintf(what, sizeof what,
                          "There is a %s, which TARBEN needs for the conversion and did not leave.",
                          name);
            char todo[160];
            std::snprintf(todo, sizeof todo, "Move %s elsewhere and run TARBEN again.", name);
            return Unexplained(what, todo, message, size);
        }
    }
    const Seen temp = Probe(files, kJournalTemp);
    if (temp.found == host::kFileProbeError)
        return LookupFailed(files, kJournalTemp, message, size);
    if (!temp.present()) return kConverted;
    std::string text;
    // CODECNV.TMP is deleted only when its text reads as the beginning of a journal. One that
    // cannot be read, or is longer than kJournalMaxSize, is left alone and refused as unexplained.
    if (ReadSmallFile(files, kJournalTemp, kJournalMaxSize, &text) != host::kFilePresent ||
        !filechange::IsJournalBeginning(text))
        return Unexplained(
            "There is a CODECNV.TMP, which TARBEN needs for the conversion and did not leave.",
            "Move CODECNV.TMP elsewhere and run TARBEN again.", message, size);
    // The first change on the disk, made only after the names above were found free.
    if (files.remove(kJournalTemp) != 0) {
        Say(message, size,
            "CODECNV.TMP, left by a conversion that was cut short, could not be deleted. "
            "CCODE.DAT is unchanged.");
        return kStepFailed;
    }
    return kConverted;
}

// A step failed before the switch: the conversion is taken back at once.
int StepFailed(const ConversionFiles& files, const ConversionJournal& journal, const char* what,
               char* message, std::size_t size) {
    char text[256];
    char takeBack[512] = "";
    // kConverted from TakeBack means here that the taking back succeeded. Its own text is kept
    // apart in takeBack and shown only when it failed; the result is kStepFailed either way.
    const bool takenBack = TakeBack(files, journal, takeBack, sizeof takeBack) == kConverted;
    std::snprintf(text, sizeof text, takenBack ? "%s. CCODE.DAT is unchanged." : "%s.", what);
    Say(message, size, text);
    if (!takenBack) AddSay(message, size, takeBack);
    return kStepFailed;
}

// Everything that can refuse comes first, then the new layout is built in memory, then the journal
// is placed, and only then is CCODE.NEW written. A run cut short from there on leaves a journal
// for ConvertCompanyCodes to find.
int Convert(const ConversionFiles& files, char* message, std::size_t size) {
    std::vector<uint8_t> old;
    int result = ReadOldFile(files, &old, message, size);
    if (result != kConverted) return result;
    // The earlier CCODE.OLD is measured before anything moves, since its mark goes into the
    // journal and must describe the file as it was.
    const Seen earlier = Checksum(files, kOldFile);
    if (earlier.found == host::kFileProbeError) return LookupFailed(files, kOldFile, message, size);
    result = ClearTheWay(files, message, size);
    if (result != kConverted) return result;

    std::vector<uint8_t> converted(static_cast<std::size_t>(kNewFileSize));
    BuildNewLayout(old.data(), converted.data());
    ConversionJournal journal;
    // The mark covers the whole file as read, with its Ctrl-Z if it had one, while BuildNewLayout
    // takes just the first 98,400 bytes.
    journal.old = MarkOf(old.data(), old.size());
    journal.converted = MarkOf(converted.data(), converted.size());
    journal.hadEarlier = earlier.present();
    journal.earlier = earlier.mark;

    const int placed = PlaceJournal(files, journal);
    // Without a journal in place nothing else has been written, so there is nothing to take back.
    // In the other failing case the journal already has its name, and StepFailed has to undo the
    // conversion.
    if (placed == filechange::kJournalNotPlaced) {
        Say(message, size, "The conversion journal could not be written. CCODE.DAT is unchanged.");
        return kStepFailed;
    }
    if (placed != filechange::kJournalPlaced)
        return StepFailed(files, journal, "The directory could not be flushed to disk", message,
                          size);
    const std::string convertedBytes(converted.begin(), converted.end());
    if (ChangeFilesOf(files).writeWhole(kNewFile, convertedBytes) != 0)
        return StepFailed(files, journal, "The converted company codes could not be written",
                          message, size);
    // The journal's steps, up to the switch (CCODE.DAT goes from the old
    // company codes to the converted ones in one step) and the tidying
    // after it.
    const filechange::ChangeJournal plan = ConversionPlan(journal);
    std::string failedName;
    std::size_t failedStep = 0;
    if (filechange::CompleteChange(plan, filechange::ChangePosition{}, ChangeFilesOf(files),
                                   &failedName, &failedStep) != filechange::kChangeDone) {
        // With an earlier CCODE.OLD the steps are 0 move, 1 copy, 2 flush, 3 switch, 4 flush, 5
        // remove. A failedStep of 2 is below the switch, so the conversion is taken back and the
        // message names the directory. Without an earlier backup the switch is step 2, and a
        // failed copy is step 0.
        if (failedStep < SwitchStep(journal)) {
            const filechange::ChangeStep& step = plan.steps[failedStep];
            return StepFailed(files, journal,
                              step.kind == filechange::ChangeStep::kMove
                                  ? "CCODE.OLD could not be renamed to CCODE.PRV"
                              : step.kind == filechange::ChangeStep::kCopy
                                  ? "The copy of CCODE.DAT could not be written as CCODE.OLD"
                                  : "The directory could not be flushed to disk",
                              message, size);
        }
        if (failedStep == SwitchStep(journal))
            return StepFailed(files, journal, "The converted file could not be named CCODE.DAT",
                              message, size);
        // Converted; the journal stays for the next run to finish.
        const bool removing = failedStep < plan.steps.size() &&
                              plan.steps[failedStep].kind == filechange::ChangeStep::kRemove;
        // Past the switch nothing is taken back: CCODE.DAT already holds the converted codes, so
        // the result stays kConverted and the message tells what is left to do.
        NotFinished(removing ? "CCODE.PRV (the earlier CCODE.OLD) could not be deleted"
                             : "the directory could not be flushed to disk",
                    message, size);
        return kConverted;
    }
    // Converted: what is left of the tidying, and the journal last.
    FinishConversion(files, journal, message, size);
    return kConverted;
}

}  // namespace

// The table is filled by position, so its entries must keep the order of the fields in
// ConversionFiles. Several fields have the same type, and two of them exchanged would still
// compile.
const ConversionFiles& HostConversionFiles() {
    static const ConversionFiles files = {
        host::ProbeFile,      host::FileChecksum, host::OpenFile,   host::CreateFile,
        host::FileSize,       host::ReadFile,     host::WriteFile,  host::FlushFile,
        host::CloseFile,      host::DeleteFile,   host::RenameFile, host::ReplaceFile,
        host::FlushDirectory, host::LastError,
    };
    return files;
}

int ConvertCompanyCodes(const ConversionFiles& files, char* message, std::size_t messageSize) {
    if (messageSize > 0) message[0] = '\0';
    // The journal is looked for before CCODE.DAT is judged, because a run cut short may have left
    // the files halfway, and Convert would refuse a leftover CCODE.NEW or CCODE.PRV.
    const Seen journal = Probe(files, kJournalFile);
    if (journal.found == host::kFileProbeError)
        return LookupFailed(files, kJournalFile, message, messageSize);
    if (journal.present()) {
        bool again = false;
        const int result = ResumeConversion(files, &again, message, messageSize);
        // Unless ResumeConversion asks for a new start through again, its result is final and its
        // message stands.
        if (!again) return result;
        const int fresh = Convert(files, message, messageSize);
        // The note is added only to a success; otherwise the message keeps the reason Convert
        // gave.
        if (fresh == kConverted)
            AddSay(message, messageSize,
                   "A conversion that was cut short was taken back and made again.");
        return fresh;
    }
    return Convert(files, message, messageSize);
}
