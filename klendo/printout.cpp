// The printout of the deleted-client log.
#include <cstdio>
#include <cstring>

#include "klendo/klendo.h"
#include "klendo/screens.h"
#include "suite/host/files.h"
#include "suite/print/print_job.h"
#include "suite/runtime/title.h"
#include "suite/screen/screen.h"

namespace {

constexpr int kPieceSize = 80;  // a read yields at most 79 characters

// Reads a text file in pieces as a line read with an 80-byte buffer does:
// up to and including the line feed, at most 79 characters.
class PieceReader {
  public:
    explicit PieceReader(int handle) : handle_(handle) {}
    // The next piece into piece (zero-terminated); false at the end.
    bool Next(char* piece) {
        int n = 0;
        while (n < kPieceSize - 1) {
            if (at_ == filled_ && !Fill()) break;
            const char c = buffer_[at_++];
            piece[n++] = c;
            if (c == '\n') break;
        }
        piece[n] = '\0';
        return n > 0;
    }

  private:
    bool Fill() {
        const long n = host::ReadFile(handle_, buffer_, sizeof buffer_);
        at_ = 0;
        filled_ = n > 0 ? static_cast<int>(n) : 0;
        return filled_ > 0;
    }
    int handle_;
    char buffer_[4096];
    int at_ = 0;
    int filled_ = 0;
};

void PrintLogLines() {
    const int handle = host::OpenFile(kLogName, host::kFileRead, host::kFileText);
    if (handle < 0) return;
    PieceReader reader(handle);
    char piece[kPieceSize];
    while (reader.Next(piece)) {
        // The line feed that ends a piece is the end of the log line; the
        // print job ends the printed line itself.
        const std::size_t n = std::strlen(piece);
        if (n > 0 && piece[n - 1] == '\n') piece[n - 1] = '\0';
        PrintAt(8, piece);
        EndLine();
    }
    (void)host::CloseFile(handle);  // read only
}

}  // namespace

void PrintDeletedLog() {
    SetTextAttr(BoxAttr(kPrintoutAttr));
    PlaceCursor(19, 23);
    WriteText(" Printout record of DELETED Clients - Y/N ");
    if (!IsYes(ReadRawKey())) return;

    PrintJob.ShowPageNumber = 1;
    std::snprintf(PrintJob.HeadingText, sizeof PrintJob.HeadingText, "%s - Printed on %s",
                  "Record of Deleted Client Records", DateText);
    std::strcpy(PrintJob.FooterText, "Page   ");
    PrintJob.FooterIndent = 55;
    LoadPrinterSetup(0);
    PrintJob.Pitch = 2;

    if (OpenPrintJob() != 0) {
        const char* const lines[] = {
            "The printer is not ready: the printout has been",
            "abandoned. The list of deleted clients stays in",
            "DELETED.TXT until the next reorganisation.",
            "",
            "Press any key to continue.",
            nullptr,
        };
        ShowFailure(lines);
        return;
    }
    EndLine();
    EndLine();
    PrintLogLines();
    FinishPage();
    ClosePrintJob();
}
