# Disks: the logged disk (logfs serving its image, a loop device on it, a
# file system on that), and the loop devices and mounts of the crash states.
import os
import signal
import subprocess
import time

# Sizes of the logged disk: ext4 with 4 KB blocks as an office would have it,
# xfs at its least size.
SIZES = {"ext4": 128 << 20, "xfs": 320 << 20}
MKFS = {
    # No discards, and the inode tables and journal written at once, so no
    # background thread writes the disk during a workload.
    "ext4": ["mkfs.ext4", "-q", "-F", "-b", "4096",
             "-E", "nodiscard,lazy_itable_init=0,lazy_journal_init=0"],
    "xfs": ["mkfs.xfs", "-q", "-f", "-K"],
}
# Copies of one file system are mounted side by side: xfs refuses a second
# mount of the same UUID without nouuid.
STATE_MOUNT_OPTIONS = {"ext4": [], "xfs": ["-o", "nouuid"]}


class DiskError(RuntimeError):
    pass


class DiskTimeout(DiskError):
    """A command on a disk that did not end in its time: a hang."""


class Unmountable(DiskError):
    """A crash state whose file system does not mount even after a repair."""


def command(args, timeout, check=True):
    try:
        done = subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise DiskTimeout(f"{' '.join(args)} took over {timeout:.0f} s")
    if check and done.returncode != 0:
        raise DiskError(f"{' '.join(args)} failed ({done.returncode}): "
                        + (done.stderr or done.stdout).strip())
    return done


def attach(image, direct_io=False, timeout=30, tries=20):
    """A loop device on image; its path. Another attach running at the same
    time may take the device losetup found free: tried again then."""
    args = ["losetup", "--show", "-f"] + (["--direct-io=on"] if direct_io else []) + [image]
    last = ""
    for _ in range(tries):
        done = command(args, timeout, check=False)
        if done.returncode == 0:
            return done.stdout.strip()
        last = (done.stderr or done.stdout).strip()
        time.sleep(0.05)
    raise DiskError(f"no loop device for {image}: {last}")


def detach(device, timeout=30):
    for _ in range(50):
        done = command(["losetup", "-d", device], timeout, check=False)
        if done.returncode == 0:
            return
        time.sleep(0.1)
    raise DiskError(f"losetup -d {device}: {done.stderr.strip()}")


