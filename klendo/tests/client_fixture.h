// A small client database holding every case of the purge, and what a
// reorganisation on 20/12/26 must make of it, written out by hand from the
// purge rules: the records kept (in the new pair's store order), the log and
// the counter file, for both options answered Y and both answered N.
//
// Dates: today is 20/12/26, so a quotation is old up to September 26 (three
// months back) and a dated "X1" line is old up to year 22.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace fixture {

// One 126-character record line: text padded to 124, then the code.
inline std::string L(std::string text, const char* code) {
    text.resize(124, ' ');
    return text + code;
}

// line with text put at 0-based column.
inline std::string At(std::string line, std::size_t column, const std::string& text) {
    line.replace(column, text.size(), text);
    return line;
}

// The second line of an address marked for deletion.
inline std::string Marked(const std::string& line) {
    return At(line, 123, "D");
}

// A motor block: "----" at columns 44..47 of the M1 line, the date at
// columns 0..5 of the M2 line and tag at its columns 48..51 (a blank first:
// a quotation).
inline std::vector<std::string> Motor(const std::string& car, const std::string& ddmmyy,
                                      const std::string& tag) {
    return {At(L(car, "M1"), 44, "----"), At(L(ddmmyy + " Severn Insurance", "M2"), 48, tag),
            L("Cover: Comprehensive", "M3"), L("Drivers: insured only", "M4"),
            L("No claims bonus 4 years", "M5")};
}

inline std::vector<std::string> Address(const std::string& name, bool marked = false) {
    std::string second = L("12 High Street", "A2");
    return {L(name, "A1"), marked ? Marked(second) : second, L("Bristol  BS1 4DJ", "A3")};
}

inline std::string Dated(const std::string& ddmmyy) {
    return At(L("Claim notified to insurer", "X1"), 48, ddmmyy);
}

inline std::string History(int year, const char* code) {
    return L("History " + std::to_string(year) + " renewal", code);
}

struct Record {
    std::string key;
    std::vector<std::string> lines;
    std::string Text() const {
        std::string text;
        for (const auto& l : lines) text += l;
        return text;
    }
};

template <typename... Parts>
std::vector<std::string> Lines(const Parts&... parts) {
    std::vector<std::string> out;
    auto add = [&out](const auto& part) {
        if constexpr (std::is_convertible_v<decltype(part), std::string>)
            out.push_back(part);
        else
            out.insert(out.end(), part.begin(), part.end());
    };
    (add(parts), ...);
    return out;
}

// More than 25,000 bytes: 200 lines, marked for deletion and holding an old
// dated line; it is copied whole and not judged.
inline Record LongRecord() {
    Record r{"LONG\tR\t001", Lines(Address("Mr R Long", true), Dated("01/01/10"))};
    for (int i = 0; i < 196; ++i) r.lines.push_back(L("Correspondence " + std::to_string(i), "CA"));
    return r;
}

// The lines of each input record, kept by name so the expectations below
// can say which of them remain.
struct Input {
    std::vector<std::string> carterFiesta = Motor("Ford Fiesta", "150926", " 245");  // old
    std::vector<std::string> carterRover = Motor("Rover 214", "151026", " 310");     // stays
    std::vector<std::string> carterVolvo = Motor("Volvo 340", "150120", "P555");     // policy
    std::vector<std::string> daviesPunto = Motor("Fiat Punto", "151299", " 199");    // year 99
    std::vector<std::string> evansHonda = Motor("Honda Civic", "011126", " 150");    // stays
    std::vector<std::string> evansNissan = Motor("Nissan Micra", "010626", " 275");  // old
    std::vector<std::string> evansPeugeot = Motor("Peugeot 306", "010326", " 180");  // passed over
    std::vector<std::string> hughesToyota = Motor("Toyota Corolla", "010826", " 220");  // old
    std::vector<std::string> taylorVolvo = Motor("Volvo 740", "010125", "P777");

