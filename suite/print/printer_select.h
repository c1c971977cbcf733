// Printer selection, the printer-ready check and the screen print.
//
// A program registers F4 (SelectPrinter) and Shift-F10 (PrintScreen(0)) as
// the keyboard dispatcher's hot-keys with RegisterPrinterHotKeys at its
// start; ReadKey draws the printer status line (printer_line.h) while it
// waits.
#pragma once

#include <cstdint>
#include <string>

#include "suite/runtime/printer_line.h"

// Registers F4 and Shift-F10 with the dispatcher (RegisterHotKey). With a
// printer switch of '$' both keys are handed on unchanged; otherwise F4
// runs SelectPrinter, Shift-F10 PrintScreen(0), and the key then counts as
// Insert.
void RegisterPrinterHotKeys();

// The printer choice dialog over MULTPRN.DAT: sets PrinterType, runs the
// printer command for the chosen printer and raises PrinterChanged. Does
// nothing when MULTPRN.DAT cannot be opened.
void SelectPrinter();

// Waits until the parallel printer on port (0-based) reports ready,
// showing the printer error box after each failed check, with the reason
// the port gives and Esc named as the way to give up. Returns
// kPrinterGivenUp, or the ready status the port gave.
int CheckPrinter(int port);
enum : int {
    kPrinterGivenUp = 1,      // the user gave up with Esc
    kPrinterReadyIdle = 144,  // on line and not busy (the port's status byte)
    kPrinterReadyBusy = 16,   // on line, still busy
};

// After a job has reached the ports (FinishPortJobs): says what became of
// it. A job its target refused (a print queue that failed, a PDF that could
// not be written) shows the printer error box with the reason and the file
// that keeps the output; any key sends it to the target again, Esc gives
// up. A job that went to the port's own file for want of a setting, or to a
// new PDF file, is named in a note held for print.notice milliseconds
// (3000; 0 none).
void ReportPrinterJobs();

// A file job whose .PRN file could not be written in full: the printer
// error box with the file and the reason (error, an errno), until a key.
void ReportFileJobFailure(const std::string& file, int error);

// Prints the 80 x 25 characters of the screen on parallel port 0: mode 1
// sends them straight to the port, any other mode inside a print job.
void PrintScreen(int mode);

// Reserves a fresh 8-character file name in "\MVARDO\" by creating an empty
// file of that name there; writes the name (terminated) to name. Returns 0,
// or 1 when no file could be created (name is then empty).
int MakeUniqueName(char name[9]);

// Runs the outside program words[0] with the arguments words[1..] (the list
// ends with nullptr) and waits for it. No command interpreter is involved,
// so no character of a word changes what runs; the program's output goes to
// the null device. Returns the program's exit status, or -1 when it could
// not be started.
int RunCommand(const char* const* words);
