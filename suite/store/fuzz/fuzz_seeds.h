// Seed inputs for the store fuzz target: small sound pairs made by the
// store itself, each with a script of operations.
#pragma once

#include <string>
#include <utility>
#include <vector>

// (name, input) pairs. Builds the pairs in the working directory.
std::vector<std::pair<std::string, std::string>> MakeFuzzSeeds();
