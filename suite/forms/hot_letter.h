// Writing a text with its first letter marked, as choice entries show it.
#pragma once

// At the output position: the leading spaces in the current attribute, the
// first other character in Bright (monochrome) or Normal (colour), the rest
// in Normal (monochrome) or Frame (colour). Leaves that last attribute set.
void WriteHotLetterText(const char* text);
