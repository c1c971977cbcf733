# One case's outcome and the figures the table adds up.
from dataclasses import dataclass, field


@dataclass
class Outcome:
    program: str
    fault: object             # runs.Fault
    fired: str = ""           # the call made to fail; empty when the run never reached it
    claimed: bool = False     # the injected run reported success
    first: str = ""           # what the office held after the injected run
    final: str = ""           # ... and after the clean second run
    lost: bool = False        # neither the old nor the new data is there
    half_done: bool = False   # the data only under another name, or the log lost
    false_success: bool = False
    hung: bool = False
    left: list = field(default_factory=list)  # files neither the old nor the new office has
    notes: list = field(default_factory=list)
    directory: str = ""       # kept for a failing case
    seconds: float = 0.0      # both runs and the checks

    def failed(self):
        return self.lost or self.half_done or self.false_success or self.hung

    def summary(self):
        words = [f"{self.program} {self.fault.label()}",
                 f"fired {self.fired}" if self.fired else "not reached",
                 f"reported {'success' if self.claimed else 'no success'}",
                 f"after it: {self.first}", f"after the second run: {self.final}"]
        if self.left:
            words.append("left: " + " ".join(self.left))
        words.extend(self.notes)
        return "; ".join(words)
