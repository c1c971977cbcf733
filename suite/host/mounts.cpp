// The mount table and the judgement of the file system that holds the data
// directory (see mounts.h).
#include "suite/host/mounts.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "suite/host/dospath.h"

namespace host {
namespace {

// mountinfo writes space, tab, newline and backslash in paths as \ooo.
std::string Unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A first digit of at most 3 keeps the value within one byte. "\040" gives 0 * 64 + 4 * 8
        // + 0 = 32, a space; a backslash without three such digits is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                            (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// The words are views into line, so they may be used only while the text behind it lives. Runs of
// spaces give no empty words.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ') ++end;
        // After trailing spaces end equals at, and no word is added.
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// The options of a comma-separated list, in order.
std::vector<std::string> Options(const std::string& list) {
    std::vector<std::string> options;
    std::stringstream in(list);
    std::string option;
    while (std::getline(in, option, ',')) options.push_back(option);
    return options;
}

// The value of the last option name=VALUE of either list, or "" with
// *present false.
std::string OptionValue(const MountFacts& mount, const std::string& name, bool* present) {
    *present = false;
    std::string value;
    // The per-mount options come first and the file system's own second, so on a repeated name the
    // latter win.
    for (const std::string* list : {&mount.mountOptions, &mount.superOptions}) {
        for (const std::string& o : Options(*list)) {
            if (o == name) {
                *present = true;
                // A bare name that comes later also replaces an earlier value, leaving it empty.
                value.clear();
            } else if (o.size() > name.size() && o.compare(0, name.size(), name) == 0 &&
                       o[name.size()] == '=') {
                *present = true;
                // The '=' right after the name keeps a longer option name from matching. For
                // "local_lock=none" the name has 10 characters, so the value starts at 11.
                value = o.substr(name.size() + 1);
            }
        }
    }
    return value;
}

// True for the bare name as well as for name=VALUE, whatever the value is.
bool HasOption(const MountFacts& mount, const std::string& name) {
    bool present = false;
    OptionValue(mount, name, &present);
    return present;
}

// Opens the refusal messages, as in "the NFS export server:/export mounted at /data".
std::string Where(const MountFacts& mount, const char* kind) {
    return std::string(kind) + " " + mount.source + " mounted at " + mount.mountPoint;
}

// The volume's client translators that keep data or metadata on the
// client past an unlock, with the volume option that takes each out.
struct CachingTranslator {
    // Compared as a whole with the type texts that ReadGlusterClient has trimmed.
    const char* type;
    const char* option;
};
// The option cannot be derived from the type: md-cache is switched by stat-prefetch. That is why
// both stand here.
constexpr CachingTranslator kCachingTranslators[] = {
    {"performance/write-behind", "performance.write-behind"},
    {"performance/io-cache", "performance.io-cache"},
    {"performance/quick-read", "performance.quick-read"},
    {"performance/md-cache", "performance.stat-prefetch"},
    {"performance/open-behind", "performance.open-behind"},
};

// Names the same five options as the table above for the general advice; a change to one needs the
// same change in the other.
constexpr char kGlusterVolumeOptions[] =
    "performance.stat-prefetch, performance.quick-read, performance.io-cache, "
    "performance.write-behind and performance.open-behind off";

// The volume name of a GlusterFS source "server:/volume" (or "server:volume").
std::string GlusterVolume(const std::string& source) {
    // "server:/volume" is cut after the colon to "/volume", then loses its slash; a source without
    // a colon is taken whole.
    std::size_t colon = source.find(':');
    std::string volume = colon == std::string::npos ? source : source.substr(colon + 1);
    while (!volume.empty() && volume[0] == '/') volume.erase(0, 1);
    // With no name left, a placeholder keeps the suggested gluster command readable.
    return volume.empty() ? "VOLUME" : volume;
}

// The value of the client's last --NAME=VALUE, or "" when it has none.
std::string ClientOption(const std::string& commandLine, const std::string& name) {
    std::istringstream in(commandLine);
    std::string word, value;
    // The dashes and the '=' belong to the prefix, so neither a longer option name nor a bare
    // --NAME matches.
    const std::string prefix = "--" + name + "=";
    while (in >> word)
        if (word.compare(0, prefix.size(), prefix) == 0) value = word.substr(prefix.size());
    return value;
}

// A missing option yields an empty value and so counts as off; the spelling must match exactly, in
// lower case.
bool DirectIoEnabled(const std::string& commandLine) {
    const std::string value = ClientOption(commandLine, "direct-io-mode");
    return value == "enable" || value == "yes" || value == "on" || value == "true";
}

// The kernel keeps a FUSE file's size and a name's file for these many
// seconds (1 by default) without asking the client: another workstation's
// append or rename is missed meanwhile.
bool NoKernelTimeout(const std::string& commandLine, const char* name) {
    const std::string value = ClientOption(commandLine, name);
    // No value means the kernel's default of a second applies, which is not zero.
    if (value.empty()) return false;
    char* end = nullptr;
    const double seconds = std::strtod(value.c_str(), &end);
    // The whole value must be a number: "0" and "0.0" pass, while "0s" stops before its end and
    // fails.
    return *end == '\0' && seconds == 0;
}

// These are the three settings JudgeGluster tests on the client's command line, so the advice and
// the tests must change together.
constexpr char kGlusterMountOptions[] = "direct-io-mode=enable,attribute-timeout=0,entry-timeout=0";

// Tests run from the client's readability through direct I/O and the timeouts to the translators,
// and the first failure decides. *why is written only on a refusal.
int JudgeGluster(const MountFacts& mount, const GlusterClientFacts& gluster, std::string* why) {
    const std::string volume = GlusterVolume(mount.source);
    const std::string fix = " Mount it on every workstation with -o " +
                            std::string(kGlusterMountOptions) + " and set the volume options " +
                            std::string(kGlusterVolumeOptions) + " (gluster volume set " + volume +
                            " OPTION off; see the installation guide).";
    // Unknown settings are refused, not given the benefit of the doubt, because the later tests
    // would have nothing to go on.
    if (!gluster.known) {
        *why = Where(mount, "the GlusterFS volume") +
               ": its client's settings cannot be read from " + mount.mountPoint +
               "/.meta, so whether it caches data between workstations cannot be told." + fix;
        return kMountRefused;
    }
    if (!DirectIoEnabled(gluster.commandLine)) {
        *why = Where(mount, "the GlusterFS volume") +
               " without direct I/O: its page cache serves other workstations' changes stale "
               "and damages the shared files." +
               fix;
        return kMountRefused;
    }
    for (const char* timeout : {"attribute-timeout", "entry-timeout"}) {
        if (NoKernelTimeout(gluster.commandLine, timeout)) continue;
        *why = Where(mount, "the GlusterFS volume") + " without " + timeout +
               "=0: the kernel keeps file sizes and names for a while without asking, so "
               "another workstation's append or its new pair is missed." +
               fix;
        return kMountRefused;
    }
    // Unlike the tests before it, this one gathers every caching translator first, so a single
    // message names all the options to switch off.
    std::string options;
    for (const CachingTranslator& t : kCachingTranslators) {
        for (const std::string& type : gluster.translators) {
            if (type != t.type) continue;
            options += options.empty() ? "" : ", ";
            options += t.option;
            // A graph may hold the same type more than once; its option is listed once.
            break;
        }
    }
    if (!options.empty()) {
        *why = Where(mount, "the GlusterFS volume") +
               ": its client caches data or file sizes between workstations (" + options +
               " on). Set them off: gluster volume set " + volume +
               " OPTION off for each, then mount again.";
        return kMountRefused;
    }
    return kMountAccepted;
}

// Reads to the end of the stream without asking for a size, because files under /proc report a
// size of 0.
std::string ReadSmallFile(const std::string& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    *ok = static_cast<bool>(in);
    if (!*ok) return "";
    std::string text((std::istreambuf_iterator<char>(in)), {});
    *ok = !in.bad();
    return text;
}

}  // namespace

bool ParseMountInfoLine(std::string_view line, MountFacts* facts) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    const std::vector<std::string_view> words = Words(line);
    // ID PARENT MAJ:MIN ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER
    std::size_t dash = 6;
    while (dash < words.size() && words[dash] != "-") ++dash;
    // Three words must follow the dash. In "36 35 98:0 / /mnt rw - nfs4 srv:/x rw" the dash is
    // word 6 and there are 10 words. A line without a dash fails here too, and *facts is still
    // untouched.
    if (words.size() != dash + 4) return false;
    facts->mountPoint = Unescape(words[4]);
    facts->mountOptions = std::string(words[5]);
    facts->fsType = std::string(words[dash + 1]);
    facts->source = Unescape(words[dash + 2]);
    facts->superOptions = std::string(words[dash + 3]);
    return true;
}