    std::vector<Record> records() const {
        return {
            {"ADAMS\tJ\t001",
             Lines(Address("Mr J Adams", true), Motor("Audi 80", "010125", "P100"))},
            {"BAKER\tA\t001", Address("Mrs A Baker", true)},
            {"BAKER\tB\t001", Address("Mr B Baker")},
            {"CARTER\tQ\t001",
             Lines(Address("Mr Q Carter"), carterFiesta, L("Note: quoted by phone", "MA"),
                   L("Prefers phone", "C1"), carterRover, carterVolvo)},
            {"DAVIES\tP\t001", Lines(Address("Ms P Davies"), daviesPunto)},
            {"EVANS\tT\t001",
             Lines(Address("Dr T Evans"), evansHonda, evansNissan, L("Note: second car", "MA"),
                   evansPeugeot, L("Household policy", "G1"))},
            {"FISHER\tH\t001",
             Lines(Address("Mr H Fisher"), History(2001, "H1"), History(2001, "H2"),
                   History(2002, "H1"), History(2002, "H2"), L("Renewal notes", "C1"),
                   History(2003, "H1"), History(2003, "H2"), History(2020, "H1"),
                   History(2020, "H2"), History(2020, "H3"), History(2021, "H1"),
                   History(2021, "H2"))},
            {"GREEN\tX\t001",
             Lines(Address("Mrs X Green"), Dated("15/06/22"), Dated("15/06/23"), Dated("15/06/26"),
                   L("Claims notes", "C1"), Dated("15/06/22"), Dated("15/06/21"))},
            {"HUGHES\tO\t001", Lines(Address("Mr O Hughes"), hughesToyota, Dated("01/02/21"))},
            {"JONES MOTORS\tA\t001", Lines(Address("Jones Motors Ltd"), L("Fleet policy", "B1"))},
            {"JONES*\tM\t001", Lines(Address("Mr M Jones"), L("Van policy", "V1"))},
            {"KING\tE\t001", Lines(Address("Mr E King"), L("Notes", "C1"),
                                   At(L("Lone motor line", "M1"), 44, "----"))},
            {"KING\tF\t001",
             Lines(Address("Mrs F King"), L("Notes", "C1"), L("History 1999 renewal", "H1"))},
            LongRecord(),
            {"MOLP\tD\t001", Lines(Address("Molp Direct"), Motor("Bedford van", "010125", "P900"))},
            {"SMITH*\tA\t001", Lines(Address("Mr A Smith"), L("Pet insurance", "P1"))},
            {"SMITH*\tB\t001", Lines(Address("Mrs B Smith", true), L("Travel", "R1"))},
            {"TAYLOR\tC\t001",
             Lines(Address("Mr C Taylor"), L("Contact", "C1"), L("continued", "CA"),
                   L("Buildings", "G1"), L("Pets", "P1"), L("Fire", "F1"), L("Van", "V1"),
                   L("Travel", "R1"), L("Yacht", "Y1"), L("Shop", "S1"), L("Business", "B1"),
                   L("Memo", "Z1"), L("Direct debit", "D1"), L("Note", "N1"), taylorVolvo,
                   History(2019, "H1"), History(2019, "H2"), History(2019, "H3"))},
            {"WEBB \tA\t001", Lines(Address("Mr A Webb"), L("Shop policy", "S1"))},
            {"WEBB*\tA\t001", Lines(Address("Mrs A Webb"), L("Yacht policy", "Y1"))},
        };
    }

    const Record& Find(const std::vector<Record>& all, const std::string& key) const {
        for (const auto& r : all)
            if (r.key == key) return r;
        static const Record none;
        return none;
    }
};

