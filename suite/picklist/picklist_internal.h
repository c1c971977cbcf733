// The pick list's steps, drawing and moves, shared by its source files (in
// namespace picklist_internal).
// All work on PickListState.
#pragma once

#include <cstdint>

#include "suite/picklist/picklist.h"

namespace picklist_internal {

constexpr uint8_t kEntryEnd = 9;  // TAB after every entry
constexpr uint8_t kListEnd = 12;  // form feed after the last TAB
constexpr int kWorkArea = 80;     // a shown row is built in this many bytes

// Steps CurrentOffset to the next / previous entry; 1 (and no change) when
// there is none, else 0.
int NextEntry();
int PrevEntry();
// The byte at offset in the buffer.
uint8_t ItemByte(uint16_t offset);

void DrawEntry();
void DrawListPage();
void DrawCurrentPlain();
void DrawCurrentHighlighted();
void DrawMoreIndicator();

void MoveUp();
void MoveDown();
void GoFirst();
void GoLast();
void PageUp();
void PageDown();
void LetterJump(uint8_t key);

}  // namespace picklist_internal
