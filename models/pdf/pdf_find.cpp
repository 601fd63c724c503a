#include "models/pdf/pdf_find.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "models/pdf/pdf_model.h"

namespace {

// The code points of UTF-8 text (an invalid sequence gives U+FFFD).
void appendCodePoints(const std::string& s, std::vector<UChar32>& out) {
  int32_t i = 0;
  const auto n = static_cast<int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    out.push_back(c < 0 ? 0xFFFD : c);
  }
}

void appendUtf8(UChar32 c, std::string& out) {
  uint8_t buf[4];
  int32_t len = 0;
  UBool error = false;
  U8_APPEND(buf, len, 4, c, error);
  if (!error) out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
}

}  // namespace

std::vector<VXMPdfFindHit> findHitsInGlyphTexts(const std::string& query, int64_t page,
                                                const std::vector<std::string>& glyphTexts) {
  std::vector<UChar32> needle;
  appendCodePoints(query, needle);
  std::vector<VXMPdfFindHit> hits;
  if (needle.empty()) return hits;
  for (UChar32& c : needle) c = u_tolower(c);

  std::vector<UChar32> chars;
  std::vector<int64_t> glyphOf;  // the glyph each character comes from
  for (size_t g = 0; g < glyphTexts.size(); ++g) {
    const size_t before = chars.size();
    appendCodePoints(glyphTexts[g], chars);
    glyphOf.insert(glyphOf.end(), chars.size() - before, static_cast<int64_t>(g));
  }
  size_t i = 0;
  while (i + needle.size() <= chars.size()) {
    size_t k = 0;
    while (k < needle.size() && u_tolower(chars[i + k]) == needle[k]) ++k;
    if (k < needle.size()) {
      ++i;
      continue;
    }
    VXMPdfFindHit hit;
    hit.page = page;
    hit.location = glyphOf[i];
    hit.length = glyphOf[i + needle.size() - 1] - hit.location + 1;
    for (size_t j = i; j < i + needle.size(); ++j) appendUtf8(chars[j], hit.text);
    hits.push_back(std::move(hit));
    i += needle.size();
  }
  return hits;
}

std::vector<VXMPdfFindHit> pdfFindHits(const std::string& query, int64_t pageIndex, bool allPages,
                                       VXMPdfModel& model) {
  std::vector<VXMPdfFindHit> hits;
  if (query.empty()) return hits;
  const int64_t count = model.pageCount();
  const int64_t first = allPages ? 0 : pageIndex, last = allPages ? count - 1 : pageIndex;
  if (!allPages && (pageIndex < 0 || pageIndex >= count)) return hits;
  for (int64_t p = first; p <= last; ++p) {
    auto pageHits = findHitsInGlyphTexts(query, p, model.perGlyphTextForPageIndex(p));
    hits.insert(hits.end(), std::make_move_iterator(pageHits.begin()), std::make_move_iterator(pageHits.end()));
  }
  return hits;
}
