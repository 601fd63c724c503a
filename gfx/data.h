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
  // The file's bytes, read whole. Null when the file cannot be opened or read,
  // is not a regular file (devices, FIFOs and folders are never opened for
  // reading) or holds more than maxBytes. Reading (not mapping) keeps the
  // data valid when another program later rewrites or truncates the file:
  // documents link images that users edit in place.
  static DataRef MakeFromFileName(const std::string& path, size_t maxBytes = SIZE_MAX);
  // The file mapped read-only (read whole where mapping fails). Only for files
  // that are replaced rather than rewritten in place, such as installed fonts:
  // truncating a mapped file makes later reads fault.
  static DataRef MakeFromFileNameMapped(const std::string& path);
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
