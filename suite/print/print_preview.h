// The screen preview of a print job: pages of 22 rows of 125 text cells on
// the graphics page, with a pause on every full page.
#pragma once

constexpr int kPreviewRows = 22;
constexpr int kPreviewColumns = 125;

// Enters graphics mode and starts the first page.
void OpenPreview();
// Keeps the last page up until a key, then leaves graphics mode.
void ClosePreview();
// Esc asks whether to quit, any other key pauses.
void PollPreviewKeys();
// The page is full: waits for a key; Esc quits the preview, any other key
// (or a quit whose program cannot be started) starts the next page.
void PreviewPageFull();
