// Finishing or taking back a conversion by its journal CODECNV.JNL.
#pragma once

#include <cstddef>

#include "tarben/journal.h"
#include "tarben/steps.h"

// Takes back a conversion that has not yet put the converted file under
// CCODE.DAT (which still holds journal.old): removes CCODE.NEW and this
// program's copy under CCODE.OLD, renames the earlier CCODE.OLD back from
// CCODE.PRV, then removes the journal. Every file is looked up before any is
// changed. 0 when the files are as they were before the conversion began,
// else a result with the message said.
int TakeBack(const ConversionFiles& files, const ConversionJournal& journal, char* message,
             std::size_t size);

// Finishes a conversion whose converted CCODE.DAT is in place: flushes the
// directory, then removes the earlier CCODE.OLD (CCODE.PRV), CODECNV.FLG
// and last the journal, so that the journal outlives whatever is left to
// do. What could not be done is added to the message.
void FinishConversion(const ConversionFiles& files, const ConversionJournal& journal, char* message,
                      std::size_t size);

// Adds that the codes were converted but what (a step of the tidying)
// could not be done, and that the next run finishes it.
void NotFinished(const char* what, char* message, std::size_t size);

// With CODECNV.JNL present: finishes the conversion it tells of (kConverted,
// *again false) or takes it back (kConverted, *again true: convert afresh).
// A file that cannot be read or a state the journal does not explain stops
// it with a message and no file changed.
int ResumeConversion(const ConversionFiles& files, bool* again, char* message, std::size_t size);
