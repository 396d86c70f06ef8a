// What /proc tells the load benchmarks about a process ("self" or a pid): its threads, their
// CPU time, its resident memory.
#pragma once

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace tmavina::bench {

// The IDs of the process's threads.
inline std::set<int> Threads(const std::string& pid = "self") {
  std::set<int> out;
  if (DIR* d = opendir(("/proc/" + pid + "/task").c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') out.insert(std::atoi(e->d_name));
    }
    closedir(d);
  }
  return out;
}

// Time a thread of the process has run on a CPU, in nanoseconds.
inline double CpuNs(int tid, const std::string& pid = "self") {
  std::ifstream f("/proc/" + pid + "/task/" + std::to_string(tid) + "/schedstat");
  double ns = 0;
  f >> ns;
  return ns;
}

// The process's resident memory in MiB.
inline double RssMiB(const std::string& pid = "self") {
  std::ifstream f("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
  }
  return 0;
}

}  // namespace tmavina::bench
