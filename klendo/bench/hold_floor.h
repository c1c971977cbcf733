// The floor of holding the pair in memory, as the held pass does, before a
// single record is looked at: what no per-record speed-up can go below.
#pragma once

// In a fresh process (klendo's run starts as one): both files of the pair
// read whole, 2 MB at a time, into fresh page memory, a new pair of the
// same bytes made in fresh memory and written in 1 MB pieces to NEW.DB1 and
// NEW.DB2, both flushed, their directory flushed, the new files removed.
// The seconds it took, or -1 on failure.
double TimeHoldFloor(const char* index, const char* data);
