// The sample office's client records.
#include <cstdio>
#include <set>
#include <string>

#include "klendo/sample/sample_office.h"
#include "suite/store/text_coding.h"

namespace {

// A small generator with a result fixed by its seed on every platform.
class Random {
  public:
    // Builds made-up client records from a seed and a date. MakeSampleClients takes the fixed
    // cases from FixedClients first, then draws random clients until the requested count is
    // reached. For each record a Builder collects lines, which SampleLine brings to one width and
    // ends with a code. The draws come from one Random handed through all of this, so adding,
    // removing or moving a draw shifts the content of what follows. MakeFullSampleClients runs the
    // same generation and cuts the list at a limit of data blocks, measured by DataBlocksOf.
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        // This is the SplitMix64 step: the state only advances by a constant, and the shifts and
        // multiplications mix a copy of it. Seed 0 therefore works like any other, and the
        // unsigned arithmetic wraps by definition.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be at least 1, because a remainder by 0 is undefined.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    // Chance(30) is true for the draws 0 to 29. It uses up one draw whatever the percentage.
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        // The length comes from the array type, so a list can grow without a count to maintain,
        // but a new length changes which entry a given draw picks.
        return items[Below(static_cast<int>(N))];
    }

  private:
    uint64_t state_;
};

const char* const kSurnames[] = {
    "ADAMS",           "BAKER",        "CLARKE",  "DAVIES",   "EVANS",  "FISHER", "GREEN",
    "HUGHES",          "JACKSON",      "KING",    "LEWIS",    "MORGAN", "NORRIS", "OWEN",
    "PARKER",          "QUINN",        "ROBERTS", "SMITH",    "TAYLOR", "TURNER", "WALKER",
    "WHITE",           "WILSON",       "WRIGHT",  "YOUNG",    "ALLEN",  "BELL",   "COOPER",
    "EDWARDS",         "FOSTER",       "GRAY",    "HARRIS",   "HILL",   "JAMES",  "KELLY",
    "LLOYD",           "MARTIN",       "MOORE",   "PHILLIPS", "PRICE",  "REED",   "SCOTT",
    "STEWART",         "THOMAS",       "WARD",    "WATSON",   "WOOD",   "BROWN",  "MILLER",
    "CARTER",          "MITCHELL",     "PERRY",   "RICHARDS", "SHAW",   "STONE",  "WEST",
    "1ST CHOICE CARS", "2 WAY TRAVEL", "O'BRIEN", "ST JOHN",
};
// Further surnames are made of a beginning and an ending, spread over the
// directory's two-letter prefixes as an office's clients are.
const char* const kSurnameStarts[] = {
    "ABER", "ACK", "ADD", "AIN", "ALD", "AMB", "ANS", "APP", "ARM", "ASH", "ATH", "AUS", "AYL",
    "BAR",  "BEN", "BIR", "BLA", "BOW", "BRA", "BUR", "BYR", "CAL", "CHA", "CLI", "COL", "CRA",
    "CUL",  "DAL", "DEN", "DIX", "DOW", "DRU", "DUN", "EAS", "EDG", "ELL", "EMB", "ENG", "ERS",
    "EVE",  "FAI", "FEN", "FIN", "FLE", "FOR", "FRA", "FUL", "GAR", "GIL", "GLA", "GOD", "GRA",
    "GUN",  "HAL", "HEN", "HIG", "HOL", "HUN", "HYD", "IRE", "ISH", "IVE", "JEF", "JOR", "JUD",
    "KEN",  "KIR", "KNI", "LAM", "LEE", "LIN", "LOC", "LUN", "LYN", "MAC", "MEL", "MID", "MOR",
    "MUR",  "MYE", "NAS", "NEW", "NIC", "NOR", "NUT", "OAK", "OGD", "OLD", "ORM", "OSB", "OXL",
    "PAG",  "PEN", "PIL", "PLU", "POL", "PRE", "PUR", "RAD", "REN", "RID", "ROC", "RUS", "RYL",
    "SAL",  "SEL", "SHE", "SIM", "SLA", "SNO", "SOM", "SPE", "STA", "SUT", "SWA", "SYK", "TAL",
    "TEM",  "THO", "TIL", "TOW", "TRE", "TUC", "UND", "UPT", "VAN", "VER", "VIN", "WAL", "WEB",
    "WHI",  "WIL", "WOL", "WYA", "YAR", "YEO", "ZEL",
};
const char* const kSurnameEnds[] = {"TON", "LEY", "SON",  "WOOD", "FORD", "MAN",
                                    "ER",  "S",   "WELL", "BY",   "HAM",  "INGS"};
