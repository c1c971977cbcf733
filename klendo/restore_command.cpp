// klendo --restore-backup: puts the backup pair that the last
// reorganisation kept back in place of the client pair, after a
// confirmation. Never starts a reorganisation.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "klendo/klendo.h"
#include "klendo/rotation.h"
#include "klendo/session.h"
#include "suite/filechange/held_pair.h"
#include "suite/host/files.h"
#include "suite/host/mounts.h"
#include "suite/runtime/config.h"
#include "suite/runtime/program_options.h"

namespace {

// Parses the options, checks the mount, takes the maintenance session and holds the client pair,
// then runs the whole restore while that hold lasts. RestoreHeld goes in a fixed order: finish a
// stopped change, check both pairs against the backup record, ask, start the guardian, swap. The
// plan that the check fills in is the one the swap measures the files against and journals.
// Refusals before the swap return 1, and status 3 means a journalled change still needs finishing.
constexpr char kUsage[] =
    "usage: klendo --restore-backup [--yes]\n"
    "Run in the office directory (where CCONF.DAT is). Puts the backup pair\n"
    "CLIENT.BK1 / CLIENT.BK2, the client database as it was before the last\n"
    "reorganisation, back in place of CLIENT.DB1 / CLIENT.DB2; the present client\n"
    "database becomes the backup pair, so a second restore takes it back.\n"
    "It refuses when the client database has changed since that reorganisation\n"
    "(restoring would lose those changes), when the backup pair is not the one\n"
    "the reorganisation kept. A stopped reorganisation or restore is finished\n"
    "first. The client database stays locked from the check to the end, so the\n"
    "workstations wait meanwhile, and the client files stay the same files.\n"
    "--yes restores without asking.\n"
    "exit status: 0 restored; 1 refused (nothing changed); 2 bad command line;\n"
    "3 stopped part way (its journal finishes it).\n";

// The error is read before any text is built, so that nothing done for the text can replace it.
// Call this straight after the failing call: it reports the last error, whichever call set it.
// With error 0 the result is the bare name.
std::string Why(const std::string& name) {
    const int error = host::LastError();
    std::string text = name;
    if (error == host::kNotRegularFile)
        text += ": not a plain file";
    else if (error != 0)
        text += std::string(": ") + std::strerror(error);
    return text;
}

// The restore once the client pair is held: a stopped change finished
// first, the check, the question, the swap.
int RestoreHeld(const PairNames& names, bool yes) {
    const filechange::ChangeFiles& files = filechange::HostChangeFiles();
    // locks is false because the caller already holds the pair and has registered both names;
    // FinishPendingMoves opens the pair itself only when HeldHandle finds no handle for the client
    // index.
    const PendingReport pending = FinishPendingMoves(names, files, false);
    switch (pending.result) {
        case kNothingPending:
            break;
        // The finished journal has become the backup record by now, so the check below measures
        // the files against that change.
        case kPendingCompleted:
            std::printf("A stopped %s has been finished by its journal, every file checked.\n",
                        pending.kind == "restore" ? "restore" : "reorganisation");
            break;
        // Here the client files were put back to their starting bytes and the journal removed. The
        // backup record was not replaced, so the check below still uses the earlier one.
        case kPendingTakenBack:
            std::printf("A stopped %s has been taken back by its journal.\n",
                        pending.kind == "restore" ? "restore" : "reorganisation");
            break;
        // The kind, names, roles and steps must all match one of the program's own plans. The
        // names include the data path, so a journal written under a different path text lands here
        // too.
        case kPendingForeign:
            std::printf(
                "The journal %s names files or steps that are not this program's own; it\n"
                "has not been followed. Move it out of the data directory. Nothing has been\n"
                "changed.\n",
                pending.failedName.c_str());
            return 1;
        default:
            std::printf(
                "A stopped reorganisation or restore could not be finished (%s).\n"
                "Every file is kept; run klendo to see what each holds.\n",
                pending.failedName.c_str());
            return 3;
    }
    // Filled only when CheckRestore returns kRestored; the other results return before it is used.
    filechange::ChangeJournal plan;
    std::string failed;
    // The backup pair is compared before the client pair, so when both differ from the record the
    // backup file is the one reported.
    const int checked = CheckRestore(names, files, &plan, &failed);
    switch (checked) {
        case kRestored:
            break;
        case kNoBackup:
            std::printf("There is no backup pair to restore (%s is missing).\n", failed.c_str());
            return 1;
        case kBackupNotAsKept:
            std::printf(
                "%s is not what the last reorganisation kept (it was changed or damaged).\n"
                "Nothing has been changed.\n",
                failed.c_str());
            return 1;
        case kClientPairChanged:
            std::printf(
                "The client database has changed since the last reorganisation (%s):\n"
                "restoring the backup pair would lose those changes. Nothing has been changed.\n",
                failed.c_str());
            return 1;
        case kRestorePending:
            std::printf(
                "A stopped reorganisation or restore is waiting to be finished (%s).\n"
                "Run klendo first; nothing has been changed.\n",
                failed.c_str());
            return 1;
        default:
            std::printf("%s could not be read. Nothing has been changed.\n", Why(failed).c_str());
            return 1;
    }
    std::printf(
        "The backup pair %s / %s is the client database as it was before the\n"
        "last reorganisation. It will become the client database again, and the\n"
        "present client database will become the backup pair.\n",
        names.backupIndex.c_str(), names.backupData.c_str());
    // End of input counts as a refusal, and so does any answer but a single y or Y: "yes" or "y "
    // restores nothing. The flush is there because the prompt ends without a newline.
    if (!yes) {
        std::printf(
            "The workstations wait until this is answered.\n"
            "Restore the backup pair? Type y and Enter to restore: ");
        std::fflush(stdout);
        std::string answer;
        if (!std::getline(std::cin, answer) || (answer != "y" && answer != "Y")) {
            std::printf("Not restored. Nothing has been changed.\n");
            return 1;
        }
    }
    // Started after the answer and before the first write of the swap. It keeps a pointer to
    // names, not a copy, so names must outlive the guardian; the caller's variable does.
    if (!StartChangeGuardian(names)) {
        std::printf(
            "The restore could not start its guardian process (%s). Nothing has been\n"
            "changed.\n",
            std::strerror(host::LastError()));
        return 1;
    }
    // Compares the four files with the plan again, copies the client pair to the CTEMP names, and
    // places the journal before the first step. A failure before the journal is placed leaves both
    // pairs as they were.
    const int restored = RestoreBackup(names, plan, files, &failed);
    // Taken before the guardian calls below, which could replace the last error.
    const std::string why = Why(failed);
    // Only a stopped restore leaves a journal to finish, so only then is the guardian handed the
    // work; after the other results it is dismissed.
    if (restored == kRestoreStopped)
        HandChangeToGuardian();
    else
        DismissChangeGuardian();
    switch (restored) {
        case kRestored:
            std::printf("The backup pair has been restored.\n");
            return 0;
        case kRestoreStopped:
            std::printf(
                "The restore stopped at %s. Every file is kept whole and its journal\n"
                "CLIENT.JNL says where; the workstations are kept out while it is finished.\n"
                "Run klendo --restore-backup again if it still waits.\n",
                why.c_str());
            return 3;
        // Prints the bare name, since a difference in content is not a system error that Why could
        // explain.
        case kClientPairChanged:
            std::printf(
                "The client database changed while the question waited (%s).\n"
                "Nothing has been changed.\n",
                failed.c_str());
            return 1;
        default:
            std::printf("The restore could not be prepared: %s. Nothing has been changed.\n",
                        why.c_str());
            return 1;
    }
}

}  // namespace