bool FindMountOf(std::string_view mountinfo, const std::string& realPath, MountFacts* facts) {
    bool found = false;
    std::size_t best = 0;
    std::size_t at = 0;
    while (at < mountinfo.size()) {
        std::size_t end = mountinfo.find('\n', at);
        if (end == std::string_view::npos) end = mountinfo.size();
        MountFacts entry;
        // Lines that do not parse are skipped, so one odd entry does not hide the others.
        if (ParseMountInfoLine(mountinfo.substr(at, end - at), &entry)) {
            const std::string& point = entry.mountPoint;
            // The root needs its own case, since the character after its "/" is normally not a
            // slash. Elsewhere that character keeps "/data" from holding "/data2/x", where it is
            // '2'.
            const bool holds = point == "/" ||
                               (realPath.compare(0, point.size(), point) == 0 &&
                                (realPath.size() == point.size() || realPath[point.size()] == '/'));
            // With >=, a later entry on the same mount point replaces the earlier one.
            if (holds && (!found || point.size() >= best)) {
                *facts = entry;
                best = point.size();
                found = true;
            }
        }
        // Behind the last line this passes the end of the text, which stops the loop.
        at = end + 1;
    }
    return found;
}

// known turns true only after both the command line and the active graph have been opened. Each
// early return leaves it false, even when commandLine is already filled, so callers must test it
// first.
GlusterClientFacts ReadGlusterClient(const std::string& mountPoint) {
    GlusterClientFacts facts;
    // The root already ends in a slash and must not get a second one.
    const std::string meta = mountPoint + (mountPoint == "/" ? "" : "/") + ".meta";
    bool ok = false;
    facts.commandLine = ReadSmallFile(meta + "/cmdline", &ok);
    if (!ok) return facts;
    const std::string graph = meta + "/graphs/active";
    DIR* dir = opendir(graph.c_str());
    if (dir == nullptr) return facts;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        bool read = false;
        std::string type = ReadSmallFile(graph + "/" + entry->d_name + "/type", &read);
        while (!type.empty() && (type.back() == '\n' || type.back() == ' ')) type.pop_back();
        // Entries without a readable type file are passed over and do not make the client unknown.
        if (read && !type.empty()) facts.translators.push_back(type);
    }
    closedir(dir);
    facts.known = true;
    return facts;
}

