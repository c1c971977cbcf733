// A guardian for a change made in place: a child process that holds every
// descriptor of this one, and so every lock (an open file description's
// locks last while any process holds it), while the change is under way.
// If this process ends before it dismisses the guardian, the guardian
// finishes the change through those descriptors and only then ends and
// lets the locks go: a workstation waiting on them never meets the files
// half written because this program was killed.
#pragma once

namespace host {

struct Guardian {
    int pid = -1;
    int channel = -1;  // this side of the guardian's socket
};

// finish: what the guardian does when this process has gone or handed the
// change over; true when the change is whole (done or taken back). It is
// tried again every two seconds for up to ten minutes while it fails.
// The guardian leaves the terminal and its process group, ignores the
// signals that end a terminal's programs, and touches nothing but the
// files. 0, or -1 with the reason in LastError().
[[nodiscard]] int StartGuardian(bool (*finish)(), Guardian* guardian);

// The change is whole: the guardian ends without doing anything, and is
// waited for. 0, or -1 when it could not be told or had ended already.
int DismissGuardian(Guardian* guardian);
// The change stopped part way here: the guardian takes it over (finishes
// it by its journal, retrying) and is not waited for.
void HandOverToGuardian(Guardian* guardian);

}  // namespace host
