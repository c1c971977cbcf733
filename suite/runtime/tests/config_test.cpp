// Configuration files: CCONF.DAT and UDETS.DAT, code lists, box styles and
// the built-in printer definitions.
#include "suite/runtime/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What FakeProbe answers and whether it was asked. Set colourDisplay before LoadConfiguration,
// since the probe is called during the load.
bool colourDisplay = false;
bool probeAsked = false;
bool FakeProbe() {
    probeAsked = true;
    return colourDisplay;
}

// Runs each test in a fresh scratch directory as the current directory.
class ConfigFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        oldDir_ = fs::current_path();
        char pattern[] = "/tmp/config_test.XXXXXX";
        // mkdtemp writes the final name into pattern, which is why it is a local array and not a
        // string literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
        SetColourDisplayProbe(FakeProbe);
        probeAsked = false;
    }
    void TearDown() override {
        SetColourDisplayProbe(nullptr);
        // Moves back before deleting, so that the process isn't left in a directory that no longer
        // exists.
        fs::current_path(oldDir_);
        fs::remove_all(dir_);
    }
    // Binary mode keeps line ends and Ctrl-Z as given. The temporary stream closes at the end of
    // the statement, so the file is complete before a loader opens it.
    static void Write(const char* name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }

    fs::path oldDir_, dir_;
};

// Stops at the first 0 byte, so it can't compare a list that contains zeros; the port slot is
// checked byte by byte for that reason.
std::string Bytes(const uint8_t* p) {
    return reinterpret_cast<const char*>(p);
}

// Puts a bar after each field so that empty ones still show: six empty fields give "||||||".
std::string Fields() {
    std::string joined;
    for (const char* f : Config.Fields) joined += std::string(f) + "|";
    return joined;
}

// A complete file: the line-2 text, then lines 3 to 11 as given.
std::string Cconf(const std::string& display, const std::vector<std::string>& lines,
                  const char* end = "\r\n") {
    std::string text = "CONFIGURATION" + std::string(end) + display + end;
    for (const std::string& line : lines) text += line + end;
    return text;
}

const std::vector<std::string> kTypical = {
    "P01,station", "F:\\OFFICE\\DATA\\,", "A,", "B,", "C,", "D,", "E,", "F,", "PEV123,"};

struct CconfCase {
    const char* name;
    bool present;
    std::string contents;
    bool colour;  // what detection answers
    int displayType;
    const char* station;
    const char* dataPath;
    const char* fields;
    const char* installation;
};

// Looks at Config as the program starts with it, so it comes first (CTest
// runs every test in a process of its own).
TEST_F(ConfigFiles, BoxCharsBeforeLoadingAreSingleLines) {
    const int single[8] = {196, 179, 218, 191, 194, 192, 217, 193};
    for (int i = 0; i < 8; ++i) {
        // char may be signed, in which case 196 would compare as -60 without the cast.
        EXPECT_EQ(static_cast<uint8_t>(Config.BoxChars[i][0]), single[i]) << i;
        EXPECT_EQ(Config.BoxChars[i][1], '\0');
    }
    EXPECT_EQ(Config.PrinterType, 'M');
}

