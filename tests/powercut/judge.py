# The verdict on one crash state: after the next run an office would make,
# the office must be exactly as a clean run left it before or after the
# workload, in every documented file, and able to go on.
from dataclasses import dataclass, field


@dataclass
class Reference:
    """What clean runs give: the office before and after the workload, each
    after the next run (before, after) and as it stood (raw_before,
    raw_after); the exit statuses of the next run on either; whether a
    restore of the backup pair works on either side."""
    before: dict
    after: dict
    raw_before: dict
    raw_after: dict
    statuses: set
    restorable: dict      # {"old": bool, "new": bool}


@dataclass
class Verdict:
    label: str
    post_claim: bool          # the crash may have come after the run reported success
    side: str = ""            # old, new, or empty for neither
    needed_fsck: bool = False
    lost: bool = False
    half_done: bool = False
    false_success: bool = False
    hung: bool = False
    stuck: bool = False
    notes: list = field(default_factory=list)

    def failed(self):
        return self.lost or self.half_done or self.false_success or self.hung or self.stuck

    def summary(self):
        flags = [n for n, on in (("lost", self.lost), ("half-done", self.half_done),
                                 ("false success", self.false_success), ("hang", self.hung),
                                 ("stuck", self.stuck), ("needed fsck", self.needed_fsck)) if on]
        words = [self.label, "after the claim" if self.post_claim else "before the claim",
                 f"side {self.side or 'neither'}"] + flags + self.notes
        return "; ".join(words)


def side_of(reference, primary, state):
    if state == reference.after[primary]:
        return "new"
    if state == reference.before[primary]:
        return "old"
    return ""


def judge(verdict, workload, reference, raw, final, status, elsewhere):
    """Fills verdict from the office as it stood after the power cut (raw,
    only what the workload's primary needs), after the next run (final),
    that run's exit status, and elsewhere(): where the old or new data stand
    whole under other names."""
    primary = workload.primary
    if workload.primary_raw:
        # Whole old or whole new at every instant, not only after the next run.
        if raw[primary] not in (reference.raw_before[primary], reference.raw_after[primary]):
            verdict.lost = True
            verdict.notes.append(f"{primary} before the next run: {raw[primary]}")
        if verdict.post_claim and raw[primary] != reference.raw_after[primary]:
            verdict.false_success = True
            verdict.notes.append(f"{primary} not the new one after the run reported success")
    side = verdict.side = side_of(reference, primary, final[primary])
    if not side:
        kept = elsewhere()
        if kept:
            verdict.notes.append("whole only as " + ", ".join(kept))
        # Nothing in place, the data whole under another name: a change
        # left half done. Anything else in place is what the office's
        # programs use: lost, whatever lies beside it.
        if kept and final[primary] == "absent":
            verdict.half_done = True
        else:
            verdict.lost = True
        verdict.notes.append(f"{primary}: {final[primary]}")
    else:
        wanted = reference.after if side == "new" else reference.before
        for item, state in final.items():
            if item in (primary, "journals") or state == wanted[item]:
                continue
            if item == "backup" and side == "old" and (state == "absent"
                                                      or state == final["client"]):
                # Before a completed run a backup pair need not be there; a
                # whole copy of the pair in place is one too.
                continue
            verdict.half_done = True
            verdict.notes.append(f"{item}: {state}, not {wanted[item]}")
    if verdict.post_claim and side != "new":
        verdict.false_success = True
    if final["journals"] != "none":
        verdict.stuck = True
        verdict.notes.append(f"{final['journals']} still there after the next run")
    if status not in reference.statuses:
        verdict.stuck = True
        verdict.notes.append(f"the next run ended with status {status} "
                             f"(clean offices: {sorted(reference.statuses)})")
    return verdict
