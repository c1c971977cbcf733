// The PC character set (code page 437) and Unicode.
//
// Every one of the 256 bytes has a Unicode counterpart for display: the
// graphic glyphs of 1 to 31 and 127, the box-drawing characters 176 to 223,
// 156 the pound sign. Byte 0 shows as a space and 255 as a no-break space.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The Unicode code point shown for the PC character byte.
char32_t Cp437ToUnicode(uint8_t byte);

// The PC character byte for a typed code point: printable ASCII stays as it
// is, the characters of 128 to 255 map back to their byte. -1 when the code
// point has no place among the typeable characters (controls and the glyphs
// of 1 to 31 and 127 are not typeable: they are keys, not characters).
int UnicodeToCp437(char32_t codePoint);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// The UTF-8 text of a run of PC character bytes.
std::string Cp437ToUtf8(const uint8_t* bytes, int count);

}  // namespace host
