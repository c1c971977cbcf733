// The two built-in printer definitions and their control codes.
#pragma once

#include "suite/runtime/config.h"

// Fills out[0] (the matrix printer "EPSON/IBM") and out[1] (the laser printer
// "HP LASERJET"). The installation code picks the letter-quality code of the
// matrix printer ("QX4417...") and the pound sign of the laser ("Q0386...").
void FillPrinterDefinitions(const char* installationCode, PrinterDefinition out[2]);
