// Checks made by the fuzz targets. A failed check prints what did not hold
// (and, in the seed runner, which input it was) and aborts, so that libFuzzer
// keeps the input as a finding and the seed runner's test fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vxmfuzz {

// Prints the failure and aborts.
[[noreturn]] void fail(const char* file, int line, const char* what, std::string_view detail);

// Name of the input being run (set by the seed runner; empty under libFuzzer,
// which reports its own).
void set_input_name(std::string name);

// The fuzz input as a string.
inline std::string bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A short printable description of where two texts first differ.
std::string first_difference(std::string_view expected, std::string_view actual);

// A folder of the program's own under the temporary folder, made on the
// first call (its name starting with `prefix`) and removed with all it holds
// when the program exits.
const std::filesystem::path& private_folder(const char* prefix);

// Whether variant `k` of `count` ways of making one check (the kinds of save
// a target checks an edited document through) is made for an input of `size`
// bytes: every variant in the seed runner, so that each seed goes through all
// of them wherever it is replayed; in a campaign only the one the input's
// size chooses (size % count), so that an input costs one of them and the
// campaign still goes through all of them over its inputs.
bool checks_variant(size_t size, int k, int count);

}  // namespace vxmfuzz

#define FUZZ_CHECK(cond)                                                  \
  do {                                                                    \
    if (!(cond)) ::vxmfuzz::fail(__FILE__, __LINE__, #cond, {});          \
  } while (0)

#define FUZZ_CHECK_MSG(cond, detail)                                      \
  do {                                                                    \
    if (!(cond)) ::vxmfuzz::fail(__FILE__, __LINE__, #cond, (detail));    \
  } while (0)

// Both texts equal, else the first difference is printed.
#define FUZZ_CHECK_SAME(expected, actual)                                                          \
  do {                                                                                             \
    if ((expected) != (actual))                                                                    \
      ::vxmfuzz::fail(__FILE__, __LINE__, #expected " == " #actual,                                \
                      ::vxmfuzz::first_difference((expected), (actual)));                          \
  } while (0)