const char* const kTitles[] = {"Mr", "Mrs", "Miss", "Ms", "Dr"};
const char* const kStreets[] = {"High Street", "Church Lane",   "Station Road", "Mill Lane",
                                "Park Avenue", "Victoria Road", "The Green",    "Queens Road"};
const char* const kTowns[] = {"Bristol", "Reading", "Swindon", "Bath", "Oxford", "Newbury"};
const char* const kVehicles[] = {"Ford Fiesta 1.25 LX", "Vauxhall Astra 1.6", "Rover 214 SLi",
                                 "Volkswagen Golf GTi", "Nissan Micra 1.0",   "Peugeot 306 XR",
                                 "Toyota Corolla 1.3",  "Honda Civic 1.4i",   "Fiat Punto 55"};
const char* const kInsurers[] = {"Northern Mutual", "Severn Insurance", "Castle Underwriting",
                                 "Harbour General", "Albion Motor Policies"};
const char* const kCovers[] = {"Comprehensive", "Third party fire and theft", "Third party only"};

// The codes of single lines besides motor, history and dated lines.
const char* const kOtherCodes[] = {"C1", "G1", "P1", "F1", "V1", "R1",
                                   "Y1", "S1", "B1", "Z1", "D1", "N1"};
// Pairs with kOtherCodes by index: entry 0 goes with C1, entry 11 with N1. The length 12 is also
// written out where FixedClients and MakeSampleClients choose an index, so a new entry has to be
// added to both lists and to those two places.
const char* const kOtherTexts[] = {
    "Prefers contact by telephone in the evening",
    "Household buildings and contents, renewal in spring",
    "Pet insurance for two dogs",
    "Fire and special perils on the garage",
    "Van used for carriage of own goods",
    "Annual multi-trip travel, family cover",
    "Small yacht moored at the marina",
    "Shop premises, stock and glass",
    "Business liability for sole trader",
    "Internal memo: check file before renewal",
    "Direct debit in twelve monthly instalments",
    "Note: letter of authority held",
};

std::string Two(int n) {
    char t[8];
    // The second remainder brings negative numbers into 0..99: -1 gives 99, while 2024 gives 24.
    std::snprintf(t, sizeof t, "%02d", ((n % 100) + 100) % 100);
    return t;
}

// Today moved back by months (day kept, 1..28).
SampleDate MonthsBefore(SampleDate today, int months) {
    // Counts months from year 0 with January as 0, so crossing a year needs no special case. March
    // 2024 less 5 months is 24288 + 2 - 5 = 24285, which is 12 * 2023 + 9, hence October 2023.
    int total = today.year * 12 + (today.month - 1) - months;
    // A day of 29 to 31 becomes 28, which exists in every month.
    return SampleDate{today.day > 28 ? 28 : today.day, total % 12 + 1, total / 12};
}

std::string Ddmmyy(SampleDate d) {
    return Two(d.day) + Two(d.month) + Two(d.year);
}

std::string DdMmYy(SampleDate d) {
    return Two(d.day) + "/" + Two(d.month) + "/" + Two(d.year);
}

// Writes text over the line from a column counted from 0. A shorter line is first padded with
// blanks, so Place("AB", 4, "X") gives "AB  X"; a longer one keeps what stands behind the text.
std::string Place(std::string line, std::size_t column, const std::string& text) {
    if (line.size() < column + text.size()) line.resize(column + text.size(), ' ');
    line.replace(column, text.size(), text);
    return line;
}

// Lines are appended to text in call order, which makes the order of calls the order of lines in
// the record. The Random is held by reference, so one record's draws continue where the previous
// record's ended.
struct Builder {
    Random& random;
    SampleDate today;
    std::string text;

