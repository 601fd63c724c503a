// What readers of SVG outside the program make of a saved drawing: xmllint
// reading it as namespaced XML, rsvg-convert drawing it. Each answers none
// when the reader is not installed (the caller skips that check).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/core/run_program.h"

namespace outside {

namespace fs = std::filesystem;

inline bool installed(const std::string& program) {
  platform::RunOptions o;
  o.argv = {"sh", "-c", "command -v " + program};
  return platform::run_program(o).ok();
}

// The text in a file of its own, removed with the scope.
class SavedText {
 public:
  explicit SavedText(const std::string& text) {
    char name[] = "/tmp/vxm-outside-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) ::close(fd);
    path_ = name;
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
  }
  ~SavedText() {
    std::error_code ec;
    fs::remove(path_, ec);
  }
  SavedText(const SavedText&) = delete;
  SavedText& operator=(const SavedText&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// What xmllint says against the file ("" when it reads it without a
// complaint); none without xmllint.
inline std::optional<std::string> xmllint_complaint(const fs::path& file) {
  static const bool have = installed("xmllint");
  if (!have) return std::nullopt;
  platform::RunOptions o;
  o.argv = {"xmllint", "--noout", "--nonet", file.string()};
  const platform::RunResult r = platform::run_program(o);
  if (r.ok() && r.err.empty()) return std::string();
  return r.err.empty() ? std::string("xmllint failed") : r.err;
}

inline std::optional<std::string> xmllint_complaint_of_text(const std::string& text) {
  const SavedText saved(text);
  return xmllint_complaint(saved.path());
}

// Whether rsvg-convert draws the file into a PNG; none without it.
inline std::optional<bool> rsvg_draws(const fs::path& file) {
  static const bool have = installed("rsvg-convert");
  if (!have) return std::nullopt;
  const SavedText png("");
  platform::RunOptions o;
  o.argv = {"rsvg-convert", "-f", "png", "-o", png.path().string(), file.string()};
  const platform::RunResult r = platform::run_program(o);
  std::error_code ec;
  return r.ok() && fs::file_size(png.path(), ec) > 8;
}

}  // namespace outside
