/*
 * Pulls wanted entries out of a ZIP held in memory. The path overload of readEntries maps the file
 * and hands its bytes to the view overload, which finds the end record, walks the central
 * directory record by record and follows only the wanted names to their local headers and data.
 * DEFLATE data goes through zipInflate, which the public inflate also uses; stored data is copied.
 * The number readers check no bounds, so the range test ahead of them has to stay ahead.
 */
#include "pdfui/imports/zip_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/tolvendi/utf8.h"

namespace VXMZipReader {

namespace {

// Little-endian: the bytes 34 12 (hex) read as 0x1234. The uint8_t casts keep bytes of 0x80 and
// above from sign-extending into the upper bits. The caller must know that at + 1 is inside the
// view.
uint32_t zipU16(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}

uint32_t zipU32(std::string_view b, size_t at) { return zipU16(b, at) | zipU16(b, at + 2) << 16; }

// at is tested against the size first, because b.size() - at is unsigned and would wrap for an
// offset past the end.
bool zipSignatureAt(std::string_view b, size_t at, const char* sig) {
  return at <= b.size() && b.size() - at >= 4 && b.compare(at, 4, sig, 4) == 0;
}

enum class InflateOutcome { done, nothing, overCap };

// Inflates into at most `capacity` bytes; `overCap` when the data goes on
// past the cap itself.
InflateOutcome zipInflate(std::string_view raw, uint64_t capacity, std::string* out) {
  out->clear();
  if (capacity > kMaxEntryBytes) return InflateOutcome::overCap;
  z_stream s{};
  // Negative window bits tell zlib to expect bare DEFLATE with no zlib or gzip header, which is
  // how ZIP stores it.
  if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return InflateOutcome::nothing;
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  s.avail_in = uInt(std::min<size_t>(raw.size(), UINT32_MAX));
  // The buffer grows as output comes, never past the capacity: a stated size
  // is only an upper bound here.
  std::string buffer;
  size_t produced = 0;
  int rc = Z_OK;
  bool full = false;
  while (true) {
    if (produced == buffer.size()) {
      if (buffer.size() >= capacity) {
        full = true;
        break;
      }
      // Doubles from a 64 KiB start: 64, 128, 256 KiB and so on, with the last step trimmed to the
      // capacity. A small entry with a huge stated size therefore costs little memory.
      const size_t grow = std::max<size_t>(buffer.size(), size_t(64) << 10);
      buffer.resize(size_t(std::min<uint64_t>(capacity, buffer.size() + grow)));
    }
    s.next_out = reinterpret_cast<Bytef*>(buffer.data() + produced);
    s.avail_out = uInt(buffer.size() - produced);
    rc = ::inflate(&s, Z_NO_FLUSH);
    produced = buffer.size() - s.avail_out;
    if (rc == Z_STREAM_END || rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR) break;
    // Z_BUF_ERROR with no output room left only means the buffer must grow, so the loop goes on.
    // With room left it means there is no more input, and what was produced so far is kept.
    if (rc == Z_BUF_ERROR && s.avail_out != 0) break;  // the input ended early
  }
  // Was there more to come once the buffer was full?
  bool more = false;
  // A stream that fills the buffer exactly may not have reported its end yet. Asking for one more
  // byte tells an exact fit from data that goes on.
  if (full && rc != Z_STREAM_END) {
    unsigned char probe[1];
    s.next_out = probe;
    s.avail_out = 1;
    ::inflate(&s, Z_NO_FLUSH);
    more = s.avail_out == 0;
  }
  inflateEnd(&s);
  if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR) return InflateOutcome::nothing;
  // Overrunning a smaller capacity is not a failure: with a capacity of 100, a stream of 500 bytes
  // yields its first 100 and done.
  if (more && capacity >= kMaxEntryBytes) return InflateOutcome::overCap;
  if (produced == 0) return InflateOutcome::nothing;
  buffer.resize(produced);
  *out = std::move(buffer);
  return InflateOutcome::done;
}

// The archive mapped (or read) into memory for the life of a read.
class ZipMappedFile {
 public:
  explicit ZipMappedFile(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the
    // regular-file test below then turns it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) fail(path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      // Saved before close, which may overwrite errno.
      const int e = errno;
      ::close(fd);
      fail(path, e);
    }
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      fail(path, EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      fail(path, ENODEV);
    }
    size_ = size_t(st.st_size);
    // mmap refuses a length of zero, so an empty file stays unmapped. bytes() is then an empty
    // view, and readEntries reports notAZip.
    if (size_ > 0) {
      void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (p == MAP_FAILED) {
        const int e = errno;
        ::close(fd);
        fail(path, e);
      }
      // The mapping stays valid after the descriptor is closed; only the destructor releases it.
      data_ = static_cast<const char*>(p);
    }
    ::close(fd);
  }
  ~ZipMappedFile() {
    if (data_) ::munmap(const_cast<char*>(data_), size_);
  }
  // A copy would unmap the same pages a second time.
  ZipMappedFile(const ZipMappedFile&) = delete;
  ZipMappedFile& operator=(const ZipMappedFile&) = delete;
  std::string_view bytes() const { return data_ ? std::string_view(data_, size_) : std::string_view(); }

