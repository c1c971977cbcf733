# TARBEN under fault injection: an office with a CCODE.DAT of 400 records,
# the conversion it must come to, one clean reference run (the per-class
# call counts), then for each case a fresh copy, the injected run and a
# clean second run.
import os
import random
import re
import subprocess

from . import office_files
from .runs import run_program
from .verdict import Outcome

RECORD = 246
TEXT = RECORD - 2


def free_record():
    return (b"    Available").ljust(TEXT, b" ") + b"\r\n"


def company_codes(seed):
    """400 records of 244 characters and CR LF, different from each other."""
    rng = random.Random(seed)
    words = [b"ASSURANCE", b"MUTUAL", b"GENERAL", b"MARINE", b"LIFE", b"MOTOR", b"UNION",
             b"PROVIDENT", b"NATIONAL", b"ROYAL", b"EAGLE", b"CITY"]
    records = []
    for i in range(400):
        name = b" ".join(rng.choice(words) for _ in range(3))
        text = b"%03d %-40s %05d %s" % (i, name, rng.randrange(100000), name.lower())
        records.append(text.ljust(TEXT, b".")[:TEXT] + b"\r\n")
    return b"".join(records)


def converted(old):
    """The 500-record layout: old 0-149, 25 free, old 150-285, 75 free,
    old 286-399."""
    r = [old[i * RECORD:(i + 1) * RECORD] for i in range(400)]
    free = free_record()
    return b"".join(r[:150] + [free] * 25 + r[150:286] + [free] * 75 + r[286:])


# What TARBEN prints when it did not convert: its messages say the file is
# unchanged, not converted, or where the original codes are.
FAILURE = re.compile(r"not converted|unchanged|could not be (opened|read|written|renamed|named)"
                     r"|original company codes|CCODE\.OLD could not")


def reported_success(output):
    """TARBEN ran to its end (it handed over to the stand-in OVARDO.EXE,
    whose screen starts with ESC) and said nothing of a failure."""
    own, handed_over, _ = output.partition("\x1b")
    lines = [l for l in own.splitlines() if "CODECNV.FLG" not in l]
    return bool(handed_over) and not any(FAILURE.search(l) for l in lines)


class TarbenSweep:
    name = "tarben"

    def __init__(self, tools, work, env, seed):
        self.tools, self.work, self.env, self.seed = tools, work, env, seed
        self.base = os.path.join(work, "tarben-base")

    def prepare(self):
        made = subprocess.run([self.tools.program("sampleoffice"), self.base, "--clients", "1"],
                              capture_output=True, text=True)
        if made.returncode != 0:
            raise RuntimeError("sampleoffice failed: " + made.stderr)
        for name in ("CLIENT.DB1", "CLIENT.DB2"):
            os.remove(os.path.join(self.base, name))
        self.old = company_codes(self.seed)
        self.new = converted(self.old)
        with open(os.path.join(self.base, "CCODE.DAT"), "wb") as f:
            f.write(self.old)
        self.old_files = office_files.snapshot(self.base)
        reference = os.path.join(self.work, "tarben-reference")
        scratch = reference + ".run"
        office_files.fresh_copy(self.base, reference)
        os.makedirs(scratch, exist_ok=True)
        run = self.run(reference, scratch, "first", None, counted=True)
        files = office_files.snapshot(reference)
        if not reported_success(run.output) or self.state(files) != "new":
            raise RuntimeError("the clean TARBEN run did not convert CCODE.DAT as expected:\n"
                               + run.output)
        self.counts = run.counts
        self.known = set(self.old_files) | set(files)

    def run(self, office, scratch, tag, fault, counted=False):
        return run_program(self.tools, [self.tools.program("tarben")], office, scratch, tag,
                           self.env, fault=fault, counted=counted)

    def state(self, files):
        codes, kept = files.get("CCODE.DAT"), files.get("CCODE.OLD")
        if codes == self.old:
            return "old"
        if codes == self.new:
            return "new" if kept == self.old else "new without the old file as CCODE.OLD"
        if codes is None:
            return "CCODE.DAT missing"
        return f"CCODE.DAT of {len(codes)} other bytes"

    def case(self, fault, directory):
        office, scratch = os.path.join(directory, "office"), os.path.join(directory, "run")
        office_files.fresh_copy(self.base, office)
        os.makedirs(scratch, exist_ok=True)
        outcome = Outcome("tarben", fault, directory=directory)
        first = self.run(office, scratch, "first", fault)
        outcome.fired = first.fired
        outcome.claimed = reported_success(first.output)
        outcome.first = self.state(office_files.snapshot(office))
        if first.hung:
            outcome.hung = True
            outcome.notes.append("the injected run hung")
        second = self.run(office, scratch, "second", None)
        if second.hung:
            outcome.hung = True
            outcome.notes.append("the second run hung")
        files = office_files.snapshot(office)
        outcome.final = self.state(files)
        outcome.left = sorted(set(files) - self.known)
        outcome.false_success = outcome.claimed and outcome.first != "new"
        if outcome.final not in ("old", "new"):
            # A CCODE.DAT that holds anything else is lost data, whatever
            # copies lie beside it; none at all, with the codes whole under
            # another name, is a change left half done.
            holders = [n for n, b in sorted(files.items()) if b in (self.old, self.new)]
            if holders:
                outcome.notes.append("the codes whole only in " + ", ".join(holders))
            if holders and outcome.final == "CCODE.DAT missing":
                outcome.half_done = True
            else:
                outcome.lost = True
        return outcome
