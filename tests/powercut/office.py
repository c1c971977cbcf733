# The office side: the recorded workloads (how each runs, what counts as its
# report of success, which run an office makes next), and what an office
# directory holds in its documented files, read with the project's own tools.
import hashlib
import os
import shutil
import subprocess

from sweep.klendo_case import SUCCESS_TEXT, TERMINAL
from sweep.runs import headless, read_text, run_program
from sweep.tarben_case import reported_success

# The client pair, the backup pair; the files that go with each reorganisation
# or conversion; the journals a stopped run leaves for the next one.
PAIRS = {"client": ("CLIENT.DB1", "CLIENT.DB2"), "backup": ("CLIENT.BK1", "CLIENT.BK2")}
FILES = ("DB.DAT", "DELETED.TXT", "CCODE.DAT", "CCODE.OLD")
JOURNALS = ("CLIENT.JNL", "CODECNV.JNL")
ITEMS = tuple(PAIRS) + FILES

# Confirm, both options yes, the printout yes, then no to anything else.
REORGANISE_KEYS = "YYYYNN"
# Declines the confirmation: the run only finishes or takes back a stopped
# rotation or restore, then hands over.
DECLINE_KEYS = "NNN"


class Hung(RuntimeError):
    """A program or tool that did not end in its time."""


class Workload:
    name = ""
    primary = ""          # the item whose old or new content decides the side
    primary_raw = False   # the primary is old or new at every instant, before any next run

    def __init__(self, tools, env):
        self.tools, self.env = tools, env

    def run(self, office, scratch):
        """The recorded run: (Run, whether it reported success)."""
        raise NotImplementedError

    def recover(self, office, scratch):
        """The run an office makes next, after a power cut."""
        raise NotImplementedError

    def _klendo(self, office, scratch, tag, keys):
        dump = os.path.join(scratch, f"{tag}.screen")
        run = run_program(self.tools, [self.tools.program("klendo")], office, scratch, tag,
                          headless(self.env, keys, dump))
        run.screen = read_text(dump)
        return run


class Reorganise(Workload):
    name = "klendo"
    primary = "client"

    def run(self, office, scratch):
        run = self._klendo(office, scratch, "reorganise", REORGANISE_KEYS)
        return run, run.status == 0 and not run.hung and SUCCESS_TEXT in run.screen

    def recover(self, office, scratch):
        return self._klendo(office, scratch, "next", DECLINE_KEYS)


class Restore(Workload):
    name = "restore"
    primary = "client"

    def run(self, office, scratch):
        run = run_program(self.tools, [self.tools.program("klendo"), "--restore-backup", "--yes"],
                          office, scratch, "restore", self.env)
        return run, run.status == 0 and not run.hung

    def recover(self, office, scratch):
        # A stopped restore is finished by the next KLENDO (a restore
        # refuses while its journal waits).
        return self._klendo(office, scratch, "next", DECLINE_KEYS)


class Convert(Workload):
    name = "tarben"
    primary = "CCODE.DAT"
    primary_raw = True

    def run(self, office, scratch):
        run = run_program(self.tools, [self.tools.program("tarben")], office, scratch, "convert",
                          self.env)
        return run, not run.hung and reported_success(run.output)

    def recover(self, office, scratch):
        return run_program(self.tools, [self.tools.program("tarben")], office, scratch, "next",
                           self.env)


WORKLOADS = (Reorganise, Restore, Convert)


def make_office(tools, directory, clients):
    made = subprocess.run([tools.program("sampleoffice"), directory, "--clients", str(clients),
                           "--terminal", TERMINAL], capture_output=True, text=True,
                          timeout=tools.timeout)
    if made.returncode != 0:
        raise RuntimeError("sampleoffice failed: " + made.stderr.strip())


def names_of(office):
    """{upper-case name: name} of the plain files (the programs find names
    whatever their case)."""
    names = {}
    for name in os.listdir(office):
        if os.path.isfile(os.path.join(office, name)) and not os.path.islink(
                os.path.join(office, name)):
            names[name.upper()] = name
    return names


def copy_office(source, target):
    """The office's plain files, into a fresh directory."""
    if os.path.exists(target):
        shutil.rmtree(target)
    os.makedirs(target)
    for name in names_of(source).values():
        shutil.copy2(os.path.join(source, name), os.path.join(target, name))