TEST_F(ConfigFiles, LoadConfigurationReadsTheLines) {
    const std::string longLine1(1000, 'x');
    const CconfCase cases[] = {
        {"typical file with DOS line ends", true, Cconf("4", kTypical), false, 4, "P01",
         "F:\\OFFICE\\DATA\\", "A|B|C|D|E|F|", "PEV123"},
        {"LF-only line ends read the same", true, Cconf("4", kTypical, "\n"), false, 4, "P01",
         "F:\\OFFICE\\DATA\\", "A|B|C|D|E|F|", "PEV123"},
        {"9 detects a colour display", true, Cconf("9 detect", kTypical), true, 4, "P01",
         "F:\\OFFICE\\DATA\\", "A|B|C|D|E|F|", "PEV123"},
        {"9 detects a monochrome display", true, Cconf("9", kTypical), false, 1, "P01",
         "F:\\OFFICE\\DATA\\", "A|B|C|D|E|F|", "PEV123"},
        {"non-digit display type gives 0", true, Cconf("X", kTypical), true, 0, "P01",
         "F:\\OFFICE\\DATA\\", "A|B|C|D|E|F|", "PEV123"},
        {"empty fields", true, Cconf("2", {",", ",x", ",", ",", ",", ",", ",", ",", ","}), true, 2,
         "", "", "||||||", ""},
        {"spaces belong to a field; long fields are cut", true,
         Cconf("3", {" P01,", "C:\\A VERY LONG PATH\\TO\\DATA\\,", "A,", "B,", "C,", "D,", "E,",
                     "F,", "QX4417 AND MUCH MORE TEXT,"}),
         false, 3, " P0", "C:\\A VERY LONG PATH", "A|B|C|D|E|F|", "QX4417 AND MUCH MOR"},
        {"a line without its comma is empty and moves nothing", true,
         Cconf("1", {"P11,", "DATA\\", "A,", "B,", "C,", "D,", "E,", "F,", "KTU9,"}), true, 1,
         "P11", "", "A|B|C|D|E|F|", "KTU9"},
        {"missing file: empty fields and detection", false, "", true, 4, "", "", "||||||", ""},
        {"empty file", true, "", false, 1, "", "", "||||||", ""},
        {"short file keeps what it has", true, "X\r\n1\r\n$00,\r\nDATA\\,\r\nA,", true, 1, "$00",
         "DATA\\", "A||||||", ""},
        {"empty display line detects", true, Cconf("", kTypical), true, 4, "P01",
         "F:\\OFFICE\\DATA\\", "A|B|C|D|E|F|", "PEV123"},
        {"only the first 950 bytes are read", true, longLine1 + "\r\n2\r\nP01,\r\n", false, 1, "",
         "", "||||||", ""},
        // Line 4 starts at byte 921 + 23; its comma is the last byte read.
        {"a comma at byte 950 ends the data path", true,
         Cconf(std::string(921, '2'), {"P01,", "DATA\\,xxxxxxxx", "A,"}), false, 2, "P01", "DATA\\",
         "||||||", ""},
        {"a field whose comma lies past byte 950 is empty", true,
         Cconf(std::string(922, '2'), {"P01,", "DATA\\,xxxxxxxx", "A,"}), false, 2, "P01", "",
         "||||||", ""},
    };
    for (const CconfCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // Removes the previous row's file; otherwise a row with present false would load that one.
        fs::remove("CCONF.DAT", ignored);
        if (c.present) Write("CCONF.DAT", c.contents);
        colourDisplay = c.colour;
        LoadConfiguration();
        EXPECT_EQ(Config.DisplayType, c.displayType);
        EXPECT_STREQ(Config.StationCode, c.station);
        EXPECT_STREQ(Config.DataPath, c.dataPath);
        EXPECT_EQ(Fields(), c.fields);
        EXPECT_STREQ(Config.InstallationCode, c.installation);
    }
}

// The code is split after its first character: P01 gives the switch 'P' and the terminal "01".
TEST_F(ConfigFiles, StationCodeGivesPrinterSwitchAndTerminalNumber) {
    Write("CCONF.DAT", Cconf("1", kTypical));
    LoadConfiguration();
    EXPECT_EQ(PrinterSwitch(), 'P');
    EXPECT_STREQ(TerminalNumber(), "01");
}

TEST_F(ConfigFiles, DetectionOnlyWhenAskedFor) {
    Write("CCONF.DAT", Cconf("3", kTypical));
    LoadConfiguration();
    // Has to be checked before the second load, because nothing in the test clears the flag again
    // once the probe has set it.
    EXPECT_FALSE(probeAsked);
    Write("CCONF.DAT", Cconf("9", kTypical));
    LoadConfiguration();
    EXPECT_TRUE(probeAsked);
}

// Types 1 and 2 share the monochrome set, 3 and 4 the colour set. Detection yields 1 or 4, so it
// lands in one of these too.
TEST_F(ConfigFiles, ColourSetFollowsDisplayType) {
    const uint16_t mono[kColourCount] = {0x00, 0x07, 0x0F, 0x70, 0x8F, 0x07, 0x07,
                                         0x07, 0x0F, 0x0F, 0x0F, 0x8F, 0x07};
    const uint16_t colour[kColourCount] = {0x10, 0x17, 0x1E, 0x70, 0x14, 0x1B, 0x70,
                                           0x70, 0x70, 0x70, 0x70, 0x70, 0x70};
    for (int type : {1, 2, 3, 4}) {
        SCOPED_TRACE(type);
        Write("CCONF.DAT", Cconf(std::to_string(type), kTypical));
        LoadConfiguration();
        const uint16_t* want = type >= 3 ? colour : mono;
        for (int i = 0; i < kColourCount; ++i) EXPECT_EQ(Config.ColourSet[i], want[i]) << i;
    }
}