// What stays of FISHER whatever the options: the 2001, 2003 and 2021
// blocks converted to the end, the 2002 block passed over, the 2020 block
// already in three lines.
inline std::vector<std::string> FisherConverted() {
    return Lines(Address("Mr H Fisher"), History(2002, "H1"), History(2002, "H2"),
                 L("Renewal notes", "C1"), History(2020, "H1"), History(2020, "H2"),
                 History(2020, "H3"), History(2001, "H1"), History(2001, "H2"), L("", "H3"),
                 History(2003, "H1"), History(2003, "H2"), L("", "H3"), History(2021, "H1"),
                 History(2021, "H2"), L("", "H3"));
}

// GREEN: the old lines of 22 go; the 21 line right after a removed one is
// passed over.
inline std::vector<std::string> GreenTrimmed() {
    return Lines(Address("Mrs X Green"), Dated("15/06/23"), Dated("15/06/26"),
                 L("Claims notes", "C1"), Dated("15/06/21"));
}

inline std::vector<std::string> KingFConverted() {
    return Lines(Address("Mrs F King"), L("Notes", "C1"), L("History 1999 renewal", "H1"),
                 L("", "H2"), L("", "H3"));
}

struct Expected {
    std::vector<Record> kept;           // in the new pair's store order
    std::string log;                    // DELETED.TXT, bytes
    std::string counters;               // DB.DAT, bytes
    std::vector<std::string> addOrder;  // keys in the order the pass adds them
};

// The counter line: the fifteen five-digit fields, spaces to 128, CR LF.
inline std::string CounterLine(const std::string& fields) {
    std::string line = fields;
    line.resize(128, ' ');
    return line + "\r\n";
}

inline Expected BothOptionsYes() {
    Input in;
    const auto all = in.records();
    auto keep = [&](const char* key) { return in.Find(all, key); };
    Expected e;
    e.kept = {
        {"CARTER\tQ\t001",
         Lines(Address("Mr Q Carter"), L("Prefers phone", "C1"), At(in.carterRover[0], 44, " 310"),
               std::vector<std::string>(in.carterRover.begin() + 1, in.carterRover.end()),
               in.carterVolvo)},
        {"DAVIES\tP\t001",
         Lines(Address("Ms P Davies"), At(in.daviesPunto[0], 44, " 199"),
               std::vector<std::string>(in.daviesPunto.begin() + 1, in.daviesPunto.end()))},
        {"EVANS\tT\t001",
         Lines(Address("Dr T Evans"), At(in.evansHonda[0], 44, " 150"),
               std::vector<std::string>(in.evansHonda.begin() + 1, in.evansHonda.end()),
               in.evansPeugeot, L("Household policy", "G1"))},
        {"FISHER\tH\t001", FisherConverted()},
        {"GREEN\tX\t001", GreenTrimmed()},
        {"JONES \tM\t001", keep("JONES*\tM\t001").lines},
        {"JONES MOTORS\tA\t001", keep("JONES MOTORS\tA\t001").lines},
        {"KING\tE\t001", Lines(Address("Mr E King"), L("Notes", "C1"))},
        {"KING\tF\t001", KingFConverted()},
        LongRecord(),
        {"SMITH \tA\t001", keep("SMITH*\tA\t001").lines},
        keep("TAYLOR\tC\t001"),
        keep("WEBB \tA\t001"),
        {"WEBB*\tA\t001", keep("WEBB*\tA\t001").lines},
    };
    e.addOrder = {"CARTER\tQ\t001", "DAVIES\tP\t001",       "EVANS\tT\t001",  "FISHER\tH\t001",
                  "GREEN\tX\t001",  "JONES MOTORS\tA\t001", "JONES \tM\t001", "KING\tE\t001",
                  "KING\tF\t001",   "LONG\tR\t001",         "SMITH \tA\t001", "TAYLOR\tC\t001",
                  "WEBB \tA\t001",  "WEBB*\tA\t001"};
    e.log =
        "ADAMS_J_001  -  Client\r\n"
        "BAKER_A_001  -  Address\r\n"
        "BAKER_B_001  -  Address\r\n"
        "CARTER_Q_001  -  Motor\r\n"
        "EVANS_T_001  -  Motor\r\n"
        "HUGHES_O_001  -  Motor\r\n"
        "KING_E_001  -  Motor\r\n"
        "SMITH _B_001  -  Client\r\n"
        "No. deleted records = 8\r\n";
    // Output 15 (HUGHES counted though dropped); M1 6, C1 6, H1 7, G1 2, P1 2,
    // F1 1, V1 2, R1 1, Y1 2, S1 2, B1 2, Z1 0, D1 1, N1 0.
    e.counters =
        CounterLine("000150000600006000070000200002000010000200001000020000200002000000000100000");
    return e;
}

