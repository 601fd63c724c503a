// Word documents and their ZIP container, as the Office import reads them.
// The first byte chooses what the rest is:
// - a whole package (the ZIP reader, then the document, style and numbering
//   parts);
// - the three parts, cut at each "\n--\n" (the document part, the styles,
//   the numbering), packed by the target into an archive of deflated entries
//   and read as a package, so that mutations reach the XML;
// - raw DEFLATE data with a stated size.
// What must hold: a package reads into styled text or is refused with the
// readers' own errors; the entries read are only those asked for, each
// within the entry limit; the styled text's runs and paragraphs lie in
// order inside the text without overlapping, each table cell names one of
// its tables, sizes and spacings are finite and fonts are sized above 0,
// colours lie in 0...1; the page's size and margins are finite. Inflated
// data is no larger than its stated size (at least 64 bytes) nor the entry
// limit, and deflated again inflates back to itself.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "pdfui/imports/docx_reader.h"
#include "pdfui/imports/zip_reader.h"
#include "tests/pdfui/imports/zip_builder.h"

namespace {

const std::set<std::string> kWordParts = {"word/document.xml", "word/styles.xml", "word/numbering.xml"};

bool unit(double v) { return std::isfinite(v) && v >= 0 && v <= 1; }

void check_color(const std::optional<VXMTextColor>& c) {
  if (c) FUZZ_CHECK(unit(c->red) && unit(c->green) && unit(c->blue) && unit(c->alpha));
}

void check_styled(const VXMDocxReader::Output& out) {
  const VXMStyledText& t = out.text;
  size_t end = 0;
  for (const VXMStyledText::Run& r : t.runs) {
    FUZZ_CHECK(r.start >= end && r.start < r.end && r.end <= t.text.size());
    end = r.end;
    const VXMTextFont& f = r.attributes.font;
    FUZZ_CHECK_MSG(std::isfinite(f.size) && f.size > 0, std::to_string(f.size));
    FUZZ_CHECK(!f.family.empty() && f.weight >= 0 && f.weight <= 15);
    check_color(r.attributes.color);
  }
  end = 0;
  for (const VXMStyledText::Paragraph& p : t.paragraphs) {
    FUZZ_CHECK(p.start >= end && p.start <= p.end && p.end <= t.text.size());
    end = p.end;
    const VXMParagraphStyle& s = p.style;
    for (double v : {s.spaceBefore, s.paragraphSpacing, s.headIndent, s.firstLineHeadIndent, s.defaultTabInterval})
      FUZZ_CHECK(std::isfinite(v));
    for (double stop : s.tabStops) FUZZ_CHECK(std::isfinite(stop));
    if (s.block) {
      FUZZ_CHECK(s.block->table >= 0 && size_t(s.block->table) < t.tables.size());
      FUZZ_CHECK(s.block->row >= 0 && s.block->column >= 0 && s.block->rowSpan >= 1 && s.block->columnSpan >= 1);
      FUZZ_CHECK(std::isfinite(s.block->borderWidth) && std::isfinite(s.block->padding));
      check_color(s.block->borderColor);
    }
  }
  for (const VXMTextTable& table : t.tables) FUZZ_CHECK(table.columns >= 1);
  if (out.paper) FUZZ_CHECK(std::isfinite(out.paper->width) && std::isfinite(out.paper->height));
  if (out.margins)
    for (double v : {out.margins->top, out.margins->left, out.margins->bottom, out.margins->right})
      FUZZ_CHECK(std::isfinite(v));
}

void package(std::string_view bytes) {
  try {
    const std::map<std::string, std::string> entries = VXMZipReader::readEntries(bytes, kWordParts);
    for (const auto& [name, data] : entries) {
      FUZZ_CHECK_MSG(kWordParts.count(name), name);
      FUZZ_CHECK(!data.empty() && data.size() <= VXMZipReader::kMaxEntryBytes);
    }
  } catch (const VXMZipReader::Error&) {
  }
  try {
    check_styled(VXMDocxReader::readData(bytes));
  } catch (const VXMDocxReader::Error&) {
  } catch (const VXMZipReader::Error&) {
  }
}

void parts(const std::string& text) {
  std::vector<std::string> pieces;
  for (size_t at = 0; pieces.size() < 3;) {
    const size_t cut = text.find("\n--\n", at);
    pieces.push_back(text.substr(at, cut == std::string::npos ? std::string::npos : cut - at));
    if (cut == std::string::npos) break;
    at = cut + 4;
  }
  static const char* const kNames[] = {"word/document.xml", "word/styles.xml", "word/numbering.xml"};
  std::vector<ziptest::Entry> entries;
  for (size_t i = 0; i < pieces.size(); ++i) entries.push_back({kNames[i], pieces[i]});
  package(ziptest::build(entries).bytes);
}

void deflated(std::string_view bytes) {
  if (bytes.size() < 4) return;
  const uint64_t stated = uint64_t(uint8_t(bytes[0])) << 16 | uint64_t(uint8_t(bytes[1])) << 8 | uint8_t(bytes[2]);
  const std::optional<std::string> out = VXMZipReader::inflate(bytes.substr(3), stated);
  if (!out) return;
  FUZZ_CHECK(out->size() <= std::max<uint64_t>(stated, 64) && out->size() <= VXMZipReader::kMaxEntryBytes);
  if (out->empty()) return;
  const std::optional<std::string> again = VXMZipReader::inflate(ziptest::rawDeflate(*out), out->size());
  FUZZ_CHECK(again && *again == *out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text = vxmfuzz::bytes(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      package(text);
      break;
    case 1:
      parts(text);
      break;
    default:
      deflated(text);
      break;
  }
  return 0;
}
