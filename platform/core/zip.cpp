/*
 * Builds the archive in one string in memory. makeSingleFileZip checks the limits, takes the CRC
 * of the raw bytes, tries zipDeflate and picks the deflated or the raw bytes as the entry's body.
 * Only then, with the lengths known, does it write the local header, name and body, the central
 * header with the name again, and the end record. The zipPut helpers append, so the order of the
 * calls is the layout of the archive.
 */
#include "platform/core/zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace {

constexpr uint64_t kZipMaxData = 4294967279ull;

// Appends the low 16 bits, least significant byte first whatever the host's byte order: 0x4b50
// goes out as 50 4B, the letters PK.
void zipPut16(std::string& out, uint32_t v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}
void zipPut32(std::string& out, uint32_t v) {
  zipPut16(out, v & 0xFFFF);
  zipPut16(out, v >> 16);
}

// Raw deflate of all of data; false when zlib fails.
bool zipDeflate(std::string_view data, std::string& out) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  size_t fed = 0;
  char buffer[1 << 16];
  int rc = Z_OK;
  do {
    if (z.avail_in == 0 && fed < data.size()) {
      // avail_in is a 32-bit count, so larger data goes in by pieces of at most 1 GiB.
      const size_t chunk = std::min<size_t>(data.size() - fed, 1u << 30);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + fed));
      z.avail_in = uInt(chunk);
      fed += chunk;
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = deflate(&z, fed == data.size() ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR) break;
    out.append(buffer, sizeof buffer - z.avail_out);
    // Give up as soon as deflating no longer pays: the entry is then stored.
    if (out.size() >= data.size()) break;
  } while (rc != Z_STREAM_END);
  deflateEnd(&z);
  // Z_OK is also how the early break can end, with out holding an unfinished stream; the caller's
  // size comparison is what rejects it.
  return rc == Z_STREAM_END || rc == Z_OK || rc == Z_BUF_ERROR;
}

}  // namespace

std::optional<std::string> makeSingleFileZip(std::string_view name, std::string_view data) {
  if (name.empty() || name.size() > 65535 || data.size() > kZipMaxData) return std::nullopt;
  uLong crc = crc32_z(0L, Z_NULL, 0);
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data.data()), data.size());
  std::string deflated;
  const bool shrinks = !data.empty() && zipDeflate(data, deflated) && deflated.size() < data.size();
  const std::string_view body = shrinks ? std::string_view(deflated) : data;
  const uint16_t method = shrinks ? 8 : 0;
  const uint64_t localSize = 30 + name.size() + body.size();
  const uint64_t centralSize = 46 + name.size();
  // The name is written twice, beside fixed parts of 30, 46 and 22 bytes: a one-byte name with
  // 1,000 stored bytes makes 1,100. This bound also keeps the 32-bit casts below from losing bits.
  if (localSize + centralSize + 22 > 0xFFFFFFFFull) return std::nullopt;

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int year = std::max(local.tm_year + 1900, 1980);
  // Day from bit 0, month from bit 5, years since 1980 from bit 9: 15 March 2024 gives 44 * 512 +
  // 3 * 32 + 15 = 22639.
  const uint32_t dosDate = uint32_t(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  const uint32_t dosTime = uint32_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  constexpr uint32_t kUtf8Name = 1u << 11;

  std::string out;
  out.reserve(size_t(localSize + centralSize + 22));
  // The fields the local and the central header share, from the version
  // needed (deflate) to the extra field's length (none).
  auto entryFields = [&] {
    zipPut16(out, 20);
    zipPut16(out, kUtf8Name);
    zipPut16(out, method);
    zipPut16(out, dosTime);
    zipPut16(out, dosDate);
    zipPut32(out, uint32_t(crc));
    zipPut32(out, uint32_t(body.size()));
    zipPut32(out, uint32_t(data.size()));
    zipPut16(out, uint32_t(name.size()));
    zipPut16(out, 0);
  };
  zipPut32(out, 0x04034b50);
  entryFields();
  out.append(name);
  out.append(body);

  const uint32_t central = uint32_t(out.size());
  zipPut32(out, 0x02014b50);
  zipPut16(out, (3u << 8) | 20);  // made by: Unix, 2.0
  entryFields();
  zipPut16(out, 0);  // comment
  zipPut16(out, 0);  // disk
  zipPut16(out, 0);  // internal attributes
  zipPut32(out, 0100644u << 16);  // a regular file, rw-r--r--
  zipPut32(out, 0);  // the local header's offset
  out.append(name);
  const uint32_t centralBytes = uint32_t(out.size()) - central;

  zipPut32(out, 0x06054b50);
  zipPut16(out, 0);
  zipPut16(out, 0);
  zipPut16(out, 1);
  zipPut16(out, 1);
  zipPut32(out, centralBytes);
  zipPut32(out, central);
  zipPut16(out, 0);
  return out;
}
