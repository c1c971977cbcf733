// Line settings of a serial printer port.
#pragma once

#include <cstdint>

// The BIOS serial initialisation byte (bits 7-5 baud rate, 4-3 parity, 2 stop
// bits, 1-0 word length), then the 0-based serial port number.
struct SerialPortSpec {
    uint8_t params;
    uint8_t port;
};
