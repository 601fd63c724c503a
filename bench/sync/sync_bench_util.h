// What the sync benchmarks share: the process's resident memory.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace syncbench {

// This process's resident memory in MB (0 when /proc does not say).
inline double residentMB() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) {
      std::istringstream value(line.substr(6));
      double kb = 0;
      value >> kb;
      return kb / 1024.0;
    }
  return 0;
}

}  // namespace syncbench
