// The pass's judgement of one client with both options N, for the
// benchmark's baselines: what they do with a client's text is what the
// pass does with it.
#pragma once

#include <string>

// False when the client is dropped (marked for deletion); otherwise its
// kept text in kept: history blocks converted, old dated lines dropped,
// each line trimmed as the pass trims it.
bool JudgeClient(const char* text, std::string* kept);
