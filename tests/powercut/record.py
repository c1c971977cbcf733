# Recording: a sample office on a logged disk, each workload run on it as its
# own stretch of the log between marks, and the clean reference runs of the
# same workloads in plain directories.
import hashlib
import os
from dataclasses import dataclass

import disk
import office
from disklog import DiskLog, new_image, sparse_copy
from judge import Reference

PROBE = b"power-cut flush probe "


class HarnessError(RuntimeError):
    """The recording or a reference run is not what the judgement needs."""


@dataclass
class Window:
    workload: object      # office.Workload
    start: int            # index of its start mark in the log
    claim: int            # ... of the mark made once it had reported success
    end: int
    base_image: str = ""  # the disk as it stood at the start mark
    reference: Reference = None


@dataclass
class Session:
    fstype: str
    clients: int
    log: DiskLog
    windows: list
    direct_io: bool
    work: str


def flush_probe(logged):
    """A file written and fsynced on the mounted file system, between two
    marks: the log must show its bytes written and a flush after them."""
    logged.mark("probe")
    path = os.path.join(logged.mount, "flush-probe")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        os.write(fd, PROBE * 200)
        os.fsync(fd)
    finally:
        os.close(fd)
    logged.mark("probe end")
    os.remove(path)


def check_probe(log):
    start, end = log.mark("probe"), log.mark("probe end")
    written = [i for i in range(start, end) if log.records[i].kind == "W"
               and PROBE in bytes(log.data(log.records[i]))]
    if not written:
        raise HarnessError("the probe file's bytes never reached logfs before its fsync ended")
    if not any(log.records[i].kind == "F" for i in range(written[0] + 1, end)):
        raise HarnessError("an fsync on the mounted file system sent no flush to logfs: the "
                           "loop device's flushes do not reach the logged disk")


def check_replay(log, image, scratch):
    """The log replayed over an empty disk gives the disk image byte for byte."""
    replayed = os.path.join(scratch, "replayed.img")
    new_image(replayed, log.size)
    fd = os.open(replayed, os.O_RDWR)
    try:
        log.apply(fd, range(len(log.records)))
    finally:
        os.close(fd)
    digests = []
    for path in (image, replayed):
        h = hashlib.sha256()
        with open(path, "rb") as f:
            for chunk in iter(lambda: f.read(1 << 22), b""):
                h.update(chunk)
        digests.append(h.hexdigest())
    os.remove(replayed)
    if digests[0] != digests[1]:
        raise HarnessError("the log replayed does not give the disk image: writes are missing")


def record(tools, env, fstype, clients, logfs, work):
    os.makedirs(work, exist_ok=True)
    refs = os.path.join(work, "reference")
    runs = os.path.join(work, "runs")
    os.makedirs(runs, exist_ok=True)
    workloads = [w(tools, env) for w in office.WORKLOADS]
    with disk.LoggedDisk(work, fstype, logfs, tools.timeout) as logged:
        flush_probe(logged)
        here = os.path.join(logged.mount, "office")
        office.make_office(tools, here, clients)
        for w in workloads:
            office.copy_office(here, os.path.join(refs, w.name, "before"))
            logged.barrier()
            logged.mark(f"start {w.name}")
            run, claimed = w.run(here, runs)
            if not claimed:
                raise HarnessError(f"the recorded {w.name} run on {fstype} did not report "
                                   f"success (status {run.status}):\n{run.output}{run.screen}")
            outlived = disk.wait_for_users(logged.mount, tools.timeout)
            if outlived:
                raise HarnessError(f"processes {outlived} of the recorded {w.name} run still "
                                   "used the office after the time limit")
            logged.mark(f"claim {w.name}")
            logged.barrier()
            logged.mark(f"end {w.name}")
            office.copy_office(here, os.path.join(refs, w.name, "recorded"))
        direct_io = logged.direct_io
    log = DiskLog(logged.log)
    check_probe(log)
    check_replay(log, logged.image, work)
    windows = [Window(w, log.mark(f"start {w.name}"), log.mark(f"claim {w.name}"),
                      log.mark(f"end {w.name}")) for w in workloads]
    # The disk at each start mark: everything before it had been flushed.
    cursor = os.path.join(work, "cursor.img")
    new_image(cursor, log.size)
    fd = os.open(cursor, os.O_RDWR)
    try:
        done = 0
        for window in windows:
            log.apply(fd, range(done, window.start))
            done = window.start
            window.base_image = os.path.join(work, f"base-{window.workload.name}.img")
            sparse_copy(cursor, window.base_image)
    finally:
        os.close(fd)
    os.remove(cursor)
    os.remove(logged.image)
    for window in windows:
        window.reference = reference(tools, env, window.workload,
                                     os.path.join(refs, window.workload.name))
    return Session(fstype, clients, log, windows, direct_io, work)


def reference(tools, env, workload, where):
    """Clean runs in plain directories: the workload on a copy of the office
    as it stood before the recorded run (which must end as the recorded run
    did), and the next run on a copy of either side."""
    before, recorded = os.path.join(where, "before"), os.path.join(where, "recorded")
    after = os.path.join(where, "after")
    scratch = os.path.join(where, "scratch")
    os.makedirs(scratch, exist_ok=True)
    office.copy_office(before, after)
    run, claimed = workload.run(after, scratch)
    if not claimed:
        raise HarnessError(f"the clean {workload.name} run did not report success "
                           f"(status {run.status}):\n{run.output}{run.screen}")
    raw_before = office.view(tools, before, scratch)
    raw_after = office.view(tools, after, scratch)
    if office.view(tools, recorded, scratch) != raw_after:
        raise HarnessError(f"the recorded {workload.name} run and the clean one in a plain "
                           "directory left different offices")
    if raw_after[workload.primary] == raw_before[workload.primary]:
        raise HarnessError(f"the clean {workload.name} run did not change {workload.primary}")
    views, statuses, restorable = {}, set(), {}
    for side, source in (("old", before), ("new", after)):
        copy = os.path.join(where, f"next-{side}")
        office.copy_office(source, copy)
        next_run = workload.recover(copy, scratch)
        if next_run.hung:
            raise HarnessError(f"the next run after a clean {workload.name} run hung")
        statuses.add(next_run.status)
        views[side] = office.view(tools, copy, scratch)
        restorable[side], _ = office.restore_probe(tools, env, copy, scratch)
    return Reference(views["old"], views["new"], raw_before, raw_after, statuses, restorable)
