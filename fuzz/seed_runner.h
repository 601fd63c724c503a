// The plain programs fuzz targets become outside a fuzzing build (see
// seed_runner.cpp). A program holds one target (seed_main.cpp is its main)
// or several compiled together, each under a name of its own; the first
// argument of such a program names the target to run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vxmfuzz {

using TestOneInput = int (*)(const uint8_t* data, size_t size);

struct SeedTarget {
  const char* name;
  TestOneInput run;
};

// Runs every file of the folders (or the files) named by argv[1..] through
// target once, in name order; 0 when all passed, 2 when there was nothing to
// run or a name is no file or folder (a failed check aborts).
int run_seeds(TestOneInput target, int argc, char** argv);

// argv[1] names one of targets; runs it over argv[2..] as run_seeds does. 2
// (listing the names) when argv[1] is missing or names none of them.
int run_seed_program(const SeedTarget* targets, size_t count, int argc, char** argv);

}  // namespace vxmfuzz