def file_state(office, names, name):
    actual = names.get(name)
    if actual is None:
        return "absent"
    with open(os.path.join(office, actual), "rb") as f:
        data = f.read()
    return f"{len(data)} bytes {hashlib.sha256(data).hexdigest()[:16]}"


def pair_files_state(tools, index_path, data_path, scratch):
    """What a record file pair holds: 'records N <digest>' of recordtool
    dump --json when recordtool check finds no damage, else 'damaged' or
    'unreadable'. The files are read from copies beside a lock file of
    their own."""
    os.makedirs(scratch, exist_ok=True)
    for src, dst in ((index_path, "P.DB1"), (data_path, "P.DB2")):
        shutil.copyfile(src, os.path.join(scratch, dst))
    open(os.path.join(scratch, "DB.LOK"), "wb").close()
    base = os.path.join(scratch, "P")
    results = []
    for args in (["dump", "--json", base], ["check", base]):
        try:
            results.append(subprocess.run([tools.program("recordtool")] + args,
                                          capture_output=True, timeout=tools.timeout))
        except subprocess.TimeoutExpired:
            raise Hung("recordtool " + args[0] + " took over the time limit")
    dump, check = results
    shutil.rmtree(scratch, ignore_errors=True)
    if check.returncode == 1:
        return "damaged"
    if dump.returncode != 0 or check.returncode != 0:
        return "unreadable"
    lines = dump.stdout.count(b"\n")
    return f"records {lines} {hashlib.sha256(dump.stdout).hexdigest()[:16]}"


def pair_state(tools, office, names, pair, scratch):
    index, data = (names.get(n) for n in PAIRS[pair])
    if index is None and data is None:
        return "absent"
    if index is None or data is None:
        return "only " + (index or data)
    return pair_files_state(tools, os.path.join(office, index), os.path.join(office, data),
                            os.path.join(scratch, pair))


def view(tools, office, scratch, pairs=True):
    """{item: state} of the office's documented files, and its journals."""
    names = names_of(office)
    v = {name: file_state(office, names, name) for name in FILES}
    if pairs:
        for pair in PAIRS:
            v[pair] = pair_state(tools, office, names, pair, scratch)
    v["journals"] = " ".join(n for n in JOURNALS if n in names) or "none"
    return v


def whole_elsewhere(tools, office, scratch, wanted, primary):
    """Where a state in wanted ({state: label}) stands whole under names
    other than the primary's: [description]."""
    names = names_of(office)
    found = []
    if primary in PAIRS:
        def ending(digit):
            return sorted(n for n in names if len(n.rpartition(".")[2]) == 3 and n.endswith(digit))
        for index in ending("1"):
            for data in ending("2"):
                if (index, data) == PAIRS[primary]:
                    continue
                state = pair_files_state(tools, os.path.join(office, names[index]),
                                         os.path.join(office, names[data]),
                                         os.path.join(scratch, "elsewhere"))
                if state in wanted:
                    found.append(f"{wanted[state]} records in {index} + {data}")
    else:
        for name in sorted(names):
            if name != primary and file_state(office, names, name) in wanted:
                found.append(f"{wanted[file_state(office, names, name)]} {primary} as {name}")
    return found


def restore_probe(tools, env, office, scratch):
    """Whether the backup pair can be put back: on a copy of the office,
    klendo --restore-backup --yes ends with status 0 and leaves as the
    client pair what the backup pair held. (works, note)"""
    copy = os.path.join(scratch, "restore-probe")
    copy_office(office, copy)
    before = view(tools, copy, os.path.join(scratch, "probe-view"))
    run = run_program(tools, [tools.program("klendo"), "--restore-backup", "--yes"], copy,
                      scratch, "restore-probe", env)
    if run.hung:
        raise Hung("klendo --restore-backup took over the time limit")
    after = view(tools, copy, os.path.join(scratch, "probe-view"))
    shutil.rmtree(copy, ignore_errors=True)
    if run.status != 0:
        lines = [l for l in run.output.splitlines() if l.strip()] or ["no output"]
        return False, f"a restore of the backup pair is refused ({lines[0]})"
    if after["client"] != before["backup"]:
        return False, "a restore of the backup pair does not bring its records back"
    return True, ""