 private:
  [[noreturn]] static void fail(const std::filesystem::path& path, int e) {
    throw std::filesystem::filesystem_error("the file could not be read", path, std::error_code(e, std::generic_category()));
  }
  const char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace

std::optional<std::string> inflate(std::string_view raw, uint64_t expectedSize) {
  std::string out;
  // The floor of 64 leaves room for output even when the expected size is 0.
  if (zipInflate(raw, std::max<uint64_t>(expectedSize, 64), &out) != InflateOutcome::done) return std::nullopt;
  return out;
}

std::map<std::string, std::string> readEntries(const std::filesystem::path& url, const std::set<std::string>& names) {
  // Must outlive the call below, which reads through a view of the mapping. The returned strings
  // are copies and outlast it.
  const ZipMappedFile file(url);
  return readEntries(file.bytes(), names);
}

std::map<std::string, std::string> readEntries(std::string_view b, const std::set<std::string>& names) {
  const size_t size = b.size();
  if (size < 22) throw Error(Failure::notAZip);
  // The end record, searched backwards over the largest comment (65,535 bytes).
  const size_t lowest = size > 65557 ? size - 65557 : 0;
  std::optional<size_t> eocd;
  // The loop has no condition of its own because at is unsigned: it must break at lowest, which
  // may be 0, before --at could wrap.
  for (size_t at = size - 22;; --at) {
    if (zipSignatureAt(b, at, "PK\x05\x06")) {
      eocd = at;
      break;
    }
    if (at == lowest) break;
  }
  if (!eocd) throw Error(Failure::notAZip);
  const uint32_t count = zipU16(b, *eocd + 10);
  size_t offset = zipU32(b, *eocd + 16);
  std::map<std::string, std::string> out;
  for (uint32_t i = 0; i < count; ++i) {
    // Tested for unwanted records too, since their lengths lead to the next one. 46 bytes is the
    // fixed part of a central record.
    if (offset > size || size - offset < 46 || !zipSignatureAt(b, offset, "PK\x01\x02")) throw Error(Failure::corrupt);
    const uint32_t method = zipU16(b, offset + 10);
    const uint64_t compressed = zipU32(b, offset + 20);
    const uint64_t uncompressed = zipU32(b, offset + 24);
    const size_t n = zipU16(b, offset + 28), e = zipU16(b, offset + 30), c = zipU16(b, offset + 32);
    const size_t local = zipU32(b, offset + 42);
    if (size - offset - 46 < n) throw Error(Failure::corrupt);
    const std::string name = tolvendi::utf8::repaired(b.substr(offset + 46, n));
    if (names.count(name)) {
      if (local > size || size - local < 30 || !zipSignatureAt(b, local, "PK\x03\x04")) throw Error(Failure::corrupt);
      // The local header has its own name and extra lengths, which may differ from the central
      // ones, so they are read again. With local 100, name 8 and extra 4, the data starts at 100 +
      // 30 + 8 + 4 = 142.
      const uint64_t start = uint64_t(local) + 30 + zipU16(b, local + 26) + zipU16(b, local + 28);
      if (start > size || size - start < compressed) throw Error(Failure::corrupt);
      const std::string_view data = b.substr(size_t(start), size_t(compressed));
      if (method == 8) {
        // A stated size past the cap is refused before anything is allocated.
        if (uncompressed > kMaxEntryBytes) throw Error(Failure::corrupt);
        std::string decoded;
        switch (zipInflate(data, std::max<uint64_t>(uncompressed, 64), &decoded)) {
          case InflateOutcome::done: out[name] = std::move(decoded); break;
          // Also drops an earlier entry of the same name, so the last DEFLATE or stored one
          // decides even when it yields nothing.
          case InflateOutcome::nothing: out.erase(name); break;
          case InflateOutcome::overCap: throw Error(Failure::corrupt);
        }
      } else if (method == 0) {
        if (compressed > kMaxEntryBytes) throw Error(Failure::corrupt);
        out[name] = std::string(data);
      }
    }
    // Extra and comment lengths are not checked here; a step past the end is caught by the test at
    // the top of the next round.
    offset += 46 + n + e + c;
  }
  return out;
}

}  // namespace VXMZipReader
