// The graphics page of the screen preview: picks the adapter's mode from the
// display type, draws text by text cell and rules and points in a 720 x 348
// page space scaled to the adapter, and can print the screen as a bit image
// on the matrix printer.
#pragma once

#include <cstdint>

struct GraphicsPageState {
    int16_t CharScale[4] = {1, 1, 1, 1};  // x multiplier, x divisor, y multiplier, y divisor
    int16_t PointX2 = 0;
    int16_t PointY2 = 0;
    uint16_t ColourMask = 0;
    int16_t PointX1 = 0;  // first point, or text cell (column, row)
    int16_t PointY1 = 0;
    int16_t DeviceX1 = 0;
    int16_t DeviceY1 = 0;
    uint16_t Background = 0;  // attribute; its high nibble is the background
    int16_t DeviceX2 = 0;
    int16_t DeviceY2 = 0;
    uint16_t DrawAttribute = 0;
    char CellText[133] = "";
    uint16_t ColourOffset = 0;
    int16_t GraphResult = 0;
    uint16_t GraphMode = 0;
    uint16_t MaxX = 0;
    uint16_t MaxY = 0;
    uint16_t GraphDriver = 0;
    char DriverPath[80] = "";
};

extern GraphicsPageState GraphicsPage;

constexpr double kScaleX = 0.88874;
constexpr double kScaleY = 0.5735;
constexpr int kCellHeight = 14;

void SetupPreviewGraphics();
// Ends the program with exit code 1 and a message when graphics mode cannot
// be entered.
void EnterPreviewGraphics();
void SelectPreviewFont();
void ClearPreviewPage();
void LeavePreviewGraphics();
void PlotPoint();
void ErasePoint();
void DrawRule();
void EraseRule();
void DrawCellText();
void OverwriteText();
void DrawPoundText();
void PrintGraphicsScreen();
void ScaleToDevice();

// Shows the page to the user and saves it as PREVIEWn.PNG in the working
// directory (n counts the preview pages of the job from 1). Called before
// every wait for a key on the preview.
void ShowPreviewPage();
