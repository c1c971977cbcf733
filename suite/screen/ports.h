// Printer and serial ports: printer status, sending text and bytes to a
// printer on a parallel or serial port, serial set-up, and two small serial
// utilities (reading a line, a plain terminal).
//
// A port is named by a kind (0 a parallel printer port, any other value a
// serial port) and a 0-based port number. Texts for printers are
// zero-terminated; in them the byte 255 stands for a 0 byte. Status bytes are
// the PC layouts given in suite/host/ports.h.
#pragma once

#include <cstdint>

#include "suite/screen/serial_line.h"

constexpr uint8_t kXoff = 19;
// A serial send is tried this often in all while the line reports time-out.
constexpr int kSerialSendTries = 11;
// SerialTerminal ends a burst after this many polls in a row without data.
constexpr int kTerminalQuietPolls = 100;

// The printer status byte of parallel port (0-based).
uint16_t PrinterStatus(int port);

// Sends text (255 sent as 0). A parallel port is waited for while it reports
// time-out. On a serial port a byte that still times out ends the text: the
// result's high byte is then 255 and its low byte the byte that failed.
uint16_t PrintString(int kind, int port, const char* text);
inline uint16_t PrintString(int kind, int port, const uint8_t* text) {
    return PrintString(kind, port, reinterpret_cast<const char*>(text));
}

// Sends one byte unchanged (also 255). Result: high byte the port status
// after sending (0 for a parallel port), low byte the byte.
uint16_t PrintChar(int kind, int port, int byte);

// One try of sending a byte (255 sent as 0) to parallel port 0 or 1.
void PutCharLpt1(int byte);
void PutCharLpt2(int byte);

// Sets up serial port line->port with the settings line->params; returns the line
// status (high byte) and modem status (low byte) after it.
uint16_t SerialInit(const SerialPortSpec* line);

// Sends a byte on serial port, first honouring an XOFF from the device (held
// until any further byte arrives); tried up to kSerialSendTries times while
// the line reports time-out. Returns the last line status (high byte) and
// the byte.
uint16_t SerialSend(int port, int byte);

// Reads a line from serial port into buffer (size bytes): spaces are dropped,
// CR ends the line and is replaced by the terminator; returns 0. A key
// pressed on the console ends it early with the key's code (the buffer then
// holds what was read, unterminated). Bytes beyond size - 1 are dropped.
uint16_t SerialReadLine(int port, char* buffer, int size);

// A plain terminal on serial port: keys are sent, received bursts shown on
// the console. Returns when Esc is pressed.
void SerialTerminal(int port);

// Ends the current job on every port (see host::EndPortJobs): a print job's
// output reaches its queue as one spool job.
void FinishPortJobs();
