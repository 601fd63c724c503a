// The Word export's reading order and paragraphs over a page's glyph table
// laid out by the input, in records of eight bytes:
// - a glyph (first byte below 0xf0): x and y in quarter points (two bytes
//   each, little-endian, signed), its size (1 to 64 points, in quarters
//   above 16), the letter it draws (a space, a digit, a letter, a hyphen,
//   a spacing accent or none), its direction (most records run left to
//   right; others turned a quarter, a half, a few degrees or at any angle)
//   and its face (one of four), with its width and advance from the size;
//   a glyph starts a new text object when its first byte's top bit is set;
// - a rule the page paints (first byte 0xf0 to 0xfe): two corners in
//   quarter points, one byte each way in points, a box's outline from 0xf8.
// At most 1,500 glyphs. What must hold: every glyph of the table is in
// exactly one line of one paragraph; a paragraph's pieces name its glyphs
// once each, in its lines' order; the lines' extents are finite where the
// glyphs are; the body written is as many paragraphs as the export counts,
// each opened and closed, and holds no byte XML refuses.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "pdf/docx/export.h"
#include "pdf/docx/reading_order.h"
#include "pdf/text/glyph_table.h"

namespace vt = vxm_pdftext;

namespace {

constexpr size_t kRecord = 8;
constexpr size_t kMaxGlyphs = 1500;

int16_t signed16(const uint8_t* p) { return static_cast<int16_t>(uint16_t(p[0]) | uint16_t(p[1]) << 8); }

const char* letter_of(uint8_t b) {
  static const char* const kLetters[] = {" ", "a", "b", "e", "i", "o", "u", "n", "s", "t", "A", "B", "T", "W",
                                         "1", "2", "7", "0", "-", ".", ",", ":", "\xc2\xa8", "\xcc\x81", "\xc2\xb4",
                                         "v", "x", "i", "I", "V", "\xe2\x80\xa2", ""};
  return kLetters[b % (sizeof kLetters / sizeof kLetters[0])];
}

void direction_of(uint8_t b, double& dx, double& dy) {
  double angle = 0;
  switch (b >> 5) {
    case 0: case 1: case 2: case 3: angle = 0; break;
    case 4: angle = 90; break;
    case 5: angle = (b & 1) ? 180 : 270; break;
    case 6: angle = double(int(b & 0x1f) - 16) / 4; break;  // a few degrees askew
    default: angle = (b & 0x1f) * (360.0 / 32); break;
  }
  dx = std::round(std::cos(angle * M_PI / 180) * 1e6) / 1e6;
  dy = std::round(std::sin(angle * M_PI / 180) * 1e6) / 1e6;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vt::GlyphTable table;
  table.faces.resize(4);
  table.faces[1].font_name = "Courier-Bold";
  table.faces[1].weight = 700;
  table.faces[2].font_name = "Times-Italic";
  table.faces[2].italic = true;
  table.faces[3].font_name = "Helvetica";
  table.faces[3].fill_kind = 1;
  table.faces[3].fill = {0.2, 0.4, 0.9};
  std::vector<pdfdocx::ReadingRule> rules;
  for (size_t at = 0; at + kRecord <= size; at += kRecord) {
    const uint8_t* r = data + at;
    if (r[0] >= 0xf0 && r[0] != 0xff) {
      pdfdocx::ReadingRule rule;
      rule.x0 = signed16(r + 1) / 4.0;
      rule.y0 = signed16(r + 3) / 4.0;
      rule.x1 = rule.x0 + r[5];
      rule.y1 = rule.y0 + r[6];
      rule.box = r[0] >= 0xf8;
      rules.push_back(rule);
      continue;
    }
    if (table.glyphs.size() == kMaxGlyphs) break;
    vt::Glyph g;
    g.x = signed16(r + 1) / 4.0;
    g.y = signed16(r + 3) / 4.0;
    g.size = r[5] <= 64 ? std::max<double>(r[5], 1) : 16 + (r[5] - 64) / 4.0;
    g.text = letter_of(r[6]);
    direction_of(r[7], g.dir_x, g.dir_y);
    g.face = int32_t(r[0] & 3);
    g.width = 0.6 * g.size;
    g.spacing = (r[0] & 4) ? 0.1 * g.size : 0;
    g.advance = g.width + g.spacing;
    const bool starts_object = table.glyphs.empty() || (r[0] & 0x80);
    if (starts_object) {
      vt::Block block;
      block.x = g.x;
      block.y = g.y;
      block.size = g.size;
      block.dir_x = g.dir_x;
      block.dir_y = g.dir_y;
      table.blocks.push_back(block);
    }
    g.block = table.blocks.size() - 1;
    g.run = (r[0] >> 3) & 3;
    g.element = int32_t(table.glyphs.size());
    table.glyphs.push_back(std::move(g));
  }
  vt::build_lines(table);

  const std::vector<pdfdocx::ReadingParagraph> paragraphs = pdfdocx::reading_paragraphs(table, rules);
  std::vector<int> seen(table.glyphs.size(), 0);
  for (const pdfdocx::ReadingParagraph& p : paragraphs) {
    std::vector<uint64_t> order;
    for (const pdfdocx::ReadingLine& line : p.lines) {
      FUZZ_CHECK(std::isfinite(line.left) && std::isfinite(line.right) && std::isfinite(line.baseline));
      for (uint64_t i : line.glyphs) {
        FUZZ_CHECK_MSG(i < table.glyphs.size(), "a line names glyph " + std::to_string(i));
        ++seen[i];
        order.push_back(i);
      }
    }
    const auto pieces = pdfdocx::reading_paragraph_pieces(table, p);
    FUZZ_CHECK_MSG(pieces.size() == order.size(), std::to_string(pieces.size()) + " pieces of " +
                                                       std::to_string(order.size()) + " glyphs");
    for (size_t k = 0; k < pieces.size(); ++k) FUZZ_CHECK(pieces[k].first == order[k]);
  }
  for (size_t i = 0; i < seen.size(); ++i)
    FUZZ_CHECK_MSG(seen[i] == 1, "glyph " + std::to_string(i) + " read " + std::to_string(seen[i]) + " times");

  pdfdocx::DocxBuilder builder;
  builder.detectHeadings = size % 2 == 1;
  std::string body;
  pdfdocx::DocxReport report;
  const bool wrote = pdfdocx::vxm_docx_page_paragraphs(table, builder, body, report, rules);
  size_t opened = 0, closed = 0;
  for (size_t at = body.find("<w:p>"); at != std::string::npos; at = body.find("<w:p>", at + 1)) ++opened;
  for (size_t at = body.find("</w:p>"); at != std::string::npos; at = body.find("</w:p>", at + 1)) ++closed;
  FUZZ_CHECK_MSG(opened == closed && int64_t(opened) == report.paragraphs,
                 std::to_string(opened) + " opened, " + std::to_string(closed) + " closed, " +
                     std::to_string(report.paragraphs) + " counted");
  FUZZ_CHECK(wrote == (opened > 0));
  for (unsigned char c : body) FUZZ_CHECK(c >= 0x20 || c == '\t' || c == '\n' || c == '\r');
  return 0;
}
