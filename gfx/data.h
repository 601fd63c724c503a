// Immutable byte blocks shared between images, codecs and typefaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gfx {

class Data;
using DataRef = std::shared_ptr<const Data>;

// A read-only block of bytes, owned (a copy or a moved vector) or mapped from
// a file. Safe to share between threads: nothing in it changes after creation.
class Data {
 public:
  ~Data();
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  const uint8_t* bytes() const { return bytes_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  static DataRef MakeWithCopy(const void* bytes, size_t size);
  static DataRef MakeFromVector(std::vector<uint8_t> bytes);
  // Maps the file read-only (falls back to reading it whole). Null when the
  // file cannot be opened or is not a regular file.
  static DataRef MakeFromFileName(const std::string& path);
  static DataRef MakeEmpty();

 private:
  Data() = default;
  std::vector<uint8_t> owned_;
  void* mapping_ = nullptr;
  size_t mappedSize_ = 0;
  const uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

}  // namespace gfx
