// SHA-256 through OpenSSL, as 64 lower-case hexadecimal digits: of bytes, or
// of a whole file read in 1 MiB blocks (memory stays bounded).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace cloud {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  // The digest as hexadecimal text; the object is spent afterwards.
  std::string finishHex();

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

std::string sha256Hex(std::string_view bytes);
// The whole file's hash; empty with ec set when it cannot be opened or read.
std::string sha256HexOfFile(const std::filesystem::path& file, std::error_code& ec);

}  // namespace cloud