    void Line(const std::string& t, const char* code) { text += SampleLine(t, code); }

    void Address(const std::string& surname, char initial, bool marked) {
        Line(std::string(random.Pick(kTitles)) + " " + initial + " " + surname, "A1");
        std::string second = std::to_string(1 + random.Below(120)) + " " + random.Pick(kStreets);
        // Column 123 is the last that SampleLine keeps, directly before the code. One column
        // further and the mark would be cut off.
        if (marked) second = Place(second, 123, "D");
        Line(second, "A2");
        Line(std::string(random.Pick(kTowns)) + "  BS" + std::to_string(1 + random.Below(40)) +
                 "  Tel 01" + std::to_string(100 + random.Below(900)) + " " +
                 std::to_string(100000 + random.Below(900000)),
             "A3");
    }

    // A five-line motor block. A quotation has a blank at column 48 of its
    // second line; a policy has its number there.
    void Motor(bool quotation, int monthsAgo, bool continuation) {
        // The registration is seven characters, columns 30 to 36, which leaves it clear of the
        // "0000" at 44. The vehicle names are shorter than 30 characters, so nothing of them is
        // overwritten.
        std::string first = Place(random.Pick(kVehicles), 30,
                                  "Reg " + std::string(1, 'A' + random.Below(26)) +
                                      std::to_string(10 + random.Below(89)));
        Line(Place(first, 44, "0000"), "M1");
        // The date fills columns 0 to 5 and the insurer starts at 7. The longest name has 21
        // characters and ends at column 27, well before column 48.
        std::string second = Ddmmyy(MonthsBefore(today, monthsAgo)) + " " + random.Pick(kInsurers);
        // The blank or the 'P' is written at column 48 itself, so the three digits begin at column
        // 49 in both cases.
        second = Place(second, 48,
                       quotation ? " " + std::to_string(100 + random.Below(800))
                                 : "P" + std::to_string(100 + random.Below(900)));
        Line(second, "M2");
        Line(std::string("Cover: ") + random.Pick(kCovers), "M3");
        Line("Drivers: insured" + std::string(random.Chance(50) ? " and spouse" : " only"), "M4");
        Line("No claims bonus " + std::to_string(random.Below(10)) + " years", "M5");
        // The extra line follows M5, making the block six lines long.
        if (continuation) Line("Note: vehicle garaged overnight", "MA");
    }

    // Without the third line the block ends at H2, so another block's H1 can follow it directly.
    void History(bool threeLines, int year) {
        Line("History " + std::to_string(year) + " renewal with " + random.Pick(kInsurers), "H1");
        Line("Premium paid in full, no claims in the year", "H2");
        if (threeLines) Line("Reviewed at renewal", "H3");
    }

    // A dated line whose two-digit year stands at columns 54..55.
    void Dated(int yearsAgo) {
        // Day and month are drawn without looking at today, so with yearsAgo 0 the date can lie
        // later in the current year. Stopping at day 28 keeps it valid in every month.
        SampleDate d{1 + random.Below(28), 1 + random.Below(12), today.year - yearsAgo};
        // The eight characters of the date fill columns 48 to 55: day at 48, month at 51, year at
        // 54.
        Line(Place("Claim notified to insurer", 48, DdMmYy(d)), "X1");
    }

    // which must be 0 to 11; it indexes both lists unchecked.
    void Other(int which) {
        Line(kOtherTexts[which], kOtherCodes[which]);
        // Drawn for the fixed clients too, so whether they have CA lines depends on the seed.
        if (random.Chance(15)) Line("continued: see correspondence file", "CA");
    }
};