// No CCONF.DAT is written, so these values are shown to be set even when the file is missing. 'F'
// stands for a printer type other than 'L', which falls back to 'M'.
TEST_F(ConfigFiles, LoadingSetsBoxRangeDoubleLinesPoundAndPrinterType) {
    Config.PrinterType = 'F';
    LoadConfiguration();
    EXPECT_EQ(Config.PrinterType, 'M');
    // The range 176 to 223 is 48 codes, none of them 0, so strlen can count them.
    ASSERT_EQ(std::strlen(reinterpret_cast<const char*>(Config.BoxRange)), 48u);
    EXPECT_EQ(Config.BoxRange[0], 176);
    EXPECT_EQ(Config.BoxRange[47], 223);
    EXPECT_EQ(static_cast<uint8_t>(Config.BoxChars[0][0]), 205);  // double horizontal
    EXPECT_EQ(static_cast<uint8_t>(Config.PoundText[0]), 156);
    EXPECT_EQ(Config.PoundText[1], '\0');

    Config.PrinterType = 'L';  // the laser printer choice survives
    LoadConfiguration();
    EXPECT_EQ(Config.PrinterType, 'L');
}

TEST_F(ConfigFiles, SelectBoxStyle) {
    LoadConfiguration();
    // Row style - 1 holds the codes of that style, in the order of BoxChars. Loading selects the
    // second row, while the program starts with the first.
    const int codes[4][8] = {
        {196, 179, 218, 191, 194, 192, 217, 193},
        {205, 186, 201, 187, 203, 200, 188, 202},
        {205, 179, 213, 184, 209, 212, 190, 207},
        {196, 186, 214, 183, 210, 211, 189, 208},
    };
    for (int style = 1; style <= 4; ++style) {
        SelectBoxStyle(style);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(static_cast<uint8_t>(Config.BoxChars[i][0]), codes[style - 1][i])
                << "style " << style << " char " << i;
    }
    SelectBoxStyle(0);
    SelectBoxStyle(5);
    // 214 at index 2 occurs in style 4 alone; the others have 218, 201 and 213 there, so one
    // character tells that neither 0 nor 5 changed the style.
    EXPECT_EQ(static_cast<uint8_t>(Config.BoxChars[2][0]), 214);  // style 4 stays
}

struct PrinterCase {
    const char* installation;
    std::vector<uint8_t> matrixEmphasis;
    std::vector<uint8_t> laserPound;
};

// Codes match by their beginning: QX4417Z counts as QX4417, but the shorter QX441 does not, and
// likewise for Q0386. The first changes just the matrix printer's slot 4, the second just the
// laser printer's slot 6. A default row after a special one shows that each load builds the
// definitions anew.
TEST_F(ConfigFiles, PrinterDefinitionsFollowInstallationCode) {
    const PrinterCase cases[] = {
        {"", {27, 120, 1}, {187}},       {"QX4417", {27, 71, 1}, {187}},
        {"QX4417Z", {27, 71, 1}, {187}}, {"QX441", {27, 120, 1}, {187}},
        {"Q0386", {27, 120, 1}, {24}},   {"Q03861", {27, 120, 1}, {24}},
        {"Q038", {27, 120, 1}, {187}},
    };
    for (const PrinterCase& c : cases) {
        SCOPED_TRACE(c.installation);
        Write("CCONF.DAT", Cconf("1", {"P01,", ",", ",", ",", ",", ",", ",", ",",
                                       std::string(c.installation) + ","}));
        LoadConfiguration();
        const PrinterDefinition& matrix = Config.Printers[0];
        const PrinterDefinition& laser = Config.Printers[1];
        EXPECT_STREQ(matrix.name, "EPSON/IBM");
        EXPECT_STREQ(laser.name, "HP LASERJET");
        EXPECT_EQ(Bytes(matrix.slots[4]),
                  std::string(c.matrixEmphasis.begin(), c.matrixEmphasis.end()));
        EXPECT_EQ(Bytes(laser.slots[6]), std::string(c.laserPound.begin(), c.laserPound.end()));
        EXPECT_EQ(Bytes(matrix.slots[5]), "\x1bx\xff");  // 27,120,255
        EXPECT_EQ(Bytes(laser.slots[1]), "\x1b(s10H");
        EXPECT_EQ(Bytes(matrix.slots[6]), "\x9c");
        for (const PrinterDefinition* p : {&matrix, &laser}) {
            EXPECT_EQ(p->slots[0][0], 0);  // parallel port 0
            EXPECT_EQ(p->slots[0][1], 0);
            // Slot 9 of both printers must hold the same codes as Config.BoxRange, so a change to
            // one has to be made in the other.
            EXPECT_EQ(Bytes(p->slots[9]), Bytes(Config.BoxRange));
        }
    }
}

struct UdetsCase {
    const char* name;
    bool present;
    std::string contents;
    const char* company;
};

