# KLENDO under fault injection: a sample office, one clean reference run
# (the new records, the log and the per-class call counts), then for each
# case a fresh copy, the injected run and a clean second run.
import os
import subprocess

from . import office_files
from .runs import headless, read_text, run_program
from .verdict import Outcome

# Confirm, both options N, then N for whatever else asks (a failure box, the
# printout question).
FIRST_KEYS = "YNNNNN"
# Declines the confirmation: the run does only what every run does at its
# start, then hands over to LOFTEN.EXE.
DECLINE_KEYS = "NNN"
SUCCESS_TEXT = "Printout record of DELETED Clients"
PAIR = ("CLIENT.DB1", "CLIENT.DB2")
AGAIN = "new, reorganised again"
# A main computer that takes the store's locks (00 takes none).
TERMINAL = "11"


class KlendoSweep:
    name = "klendo"

    def __init__(self, tools, work, env, clients, seed, second="decline"):
        self.tools, self.work, self.env = tools, work, env
        self.clients, self.seed, self.second = clients, seed, second
        self.base = os.path.join(work, "klendo-base")

    def prepare(self):
        made = subprocess.run([self.tools.program("sampleoffice"), self.base, "--clients",
                               str(self.clients), "--seed", str(self.seed), "--terminal", TERMINAL],
                              capture_output=True, text=True)
        if made.returncode != 0:
            raise RuntimeError("sampleoffice failed: " + made.stderr)
        self.old_files = office_files.snapshot(self.base)
        self.old_records, sound = office_files.pair_records(self.tools, self.base, "CLIENT")
        if self.old_records is None or not sound:
            raise RuntimeError("the sample office's client pair does not pass recordtool check")
        reference = os.path.join(self.work, "klendo-reference")
        scratch = reference + ".run"
        office_files.fresh_copy(self.base, reference)
        os.makedirs(scratch, exist_ok=True)
        run = self.first_run(reference, scratch, None, counted=True)
        if run.status != 0 or SUCCESS_TEXT not in run.screen:
            raise RuntimeError(f"the clean KLENDO run did not succeed (status {run.status}):\n"
                               + run.output + run.screen)
        self.new_files = office_files.snapshot(reference)
        self.new_records, sound = office_files.pair_records(self.tools, reference, "CLIENT")
        if self.new_records is None or not sound or self.new_records == self.old_records:
            raise RuntimeError("the clean KLENDO run left no sound reorganised pair")
        self.counts = run.counts
        self.known = set(self.old_files) | set(self.new_files)
        # A second reorganisation of the new records drops what has aged
        # past a limit meanwhile, so it may differ from them: the state a
        # case that succeeded and was reorganised again ends in.
        self.again_files, self.again_records = {}, None
        if self.second == "reorganise":
            again = self.second_run(reference, scratch)
            if again.status != 0 or SUCCESS_TEXT not in again.screen:
                raise RuntimeError("the second clean KLENDO run did not succeed")
            self.again_files = office_files.snapshot(reference)
            self.again_records, _ = office_files.pair_records(self.tools, reference, "CLIENT")
            self.known |= set(self.again_files)

    def first_run(self, office, scratch, fault, counted=False):
        dump = os.path.join(scratch, "first.screen")
        run = run_program(self.tools, [self.tools.program("klendo")], office, scratch, "first",
                          headless(self.env, FIRST_KEYS, dump), fault=fault, counted=counted)
        run.screen = read_text(dump)
        return run

    def second_run(self, office, scratch):
        keys = DECLINE_KEYS if self.second == "decline" else FIRST_KEYS
        dump = os.path.join(scratch, "second.screen")
        run = run_program(self.tools, [self.tools.program("klendo")], office, scratch, "second",
                          headless(self.env, keys, dump))
        run.screen = read_text(dump)
        return run

    def pair_state(self, office, files):
        """old, new, or what else the client pair is."""
        index, data = (files.get(n) for n in PAIR)
        if index is None or data is None:
            return "pair missing (" + (" ".join(n for n in PAIR if n in files) or "neither file") + " there)"
        if (index, data) == tuple(self.old_files[n] for n in PAIR):
            return "old"
        if (index, data) == tuple(self.new_files[n] for n in PAIR):
            return "new"
        if self.again_files and (index, data) == tuple(self.again_files[n] for n in PAIR):
            return AGAIN
        records, sound = office_files.pair_records(self.tools, office, "CLIENT")
        if records is None:
            return "pair unreadable"
        if not sound:
            return "pair damaged"
        if records == self.old_records:
            return "old"
        if records == self.new_records:
            return "new"
        if records is not None and records == self.again_records:
            return AGAIN
        return "other records"

    def elsewhere(self, files, scratch):
        """Where the old or new records stand whole under other names."""
        found = []
        for label, where in office_files.other_pairs(files, scratch, PAIR):
            records, sound = office_files.pair_records(self.tools, where, "P")
            if sound and records in (self.old_records, self.new_records):
                found.append(("the old" if records == self.old_records else "the new")
                             + " records in " + label)
        return found

    def case(self, fault, directory):
        office, scratch = os.path.join(directory, "office"), os.path.join(directory, "run")
        office_files.fresh_copy(self.base, office)
        os.makedirs(scratch, exist_ok=True)
        outcome = Outcome("klendo", fault, directory=directory)
        first = self.first_run(office, scratch, fault)
        outcome.fired = first.fired
        outcome.claimed = SUCCESS_TEXT in first.screen
        outcome.first = self.pair_state(office, office_files.snapshot(office))
        if first.hung:
            outcome.hung = True
            outcome.notes.append("the injected run hung")
        second = self.second_run(office, scratch)
        if second.hung:
            outcome.hung = True
            outcome.notes.append("the second run hung")
        files = office_files.snapshot(office)
        outcome.final = self.pair_state(office, files)
        outcome.left = sorted(set(files) - self.known)
        outcome.false_success = outcome.claimed and outcome.first != "new"
        if outcome.final == "new" and self.second == "decline":
            if files.get("DELETED.TXT") != self.new_files.get("DELETED.TXT"):
                outcome.half_done = True
                outcome.notes.append("DELETED.TXT is not the log of the reorganisation")
        elif outcome.final not in ("old", "new", AGAIN):
            # A pair in place that holds anything else is what the office's
            # programs will use: lost, whatever copies lie beside it. A pair
            # not in place, with the records whole under other names, is a
            # change left half done.
            kept = self.elsewhere(files, scratch)
            if kept:
                outcome.notes.append("whole only as " + ", ".join(kept))
            if kept and outcome.final.startswith("pair missing"):
                outcome.half_done = True
            else:
                outcome.lost = True
        return outcome
