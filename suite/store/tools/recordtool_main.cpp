// recordtool: create, list, change and check record file pairs.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "suite/runtime/program_options.h"
#include "suite/store/store.h"
#include "suite/store/tools/recordtool.h"

namespace {

// Reads the command line of recordtool and hands the work to one of four command functions, whose
// result becomes the exit status. main takes the first argument as the command, answers help and
// version requests itself, then sorts the remaining arguments into options and plain arguments. A
// command is called only when its number of plain arguments is exactly right; everything else ends
// in Usage, which prints the problem and this text. The store's fatal handler is set before any
// command can run.
const char kUsage[] =
    "usage: recordtool COMMAND ...\n"
    "  recordtool create BASE [--header TEXT]   make an empty pair BASE.DB1 / BASE.DB2\n"
    "  recordtool dump [--json] BASE            list the live records in store order\n"
    "  recordtool apply BASE OPS                add, replace and delete records\n"
    "  recordtool check BASE                    look for damage in the pair\n"
    "\n"
    "BASE is the pair's path without extension, as a host path or a DOS path\n"
    "(F:\\DATA\\CLIENT, with the drive mapped by the host settings). The pair's\n"
    "directory must hold the suite's lock file DB.LOK: the tool takes the same\n"
    "locks as a workstation (terminal number 99), so it is safe while an office\n"
    "works.\n"
    "\n"
    "dump shows each key (tabs as \xE2\x86\x92) and then the record's 126-character\n"
    "lines, the PC character set shown as Unicode. dump --json writes one line\n"
    "{\"key\": ..., \"text\": ...} per record, each byte as the character of the\n"
    "same number (U+0000 to U+00FF).\n"
    "\n"
    "OPS (a file, or - for standard input) holds lines of the same form with\n"
    "\"op\": \"add\", \"replace\" or \"delete\" (delete needs no text). The whole file\n"
    "is checked first; a bad line changes nothing. Each operation prints its line\n"
    "with its StoreStatus: 0 done, 1 not carried out (replace, delete: no record\n"
    "has exactly this key; add: blocked, a key beginning with this key exists).\n"
    "Each is one locked operation of the store, so another workstation's change\n"
    "cannot come between a look-up and the change. At the end a summary goes to\n"
    "standard error: \"recordtool: N requests: D done, F not found, B blocked\".\n"
    "apply stops at the first failed write or damage (\", 1 failed, K not tried\").\n"
    "\n"
    "dump and check read the whole pair as one operation: they hold its locks\n"
    "from their first read to their last (about as long as copying the pair\n"
    "takes), so other workstations that want the pair wait meanwhile and then\n"
    "go on. dump writes its output once it has let the pair go.\n"
    "\n"
    "check only reads: it writes nothing, and mends nothing. It prints one line\n"
    "per fault, then lines beginning \"note: \" for forms the suite's programs\n"
    "leave themselves and readers take in their stride (an entry whose zero last\n"
    "byte lies past the end of its chain, header counters ahead of the files,\n"
    "data blocks no live record reaches, a block an interrupted add wrote but did\n"
    "not link), then a summary line with the number of live records.\n"
    "\n"
    "exit status: 0 done (check: no damage, notes or none); 1 failed (check: the\n"
    "pair is damaged; apply: stopped at a failure); 2 bad command line (check:\n"
    "the pair cannot be read); 3 apply: every request was tried and at least one\n"
    "was not carried out (not found or blocked); 4 create, apply: the pair's file\n"
    "system would lose the locks or serve stale data between workstations (NFS\n"
    "mounted with nolock or local_lock, SMB with nobrl or cache=loose, GlusterFS\n"
    "without direct-io-mode=enable or with its client caches on); the message\n"
    "names the mount and volume options to set, and nothing was changed.\n";

// The problem and the help go to standard error, so output redirected from dump never contains
// them. The callers pass c_str() of a temporary string, which lives until this call has returned;
// the pointer must not be kept.
int Usage(const char* problem) {
    std::fprintf(stderr, "recordtool: %s\n%s", problem, kUsage);
    return kToolUnusable;
}

// The tool validates every key and text before it calls the store, so the
// store's fatal error can only mean a fault: report it and let the
// operation fail instead of ending the program half-way.
void ReportFatal(const char* message) {
    std::fprintf(stderr, "recordtool: %s\n", message);
}

}  // namespace

int main(int argc, char** argv) {
    // The program's own name is left out, so args[0] is the command. For "recordtool dump --json
    // BASE" args begins as dump, --json, BASE, and after the erase below the option loop sees only
    // --json and BASE.
    std::vector<std::string> args(argv + 1, argv + argc);
    ToolOutput io{stdout, stderr};
    SetStoreFatalHandler(ReportFatal);
    if (args.empty()) return Usage("no command given");
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return kToolOk;
    }
    if (command == "--version") {
        PrintVersion("recordtool");
        return kToolOk;
    }
    // This test has to follow the help and version tests, whose words begin with a dash too. It
    // also catches an option put before the command: "recordtool --json dump BASE" is refused here
    // with --json named as unknown.
    if (command.size() > 1 && command[0] == '-')
        return Usage(("unknown option " + command).c_str());

    std::vector<std::string> plain;
    bool json = false;
    // Null means that --header was not given, which differs from an empty text given with it. The
    // pointer leads into args, so args must not grow, shrink or be reassigned between the loop and
    // CreateCommand.
    const std::string* header = nullptr;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Options count only for their own command, but may stand before or after the plain
        // arguments. "create --json BASE" matches neither of the first two branches and is refused
        // as an unknown option for create.
        if (command == "dump" && args[i] == "--json") {
            json = true;
        } else if (command == "create" && args[i] == "--header") {
            if (i + 1 >= args.size()) return Usage("--header needs a text");
            // The next argument is taken as the text whatever it looks like, even with a leading
            // dash, and the loop then skips it. When --header is repeated the last one counts.
            header = &args[++i];
        } else if (args[i].size() > 1 && args[i][0] == '-' && args[i] != "-") {
            return Usage(("unknown option " + args[i] + " for " + command).c_str());
        } else {
            plain.push_back(args[i]);
        }
    }

    if (command == "create" && plain.size() == 1) return CreateCommand(plain[0], header, io);
    if (command == "dump" && plain.size() == 1) return DumpCommand(plain[0], json, io);
    if (command == "apply" && plain.size() == 2) return ApplyCommand(plain[0], plain[1], io);
    if (command == "check" && plain.size() == 1) return CheckCommand(plain[0], io);
    // Reached when no call above matched. The four names are tested again only to choose the
    // message: "apply BASE" gets "wrong arguments for apply", a misspelt command "unknown
    // command". A new command has to be added to this list as well as to the calls.
    if (command != "create" && command != "dump" && command != "apply" && command != "check")
        return Usage(("unknown command " + command).c_str());
    return Usage(("wrong arguments for " + command).c_str());
}
