/*
 * Wraps an OpenSSL digest context as start, feed and finish, with helpers that hash a buffer or a
 * file through the same three steps. A context that could not be allocated makes updates do
 * nothing and the final text empty.
 */
#include "platform/cloud/sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace cloud {

struct Sha256::Ctx {
  EVP_MD_CTX* md = nullptr;
};

Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) {
  ctx_->md = EVP_MD_CTX_new();
  if (ctx_->md) EVP_DigestInit_ex(ctx_->md, EVP_sha256(), nullptr);
}

Sha256::~Sha256() {
  if (ctx_->md) EVP_MD_CTX_free(ctx_->md);
}

void Sha256::update(std::string_view bytes) {
  if (ctx_->md && !bytes.empty()) EVP_DigestUpdate(ctx_->md, bytes.data(), bytes.size());
}

std::string Sha256::finishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!ctx_->md || EVP_DigestFinal_ex(ctx_->md, digest, &n) != 1) return {};
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (unsigned int i = 0; i < n; ++i) {
    // High half first: the byte 0xAF becomes "a" then "f", so 32 digest bytes give 64 digits.
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

std::string sha256Hex(std::string_view bytes) {
  Sha256 h;
  h.update(bytes);
  return h.finishHex();
}

std::string sha256HexOfFile(const std::filesystem::path& file, std::error_code& ec) {
  ec.clear();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ec = std::error_code(errno, std::generic_category());
    return {};
  }
  Sha256 h;
  std::vector<char> block(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0) {
      // A signal cut the read short before any byte came: the same block is asked for again.
      if (errno == EINTR) continue;
      ec = std::error_code(errno, std::generic_category());
      ::close(fd);
      return {};
    }
    // Zero bytes mean the end of the file; an empty file hashes as empty input.
    if (n == 0) break;
    h.update(std::string_view(block.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return h.finishHex();
}

}  // namespace cloud
