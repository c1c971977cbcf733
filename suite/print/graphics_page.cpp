// The graphics page of the screen preview on the host's graphics layer.
#include "suite/print/graphics_page.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "suite/host/fatal.h"
#include "suite/host/graphics.h"
#include "suite/host/process.h"
#include "suite/print/print_messages.h"
#include "suite/runtime/config.h"

// Draws the print preview through one shared record: callers put points, attribute and text into
// GraphicsPage, then call a function that takes no arguments. SetupPreviewGraphics must run before
// EnterPreviewGraphics, which opens the mode chosen there. For each page, ClearPreviewPage starts
// a new number and ShowPreviewPage presents and saves the result. Rules and points go through
// ScaleToDevice, while cell text is placed by font width and row.
GraphicsPageState GraphicsPage;

namespace {

int previewPage = 0;  // pages of this preview, for the PNG names

// The mask and offset turn an attribute into a colour: with 7 and 8, attribute 12 gives 4 + 8 =
// 12; with 0 and 7 the result is 7 for every attribute.
struct Adapter {
    uint16_t driver, mode, maxX, maxY, mask, offset;
};

// By display type 1 to 4.
constexpr Adapter kAdapters[4] = {
    {host::kDriverHercules, host::kModeHercules, 720, 348, 255, 0},
    {host::kDriverCga, host::kModeCgaHigh, 640, 200, 0, 7},
    {host::kDriverCga, host::kModeCgaHigh, 640, 200, 0, 7},
    {host::kDriverEga, host::kModeEgaHigh, 640, 350, 7, 8},
};

int DrawingColour() {
    return (GraphicsPage.DrawAttribute & GraphicsPage.ColourMask) + GraphicsPage.ColourOffset;
}
int EraseColour() {
    // The high nibble of the attribute: 0x17 gives colour 1.
    return GraphicsPage.Background >> 4;
}

int16_t ScaleX(int x) {
    // The cast cuts off the fraction, so page x 720 becomes 639, the last column of a 640-wide
    // screen.
    return static_cast<int16_t>(static_cast<float>(x * kScaleX));
}

int16_t ScaleY(int y) {
    switch (Config.DisplayType) {
        case 2:
        case 3:
            return static_cast<int16_t>(static_cast<float>(y * kScaleY));
        case 4:
            // The 350-line screen keeps the page's scale and only shifts it down by 6 lines.
            return static_cast<int16_t>(y + 6);
        default:
            return static_cast<int16_t>(y);
    }
}

// The top of text row r. The 200-line adapter has no room for rows 14 apart,
// so its rows are closer: the whole preview page stays on the screen.
int RowTop(int row) {
    // Multiplies before dividing to keep the precision: on 200 lines row 24 starts at 24 * 14 *
    // 200 / 350 = 192 instead of 336.
    if (GraphicsPage.MaxY < 348) return row * kCellHeight * GraphicsPage.MaxY / 350;
    return row * kCellHeight;
}

}  // namespace

void SetupPreviewGraphics() {
    // A display type outside 1 to 4 falls back to the first adapter, which keeps the table index
    // in range.
    int type = Config.DisplayType >= 1 && Config.DisplayType <= 4 ? Config.DisplayType : 1;
    const Adapter& a = kAdapters[type - 1];
    GraphicsPage.GraphDriver = a.driver;
    GraphicsPage.GraphMode = a.mode;
    GraphicsPage.MaxX = a.maxX;
    GraphicsPage.MaxY = a.maxY;
    GraphicsPage.ColourMask = a.mask;
    GraphicsPage.ColourOffset = a.offset;
    GraphicsPage.Background = Config.ColourSet[Backdrop];
    previewPage = 0;
}

void EnterPreviewGraphics() {
    GraphicsPage.GraphResult = static_cast<int16_t>(
        host::InitGraph(GraphicsPage.GraphDriver, GraphicsPage.GraphMode, GraphicsPage.DriverPath));
    if (GraphicsPage.GraphResult != host::kGraphOk) {
        host::RunHandOverHook();  // the terminal back as it was, for the message
        std::printf(print_messages::kGraphicsError,
                    host::GraphErrorMessage(GraphicsPage.GraphResult), GraphicsPage.GraphResult);
        std::fflush(stdout);
        host::EndFatally(1, nullptr);  // the program's fatal end; the reason is shown
    }
    host::SetBkColor(EraseColour());
    host::ClearDevice();
    host::SetTextStyle(host::kFontBuiltIn, host::kHorizontal, 0);
}

void SelectPreviewFont() {
    // CharScale must be filled before this call; the factors are set before the user-sized font is
    // selected.
    const int16_t* s = GraphicsPage.CharScale;
    host::SetUserCharSize(s[0], s[1], s[2], s[3]);
    host::SetTextStyle(host::kFontSmall, host::kHorizontal, host::kUserSize);
}

