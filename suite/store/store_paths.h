// File names of the selected pair.
#pragma once

#include <cstddef>

constexpr std::size_t kPairPathSize = 64 + 5;

// SelectedSet's base name with trailing spaces removed, then extension.
void SetFilePath(const char* extension, char* path);
