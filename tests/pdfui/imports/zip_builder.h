// ZIP archives made in code for the readers' tests: entries stored or
// deflated (raw DEFLATE through zlib), in the order given, with the central
// directory and end record after them. Fields can be bent afterwards through
// the offsets the builder reports.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ziptest {

struct Entry {
  std::string name;
  std::string data;
  bool deflate = true;
  // Sizes written into the central header; the real ones when negative.
  int64_t statedUncompressed = -1;
  int64_t statedCompressed = -1;
};

inline std::string rawDeflate(const std::string& data) {
  z_stream s{};
  deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, uLong(data.size())) + 16, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = uInt(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = uInt(out.size());
  deflate(&s, Z_FINISH);
  out.resize(out.size() - s.avail_out);
  deflateEnd(&s);
  return out;
}

inline void put16(std::string& b, uint32_t v) {
  b += char(v & 0xFF);
  b += char((v >> 8) & 0xFF);
}
inline void put32(std::string& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

struct Archive {
  std::string bytes;
  std::vector<size_t> localOffsets, centralOffsets;
  size_t endRecord = 0;
};

inline Archive build(const std::vector<Entry>& entries, const std::string& comment = {}) {
  Archive a;
  std::string central;
  for (const Entry& e : entries) {
    const std::string payload = e.deflate ? rawDeflate(e.data) : e.data;
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
    a.localOffsets.push_back(a.bytes.size());
    const size_t local = a.bytes.size();
    a.bytes += "PK\x03\x04";
    put16(a.bytes, 20);
    put16(a.bytes, 0);
    put16(a.bytes, e.deflate ? 8 : 0);
    put32(a.bytes, 0);
    put32(a.bytes, crc);
    put32(a.bytes, uint32_t(payload.size()));
    put32(a.bytes, uint32_t(e.data.size()));
    put16(a.bytes, uint32_t(e.name.size()));
    put16(a.bytes, 0);
    a.bytes += e.name;
    a.bytes += payload;
    std::string c = "PK\x01\x02";
    put16(c, 20);
    put16(c, 20);
    put16(c, 0);
    put16(c, e.deflate ? 8 : 0);
    put32(c, 0);
    put32(c, crc);
    put32(c, e.statedCompressed >= 0 ? uint32_t(e.statedCompressed) : uint32_t(payload.size()));
    put32(c, e.statedUncompressed >= 0 ? uint32_t(e.statedUncompressed) : uint32_t(e.data.size()));
    put16(c, uint32_t(e.name.size()));
    put16(c, 0);
    put16(c, 0);
    put16(c, 0);
    put16(c, 0);
    put32(c, 0);
    put32(c, uint32_t(local));
    c += e.name;
    central += c;
  }
  const size_t cdOffset = a.bytes.size();
  size_t at = cdOffset;
  for (const Entry& e : entries) {
    a.centralOffsets.push_back(at);
    at += 46 + e.name.size();
  }
  a.bytes += central;
  a.endRecord = a.bytes.size();
  a.bytes += "PK\x05\x06";
  put16(a.bytes, 0);
  put16(a.bytes, 0);
  put16(a.bytes, uint32_t(entries.size()));
  put16(a.bytes, uint32_t(entries.size()));
  put32(a.bytes, uint32_t(central.size()));
  put32(a.bytes, uint32_t(cdOffset));
  put16(a.bytes, uint32_t(comment.size()));
  a.bytes += comment;
  return a;
}

// Overwrites four bytes little-endian at an offset.
inline void poke32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// A Word package of the three parts the reader takes (absent parts left out).
inline std::string docx(const std::string& document, const std::string& styles = {},
                        const std::string& numbering = {}) {
  std::vector<Entry> entries = {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", document}};
  if (!styles.empty()) entries.push_back({"word/styles.xml", styles});
  if (!numbering.empty()) entries.push_back({"word/numbering.xml", numbering});
  return build(entries).bytes;
}

}  // namespace ziptest
