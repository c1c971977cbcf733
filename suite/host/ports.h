// Printer and serial ports: the services behind the parallel printer ports
// LPT1, LPT2 and the serial ports COM1, COM2.
//
// Each port is connected by a host setting to a target (see port_targets.h):
//   lpt1 = /dev/usb/lp0               a printer device
//   lpt2 = queue:lp -d Office -o raw  a print queue: the command is started
//                                     without a shell, one spool job per job
//   lpt1 = file:/srv/office/lpt1.out  a file, appended to
//   lpt1 = pdf:/srv/print/LPT1.pdf    each job drawn as a new PDF file
//   lpt2 = queue-pdf:lp -d Office     each job drawn as PDF and given to a
//                                     print queue command on its input
//   com1 = /dev/ttyUSB0               a serial device (termios)
// A port without a setting writes to LPT1.PRN, LPT2.PRN, COM1.PRN or COM2.PRN
// in the working directory, so that no output is ever lost; so does a job
// that its target refuses (a queue command that fails, a PDF that cannot be
// written). What became of each job is reported (TakePortJobReports).
//
// Ports are numbered from 0 (0 = LPT1 or COM1). Results use the PC status
// bytes: printer status bit 0 time-out, 3 I/O error, 4 selected, 5 out of
// paper, 6 acknowledge, 7 not busy; serial line status bit 0 data ready,
// 1-4 overrun, parity, framing error, break, 5 transmit holding register
// empty, 6 transmit shift register empty, 7 time-out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr int kParallelPorts = 2;
constexpr int kSerialPorts = 2;

// Printer status bits.
constexpr uint8_t kPrinterTimeOut = 0x01;
constexpr uint8_t kPrinterIoError = 0x08;
constexpr uint8_t kPrinterSelected = 0x10;
constexpr uint8_t kPrinterPaperOut = 0x20;
constexpr uint8_t kPrinterAck = 0x40;
constexpr uint8_t kPrinterNotBusy = 0x80;
constexpr uint8_t kPrinterReady = kPrinterNotBusy | kPrinterSelected;  // 144

// Serial line status bits.
constexpr uint8_t kLineDataReady = 0x01;
constexpr uint8_t kLineErrors = 0x1E;
constexpr uint8_t kLineHoldingEmpty = 0x20;
constexpr uint8_t kLineShiftEmpty = 0x40;
constexpr uint8_t kLineTimeOut = 0x80;

// ---- Parallel ports ----

// The status byte of the printer on port. A target that cannot be opened
// reports kPrinterTimeOut ("not responding").
[[nodiscard]] uint8_t PrinterPortStatus(int port);
// Why the printer on port is not ready, for the printer error box: "cannot
// start lpx: no such program", "cannot write /srv/x: Permission denied";
// empty when it is ready or there is nothing to say.
std::string PrinterPortProblem(int port);
// Sends one byte; returns the status after sending. A target that is busy
// for longer than its time-out returns with kPrinterTimeOut set and the byte
// not sent, so the caller may try again. A target that fails outright has
// the byte appended to the port's fallback file instead (kPrinterIoError);
// so has a port number beyond the two ports (LPT3.PRN ...), which never
// reports a time-out on writing.
[[nodiscard]] uint8_t PrinterPortWrite(int port, uint8_t byte);

// ---- Serial ports ----

// Sets the line parameters from the PC serial initialisation byte (bits 7-5
// baud rate 110..9600, 4-3 parity, 2 stop bits, 1-0 word length). A byte of
// 0 takes the parameters from the settings comN.baud, comN.parity,
// comN.databits, comN.stopbits instead (9600 8N1 when unset). Returns the
// line status in the high byte and the modem status in the low byte.
[[nodiscard]] uint16_t SerialPortInit(int port, uint8_t params);
// Line status in the high byte, modem status in the low byte; never waits.
[[nodiscard]] uint16_t SerialPortStatus(int port);
// Sends one byte, waiting up to the port's time-out (setting comN.timeout,
// milliseconds, default 1000) for room. Returns the line status: kLineTimeOut
// set when the byte could not be sent.
[[nodiscard]] uint8_t SerialPortSend(int port, uint8_t byte);
// Receives one byte, waiting up to the port's time-out. Returns the line
// status in the high byte (0 when a byte came without error, kLineTimeOut
// when none came) and the byte in the low byte.
[[nodiscard]] uint16_t SerialPortReceive(int port);

// Tests: a stand-in for the printers' status lines. While one is installed
// PrinterPortStatus reports what it says; output still goes to the targets.
class PrinterStatusSource {
  public:
    virtual ~PrinterStatusSource() = default;
    virtual uint8_t Status(int port) = 0;
};
// Installs source (not owned); nullptr goes back to the targets' status.
void SetPrinterStatusSource(PrinterStatusSource* source);

// ---- Jobs ----

// Ends the current job on every port: a print queue's command gets the end
// of its input and is waited for (one spool job per print job); devices and
// files are closed and opened again by the next output. A queue command that
// fails has its job's bytes appended to the port's fallback file.
void EndPortJobs();

// What became of a job that ended (EndPortJobs) on a port: reported when it
// did not reach the target the settings name, when it went to the port's
// own file because there is no setting, and when it became a new PDF file.
struct PortJobReport {
    std::string port;        // "LPT1"
    std::string problem;     // why the target refused it; empty when it did not
    std::string file;        // the file that holds the job: the port's own file
                             // (LPT1.PRN, full path) or the new PDF
    bool retryable = false;  // RetryPortJob can send it to its target again
};
// The reports of the jobs ended since the last call (and forgets them).
std::vector<PortJobReport> TakePortJobReports();
// Sends the last job of a report with a problem to its target again (its
// bytes stay in the port's file either way). Returns the new report: an
// empty problem when the job got there.
PortJobReport RetryPortJob(const std::string& port);

// ---- Printouts as PDF ----

// Draws a job's printer bytes as a PDF document: true with the document
// (empty when the job puts nothing on paper), or false with the reason.
using PdfRenderer = bool (*)(const std::vector<uint8_t>& job, std::vector<uint8_t>* pdf,
                             std::string* reason);
// The renderer the pdf: and queue-pdf: targets use (the print module's;
// without one such a job is kept in the port's file).
void SetPdfRenderer(PdfRenderer renderer);

// Closes every port and forgets its target, so that the next use reads the
// settings again (tests, and before the program is replaced).
void ResetPorts();

}  // namespace host
