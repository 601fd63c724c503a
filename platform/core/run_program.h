// Running another program without a shell, under limits: its arguments go to
// execve as they are (nothing is interpreted: no quoting, globbing,
// redirection or variables), standard input is /dev/null, standard output and
// error are collected up to a limit, and a time limit ends it. Used for
// converters that read outside input (Ghostscript on PostScript files), so
// every limit has a bound by default.
//
// Nothing of a run outlives it or its caller: the program runs under a small
// guard process, the caller's child, that is the subreaper of everything the
// program starts (a process that forks again, moves to another group or
// session, or leaves a child behind when it exits is still under it). The
// guard ends the program and all it started when a limit is passed and when
// the caller dies however it dies, kill -9 included: the caller holds the
// write end of a pipe the guard watches, which the kernel closes with the
// caller. What a program that exits by itself leaves running (a server it
// started) runs on while the caller lives, as before, and ends with it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

struct RunOptions {
  // argv[0] is the program: a path with a "/" is run as it is, a bare name is
  // looked up in PATH (the caller's). Required.
  std::vector<std::string> argv;
  // The child's working folder; the caller's when absent.
  std::optional<std::string> working_folder;
  // The child's whole environment ("NAME=value" entries); the caller's when absent.
  std::optional<std::vector<std::string>> environment;
  // Wall-clock time allowed from start to exit.
  std::chrono::milliseconds time_limit{30'000};
  // Bytes kept of standard output and of standard error each; more ends the run.
  std::size_t max_output = 1u << 20;
  // Largest file the child may write (its RLIMIT_FSIZE), when given.
  std::optional<std::uint64_t> max_file_bytes;
};

struct RunResult {
  bool started = false;       // the program was found and executed
  int exit_code = -1;         // its exit status when it exited
  int signal = 0;             // the signal that ended it (SIGKILL after a limit)
  bool timed_out = false;     // the time limit ended it
  bool output_overflow = false;  // the output limit ended it
  std::string out, err;       // what it wrote (up to max_output each)
  std::error_code error;      // why it could not be started
  // Started, exited by itself with status 0, within every limit.
  bool ok() const { return started && !timed_out && !output_overflow && signal == 0 && exit_code == 0; }
};

// Runs the program to its end (or to a limit) and answers how it went. Never
// throws; safe from any thread. A program that cannot be found or executed
// answers started false with error set (ENOENT, EACCES, ...).
RunResult run_program(const RunOptions& options);

}  // namespace platform
