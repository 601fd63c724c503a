// Font programs a PDF document embeds, through our own readers and builders:
// Type 1 programs converted to CFF, bare CFF data read and wrapped as
// OpenType, and TrueType/OpenType programs rebuilt with a new character map.
//
// The first byte chooses the path, the rest is the program:
//   0  a Type 1 program as stored (PFB, PFA or bare);
//   1  a Type 1 program whose part after "eexec" is given in the clear: it is
//      encrypted here, so that mutations reach the private dictionary and the
//      charstrings instead of scrambling everything behind them;
//   2  bare CFF data (a /FontFile3 program);
//   3  a TrueType or OpenType program given a character map.
// What must hold: a converted Type 1 program is CFF that our own reader reads
// back with the same glyphs and that the font manager opens with that many
// glyphs; what the CFF reader answers stays within the glyph count; every
// built font file has its tables sorted, aligned and inside the file, with
// correct checksums.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "gfx/data.h"
#include "gfx/font_manager.h"
#include "gfx/typeface.h"
#include "pdf/fonts/font_cache.h"
#include "pdf/fonts/opentype_wrap.h"
#include "pdf/fonts/sfnt_tables.h"
#include "pdf/fonts/type1_cff.h"
#include "pdf/fonts/type1_reader.h"
#include "pdf/text/cff_encoding.h"

namespace {

constexpr int kMaxGlyphsChecked = 32;
constexpr uint32_t kTag_head = 0x68656164;
constexpr uint32_t kTag_cmap = 0x636D6170;

uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

gfx::TypefaceRef open_font(const pdff::Bytes& bytes) {
  return gfx::Typeface::MakeFromData(gfx::Data::MakeWithCopy(bytes.data(), bytes.size()));
}

void check_glyphs(const gfx::Typeface& face) {
  const int glyphs = std::min(face.glyphCount(), kMaxGlyphsChecked);
  for (int g = 0; g < glyphs; ++g) {
    FUZZ_CHECK(std::isfinite(face.glyphAdvance(static_cast<uint16_t>(g), 16)));
    if (auto outline = face.glyphOutline(static_cast<uint16_t>(g)))
      for (const gfx::Point& p : outline->points()) FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y));
  }
}

// A whole font file as the builders write it: the table directory sorted by
// tag, every table 4-aligned and inside the file, and, when no tag repeats
// (a rebuilt program keeps the repeats of its input), each table's checksum
// right and the file summing to the magic number when it has a 'head'.
void check_sfnt(const pdff::Bytes& file, uint32_t must_have) {
  FUZZ_CHECK(file.size() >= 12);
  const size_t tables = size_t(file[4]) << 8 | file[5];
  FUZZ_CHECK(tables >= 1 && 12 + 16 * tables <= file.size());
  bool unique = true, has_head = false, has_wanted = false;
  for (size_t i = 0; i < tables; ++i) {
    const uint8_t* rec = file.data() + 12 + 16 * i;
    const uint32_t tag = u32(rec), offset = u32(rec + 8), length = u32(rec + 12);
    if (i > 0) {
      FUZZ_CHECK_MSG(tag >= u32(rec - 16), "table directory not sorted by tag");
      unique = unique && tag != u32(rec - 16);
    }
    FUZZ_CHECK(offset % 4 == 0);
    FUZZ_CHECK(offset >= 12 + 16 * tables && uint64_t(offset) + length <= file.size());
    has_head = has_head || (tag == kTag_head && length >= 12);  // a shorter one is copied as it came
    has_wanted = has_wanted || tag == must_have;
  }
  FUZZ_CHECK(has_wanted);
  if (!unique) return;
  for (size_t i = 0; i < tables; ++i) {
    const uint8_t* rec = file.data() + 12 + 16 * i;
    const uint32_t tag = u32(rec), sum = u32(rec + 4), offset = u32(rec + 8), length = u32(rec + 12);
    if (tag == kTag_head && length >= 12) {
      pdff::Bytes head(file.begin() + offset, file.begin() + offset + length);
      pdff::put_u32(head, 8, 0);  // the checksum is taken with the adjustment zero
      FUZZ_CHECK(pdff::table_checksum(head) == sum);
    } else {
      FUZZ_CHECK_MSG(pdff::table_checksum(file.data() + offset, length) == sum, "table checksum");
    }
  }
  if (has_head) FUZZ_CHECK_MSG(pdff::table_checksum(file) == pdff::kChecksumMagic, "checkSumAdjustment");
}

