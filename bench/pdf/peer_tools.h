// Running the peer readers (mutool, pdftoppm) from benchmarks: files in a
// temporary folder, programs started without a shell.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/temp_folder.h"

extern char** environ;

namespace benchpeer {

// Runs a program with its arguments, its output and errors going to
// /dev/null; answers its wall seconds, or -1 when it did not exit with a
// status up to last_ok_status (0 unless the program answers more, as diff
// does), and fills its peak RSS (kB).
inline double run_timed(const std::vector<std::string>& args, long* maxrss_kb = nullptr, int last_ok_status = 0)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (maxrss_kb)
        *maxrss_kb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) > last_ok_status)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A line of /proc/self/status in kB ("VmRSS:", "VmHWM:"); 0 when absent.
inline long self_status_kb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return 0;
}

// Starts the peak resident size (VmHWM) again from the current size.
inline void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Runs a program with its arguments; true when it exited with 0.
inline bool run(const std::vector<std::string>& args) { return run_timed(args) >= 0; }

// CPU seconds (user and system) the finished child processes have used so
// far: the peer's own work, unaffected by other load on the machine.
inline double children_cpu_seconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A file in a folder made for this process, written once; the folder goes
// when the program ends.
inline std::string temp_file(const std::string& name, const std::string& bytes)
{
    static const BenchTempFolder folder("vxm-bench");
    const std::string dir = folder.path().empty() ? std::string("/tmp") : folder.path();
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace benchpeer
