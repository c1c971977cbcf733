// KLENDO's maintenance session: the reorganisation and the restore of the
// backup pair each take the office's session (suite/runtime
// maintenance_session.h) in the working and the data directory before
// they look at anything of the client database, so that no other
// maintenance run of the office (a second KLENDO, a restore, TARBEN)
// works beside them.
#pragma once

// The exit status of a run refused its session; it hands over to no
// program.
constexpr int kSessionRefusedStatus = 1;

// For the reorganisation, once the configuration is loaded and the run is
// on the main computer. A refusal is shown in the failure box and, once
// the screen has been put back, as the same line on standard error. True
// when the run may go on.
bool TakeReorganisationSession();

// For klendo --restore-backup, after LoadConfiguration: a refusal goes to
// standard error. True when the restore may go on.
bool TakeRestoreSession();
