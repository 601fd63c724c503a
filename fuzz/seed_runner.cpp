// The plain program a fuzz target becomes outside a fuzzing build: it runs
// every file of the folders (or the files) given on its command line through
// the target once, in name order, and fails when a check fails or when there
// was nothing to run.
#include "fuzz/seed_runner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/check.h"

namespace fs = std::filesystem;

namespace vxmfuzz {

int run_seeds(TestOneInput target, int argc, char** argv) {
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    fs::path p = argv[i];
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      for (const auto& e : fs::recursive_directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else if (fs::is_regular_file(p, ec)) {
      files.push_back(p);
    } else {
      std::fprintf(stderr, "no such file or folder: %s\n", argv[i]);
      return 2;
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no inputs to run\n");
    return 2;
  }
  for (const fs::path& p : files) {
    std::ifstream f(p, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (!f.good() && !f.eof()) {
      std::fprintf(stderr, "cannot read %s\n", p.c_str());
      return 2;
    }
    set_input_name(p.string());
    // A zero-size vector's data() may be null; libFuzzer never passes null.
    static const uint8_t kEmpty = 0;
    const uint8_t* data = bytes.empty() ? &kEmpty : reinterpret_cast<const uint8_t*>(bytes.data());
    target(data, bytes.size());
  }
  std::printf("%zu inputs passed\n", files.size());
  return 0;
}

int run_seed_program(const SeedTarget* targets, size_t count, int argc, char** argv) {
  if (argc >= 2) {
    for (size_t i = 0; i < count; ++i) {
      if (std::strcmp(argv[1], targets[i].name) == 0) return run_seeds(targets[i].run, argc - 1, argv + 1);
    }
    std::fprintf(stderr, "no fuzz target %s here; this program holds:", argv[1]);
  } else {
    std::fprintf(stderr, "usage: %s TARGET FILE-OR-FOLDER...; targets:", argc > 0 ? argv[0] : "program");
  }
  for (size_t i = 0; i < count; ++i) std::fprintf(stderr, " %s", targets[i].name);
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace vxmfuzz