void check_type1(const uint8_t* data, size_t size) {
  const pdft1::Type1Font font = pdft1::parse_type1_font(data, size);
  FUZZ_CHECK_MSG(font.ok == font.error.empty(), font.error);
  if (!font.ok) {
    FUZZ_CHECK(font.cff.empty());
    return;
  }
  const auto n = static_cast<size_t>(font.glyph_count);
  FUZZ_CHECK(n >= 1 && n <= 0xFFFF);
  FUZZ_CHECK(font.glyph_names.size() == n && font.advance_widths.size() == n);
  FUZZ_CHECK(font.glyph_names[0] == ".notdef");
  FUZZ_CHECK(font.units_per_em >= 16 && font.units_per_em <= 16384);
  FUZZ_CHECK(font.seac_count == static_cast<int32_t>(font.seac.size()));
  for (const auto& [gid, parts] : font.seac)
    FUZZ_CHECK(gid >= 0 && size_t(gid) < n && parts.first >= 0 && size_t(parts.first) < n && parts.second >= 0 &&
               size_t(parts.second) < n);

  // Our CFF reader reads the converted program back: its glyphs by name.
  FUZZ_CHECK(font.cff.size() > 4 && font.cff[0] == 0x01);
  const pdft::CffEncoding enc = pdft::read_cff_encoding(font.cff.data(), font.cff.size());
  FUZZ_CHECK(enc.ok && !enc.cid_keyed);
  FUZZ_CHECK(enc.glyph_count == n);
  for (size_t gid = 1; gid < n; ++gid) {
    auto it = enc.gid_by_name.find(font.glyph_names[gid]);
    FUZZ_CHECK_MSG(it != enc.gid_by_name.end(), font.glyph_names[gid]);
    FUZZ_CHECK(font.glyph_names[it->second] == font.glyph_names[gid]);
  }

  // Wrapped as OpenType, the font manager opens it with all its glyphs.
  const std::map<uint32_t, uint16_t> map{{0x41, static_cast<uint16_t>(n > 1 ? 1 : 0)}};
  const pdff::Bytes wrapped = pdff::wrap_cff_as_opentype(font.cff.data(), font.cff.size(), uint32_t(n),
                                                         font.advance_widths, map, font.units_per_em,
                                                         font.font_name);
  FUZZ_CHECK(!wrapped.empty());
  check_sfnt(wrapped, kTag_cmap);
  gfx::TypefaceRef face = open_font(wrapped);
  FUZZ_CHECK_MSG(face != nullptr, "the font manager refuses a converted Type 1 program");
  FUZZ_CHECK(face->glyphCount() == int(n));
  FUZZ_CHECK(face->unitsPerEm() == font.units_per_em);
  if (n > 1) FUZZ_CHECK(face->charToGlyph(0x41) == 1);
  check_glyphs(*face);
}

// Type 1 text whose part after the first "eexec" is the clear private part:
// encrypted with the eexec key behind four plain bytes, as a bare program.
std::vector<uint8_t> encrypt_after_eexec(const uint8_t* data, size_t size) {
  const std::string text = vxmfuzz::bytes(data, size);
  size_t at = text.find("eexec");
  if (at == std::string::npos) return {data, data + size};
  at += 5;
  while (at < text.size() && (text[at] == '\r' || text[at] == '\n' || text[at] == ' ')) ++at;
  std::vector<uint8_t> out(data, data + at);
  const std::string clear = "\x01\x02\x03\x04" + text.substr(at);
  uint16_t r = pdft1::kEexecKey;
  for (unsigned char p : clear) {
    const auto c = static_cast<uint8_t>(p ^ (r >> 8));
    out.push_back(c);
    r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
  }
  return out;
}

void check_bare_cff(const uint8_t* data, size_t size) {
  const pdft::CffEncoding enc = pdft::read_cff_encoding(data, size);
  if (!enc.ok) return;
  for (const auto& [name, gid] : enc.gid_by_name) FUZZ_CHECK(gid < enc.glyph_count);
  for (const auto& [code, gid] : enc.gid_by_code) FUZZ_CHECK(gid < enc.glyph_count);
  for (const auto& [cid, glyph] : enc.gid_by_cid) FUZZ_CHECK(glyph.cid == cid && glyph.gid < enc.glyph_count);

  const std::vector<uint8_t> bytes(data, data + size);
  if (enc.glyph_count > 0 && size > 3 && data[0] == 0x01) {
    const pdff::Bytes wrapped = pdff::wrap_cff_as_opentype(data, size, enc.glyph_count, {},
                                                           {{0x41, uint16_t(enc.glyph_count - 1)}}, 0, "F");
    FUZZ_CHECK(!wrapped.empty());
    check_sfnt(wrapped, kTag_cmap);
  }
  const pdff::CodeMap codes{{0x42, 1}, {0x10000, 1}};
  if (gfx::TypefaceRef face = pdff::make_cff_typeface(bytes, &gfx::FontManager::Default(), "", &codes))
    check_glyphs(*face);
}

void check_cmap_rebuild(const uint8_t* data, size_t size) {
  const std::map<uint32_t, uint16_t> map{{0x20, 1}, {0x41, 2}, {0xE000, 3}, {0x1F600, 1}};
  const pdff::Bytes rebuilt = pdff::replace_cmap(data, size, map);
  if (rebuilt.empty()) return;
  check_sfnt(rebuilt, kTag_cmap);
  // Whether the font manager then maps through the new table depends on the
  // rest of the program (without a 'head' it may fall back to the CFF's own
  // encoding); the font cache checks that itself.
  if (gfx::TypefaceRef face = open_font(rebuilt)) check_glyphs(*face);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* program = data + 1;
  const size_t length = size - 1;
  switch (data[0] % 4) {
    case 0:
      check_type1(program, length);
      break;
    case 1: {
      const std::vector<uint8_t> encrypted = encrypt_after_eexec(program, length);
      check_type1(encrypted.data(), encrypted.size());
      break;
    }
    case 2:
      check_bare_cff(program, length);
      break;
    default:
      check_cmap_rebuild(program, length);
      break;
  }
  return 0;
}