// A missing file gives the built-in company name, whereas an empty file or an empty first line
// gives an empty name.
TEST_F(ConfigFiles, LoadUserDetailsTakesTheFirstLine) {
    const std::string seventy(70, 'N'), sixty(60, 'N');
    // 57 characters plus the line end make 59 bytes, so the 60-byte limit takes in the first byte
    // of "Next" as well; the name must still stop at the line end.
    const std::string fiftySeven(57, 'L');
    const UdetsCase cases[] = {
        {"missing file", false, "", "Corvalint Insurance Systems"},
        {"first line of several, trailing spaces gone", true,
         "Acme Brokers Ltd    \r\nSecond line\r\n", "Acme Brokers Ltd"},
        {"no line end", true, "Acme  ", "Acme"},
        {"at most 60 bytes", true, seventy, sixty.c_str()},
        {"a long first line ends at its line end", true, fiftySeven + "\r\nNext",
         fiftySeven.c_str()},
        {"Ctrl-Z ends the text", true, "Acme\x1aJunk\r\n", "Acme"},
        {"empty file", true, "", ""},
        {"empty first line", true, "\r\nAcme\r\n", ""},
    };
    for (const UdetsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove("UDETS.DAT", ignored);
        if (c.present) Write("UDETS.DAT", c.contents);
        LoadUserDetails();
        EXPECT_STREQ(User.CompanyName, c.company);
    }
}

// Written without a CCONF.DAT, so the user details must load even when the main file is missing.
TEST_F(ConfigFiles, LoadConfigurationAlsoLoadsUserDetails) {
    Write("UDETS.DAT", "Broker & Sons\r\n");
    LoadConfiguration();
    EXPECT_STREQ(User.CompanyName, "Broker & Sons");
}

// The directory is fresh, so no upper-case copy exists that could be read instead on a
// case-sensitive file system.
TEST_F(ConfigFiles, FilesAreFoundWhateverTheirCase) {
    Write("cconf.dat", Cconf("3", kTypical));
    Write("Udets.Dat", "Lower Case Ltd\r\n");
    LoadConfiguration();
    EXPECT_EQ(Config.DisplayType, 3);
    EXPECT_STREQ(Config.StationCode, "P01");
    EXPECT_STREQ(User.CompanyName, "Lower Case Ltd");
}

// outSize counts the terminator: with 3, the list "1,2,3,4, " yields two codes and the closing 0.
struct CodeListCase {
    const char* text;
    int outSize;
    std::vector<uint8_t> bytes;
};

// Both ends are included. The counter is an int because a uint8_t could never pass 255 to end the
// loop.
std::vector<uint8_t> Range(int from, int to) {
    std::vector<uint8_t> v;
    for (int i = from; i <= to; ++i) v.push_back(static_cast<uint8_t>(i));
    return v;
}

// Numbers keep their low 8 bits: 300 becomes 44 and 65537 becomes 1, and 250-260 runs on through 0
// to 4. A range that runs downwards, such as 8-3, adds nothing. A space or tab where a number
// should start ends the list, so "65,\t66, " gives 65 alone. A range stops when the buffer is
// full: 0-4000000000 with size 10 gives 0 to 8.
TEST(ParseCodeList, Lists) {
    const CodeListCase cases[] = {
        {"27,40,115,49,48,72, ", 50, {27, 40, 115, 49, 48, 72}},
        {"176-223, ", 49, Range(176, 223)},
        {"0,0, ", 50, {0, 0}},
        {"27,120,255, ", 50, {27, 120, 255}},
        {"300,511,256,65537, ", 50, {44, 255, 0, 1}},
        {"99999999999999999999, ", 50, {255}},  // 10^20 - 1
        {"250-260, ", 50, {250, 251, 252, 253, 254, 255, 0, 1, 2, 3, 4}},
        {"1,5-7,9, ", 50, {1, 5, 6, 7, 9}},
        {"7-7,8-3, ", 50, {7, 8}},
        {"65,\t66, ", 50, {65}},
        {"", 50, {}},
        {" 27, ", 50, {}},
        {"1,2", 50, {1, 2}},
        {"1,2,3,4, ", 3, {1, 2}},
        {"0-255, ", 50, Range(0, 48)},
        {"0-4000000000, ", 10, Range(0, 8)},
    };
    for (const CodeListCase& c : cases) {
        SCOPED_TRACE(c.text);
        // One byte longer than the parser is told, and filled with 0xEE, so that the last byte
        // reveals a write beyond outSize.
        std::vector<uint8_t> out(static_cast<std::size_t>(c.outSize) + 1, 0xEE);
        int n = ParseCodeList(c.text, out.data(), c.outSize);
        // Must stop the test on a mismatch, since n is used below as a length and an index. The
        // count is also the sole way to tell "0,0, " from an empty list, as its codes look like
        // terminators.
        ASSERT_EQ(n, static_cast<int>(c.bytes.size()));
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), c.bytes);
        EXPECT_EQ(out[static_cast<std::size_t>(n)], 0) << "terminator";
        EXPECT_EQ(out[static_cast<std::size_t>(c.outSize)], 0xEE) << "written past outSize";
    }
}

}  // namespace
