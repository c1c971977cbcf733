// The floor of the pass's work on the texts, in memory, with no store and
// no file: what every reorganisation of the same clients must spend on
// them, however the pair is held.
#pragma once

#include <vector>

#include "klendo/sample/sample_office.h"

// Each client's stored form (space runs coded, end mark), made before the
// clock starts; then, timed, each one expanded a data block's payload at a
// time as a read of the pair expands it, judged by the pass's line-table
// code with both options N (the key the pass passes over is passed over),
// and the kept text coded again into one buffer. The seconds it took, or
// -1 when a text did not expand; *kept is the number of clients kept.
double TimeTextsFloor(const std::vector<SampleRecord>& records, long* kept);
