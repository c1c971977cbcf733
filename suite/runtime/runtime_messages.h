// What the runtime shows a person on its own lines: the insert indicator
// and the printer status line. Every text stands here once.
#pragma once

namespace runtime_messages {

inline constexpr char kInsertOn[] = "Insert on ";
inline constexpr char kInsertOff[] = "Insert off";
inline constexpr char kPrinterSelected[] = "Printer Selected : ";
inline constexpr char kLaserPrinter[] = "Laser ";
inline constexpr char kMatrixPrinter[] = "Matrix";

}  // namespace runtime_messages
