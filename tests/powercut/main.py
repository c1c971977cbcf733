# The power-cut test: options, what this machine must offer, the crash
# states of each recorded workload, judging them in parallel, the tables.
import argparse
import datetime
import os
import platform
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback
from collections import defaultdict
from concurrent.futures import ThreadPoolExecutor, as_completed
from dataclasses import dataclass

import disk
import office
from disklog import sparse_copy
from judge import Verdict, judge
from record import HarnessError, record
from sweep.runs import Tools, base_environment

SKIP = 77
FULL_CLIENTS = (300, 3000)
SHORT_CLIENTS = (300,)
FULL_PER_GAP = 12
SHORT_PER_GAP = 2


@dataclass
class State:
    window: object
    label: str
    upto: int             # the window's writes before this record are on the disk
    subset: tuple         # and these of the writes after it
    post_claim: bool


def states_of(log, window, per_gap, seed):
    """The crash states of one window: the disk at its start, at every
    flush (every write up to it on the disk), and per gap between two
    flushes up to per_gap subsets of the gap's writes (all of them when
    there are no more), chosen with a fixed seed. A state is after the
    claim when the run had reported success before the gap's end: a power
    cut then may leave it."""
    records = log.records
    flushes = [i for i in range(window.start + 1, window.end) if records[i].kind == "F"]
    points = [window.start] + flushes
    writes_before = 0
    states = {}
    for n, point in enumerate(points):
        gap_end = points[n + 1] if n + 1 < len(points) else window.end
        gap = [i for i in range(point + 1, gap_end) if records[i].kind in "WZ"]
        post = window.claim < gap_end
        label = "start" if n == 0 else f"flush {n}"
        candidates = [((), label)]
        total = (1 << len(gap)) - 2
        if total > 0:
            rng = random.Random(f"{seed}:{n}")
            if total <= per_gap:
                masks = range(1, total + 1)
            else:
                picked = set()
                while len(picked) < per_gap:
                    mask = rng.getrandbits(len(gap))
                    if 0 < mask < total + 1:
                        picked.add(mask)
                masks = sorted(picked)
            for mask in masks:
                subset = tuple(g for b, g in enumerate(gap) if mask >> b & 1)
                which = ",".join(str(b + 1) for b in range(len(gap)) if mask >> b & 1)
                candidates.append((subset, f"{label} + writes {which} of the {len(gap)} "
                                           f"after it"))
        for subset, text in candidates:
            key = (writes_before, subset)
            if key in states:
                # Flushes with no write between them leave the same disk.
                states[key].post_claim |= post
                states[key].label = text
            else:
                states[key] = State(window, text, point, subset, post)
        writes_before += len(gap)
    return list(states.values())


class Evaluator:
    def __init__(self, session, tools, env, work, keep):
        self.session, self.tools, self.env = session, tools, env
        self.work, self.keep = work, keep
        self._count = 0
        self._lock = threading.Lock()

    def __call__(self, state):
        with self._lock:
            self._count += 1
            n = self._count
        window = state.window
        where = os.path.join(self.work, f"state-{window.workload.name}-{n}")
        os.makedirs(where)
        image = os.path.join(where, "disk.img")
        self.build_image(state, image)
        verdict = Verdict(f"{window.workload.name} {state.label}", state.post_claim)
        try:
            self._judge(verdict, state, image, where)
        except (office.Hung, disk.DiskTimeout) as e:
            verdict.hung = True
            verdict.notes.append(str(e))
        except disk.Unmountable as e:
            verdict.lost = True
            verdict.notes.append(str(e))
        if verdict.failed() and self.keep:
            target = os.path.join(self.keep, f"{self.session.fstype}-{self.session.clients}-"
                                             f"{os.path.basename(where)}")
            shutil.rmtree(target, ignore_errors=True)
            os.makedirs(target)
            # As the power cut left it, before the mount and the next run.
            self.build_image(state, os.path.join(target, "disk.img"))
            with open(os.path.join(target, "verdict.txt"), "w") as f:
                f.write(verdict.summary() + "\n")
            verdict.notes.append(f"kept in {target}")
        shutil.rmtree(where, ignore_errors=True)
        return verdict

    def build_image(self, state, path):
        window, log = state.window, self.session.log
        sparse_copy(window.base_image, path)
        fd = os.open(path, os.O_RDWR)
        try:
            log.apply(fd, [i for i in range(window.start + 1, state.upto)
                           if log.records[i].kind in "WZ"])
            log.apply(fd, state.subset)
        finally:
            os.close(fd)

    def _judge(self, verdict, state, image, where):
        workload, reference = state.window.workload, state.window.reference
        scratch = os.path.join(where, "scratch")
        runs = os.path.join(where, "runs")
        os.makedirs(runs)
        with disk.StateMount(image, os.path.join(where, "mnt"), self.session.fstype,
                             self.tools.timeout) as mounted:
            verdict.needed_fsck = mounted.needed_fsck
            if mounted.fsck_report:
                verdict.notes.append(mounted.fsck_report)
            here = os.path.join(mounted.mount, "office")
            if not os.path.isdir(here):
                verdict.lost = True
                verdict.notes.append("the office directory is gone")
                return
            raw = office.view(self.tools, here, scratch, pairs=False) \
                if workload.primary_raw else None
            next_run = workload.recover(here, runs)
            if next_run.hung:
                verdict.hung = True
                verdict.notes.append("the next run hung")
            outlived = disk.wait_for_users(mounted.mount, self.tools.timeout)
            if outlived:
                verdict.hung = True
                verdict.notes.append(f"processes {outlived} of the next run still used the "
                                     "office after the time limit")
            final = office.view(self.tools, here, scratch)
            wanted = {reference.raw_before[workload.primary]: "the old",
                      reference.raw_after[workload.primary]: "the new"}
            judge(verdict, workload, reference, raw, final, next_run.status,
                  lambda: office.whole_elsewhere(self.tools, here, scratch, wanted,
                                                 workload.primary))
            if verdict.side and reference.restorable[verdict.side]:
                works, why = office.restore_probe(self.tools, self.env, here, scratch)
                if not works:
                    verdict.stuck = True
                    verdict.notes.append(why)


