// Printer and serial ports over the host's port services.
#include "suite/screen/ports.h"

#include <cstring>

#include "suite/host/clock.h"
#include "suite/host/ports.h"
#include "suite/host/terminal.h"
#include "suite/render/keycodes.h"
#include "suite/screen/screen.h"

namespace {

using host::kEsc;
constexpr int kTerminalBuffer = 512;

uint8_t PrinterByte(uint8_t byte) {
    return byte == 255 ? 0 : byte;
}

// One byte on a parallel port, sent again for as long as the printer
// reports time-out (the port's own wait keeps this from spinning).
void SendParallel(int port, uint8_t byte) {
    while ((host::PrinterPortWrite(port, byte) & host::kPrinterTimeOut) != 0) {
    }
}

// The console character output: the byte at the cursor, CR, LF and
// backspace moving it, the screen scrolling up at the bottom.
void ConsoleOutput(uint8_t byte) {
    int column = 0;
    int row = 0;
    host::GetCursorPosition(&column, &row);
    uint8_t* cells = host::TextMemory();
    if (byte == 13) {
        column = 0;
    } else if (byte == 10) {
        ++row;
    } else if (byte == 8) {
        if (column > 0) --column;
    } else if (byte == 7) {
        host::SoundTone(800, 100);
    } else {
        cells[(row * host::kScreenColumns + column) * 2] = byte;
        if (++column == host::kScreenColumns) {
            column = 0;
            ++row;
        }
    }
    if (row == host::kScreenRows) {
        constexpr int kRowBytes = host::kScreenColumns * 2;
        std::memmove(cells, cells + kRowBytes, kRowBytes * (host::kScreenRows - 1));
        uint8_t* last = cells + kRowBytes * (host::kScreenRows - 1);
        for (int c = 0; c < host::kScreenColumns; ++c) last[c * 2] = ' ';
        row = host::kScreenRows - 1;
    }
    host::SetCursorPosition(column, row);
}

}  // namespace

uint16_t PrinterStatus(int port) {
    return host::PrinterPortStatus(port);
}

uint16_t PrintString(int kind, int port, const char* text) {
    uint16_t result = 0;
    for (const char* p = text; *p != 0; ++p) {
        uint8_t byte = PrinterByte(static_cast<uint8_t>(*p));
        if (kind == 0) {
            SendParallel(port, byte);
            result = byte;
            continue;
        }
        result = SerialSend(port, byte);
        if ((result >> 8) & host::kLineTimeOut) return static_cast<uint16_t>(0xFF00 | byte);
    }
    return result;
}

uint16_t PrintChar(int kind, int port, int byte) {
    uint8_t b = static_cast<uint8_t>(byte);
    if (kind == 0) {
        SendParallel(port, b);
        return b;
    }
    return SerialSend(port, b);
}

// A stream to the printer, as the old system's stdprn: its status is not
// asked. A byte its target refuses is kept in the port's file and the job
// reported when it ends (ReportPrinterJobs).
void PutCharLpt1(int byte) {
    (void)host::PrinterPortWrite(0, PrinterByte(static_cast<uint8_t>(byte)));
}

void PutCharLpt2(int byte) {
    (void)host::PrinterPortWrite(1, PrinterByte(static_cast<uint8_t>(byte)));
}

uint16_t SerialInit(const SerialPortSpec* line) {
    (void)host::SerialPortInit(line->port, line->params);  // the status is asked next
    return host::SerialPortStatus(line->port);
}

uint16_t SerialSend(int port, int byte) {
    if ((host::SerialPortStatus(port) >> 8) & host::kLineDataReady) {
        uint16_t received = host::SerialPortReceive(port);
        if ((received >> 8) == 0 && (received & 0x7F) == kXoff) {
            // Held: any byte that arrives without error ends the pause.
            while ((host::SerialPortReceive(port) >> 8) != 0) {
            }
        }
    }
    uint8_t b = static_cast<uint8_t>(byte);
    uint8_t status = host::SerialPortSend(port, b);
    for (int retry = 1; retry < kSerialSendTries && (status & host::kLineTimeOut); ++retry)
        status = host::SerialPortSend(port, b);
    return static_cast<uint16_t>((status << 8) | b);
}

uint16_t SerialReadLine(int port, char* buffer, int size) {
    int length = 0;
    for (;;) {
        if (uint16_t key = ConsoleKey(); key != 0) return key;
        uint16_t received = host::SerialPortReceive(port);
        if ((received >> 8) != 0) continue;
        char c = static_cast<char>(received & 0x7F);
        if (c == ' ') continue;
        if (c == '\r') {
            buffer[length] = 0;
            return 0;
        }
        if (length < size - 1) buffer[length++] = c;
    }
}

void SerialTerminal(int port) {
    uint8_t received[kTerminalBuffer];
    for (;;) {
        if (uint16_t key = ConsoleKey(); key != 0) {
            if ((key & 0xFF) == kEsc) return;
            // A typed key goes out once; the line shows what became of it.
            (void)host::SerialPortSend(port, static_cast<uint8_t>(key & 0xFF));
            continue;
        }
        int count = 0;
        for (int quiet = 0; quiet < kTerminalQuietPolls && count < kTerminalBuffer; ++quiet) {
            if ((host::SerialPortStatus(port) >> 8) & host::kLineDataReady) {
                received[count++] = static_cast<uint8_t>(host::SerialPortReceive(port) & 0xFF);
                quiet = -1;
            }
        }
        for (int i = 0; i < count && received[i] != 0; ++i) ConsoleOutput(received[i]);
        if (count == 0) host::Pause(5);  // an idle line: do not spin the processor
    }
}

void FinishPortJobs() {
    host::EndPortJobs();
}