void ClearPreviewPage() {
    host::ClearDevice();
    // Counting starts at 0, so the first cleared page is number 1.
    ++previewPage;
}

void LeavePreviewGraphics() {
    host::CloseGraph();
}

// Writes only the device fields. The page points survive, so the same rule can be erased later
// from the same values.
void ScaleToDevice() {
    GraphicsPage.DeviceX1 = GraphicsPage.PointX1;
    GraphicsPage.DeviceY1 = GraphicsPage.PointY1;
    GraphicsPage.DeviceX2 = GraphicsPage.PointX2;
    GraphicsPage.DeviceY2 = GraphicsPage.PointY2;
    if (Config.DisplayType < 2 || Config.DisplayType > 4) return;
    GraphicsPage.DeviceX1 = ScaleX(GraphicsPage.PointX1);
    GraphicsPage.DeviceX2 = ScaleX(GraphicsPage.PointX2);
    GraphicsPage.DeviceY1 = ScaleY(GraphicsPage.PointY1);
    GraphicsPage.DeviceY2 = ScaleY(GraphicsPage.PointY2);
}

void PlotPoint() {
    ScaleToDevice();
    host::PutPixel(GraphicsPage.DeviceX1, GraphicsPage.DeviceY1, DrawingColour());
}

void ErasePoint() {
    ScaleToDevice();
    host::PutPixel(GraphicsPage.DeviceX1, GraphicsPage.DeviceY1, EraseColour());
}

void DrawRule() {
    ScaleToDevice();
    host::SetColor(DrawingColour());
    host::Line(GraphicsPage.DeviceX1, GraphicsPage.DeviceY1, GraphicsPage.DeviceX2,
               GraphicsPage.DeviceY2);
}

void EraseRule() {
    ScaleToDevice();
    host::SetColor(EraseColour());
    host::Line(GraphicsPage.DeviceX1, GraphicsPage.DeviceY1, GraphicsPage.DeviceX2,
               GraphicsPage.DeviceY2);
}

void DrawCellText() {
    // PointX1 and PointY1 are a text cell here, and the column width follows the font currently
    // selected.
    int x = host::TextWidth("a") * GraphicsPage.PointX1;
    int y = RowTop(GraphicsPage.PointY1);
    // True only when the whole text equals PoundText; it is then set 2 pixels lower.
    if (std::strncmp(GraphicsPage.CellText, Config.PoundText, sizeof Config.PoundText) == 0 &&
        std::strlen(GraphicsPage.CellText) == std::strlen(Config.PoundText))
        y += 2;
    host::SetColor(DrawingColour());
    int width = host::TextWidth(GraphicsPage.CellText);
    while (x + width > GraphicsPage.MaxX) x -= kCellHeight;
    host::OutTextXY(x, y, GraphicsPage.CellText);
}

void OverwriteText() {
    int16_t column = GraphicsPage.PointX1;
    int16_t row = GraphicsPage.PointY1;
    // The cell is turned into page coordinates just for ScaleToDevice, which reads the shared
    // points; both are put back afterwards for the caller.
    GraphicsPage.PointX1 = static_cast<int16_t>(column * 9);
    GraphicsPage.PointY1 = static_cast<int16_t>(row * kCellHeight);
    ScaleToDevice();
    GraphicsPage.PointX1 = column;
    GraphicsPage.PointY1 = row;
    int x = GraphicsPage.DeviceX1;
    int y = GraphicsPage.DeviceY1;
    int w = host::TextWidth(GraphicsPage.CellText);
    int h = host::TextHeight(GraphicsPage.CellText);
    host::SetColor(EraseColour());
    for (int i = 0; i < h; ++i) host::Line(x, y - h + 2 + i, x + w, y - h + 2 + i);
    host::SetColor(DrawingColour());
    host::OutTextXY(x, y - h + 2, GraphicsPage.CellText);
}

void DrawPoundText() {
    // The built-in font also sets the cell width in DrawCellText; the preview font must be
    // selected again for the texts that follow.
    host::SetTextStyle(host::kFontBuiltIn, host::kHorizontal, 0);
    DrawCellText();
    SelectPreviewFont();
}

void ShowPreviewPage() {
    if (!host::InGraphicsMode()) return;
    host::PresentGraphics();
    // Tall pixels of the 200-line adapter are drawn twice as high again.
    int scaleY = host::GraphHeight() <= 200 ? 4 : 2;
    // Showing a page twice without clearing in between uses the same file name.
    std::string name = "PREVIEW" + std::to_string(previewPage) + ".PNG";
    // A copy of the page the screen shows: the preview goes on without it.
    (void)host::WritePng(name, host::CaptureGraphics(2, scaleY));
}