COLUMNS = ["writes", "flushes", "states", "after claim", "ended old", "ended new",
           "needed fsck", "lost", "half-done", "false success", "hangs", "stuck"]


def print_table(fstype, rows, direct_io, out):
    loop = "direct I/O" if direct_io else "buffered I/O (direct I/O refused)"
    print(f"\n{fstype} (a loop device with {loop} on logfs)", file=out)
    header = f"{'workload':9}{'clients':>8}" + "".join(f"{c:>{len(c) + 2}}" for c in COLUMNS)
    print(header, file=out)
    print("-" * len(header), file=out)
    for (name, clients), row in rows:
        print(f"{name:9}{clients:>8}" + "".join(f"{row[c]:>{len(c) + 2}}" for c in COLUMNS),
              file=out)


def tally(session, window, verdicts):
    records = session.log.records[window.start + 1:window.end]
    row = defaultdict(int)
    row["writes"] = sum(r.kind in "WZ" for r in records)
    row["flushes"] = sum(r.kind == "F" for r in records)
    for v in verdicts:
        row["states"] += 1
        row["after claim"] += v.post_claim
        row["ended old"] += v.side == "old"
        row["ended new"] += v.side == "new"
        row["needed fsck"] += v.needed_fsck
        row["lost"] += v.lost
        row["half-done"] += v.half_done
        row["false success"] += v.false_success
        row["hangs"] += v.hung
        row["stuck"] += v.stuck
    return row


def options(argv, root):
    p = argparse.ArgumentParser(
        prog="power-cut",
        description="Records whole KLENDO, restore and TARBEN runs on a logged disk (ext4 and "
                    "xfs on a loop device on a FUSE file system that logs every write and "
                    "flush), replays the disk at every flush and with subsets of the writes "
                    "between flushes, and judges the office on each such crash state.")
    p.add_argument("--short", action="store_true",
                   help=f"{SHORT_CLIENTS[0]} clients, {SHORT_PER_GAP} subsets per gap")
    p.add_argument("--fs", action="append", choices=["ext4", "xfs"],
                   help="file system (may be given twice; both by default)")
    p.add_argument("--clients", type=int, action="append",
                   help="clients of the sample office (may be given twice; 300 and 3,000 by "
                        "default, 300 with --short)")
    p.add_argument("--per-gap", type=int,
                   help=f"subsets of the writes tried per gap between two flushes "
                        f"({FULL_PER_GAP}; {SHORT_PER_GAP} with --short)")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2, help="states judged at once")
    p.add_argument("--timeout", type=float, default=60.0,
                   help="seconds a program run, tool or mount may take before it is a hang")
    p.add_argument("--show", type=int, default=5, help="failing states listed per workload")
    p.add_argument("--bin", default=os.path.join(root, "build", "bin"))
    p.add_argument("--logfs", default=os.path.join(root, "build", "powercut", "logfs"),
                   help="where logfs is built (from tests/powercut/logfs.c when missing or "
                        "older than it)")
    p.add_argument("--work", help="where disks, offices and states are made (a fresh "
                                  "directory in /dev/shm)")
    p.add_argument("--keep", help="copy each failing state's disk image here")
    p.add_argument("--results", help="write every state's verdict here, one a line")
    args = p.parse_args(argv)
    args.fs = args.fs or ["ext4", "xfs"]
    args.clients = args.clients or list(SHORT_CLIENTS if args.short else FULL_CLIENTS)
    if args.per_gap is None:
        args.per_gap = SHORT_PER_GAP if args.short else FULL_PER_GAP
    if args.keep:
        args.keep = os.path.abspath(args.keep)
        os.makedirs(args.keep, exist_ok=True)
    return args


