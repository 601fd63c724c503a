/*
 * Wraps a block of bytes that is either held in a vector or mapped from a file. The factories
 * point bytes_ and size_ at whichever holds the data; the destructor unmaps a mapping, while the
 * vector frees itself. The mapped loader falls back to readAll() when mmap fails.
 */
#include "gfx/data.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gfx {

Data::~Data() {
  if (mapping_) munmap(mapping_, mappedSize_);
}

DataRef Data::MakeWithCopy(const void* bytes, size_t size) {
  std::vector<uint8_t> v(size);
  // With size 0 nothing is read, so bytes may be null.
  if (size) std::memcpy(v.data(), bytes, size);
  return MakeFromVector(std::move(v));
}

DataRef Data::MakeFromVector(std::vector<uint8_t> bytes) {
  std::shared_ptr<Data> d(new Data());
  d->owned_ = std::move(bytes);
  // Taken after the move, since bytes_ must point into this object's own vector.
  d->bytes_ = d->owned_.data();
  d->size_ = d->owned_.size();
  return d;
}

DataRef Data::MakeEmpty() { return MakeFromVector({}); }

namespace {

DataRef readAll(int fd, size_t size) {
  std::vector<uint8_t> v;
  try {
    v.resize(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, v.data() + got, size - got);
    // A read interrupted by a signal is tried again; end of file or another error ends the loop.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  v.resize(got);  // a file that shrank while being read gives what it held
  return Data::MakeFromVector(std::move(v));
}

}  // namespace

DataRef Data::MakeFromFileName(const std::string& path, size_t maxBytes) {
  // Non-blocking, so that opening a FIFO without a writer does not wait;
  // only regular files are read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Checks the open descriptor, so the size belongs to the file that is read. Exactly maxBytes is
  // accepted.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return nullptr;
  }
  DataRef d = readAll(fd, static_cast<size_t>(st.st_size));
  ::close(fd);
  return d;
}

DataRef Data::MakeFromFileNameMapped(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  size_t size = static_cast<size_t>(st.st_size);
  // mmap refuses a length of 0.
  if (size == 0) {
    ::close(fd);
    return MakeEmpty();
  }
  void* m = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // The mapping outlives the descriptor, which can be closed at once.
  if (m != MAP_FAILED) {
    ::close(fd);
    std::shared_ptr<Data> d(new Data());
    d->mapping_ = m;
    d->mappedSize_ = size;
    d->bytes_ = static_cast<const uint8_t*>(m);
    d->size_ = size;
    return d;
  }
  DataRef d = readAll(fd, size);
  ::close(fd);
  return d;
}

}  // namespace gfx