// Picks the rules by the exact file system type. A type with no rules here, such as ext4, is
// accepted, and *why stays as the caller left it.
int JudgeMount(const MountFacts& mount, const GlusterClientFacts& gluster, std::string* why) {
    const std::string& type = mount.fsType;
    if (type == "fuse.glusterfs") return JudgeGluster(mount, gluster, why);
    if (type == "nfs" || type == "nfs4") {
        if (HasOption(mount, "nolock")) {
            *why = Where(mount, "the NFS export") +
                   " with nolock: the byte-range locks stay on this computer and the other "
                   "workstations never see them. Mount it without nolock (locking is the "
                   "default).";
            return kMountRefused;
        }
        bool present = false;
        const std::string local = OptionValue(mount, "local_lock", &present);
        // An absent local_lock is fine; a value other than none, even one that covers only some
        // kinds of lock, is refused.
        if (present && local != "none") {
            *why = Where(mount, "the NFS export") + " with local_lock=" + local +
                   ": those locks stay on this computer and the other workstations never see "
                   "them. Mount it with local_lock=none (the default).";
            return kMountRefused;
        }
        return kMountAccepted;
    }
    if (type == "cifs" || type == "smb3") {
        if (HasOption(mount, "nobrl")) {
            *why = Where(mount, "the SMB share") +
                   " with nobrl: byte-range locks are not sent to the server, so the other "
                   "workstations never see them. Mount it without nobrl.";
            return kMountRefused;
        }
        bool present = false;
        // present is not needed here, because a missing cache option gives an empty value, which
        // is not "loose".
        if (OptionValue(mount, "cache", &present) == "loose") {
            *why = Where(mount, "the SMB share") +
                   " with cache=loose: reads come from this computer's cache after another "
                   "workstation has changed the file. Mount it with cache=strict (the default).";
            return kMountRefused;
        }
    }
    return kMountAccepted;
}