def build_logfs(source, target):
    if os.path.exists(target) and os.path.getmtime(target) >= os.path.getmtime(source):
        return
    os.makedirs(os.path.dirname(target), exist_ok=True)
    flags = ["-I/usr/include/fuse3", "-lfuse3", "-lpthread"]
    if shutil.which("pkg-config"):
        found = subprocess.run(["pkg-config", "--cflags", "--libs", "fuse3"],
                               capture_output=True, text=True)
        if found.returncode == 0:
            flags = found.stdout.split()
    built = subprocess.run(["cc", "-O2", "-Wall", "-Wextra", "-Werror", "-o", target, source]
                           + flags, capture_output=True, text=True)
    if built.returncode != 0:
        raise HarnessError("logfs does not build (libfuse3-dev: scripts/install-deps):\n"
                           + built.stderr)


# What libfuse and losetup say when the machine, not the test, is missing
# something: no FUSE module or device, no right to mount, no loop device.
FUSE_MISSING = ("failed to open /dev/fuse", "device not found", "Operation not permitted",
                "Permission denied", "fuse device", "No such device")
LOOP_MISSING = ("cannot find an unused loop device", "No such device", "Permission denied",
                "Operation not permitted", "No such file or directory")


def machine_lacks(logfs, work):
    """Why this machine cannot run the test (no FUSE, no loop devices), or
    None; tried for real, with a loop device on a plain file and a tiny
    logged disk. A failure of logfs itself, or of a loop device on it, is
    no reason to skip: HarnessError."""
    if not os.path.exists("/dev/fuse"):
        return "there is no /dev/fuse"
    try:
        os.close(os.open("/dev/fuse", os.O_RDWR))
    except OSError as e:
        return f"/dev/fuse cannot be opened: {e.strerror}"
    trial = os.path.join(work, "trial")
    os.makedirs(os.path.join(trial, "fuse"))
    plain = os.path.join(trial, "plain.img")
    image = os.path.join(trial, "disk.img")
    for path in (plain, image):
        with open(path, "wb") as f:
            os.ftruncate(f.fileno(), 1 << 20)
    try:
        device = disk.attach(plain, tries=1)
        disk.detach(device)
    except disk.DiskError as e:
        if any(m in str(e) for m in LOOP_MISSING):
            shutil.rmtree(trial, ignore_errors=True)
            return f"no loop device can be attached: {e}"
        raise HarnessError(f"a loop device on a plain file: {e}")
    daemon = subprocess.Popen([logfs, image, os.path.join(trial, "disk.log"),
                               os.path.join(trial, "fuse")], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              start_new_session=True)
    served = os.path.join(trial, "fuse", "disk.img")
    deadline = time.monotonic() + 10
    while not os.path.exists(served):
        if daemon.poll() is not None or time.monotonic() > deadline:
            daemon.kill()
            out = daemon.communicate()[0].decode("utf-8", "replace").strip()
            shutil.rmtree(trial, ignore_errors=True)
            if any(m in out for m in FUSE_MISSING):
                return "a FUSE file system cannot be mounted here: " + out
            raise HarnessError("logfs did not start: " + (out or "no answer"))
        time.sleep(0.02)
    try:
        device = disk.attach(served)
        disk.detach(device)
    finally:
        subprocess.run(["fusermount3", "-u", os.path.join(trial, "fuse")], capture_output=True)
        try:
            daemon.wait(timeout=10)
        except subprocess.TimeoutExpired:
            daemon.kill()
            daemon.wait()
        shutil.rmtree(trial, ignore_errors=True)
    return None


def can_sudo():
    try:
        return subprocess.run(["sudo", "-n", "true"], capture_output=True).returncode == 0
    except OSError:
        return False


