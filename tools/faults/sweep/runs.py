# Running one program in an office directory: the headless console and its
# key script, the injector and its settings, a time limit.
import fcntl
import os
import time
import signal
import subprocess
import threading
from dataclasses import dataclass, field

CLASSES = ["open", "close", "read", "write", "fsync", "rename", "link", "unlink", "stat",
           "ftruncate", "readdir", "lock"]
MODES = ["ENOSPC", "EIO", "kill"]
# Also accepted by --modes: what a network file system's client gives once it
# has lost its server (not in a default sweep, whose cases they would double).
LOST_MODES = ["ENOTCONN", "ESTALE", "ENOLCK"]
ALL_MODES = MODES + LOST_MODES


@dataclass
class Tools:
    bin: str         # the programs: klendo, tarben, sampleoffice, recordtool
    inject: str      # fault_inject.so
    timeout: float   # seconds one run may take before it counts as a hang

    def program(self, name):
        return os.path.join(self.bin, name)


@dataclass
class Fault:
    op: str
    at: int
    mode: str

    def label(self):
        return f"{self.op}:{self.at}:{self.mode}"


@dataclass
class Run:
    status: int = 0          # exit status, or -signal
    hung: bool = False
    output: str = ""         # standard output and error
    screen: str = ""         # KLENDO: the text dump of the last screen
    counts: dict = field(default_factory=dict)  # per class, from FAULT_COUNTS
    fired: str = ""          # the call that was made to fail, from FAULT_REPORT


def base_environment(home):
    """The caller's environment without anything that changes a run."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("SUITE_", "FAULT_", "LD_PRELOAD", "ASAN_", "FAKETIME"))}
    # No settings file of the caller's: suite.ini is looked for there.
    env["HOME"] = home
    env["XDG_CONFIG_HOME"] = home
    env["SUITE_SOUND"] = "off"
    # TARBEN waits after a message so that it can be read; not here.
    env["SUITE_TARBEN_PAUSE"] = "0"
    return env


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


def parse_counts(text):
    """The last counts line of a run: {class: calls}."""
    lines = [l for l in text.splitlines() if l.startswith("pid=")]
    if not lines:
        return {}
    counts = {}
    for word in lines[-1].split()[1:]:
        name, _, value = word.partition("=")
        counts[name] = int(value)
    return counts


def run_program(tools, command, office, scratch, tag, env, fault=None, counted=False):
    """Runs command in office. With fault (or counted), under the injector.
    scratch is a directory outside the office for the run's own files."""
    env = dict(env)
    counts_file = os.path.join(scratch, f"{tag}.counts")
    report_file = os.path.join(scratch, f"{tag}.report")
    if fault is not None or counted:
        if not os.path.exists(tools.inject):
            raise RuntimeError(tools.inject + " is missing")
        env["LD_PRELOAD"] = tools.inject
        env["FAULT_DIR"] = office
        env["FAULT_COUNTS"] = counts_file
        env["FAULT_REPORT"] = report_file
        if fault is not None:
            env["FAULT_OP"] = fault.op
            env["FAULT_AT"] = str(fault.at)
            env["FAULT_MODE"] = fault.mode
    out_file = os.path.join(scratch, f"{tag}.out")
    run = Run()
    with open(out_file, "wb") as out:
        proc = subprocess.Popen(command, cwd=office, env=env, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        # A timer, not wait(timeout=), which polls with pauses of up to 50 ms.
        # The group is killed while its leader is not yet reaped, so the id
        # is still this run's.
        def hang():
            if proc.returncode is not None:
                return
            run.hung = True
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        timer = threading.Timer(tools.timeout, hang)
        timer.start()
        run.status = proc.wait()
        timer.cancel()
    # A guardian that finishes a stopped change holds the office's session
    # lock until the change is whole; the office is judged after that.
    if not wait_for_session(office, tools.timeout):
        run.hung = True
    run.output = read_text(out_file)
    run.counts = parse_counts(read_text(counts_file))
    run.fired = read_text(report_file).strip()
    if run.fired.startswith("pid="):
        run.fired = run.fired.split(" ", 1)[1]
    return run


def wait_for_session(office, timeout):
    """Waits until nobody holds MAINT.LOK; False after timeout seconds."""
    path = os.path.join(office, "MAINT.LOK")
    try:
        fd = os.open(path, os.O_RDWR | os.O_CLOEXEC | os.O_NOFOLLOW)
    except OSError:
        return True
    try:
        deadline = time.monotonic() + timeout
        while True:
            try:
                fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0)
                fcntl.lockf(fd, fcntl.LOCK_UN, 1, 0)
                return True
            except OSError:
                if time.monotonic() > deadline:
                    return False
                time.sleep(0.01)
    finally:
        os.close(fd)


def headless(env, keys, dump):
    """The settings of a headless KLENDO run with a key script."""
    env = dict(env)
    env.update({"SUITE_CONSOLE": "headless", "SUITE_CONSOLE_KEYS": keys,
                "SUITE_CONSOLE_DUMP": dump, "SUITE_CONSOLE_IDLE": "1000"})
    return env