// Works in three steps: resolve the path, find the mount under its nearest existing part, judge
// that mount. *why is cleared first, so it is empty on acceptance.
int CheckSharedMount(const char* dosPath, std::string* why) {
    why->clear();
    std::string hostPath = dosPath != nullptr && dosPath[0] != '\0' ? dosPath : ".";
    if (dosPath != nullptr && dosPath[0] != '\0' && !ResolveDosPath(dosPath, &hostPath)) {
        *why = std::string("the drive of ") + dosPath + " is not mapped to a directory";
        return kMountLookupFailed;
    }
    // The nearest part of the path that exists.
    char real[PATH_MAX];
    std::string probe = hostPath;
    // Drops one component at a time until the rest exists: with only /srv/data present,
    // /srv/data/new/file is tried, then /srv/data/new, then /srv/data.
    while (realpath(probe.c_str(), real) == nullptr) {
        // Saved at once, because later library calls may change errno.
        const int error = errno;
        const std::size_t slash = probe.find_last_of('/');
        // Only a missing component is worth a shorter try; other errors, such as denied access,
        // would be hidden by it. Stopping at "/" and "." guarantees that the loop ends.
        if ((error != ENOENT && error != ENOTDIR) || probe == "/" || probe == ".") {
            *why = "cannot look up " + hostPath + ": " + std::strerror(error);
            return kMountLookupFailed;
        }
        // "/x" shortens to "/" and not to an empty string, and a relative name without a slash
        // becomes the working directory.
        probe = slash == std::string::npos ? "." : slash == 0 ? "/" : probe.substr(0, slash);
    }
    bool ok = false;
    const std::string table = ReadSmallFile("/proc/self/mountinfo", &ok);
    MountFacts mount;
    // The lookup takes real, not probe, since mount points can be compared only with an absolute
    // path free of symbolic links.
    if (!ok || !FindMountOf(table, real, &mount)) {
        *why = std::string("cannot tell which file system holds ") + real +
               " (/proc/self/mountinfo unreadable or without it)";
        return kMountLookupFailed;
    }
    GlusterClientFacts gluster;
    // Other file systems have no .meta directory to ask; for them the facts stay at their
    // defaults, which JudgeMount ignores.
    if (mount.fsType == "fuse.glusterfs") gluster = ReadGlusterClient(mount.mountPoint);
    return JudgeMount(mount, gluster, why);
}

}  // namespace host