def flush_device(device):
    """Writes back and flushes the device: a flush reaches the disk whatever
    the file system has left to write."""
    fd = os.open(device, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


class LoggedDisk:
    """logfs serving a fresh image, a loop device on its disk.img, a file
    system made on it and mounted. Used as a context manager: everything is
    taken down on the way out."""

    def __init__(self, work, fstype, logfs, timeout):
        self.work, self.fstype, self.logfs, self.timeout = work, fstype, logfs, timeout
        self.image = os.path.join(work, "disk.img")
        self.log = os.path.join(work, "disk.log")
        self.fuse = os.path.join(work, "fuse")
        self.mount = os.path.join(work, "mnt")
        self.device = None
        self.direct_io = False
        self._daemon = None
        self._mounted = False

    def __enter__(self):
        os.makedirs(self.fuse, exist_ok=True)
        os.makedirs(self.mount, exist_ok=True)
        with open(self.image, "wb") as f:
            os.ftruncate(f.fileno(), SIZES[self.fstype])
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        out = open(os.path.join(self.work, "logfs.out"), "wb")
        self._daemon = subprocess.Popen([self.logfs, self.image, self.log, self.fuse],
                                        stdout=out, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, start_new_session=True)
        out.close()
        served = os.path.join(self.fuse, "disk.img")
        deadline = time.monotonic() + 10
        while not (os.path.ismount(self.fuse) and os.path.exists(served)):
            if self._daemon.poll() is not None or time.monotonic() > deadline:
                raise DiskError("logfs did not start: " + self.daemon_output())
            time.sleep(0.02)
        # Direct I/O: the loop device's writes go to logfs as they are made,
        # not through a page cache of the served file.
        try:
            self.device = attach(served, direct_io=True)
        except DiskError:
            self.device = attach(served)
        dio = command(["losetup", "--list", "--noheadings", "-O", "DIO", self.device],
                      self.timeout).stdout.strip()
        self.direct_io = dio == "1"
        # The block layer sends flushes on only to a device with a volatile
        # write cache, and turns a FUA write into a write and a flush only
        # for a device that does not take FUA itself: then logfs sees each.
        queue = os.path.join("/sys/block", os.path.basename(self.device), "queue")
        with open(os.path.join(queue, "write_cache")) as f:
            cache = f.read().strip()
        with open(os.path.join(queue, "fua")) as f:
            fua = f.read().strip()
        if cache != "write back" or fua != "0":
            raise DiskError(f"the loop device has write_cache '{cache}' and fua {fua}: its "
                            "flushes would not all reach logfs as fsync")
        command(MKFS[self.fstype] + [self.device], 300)
        command(["mount", "-t", self.fstype, self.device, self.mount], self.timeout)
        self._mounted = True

    def daemon_output(self):
        try:
            with open(os.path.join(self.work, "logfs.out"), "rb") as f:
                return f.read().decode("utf-8", "replace").strip()
        except OSError:
            return ""

    def mark(self, text):
        with open(os.path.join(self.fuse, "mark"), "wb") as f:
            f.write(text.encode() + b"\n")

    def barrier(self):
        """Everything the file system holds written and flushed to the disk."""
        command(["sync", "-f", self.mount], self.timeout)
        flush_device(self.device)

    def __exit__(self, *exc):
        problems = []
        if self._mounted:
            done = command(["umount", self.mount], self.timeout, check=False)
            if done.returncode != 0:
                problems.append("umount: " + done.stderr.strip())
                command(["umount", "-l", self.mount], self.timeout, check=False)
            self._mounted = False
        if self.device:
            try:
                detach(self.device)
            except DiskError as e:
                problems.append(str(e))
            self.device = None
        if self._daemon is not None:
            command(["fusermount3", "-u", self.fuse], self.timeout, check=False)
            try:
                status = self._daemon.wait(timeout=self.timeout)
            except subprocess.TimeoutExpired:
                self._daemon.kill()
                status = self._daemon.wait()
                problems.append("logfs did not end after its unmount")
            if status != 0:
                problems.append(f"logfs ended with status {status}: {self.daemon_output()}")
            self._daemon = None
        if problems and exc[0] is None:
            raise DiskError("; ".join(problems))
        return False


class StateMount:
    """A crash state's image on a loop device, mounted: the mount replays
    the file system's journal. When the mount fails the file system is
    checked without repair (fsck -n, xfs_repair -n), then repaired and
    mounted again, as an office would have to."""

    def __init__(self, image, mount, fstype, timeout):
        self.image, self.mount, self.fstype, self.timeout = image, mount, fstype, timeout
        self.device = None
        self.mounted = False
        self.needed_fsck = False
        self.fsck_report = ""

    def _mount(self):
        done = command(["mount", "-t", self.fstype] + STATE_MOUNT_OPTIONS[self.fstype]
                       + [self.device, self.mount], self.timeout, check=False)
        return done.returncode == 0, (done.stderr or done.stdout).strip()

    def __enter__(self):
        os.makedirs(self.mount, exist_ok=True)
        self.device = attach(self.image)
        try:
            ok, why = self._mount()
            if not ok:
                self.needed_fsck = True
                if self.fstype == "xfs":
                    check = ["xfs_repair", "-n", self.device]
                    repair = ["xfs_repair", "-L", self.device]
                else:
                    check = ["fsck.ext4", "-n", "-f", self.device]
                    repair = ["fsck.ext4", "-y", "-f", self.device]
                checked = command(check, self.timeout, check=False)
                self.fsck_report = (f"mount: {why}; {' '.join(check[:2])}: status "
                                    f"{checked.returncode}")
                command(repair, self.timeout, check=False)
                ok, why = self._mount()
                if not ok:
                    raise Unmountable(f"the state does not mount even after repair: {why}")
            self.mounted = True
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self.mounted:
            done = command(["umount", self.mount], self.timeout, check=False)
            if done.returncode != 0:
                command(["umount", "-l", self.mount], self.timeout, check=False)
            self.mounted = False
        if self.device:
            detach(self.device)
            self.device = None
        return False


def take_down(work):
    """Unmounts whatever is mounted below work and detaches every loop
    device whose file lies below it (what an interrupted run left)."""
    work = os.path.realpath(work)
    with open("/proc/self/mountinfo") as f:
        points = [line.split()[4] for line in f]
    for point in sorted((p for p in points if p.startswith(work + "/")), reverse=True):
        command(["umount", "-l", point], 30, check=False)
    listed = command(["losetup", "--list", "--noheadings", "-O", "NAME,BACK-FILE"], 30,
                     check=False)
    for line in listed.stdout.splitlines():
        words = line.split(None, 1)
        if len(words) == 2 and words[1].strip().startswith(work + "/"):
            command(["losetup", "-d", words[0]], 30, check=False)


def users(path):
    """Ids of the processes with their working directory or an open file
    below path (a program's helper that outlived it)."""
    path = os.path.realpath(path)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        links = [f"/proc/{entry}/cwd"]
        try:
            links += [f"/proc/{entry}/fd/{fd}" for fd in os.listdir(f"/proc/{entry}/fd")]
        except OSError:
            continue
        for link in links:
            try:
                target = os.readlink(link)
            except OSError:
                continue
            if target == path or target.startswith(path + "/"):
                found.append(int(entry))
                break
    return found


def wait_for_users(path, timeout):
    """Waits up to timeout for every process using path to end; those left
    then are killed (by id: they are helpers of runs this test started).
    The ids that had to be killed."""
    deadline = time.monotonic() + timeout
    left = users(path)
    while left and time.monotonic() < deadline:
        time.sleep(0.05)
        left = users(path)
    for pid in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return left
