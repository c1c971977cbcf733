// What the fault injector counted: the calls of one class in the last
// process of a run, from the file FAULT_COUNTS names.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

// The count of class op ("read", "lock", ...) on the last "pid=" line of
// the counts file (the run's last process); 0 when there is none.
inline int CountedCalls(const std::string& countsFile, const std::string& op) {
    std::ifstream in(countsFile);
    std::string line, last;
    while (std::getline(in, line))
        if (line.rfind("pid=", 0) == 0) last = line;
    std::istringstream words(last);
    std::string word;
    while (words >> word)
        if (word.rfind(op + "=", 0) == 0) return std::stoi(word.substr(op.size() + 1));
    return 0;
}

}  // namespace testsupport
