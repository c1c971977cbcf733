// Tests of the mount table reader and of the judgement of network mounts:
// mountinfo lines of the forms each file system writes, with and without
// the options that lose locks or serve stale data between workstations.
#include "suite/host/mounts.h"

#include <gtest/gtest.h>

#include "suite/host/settings.h"
#include "tests/support/scratch.h"

namespace {

using host::GlusterClientFacts;
using host::MountFacts;

// What a GlusterFS client of this version says through .meta: with the five
// caching options off, and with the volume's defaults.
const std::vector<std::string> kSafeGraph = {"debug/io-stats",     "protocol/client",
                                             "cluster/distribute", "performance/io-threads",
                                             "features/utime",     "meta"};
// The graph above with four caching translators added. Their names are not always those of the
// options: performance/md-cache is switched by performance.stat-prefetch, the name the refusal has
// to give.
const std::vector<std::string> kDefaultGraph = {
    "debug/io-stats",         "protocol/client",
    "cluster/distribute",     "performance/io-threads",
    "performance/md-cache",   "performance/open-behind",
    "performance/quick-read", "performance/write-behind",
    "features/utime",         "meta"};
// The lone "-" separates the mount's own fields from file system type, source and super options.
// The source ends in the volume name, which the refusal repeats in "gluster volume set office".
constexpr char kGlusterLine[] =
    "46 28 0:41 / /srv/office rw,relatime - fuse.glusterfs 127.0.0.1:/office "
    "rw,user_id=0,group_id=0,default_permissions,allow_other,max_read=131072";
// Direct I/O is on and both timeouts are 0, so the kernel neither caches file data nor keeps
// attributes and names that another workstation may have changed.
constexpr char kDirectIo[] =
    "/usr/sbin/glusterfs --direct-io-mode=enable --attribute-timeout=0 --entry-timeout=0 "
    "--process-name fuse --volfile-server=127.0.0.1 --volfile-id=/office /srv/office";
constexpr char kDirectIoOnly[] =
    "/usr/sbin/glusterfs --direct-io-mode=enable --process-name fuse "
    "--volfile-server=127.0.0.1 --volfile-id=/office /srv/office";
constexpr char kNoEntryTimeout[] =
    "/usr/sbin/glusterfs --direct-io-mode=enable --attribute-timeout=0.0 --entry-timeout=1 "
    "--process-name fuse --volfile-server=127.0.0.1 --volfile-id=/office /srv/office";
// The same client without direct I/O and without timeouts, so the defaults apply.
constexpr char kNoDirectIo[] =
    "/usr/sbin/glusterfs --process-name fuse --volfile-server=127.0.0.1 "
    "--volfile-id=/office /srv/office";

// Most refused lines are an accepted line with one option changed, so a wrong verdict points to
// that option. With nolock or local_lock, NFS locks stay on the client, and with nobrl, SMB
// byte-range locks are not sent to the server; other workstations would not see them. cache=loose
// may serve data that another client has since changed.
TEST(Mounts, EachFileSystemIsJudgedByTheOptionsThatKeepLocksAndDataShared) {
    const struct {
        const char* what;
        const char* line;
        // Whether the client could be asked, its command line and its translators. The entries for
        // other file systems leave this empty, and their verdict must not depend on it. For
        // GlusterFS an unanswered question means refusal, and when direct I/O is given twice the
        // later option counts: enable followed by disable is off.
        GlusterClientFacts gluster;
        int expected;
        // The user has to learn from the message what to change, so these are the offending
        // option, its replacement, or the mount concerned. Accepted mounts name nothing.
        std::vector<const char*> named;  // words the refusal must hold
    } cases[] = {
        {"GlusterFS with direct I/O and the caches off",
         kGlusterLine,
         {true, kDirectIo, kSafeGraph},
         host::kMountAccepted,
         {}},
        {"GlusterFS without direct I/O",
         kGlusterLine,
         {true, kNoDirectIo, kSafeGraph},
         host::kMountRefused,
         {"direct-io-mode=enable", "performance.write-behind", "performance.stat-prefetch",
          "performance.open-behind", "gluster volume set office", "/srv/office"}},
        {"GlusterFS with direct I/O turned off again",
         kGlusterLine,
         {true, std::string(kDirectIo) + " --direct-io-mode=disable", kSafeGraph},
         host::kMountRefused,
         {"direct-io-mode=enable"}},
        {"GlusterFS with direct I/O on a volume with its default caches",
         kGlusterLine,
         {true, kDirectIo, kDefaultGraph},
         host::kMountRefused,
         {"performance.write-behind", "performance.quick-read", "performance.stat-prefetch",
          "performance.open-behind", "gluster volume set office"}},
        {"GlusterFS whose client cannot be asked",
         kGlusterLine,
         {false, "", {}},
         host::kMountRefused,
         {".meta", "direct-io-mode=enable"}},
        {"NFSv4 with the kernel's defaults",
         "36 25 0:32 / /srv/office rw,relatime shared:15 - nfs4 server:/srv/office "
         "rw,vers=4.2,rsize=1048576,wsize=1048576,namlen=255,hard,proto=tcp,timeo=600,"
         "retrans=2,sec=sys,clientaddr=192.168.1.12,local_lock=none,addr=192.168.1.2",
         {},
         host::kMountAccepted,
         {}},
        {"NFSv3 with its lock manager",
         "37 25 0:33 / /srv/office rw,relatime shared:16 - nfs server:/srv/office "
         "rw,vers=3,rsize=1048576,wsize=1048576,namlen=255,hard,proto=tcp,timeo=600,"
         "retrans=2,sec=sys,mountaddr=192.168.1.2,mountvers=3,mountport=20048,"
         "mountproto=udp,local_lock=none,addr=192.168.1.2",
         {},
         host::kMountAccepted,
         {}},
        {"NFSv3 with nolock",
         "37 25 0:33 / /srv/office rw,relatime shared:16 - nfs server:/srv/office "
         "rw,vers=3,rsize=1048576,wsize=1048576,namlen=255,hard,nolock,proto=tcp,timeo=600,"
         "retrans=2,sec=sys,mountaddr=192.168.1.2,mountvers=3,mountport=20048,"
         "mountproto=udp,local_lock=all,addr=192.168.1.2",
         {},
         host::kMountRefused,
         {"nolock", "server:/srv/office"}},
        {"NFSv4 with local_lock=posix",
         "36 25 0:32 / /srv/office rw,relatime shared:15 - nfs4 server:/srv/office "
         "rw,vers=4.2,hard,proto=tcp,sec=sys,local_lock=posix,addr=192.168.1.2",
         {},
         host::kMountRefused,
         {"local_lock=posix", "local_lock=none"}},
        {"NFSv4 with local_lock=flock",
         "36 25 0:32 / /srv/office rw,relatime shared:15 - nfs4 server:/srv/office "
         "rw,vers=4.2,hard,proto=tcp,sec=sys,local_lock=flock,addr=192.168.1.2",
         {},
         host::kMountRefused,
         {"local_lock=flock"}},
        {"SMB 3.1.1 with the defaults",
         "40 25 0:35 / /srv/office rw,relatime shared:17 - cifs //server/office "
         "rw,vers=3.1.1,cache=strict,username=office,uid=0,noforceuid,gid=0,noforcegid,"
         "addr=192.168.1.2,file_mode=0755,dir_mode=0755,soft,nounix,serverino,mapposix,"
         "rsize=4194304,wsize=4194304,bsize=1048576,echo_interval=60,actimeo=1,closetimeo=1",
         {},
         host::kMountAccepted,
         {}},
        {"SMB with nobrl",
         "40 25 0:35 / /srv/office rw,relatime shared:17 - cifs //server/office "
         "rw,vers=3.1.1,cache=strict,username=office,uid=0,noforceuid,gid=0,noforcegid,"
         "addr=192.168.1.2,file_mode=0755,dir_mode=0755,soft,nounix,nobrl,serverino,mapposix,"
         "rsize=4194304,wsize=4194304,bsize=1048576,echo_interval=60,actimeo=1,closetimeo=1",
         {},
         host::kMountRefused,
         {"nobrl", "//server/office"}},
        {"SMB 3 with cache=loose",
         "41 25 0:36 / /srv/office rw,relatime - smb3 //server/office "
         "rw,vers=3.0,cache=loose,username=office,addr=192.168.1.2",
         {},
         host::kMountRefused,
         {"cache=loose", "cache=strict"}},
        {"ext4",
         "29 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro",
         {},
         host::kMountAccepted,
         {}},
        {"tmpfs",
         "30 29 0:26 / /tmp rw,nosuid,nodev shared:2 - tmpfs tmpfs rw,size=8G",
         {},
         host::kMountAccepted,
         {}},
        {"an overlay",
         "28 1 0:27 / / rw,relatime - overlay overlay "
         "rw,lowerdir=/l,upperdir=/u,workdir=/w",
         {},
         host::kMountAccepted,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MountFacts mount;
        // A line that does not parse ends the test here, because a verdict on unfilled facts would
        // mean nothing.
        ASSERT_TRUE(host::ParseMountInfoLine(c.line, &mount));
        std::string why;
        EXPECT_EQ(host::JudgeMount(mount, c.gluster, &why), c.expected);
        // The words are looked for one at a time, so the wording and order of the message are free
        // to change.
        for (const char* word : c.named) EXPECT_NE(why.find(word), std::string::npos) << why;
    }
}

TEST(Mounts, TheLinesFieldsAreReadWithOptionalFieldsAndEscapedPaths) {
    MountFacts m;
    // Any number of optional fields may stand before the "-"; here there are two, so the type
    // cannot be found by counting fields from the start. Mountinfo writes a space inside a path as
    // \040, which is octal for 32.
    ASSERT_TRUE(host::ParseMountInfoLine(
        "50 28 0:44 /sub /srv/my\\040office rw,noatime shared:3 master:1 - nfs4 "
        "srv:/x\\040y rw,vers=4.2\n",
        &m));
    EXPECT_EQ(m.mountPoint, "/srv/my office");
    EXPECT_EQ(m.mountOptions, "rw,noatime");
    EXPECT_EQ(m.fsType, "nfs4");
    EXPECT_EQ(m.source, "srv:/x y");
    // The newline at the end of the line is not part of the last field.
    EXPECT_EQ(m.superOptions, "rw,vers=4.2");
    // An empty line, one without the "-", one that stops after the type, and one with a field too
    // many. Only the return value is checked, as m still holds the facts of the good line.
    for (const char* broken : {"", "50 28 0:44 / /srv rw", "50 28 0:44 / /srv rw - ext4",
                               "50 28 0:44 / /srv rw - ext4 /dev/x rw extra"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(host::ParseMountInfoLine(broken, &m));
    }
}

TEST(Mounts, ThePathIsOnTheLongestMountPointThatHoldsIt) {
    // Two mount points start with the same text, /srv/office and /srv/office2, and two mounts
    // share /srv/office/DATA. The last line is not in mountinfo form: it must be passed over
    // without spoiling the lines before it.
    const std::string table =
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 0:40 / /srv/office rw - nfs4 a:/office rw,local_lock=none\n"
        "3 1 0:41 / /srv/office2 rw - cifs //b/office2 rw,nobrl\n"
        "4 2 0:42 / /srv/office/DATA rw - fuse.glusterfs 127.0.0.1:/data rw\n"
        "5 2 0:43 / /srv/office/DATA rw - tmpfs tmpfs rw\n"
        "not a mountinfo line\n";
    // A mount point holds a path only if the match ends at a whole name. "/srv/officex" begins
    // with "/srv/office", but the next character is 'x' and not '/', so the root mount is the
    // answer. Among those that do hold it the longest wins, and of equals the later line.
    const struct {
        const char* path;
        const char* source;
    } cases[] = {
        {"/", "/dev/sda1"},
        {"/srv", "/dev/sda1"},
        {"/srv/office", "a:/office"},
        {"/srv/office/CLIENT.DB1", "a:/office"},
        {"/srv/office2/x", "//b/office2"},     // not within /srv/office
        {"/srv/officex", "/dev/sda1"},         // nor this
        {"/srv/office/DATA/CLIENT", "tmpfs"},  // the later mount on one point is on top
        {"/srv/office/DATAX", "a:/office"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        MountFacts m;
        ASSERT_TRUE(host::FindMountOf(table, c.path, &m));
        // The source is compared because it differs on every line of the table, whereas the mount
        // point would not tell the two DATA mounts apart.
        EXPECT_EQ(m.source, c.source);
    }
    MountFacts m;
    // With no readable line there is not even a root mount to fall back on, so the search fails.
    EXPECT_FALSE(host::FindMountOf("garbage\n", "/srv", &m));
}

TEST(Mounts, TheRealCheckFindsTheMountOfADirectoryOrOfAFileYetToBeMade) {
    testsupport::ScratchDir dir;
    testsupport::CurrentDir cwd(dir.path());
    // Keeps the tester's own configuration out of the test, where a drive Q: might be mapped. It
    // has to be set before the reload, which reads the settings again.
    testsupport::EnvVar noSettings("XDG_CONFIG_HOME", "/nonexistent");
    host::ReloadSettings();
    std::string here, missing, unmapped;
    // An empty name means the current directory, here the scratch one. The verdict depends on the
    // machine's file system, so it is not fixed to accepted or refused; the test only asks that
    // the mount was found, and uses the result as the measure for the next call.
    const int result = host::CheckSharedMount("", &here);
    EXPECT_NE(result, host::kMountLookupFailed) << here;
    // A name not made yet, below directories not made yet, is on the mount
    // of the nearest directory that exists.
    EXPECT_EQ(host::CheckSharedMount("NOT\\MADE\\CLIENT.DB1", &missing), result) << missing;
    // The same mount must give the same message, even an empty one; a difference would show that
    // the missing path was looked up elsewhere.
    EXPECT_EQ(missing, here);
    // A drive without a mapping has no directory to look up. That is a failed lookup rather than a
    // refused mount, and the message names the drive.
    EXPECT_EQ(host::CheckSharedMount("Q:\\DATA\\", &unmapped), host::kMountLookupFailed);
    EXPECT_NE(unmapped.find("Q:"), std::string::npos) << unmapped;
}

}  // namespace