// The records every sample holds: one of each case the purge must handle.
void FixedClients(Random& random, SampleDate today, std::vector<SampleRecord>* out) {
    // Fills a fresh Builder and stores its text under the key. A key is surname, initial and
    // three-digit number separated by tabs, the same form MakeSampleClients composes.
    auto make = [&](const char* key, auto fill) {
        Builder b{random, today, ""};
        fill(b);
        out->push_back({key, b.text});
    };
    // Passed over by the pass: never copied.
    make("MOLP\tD\t001", [](Builder& b) {
        b.Address("MOLP", 'D', false);
        b.Motor(false, 5, false);
    });
    // Asterisk keys, side by side with keys their spaced form would reach.
    make("SMITH*\tA\t001", [](Builder& b) {
        // The asterisk stands in the key only; the address line has the plain surname.
        b.Address("SMITH", 'A', false);
        b.Motor(false, 3, false);
    });
    make("SMITH*\tB\t001", [](Builder& b) {
        b.Address("SMITH", 'B', false);
        b.Other(0);
    });
    make("JONES*\tM\t001", [](Builder& b) {
        b.Address("JONES", 'M', false);
        b.Other(1);
    });
    make("JONES MOTORS\tA\t001", [](Builder& b) {
        b.Address("JONES MOTORS", 'A', false);
        b.Other(8);
    });
    // This key has a blank as its fifth character where the next record's has an asterisk;
    // otherwise the two are equal.
    make("WEBB \tA\t001", [](Builder& b) {
        b.Address("WEBB", 'A', false);
        b.Other(2);
    });
    make("WEBB*\tA\t001", [](Builder& b) {
        b.Address("WEBB", 'A', false);
        b.Other(3);
    });
    // Marked for deletion, and address-only with and without the mark.
    make("MARKED\tK\t001", [](Builder& b) {
        b.Address("MARKED", 'K', true);
        b.Motor(false, 10, false);
    });
    make("ADDRESS\tO\t001", [](Builder& b) { b.Address("ADDRESS", 'O', false); });
    make("ADDRESS\tM\t001", [](Builder& b) { b.Address("ADDRESS", 'M', true); });
    // Only an old quotation and an old dated line: address-only afterwards.
    make("QUOTED\tO\t001", [](Builder& b) {
        b.Address("QUOTED", 'O', false);
        b.Motor(true, 8, false);
        b.Dated(6);
    });
    // Two motor blocks of which only the second is an old quotation; a
    // recent quotation; the boundary of three months.
    make("TWOCARS\tT\t001", [](Builder& b) {
        b.Address("TWOCARS", 'T', false);
        // For 15 June 2024 the four blocks are dated 15 May 2024, 15 April 2023, 15 March 2024 and
        // 15 December 2021. The last is a policy, so its age is not that of a quotation.
        b.Motor(true, 1, true);
        b.Motor(true, 14, true);
        b.Motor(true, 3, false);
        b.Motor(false, 30, false);
    });
    // Two-line history blocks, the second right after the first.
    make("HISTORY\tH\t001", [](Builder& b) {
        b.Address("HISTORY", 'H', false);
        b.History(false, 2001);
        b.History(false, 2002);
        // Puts a V1 line between the history blocks, so the third one does not directly follow
        // another.
        b.Other(4);
        b.History(false, 2003);
        b.History(true, 2020);
        b.History(false, 2021);
    });
    // Old and recent dated lines, and every counted code.
    make("EVERY\tC\t001", [](Builder& b) {
        b.Address("EVERY", 'C', false);
        // With a date in 2024 the three lines carry the years 20, 21 and 24.
        b.Dated(4);
        b.Dated(3);
        b.Dated(0);
        for (int which = 0; which < 12; ++which) b.Other(which);
    });
}

}  // namespace

// Cuts or pads the text to 124 characters and appends the code, so a two-character code gives a
// line of 126. There is no line end: a record's lines simply follow one another at that fixed
// width.
std::string SampleLine(const std::string& text, const char* code) {
    std::string line = text.substr(0, 124);
    line.resize(124, ' ');
    return line + code;
}