def main(argv, root):
    args = options(argv, root)
    if os.geteuid() != 0:
        if can_sudo():
            os.execvp("sudo", ["sudo", "-n", sys.executable, os.path.join(root, "scripts",
                                                                          "power-cut")] + argv)
        print("power-cut: skipped: it needs root (loop devices, mounts) and sudo without a "
              "password is not available", flush=True)
        return SKIP
    tools = Tools(os.path.abspath(args.bin), "", args.timeout)
    missing = [t for t in ("klendo", "tarben", "sampleoffice", "recordtool")
               if not os.path.exists(tools.program(t))]
    if missing:
        print(f"power-cut: {', '.join(missing)} missing in {tools.bin}; build first "
              "(scripts/build)", file=sys.stderr)
        return 2
    needed = [t for t in ("losetup", "mount", "umount", "fusermount3", "mkfs.ext4", "fsck.ext4",
                          "mkfs.xfs", "xfs_repair", "cc") if not shutil.which(t)]
    if needed:
        print(f"power-cut: {', '.join(needed)} not found; run scripts/install-deps",
              file=sys.stderr)
        return 2
    try:
        build_logfs(os.path.join(root, "tests", "powercut", "logfs.c"), args.logfs)
    except HarnessError as e:
        print(f"power-cut: {e}", file=sys.stderr)
        return 2
    work = args.work or tempfile.mkdtemp(prefix="power-cut-",
                                         dir="/dev/shm" if os.access("/dev/shm", os.W_OK)
                                         else None)
    work = os.path.abspath(work)
    os.makedirs(work, exist_ok=True)
    try:
        lacks = machine_lacks(args.logfs, work)
    except (HarnessError, disk.DiskError) as e:
        print(f"power-cut: the test could not be made: {e}", file=sys.stderr)
        shutil.rmtree(work, ignore_errors=True)
        return 2
    if lacks:
        print(f"power-cut: skipped: this machine cannot run it: {lacks}", flush=True)
        shutil.rmtree(work, ignore_errors=True)
        return SKIP
    env = base_environment(os.path.join(work, "home"))
    env["SUITE_PRINT_NOTICE"] = "0"
    os.makedirs(env["HOME"], exist_ok=True)

    started = time.monotonic()
    print(f"power-cut: {', '.join(args.fs)}; {', '.join(map(str, args.clients))} clients; "
          f"up to {args.per_gap} subsets of the writes per gap between flushes; seed "
          f"{args.seed}; {args.jobs} jobs", flush=True)
    tables, failing, all_verdicts = [], [], []
    try:
        for fstype in args.fs:
            rows, direct_io = [], True
            for clients in args.clients:
                where = os.path.join(work, f"{fstype}-{clients}")
                session = record(tools, env, fstype, clients, args.logfs, where)
                direct_io = direct_io and session.direct_io
                evaluate = Evaluator(session, tools, env, where, args.keep)
                for window in session.windows:
                    states = states_of(session.log, window, args.per_gap,
                                       f"{args.seed}:{fstype}:{clients}:{window.workload.name}")
                    print(f"  {fstype}, {clients} clients, {window.workload.name}: "
                          f"{len(states)} states", file=sys.stderr, flush=True)
                    with ThreadPoolExecutor(max_workers=max(args.jobs, 1)) as pool:
                        verdicts = [f.result() for f in
                                    as_completed([pool.submit(evaluate, s) for s in states])]
                    verdicts.sort(key=lambda v: v.label)
                    rows.append(((window.workload.name, clients), tally(session, window,
                                                                       verdicts)))
                    bad = [v for v in verdicts if v.failed()]
                    failing.append((f"{fstype} {clients} clients", bad))
                    all_verdicts.extend((f"{fstype} {clients}", v) for v in verdicts)
                if not args.work:
                    shutil.rmtree(where, ignore_errors=True)
            tables.append((fstype, rows, direct_io))
    except (HarnessError, disk.DiskError) as e:
        print(f"power-cut: the test could not be made: {e}", file=sys.stderr)
        return 2
    except Exception:
        traceback.print_exc()
        print("power-cut: the test could not be made (above)", file=sys.stderr)
        return 2
    finally:
        disk.take_down(work)
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    elapsed = time.monotonic() - started

    print(f"\n{datetime.date.today().isoformat()}, kernel {platform.release()}, "
          f"{len(all_verdicts)} states in "
          f"{elapsed:.0f} s with {args.jobs} jobs")
    for fstype, rows, direct_io in tables:
        print_table(fstype, rows, direct_io, sys.stdout)
    shown_any = False
    for where, bad in failing:
        for v in bad[:args.show]:
            if not shown_any:
                print("\nFailing states:")
                shown_any = True
            print(f"  {where}: {v.summary()}")
        if len(bad) > args.show:
            print(f"  {where}: ... and {len(bad) - args.show} more")
    if args.results:
        with open(args.results, "w") as f:
            for where, v in all_verdicts:
                f.write(("FAIL " if v.failed() else "ok   ") + f"{where}: {v.summary()}\n")
    return 1 if any(bad for _, bad in failing) else 0
