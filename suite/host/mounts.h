// Which file system holds the data directory, and whether it keeps the
// record locks and the data coherent between workstations.
//
// The Record Store keeps a shared pair whole only while every workstation
// sees the others' byte-range locks and reads what they wrote once it holds
// the lock. Some network mounts break that silently: NFS with `nolock` or a
// `local_lock=` other than `none` and SMB with `nobrl` keep the locks on the
// client, SMB with `cache=loose` and a GlusterFS client without direct I/O
// or with its caching translators serve stale pages and sizes. The
// programs that change shared data refuse to start on such a mount.
//
// How a mount is judged: the mount holding the path is the entry of
// /proc/self/mountinfo with the longest mount point that is a prefix of the
// path's real path. GlusterFS does not show direct-io-mode in mountinfo
// (its FUSE options are the same with and without it); its client tells
// through the mount's own `.meta` directory: `.meta/cmdline` is the client's
// command line, `.meta/graphs/active/*/type` the translators it runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// One entry of /proc/self/mountinfo (octal escapes of the paths decoded).
struct MountFacts {
    std::string mountPoint;    // field 5
    std::string mountOptions;  // field 6, the per-mount options ("rw,relatime")
    std::string fsType;        // after the "-": "ext4", "nfs4", "cifs", "fuse.glusterfs"
    std::string source;        // "server:/export", "127.0.0.1:/office", "//server/share"
    std::string superOptions;  // the file system's own options
};

// Reads one mountinfo line. False when it is not of that form.
[[nodiscard]] bool ParseMountInfoLine(std::string_view line, MountFacts* facts);

// The entry of mountinfo (the whole text) holding realPath (an absolute
// path without symbolic links): the longest mount point that equals it or
// is a prefix of it ending at a '/'; of several entries on the same point
// the last, which is the one on top. False when none does.
[[nodiscard]] bool FindMountOf(std::string_view mountinfo, const std::string& realPath,
                               MountFacts* facts);

// What a GlusterFS client says about itself through the mount's .meta
// directory.
struct GlusterClientFacts {
    bool known = false;                    // .meta could be read
    std::string commandLine;               // the client's command line
    std::vector<std::string> translators;  // types of the active graph's translators
                                           // ("performance/write-behind")
};
GlusterClientFacts ReadGlusterClient(const std::string& mountPoint);

enum : int {
    kMountAccepted = 0,
    kMountRefused = 1,       // the mount loses locks or serves stale data between workstations
    kMountLookupFailed = -1  // the path or the mount table could not be looked up
};

// Judges a mount. gluster is what the client of a fuse.glusterfs mount
// says (ignored for other file systems). On kMountRefused *why names the
// mount, what is wrong and the mount and volume options to set.
[[nodiscard]] int JudgeMount(const MountFacts& mount, const GlusterClientFacts& gluster,
                             std::string* why);

// The one call for a program about to change shared data: finds the file
// system that holds dosPath (a DOS or host path of a file or directory; it
// need not exist yet, its nearest existing directory is looked up; empty:
// the working directory) and judges it. kMountAccepted, kMountRefused or
// kMountLookupFailed, with *why saying what was found (for every result
// but kMountAccepted).
[[nodiscard]] int CheckSharedMount(const char* dosPath, std::string* why);

}  // namespace host