inline Expected BothOptionsNo() {
    Input in;
    const auto all = in.records();
    auto keep = [&](const char* key) { return in.Find(all, key); };
    Expected e;
    e.kept = {
        keep("BAKER\tB\t001"),
        keep("CARTER\tQ\t001"),
        keep("DAVIES\tP\t001"),
        keep("EVANS\tT\t001"),
        {"FISHER\tH\t001", FisherConverted()},
        {"GREEN\tX\t001", GreenTrimmed()},
        {"HUGHES\tO\t001", Lines(Address("Mr O Hughes"), in.hughesToyota)},
        {"JONES \tM\t001", keep("JONES*\tM\t001").lines},
        keep("JONES MOTORS\tA\t001"),
        keep("KING\tE\t001"),
        {"KING\tF\t001", KingFConverted()},
        LongRecord(),
        {"SMITH \tA\t001", keep("SMITH*\tA\t001").lines},
        keep("TAYLOR\tC\t001"),
        keep("WEBB \tA\t001"),
        keep("WEBB*\tA\t001"),
    };
    e.addOrder = {"BAKER\tB\t001",  "CARTER\tQ\t001", "DAVIES\tP\t001", "EVANS\tT\t001",
                  "FISHER\tH\t001", "GREEN\tX\t001",  "HUGHES\tO\t001", "JONES MOTORS\tA\t001",
                  "JONES \tM\t001", "KING\tE\t001",   "KING\tF\t001",   "LONG\tR\t001",
                  "SMITH \tA\t001", "TAYLOR\tC\t001", "WEBB \tA\t001",  "WEBB*\tA\t001"};
    e.log =
        "ADAMS_J_001  -  Client\r\n"
        "BAKER_A_001  -  Client\r\n"
        "SMITH _B_001  -  Client\r\n"
        "No. deleted records = 3\r\n";
    // Output 16; M1 10, C1 6, H1 7, G1 2, P1 2, F1 1, V1 2, R1 1, Y1 2, S1 2,
    // B1 2, Z1 0, D1 1, N1 0.
    e.counters =
        CounterLine("000160001000006000070000200002000010000200001000020000200002000000000100000");
    return e;
}

// Three clients that stay, one marked for deletion and one with an old
// dated line: once reorganised, a second reorganisation (options N)
// changes nothing.
inline std::vector<Record> SmallOffice() {
    return {
        {"ALLEN\tA\t001", Lines(Address("Mr A Allen"), L("Contact", "C1"))},
        {"BROWN\tB\t001", Lines(Address("Mr B Brown", true), L("Contact", "C1"))},
        {"CLARKE\tC\t001", Lines(Address("Mr C Clarke"), Dated("01/01/15"), L("Contact", "C1"))},
        {"DAVIES\tD\t001", Lines(Address("Mr D Davies"), Motor("Car", "010120", "P1"))},
    };
}
// SmallOffice as one reorganisation leaves it.
inline std::vector<Record> SmallOfficeReorganised() {
    auto records = SmallOffice();
    records.erase(records.begin() + 1);
    records[1].lines.erase(records[1].lines.begin() + 3);
    return records;
}

}  // namespace fixture
