// File names of the selected pair.
#include "suite/store/store_paths.h"

#include <cstring>

#include "suite/store/store.h"

// The longest result is 63 name bytes, 4 of extension and the zero, 68 in all, so path needs room
// for that.
void SetFilePath(const char* extension, char* path) {
    std::size_t length = strnlen(SelectedSet.BaseName, sizeof SelectedSet.BaseName - 1);
    while (length > 0 && SelectedSet.BaseName[length - 1] == ' ') --length;
    std::memcpy(path, SelectedSet.BaseName, length);
    std::size_t extLength = strnlen(extension, 4);
    std::memcpy(path + length, extension, extLength);
    // Neither memcpy copies a terminator.
    path[length + extLength] = 0;
}
