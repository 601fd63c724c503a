/*
 * Reports a failed check on stderr and aborts, and holds the process-wide state around that: the
 * current input's name and a map of temporary folders. The name shows up in a report only if it
 * was set before the check ran. A folder that cannot be made ends the process through the same
 * path as a failed check.
 */
#include "fuzz/check.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <system_error>

namespace vxmfuzz {

namespace {

std::string& input_name() {
  static std::string name;
  return name;
}

// Up to 40 bytes from `at`, non-printable bytes as \xNN.
std::string excerpt(std::string_view s, size_t at) {
  std::string out;
  for (size_t i = at; i < s.size() && i < at + 40; ++i) {
    // A plain char may be signed, and a byte from 0x80 up would then widen to more than two hex
    // digits.
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

// The private folders made so far, by prefix. Never destroyed: the folders
// are removed at exit through it.
std::map<std::string, std::filesystem::path>& private_folders() {
  static auto* const folders = [] {
    auto* made = new std::map<std::string, std::filesystem::path>;
    // Registered inside the initializer, so once however many folders are made.
    std::atexit([] {
      for (const auto& entry : private_folders()) {
        std::error_code ec;
        std::filesystem::remove_all(entry.second, ec);
      }
    });
    return made;
  }();
  return *folders;
}

}  // namespace

void set_input_name(std::string name) { input_name() = std::move(name); }

const std::filesystem::path& private_folder(const char* prefix) {
  // Map nodes do not move, so a returned reference stays valid when other prefixes are added.
  auto [at, fresh] = private_folders().try_emplace(prefix);
  if (fresh) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp writes the real name over the X's in tmpl, so the path is stored only afterwards.
    if (!::mkdtemp(tmpl.data())) fail(__FILE__, __LINE__, "mkdtemp", tmpl);
    at->second = tmpl;
  }
  return at->second;
}

bool checks_variant(size_t size, int k, int count) {
#ifdef VXM_FUZZ_CAMPAIGN
  // With count 3, size 7 runs only k = 1; a count of 0 returns before the modulo.
  return count <= 1 || static_cast<int>(size % static_cast<size_t>(count)) == k;
#else
  (void)size, (void)k, (void)count;
  return true;
#endif
}

void fail(const char* file, int line, const char* what, std::string_view detail) {
  std::fprintf(stderr, "\n%s:%d: check failed: %s\n", file, line, what);
  // The length is passed because a string_view need not end in a zero byte.
  if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  if (!input_name().empty()) std::fprintf(stderr, "  input: %s\n", input_name().c_str());
  std::fflush(stderr);
  std::abort();
}

std::string first_difference(std::string_view expected, std::string_view actual) {
  size_t n = std::min(expected.size(), actual.size());
  size_t i = 0;
  while (i < n && expected[i] == actual[i]) ++i;
  // "abc" and "abd" differ at byte 2; if one text begins the other, i is the shorter size and that
  // excerpt is empty.
  return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size()) +
         ", first difference at byte " + std::to_string(i) + ": expected \"" + excerpt(expected, i) +
         "\", got \"" + excerpt(actual, i) + "\"";
}

}  // namespace vxmfuzz