int RestoreBackupCommand(int argc, char** argv) {
    bool yes = false;
    // Starts at 2 because argv[1] is the command word itself. Arguments act in order: "--yes
    // --help" prints the usage and returns 0, while an unknown word before --help returns 2.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--yes") == 0) {
            yes = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            PrintVersion("klendo");
            return 0;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // Must come before DataPathText and MakePairNames, which build on the configured data path.
    // The help and version options return without needing a configuration.
    LoadConfiguration();
    {
        // The two pairs change places by renames that every workstation
        // must see at once: not on a mount that caches names or loses locks.
        const std::string dos = DataPathText();
        std::string why;
        if (host::CheckSharedMount(dos.c_str(), &why) != host::kMountAccepted) {
            std::printf(
                "The data directory's file system cannot be shared safely: %s\n"
                "Nothing has been changed (see docs/installing.md).\n",
                why.c_str());
            return 1;
        }
    }
    // No other maintenance run of the office from here on (a mount refused
    // above gets no lock file).
    if (!TakeRestoreSession()) return 1;
    PairNames names;
    MakePairNames(&names);
    // The client pair is held, locked as a workstation locks it, from
    // before the check until the two pairs have changed places: no
    // workstation's change can come between what was checked and the swap.
    filechange::HeldPair pair;
    std::string failed;
    // Only the first character counts: "07" gives false, "12" gives true.
    const bool locks = TerminalNumber()[0] != '0';
    if (filechange::HoldPairByName(names.clientIndex, names.clientData, locks, &pair, &failed) !=
        filechange::kPairHeld) {
        std::printf("%s cannot be opened. Nothing has been changed.\n", Why(failed).c_str());
        return 1;
    }
    // Registers the held handles under their names. Without this FinishPendingMoves would find no
    // handle and try to hold the same pair a second time.
    filechange::HoldForOverwrite(names.clientIndex, pair.index);
    filechange::HoldForOverwrite(names.clientData, pair.data);
    // The status is kept rather than returned at once, so that the release below follows every way
    // out of RestoreHeld.
    const int status = RestoreHeld(names, yes);
    // The names are forgotten before the pair is let go, so that no registered name still leads to
    // a released handle.
    filechange::ForgetHeldFiles();
    filechange::LetGoPair(&pair);
    return status;
}
