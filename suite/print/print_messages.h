// What the print library shows a person: the lines of the printer box, the
// notes after a job, the preview's prompts and the graphics error. Every
// text stands here once; the screens compare them byte for byte.
#pragma once

namespace print_messages {

// The printer box: lines of 41 characters, or texts centred into one.
inline constexpr char kBlankLine[] = "                                         ";
inline constexpr char kNotResponding[] = "    ERROR: PRINTER IS NOT RESPONDING     ";
inline constexpr char kCheckPrinter[] = "   Please Check Printer is ON & ONLINE   ";
inline constexpr char kRetryOrGiveUp[] = "  Any Key To Try Again - Esc To Give Up  ";
inline constexpr char kAnyKey[] = "       Press Any Key To Continue         ";
inline constexpr char kNotWritten[] = "ERROR: PRINTOUT NOT WRITTEN IN FULL";
inline constexpr char kSavedAsPdf[] = "PRINTOUT SAVED AS PDF";
inline constexpr char kWrittenToFile[] = "PRINTOUT WRITTEN TO A FILE";
inline constexpr char kNoPrinterSetFor[] = "(no printer is set for ";  // the port, then ")"
inline constexpr char kKeptIn[] = "Printout kept in ";                 // then the file

// An entry of the printer choice that MULTPRN.DAT does not fill.
inline constexpr char kNotAvailable[] = " Not Available      ";

// The preview's bottom-row prompts.
inline constexpr char kPagePrompt[] = "Press RETURN to continue - ESC to abort";
inline constexpr char kQuitPrompt[] = "Quit Y/N";
inline constexpr char kContinuePrompt[] = "Press any key to continue";

// Printed on the terminal when graphics mode cannot be entered: the
// reason and the graphics result.
inline constexpr char kGraphicsError[] = "\nGraphics System error: %s - %d\n";

}  // namespace print_messages