// The requested count includes the 14 fixed records, and they are returned even when fewer are
// asked for.
std::vector<SampleRecord> MakeSampleClients(const SampleOptions& options, SampleDate today) {
    Random random(options.seed);
    std::vector<SampleRecord> records;
    FixedClients(random, today, &records);
    std::set<std::string> keys;
    // Entering the fixed keys first keeps the random clients from repeating one of them.
    for (const SampleRecord& r : records) keys.insert(r.key);

    while (static_cast<int>(records.size()) < options.clients) {
        // BAR and TON, for example, make BARTON. Different draws can give the same surname, which
        // the numbering below allows for.
        const std::string surname = random.Chance(30) ? std::string(random.Pick(kSurnames))
                                                      : std::string(random.Pick(kSurnameStarts)) +
                                                            random.Pick(kSurnameEnds);
        const char initial = static_cast<char>('A' + random.Below(26));
        std::string key;
        for (int n = 1;; ++n) {
            char number[16];
            std::snprintf(number, sizeof number, "%03d", n);
            key = surname + "\t" + initial + "\t" + number;
            // insert reports false for a key already present, and the next number is tried: a
            // second SMITH with initial A becomes 002.
            if (keys.insert(key).second) break;
        }
        Builder b{random, today, ""};
        const bool marked = random.Chance(5);
        b.Address(surname, initial, marked);
        // About six clients in a hundred stop at their address. The others get at least two
        // further lines from the last loop, even when the motor, history and dated counts are all
        // 0.
        if (!random.Chance(6)) {
            const int motors = random.Below(4);
            for (int m = 0; m < motors; ++m) {
                const bool quotation = random.Chance(40);
                // A quotation is 3 to 30 months old in half the cases and 0 to 2 months otherwise;
                // a policy is 0 to 39 months old. For a policy the Chance(50) draw is skipped, so
                // the two kinds use up different numbers of draws.
                const int age = quotation && random.Chance(50) ? 3 + random.Below(28)
                                                               : random.Below(quotation ? 3 : 40);
                b.Motor(quotation, age, random.Chance(20));
            }
            const int histories = random.Below(4);
            // The years run from last year back to 15 years ago and are drawn separately, so they
            // can repeat and are not in order.
            for (int h = 0; h < histories; ++h)
                b.History(!random.Chance(30), today.year - 1 - random.Below(15));
            const int dated = random.Below(3);
            for (int d = 0; d < dated; ++d) b.Dated(random.Below(8));
            const int others = 2 + random.Below(4);
            for (int o = 0; o < others; ++o) b.Other(random.Below(12));
        }
        records.push_back({key, b.text});
    }
    return records;
}

// Returns 0 when the text cannot be encoded, so such a record adds nothing to a running total.
int DataBlocksOf(const SampleRecord& record) {
    std::vector<uint8_t> stored;
    if (!EncodeRecordText(record.text.c_str(), &stored)) return 0;
    constexpr std::size_t kPayload = 126;
    // Rounds up: 126 encoded bytes need one block, 127 need two.
    return static_cast<int>((stored.size() + kPayload - 1) / kPayload);
}

std::vector<SampleRecord> MakeFullSampleClients(uint64_t seed, SampleDate today,
                                                int maxDataBlocks) {
    // The generator makes the same first records whatever the count, so the
    // full office is a run long enough to pass the limit, cut where the
    // blocks run out. A client takes six blocks on average.
    SampleOptions options;
    options.seed = seed;
    // Dividing by 4 asks for more clients than the average needs. A limit of 6000 blocks gives
    // 1516 clients, about 9096 blocks at six each, so the first attempt will usually pass the
    // limit.
    options.clients = maxDataBlocks / 4 + 16;
    for (;;) {
        std::vector<SampleRecord> records = MakeSampleClients(options, today);
        int blocks = 0;
        std::size_t fit = 0;
        // Takes whole records in order and stops at the first that does not fit; smaller ones
        // behind it are not tried. With a limit of 10 and records of 4, 5 and 3 blocks it ends
        // with fit 2 and 9 blocks. The fixed records come first, so a very small limit cuts into
        // them as well.
        while (fit < records.size() && blocks + DataBlocksOf(records[fit]) <= maxDataBlocks)
            blocks += DataBlocksOf(records[fit++]);
        // A record left over shows that the limit ended the loop and not the end of the list. If
        // all of them fitted, there may be room for more, and a list twice as long is generated
        // from the same seed.
        if (fit < records.size()) {
            records.resize(fit);
            return records;
        }
        options.clients *= 2;
    }
}
