#include "models/pdf/pdf_find.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unordered_map>

#include "models/pdf/pdf_model.h"

namespace {

// One user-perceived character of a page or of the query, as numbers: its
// own text, its canonical composition and the composition of its lower-case
// mapping, each an index into the search's table of distinct texts (ASCII
// characters are their own codes).
struct FindChar {
  int32_t raw = 0, composed = 0, lowered = 0;
};

std::u16string findUtf16(const std::string& s) {
  std::u16string out;
  int32_t i = 0;
  const auto n = static_cast<int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    if (c < 0) c = 0xFFFD;  // an invalid sequence
    if (c > 0xFFFF) {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string findUtf8(const std::u16string& s) {
  std::string out;
  int32_t i = 0;
  const auto n = static_cast<int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U16_NEXT(reinterpret_cast<const UChar*>(s.data()), i, n, c);
    uint8_t buf[4];
    int32_t len = 0;
    UBool error = false;
    U8_APPEND(buf, len, 4, c, error);
    if (!error) out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
  }
  return out;
}

// Splits texts into extended grapheme clusters and numbers their forms. One
// per search: the numbers of two searches do not compare.
class FindCharacters {
 public:
  FindCharacters() = default;
  ~FindCharacters() {
    if (breaks_) ubrk_close(breaks_);
  }
  FindCharacters(const FindCharacters&) = delete;
  FindCharacters& operator=(const FindCharacters&) = delete;

  // Whether a character is white space (ASCII blanks, CR LF, the no-break
  // and the other Unicode space separators).
  bool isBlank(const FindChar& c) const {
    if (c.raw < 128) return c.raw == ' ' || c.raw == '\t' || c.raw == '\n' || c.raw == '\r';
    const std::u16string& t = texts_[size_t(c.raw - 128)];
    if (t == u"\r\n") return true;
    return t.size() == 1 && u_isUWhiteSpace(t[0]);
  }

  // Appends the characters of `text` (none for an empty text).
  void append(const std::string& text, std::vector<FindChar>& out) {
    if (appendAscii(text, out)) return;
    // A page repeats its few distinct glyph texts: each is split once.
    auto [memo, added] = split_.try_emplace(text);
    if (added) splitText(text, memo->second);
    out.insert(out.end(), memo->second.begin(), memo->second.end());
  }

  // The text of a character (its raw number) as UTF-8.
  void appendText(const FindChar& c, std::string& out) const {
    if (c.raw < 128)
      out.push_back(char(c.raw));
    else
      out += findUtf8(texts_[size_t(c.raw - 128)]);
  }

 private:
  void splitText(const std::string& text, std::vector<FindChar>& out) {
    const std::u16string units = findUtf16(text);
    if (units.empty()) return;
    UErrorCode status = U_ZERO_ERROR;
    if (!opened_) {
      // Made on the first text beyond ASCII.
      opened_ = true;
      nfc_ = unorm2_getNFCInstance(&status);
      if (U_FAILURE(status)) nfc_ = nullptr;
      status = U_ZERO_ERROR;
      breaks_ = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
      if (U_FAILURE(status)) breaks_ = nullptr;
      status = U_ZERO_ERROR;
    }
    if (breaks_) ubrk_setText(breaks_, reinterpret_cast<const UChar*>(units.data()), int32_t(units.size()), &status);
    if (!breaks_ || U_FAILURE(status)) {
      // Without a break iterator each code point is a character.
      int32_t i = 0;
      while (i < int32_t(units.size())) {
        const int32_t start = i;
        U16_FWD_1(units.data(), i, int32_t(units.size()));
        out.push_back(make(units.substr(size_t(start), size_t(i - start))));
      }
      return;
    }
    int32_t start = ubrk_first(breaks_);
    for (int32_t end = ubrk_next(breaks_); end != UBRK_DONE; start = end, end = ubrk_next(breaks_))
      out.push_back(make(units.substr(size_t(start), size_t(end - start))));
  }

  // Plain ASCII, the common case, without ICU: every character is one byte
  // (CR LF excepted, one character of two) and is its own composition.
  bool appendAscii(const std::string& text, std::vector<FindChar>& out) {
    for (char c : text)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        const int32_t crlf = number(u"\r\n");
        out.push_back({crlf, crlf, crlf});
        ++i;
        continue;
      }
      const int32_t c = static_cast<unsigned char>(text[i]);
      out.push_back({c, c, c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c});
    }
    return true;
  }
  FindChar make(const std::u16string& text) {
    return {number(text), number(compose(text)), number(compose(lower(text)))};
  }
  int32_t number(const std::u16string& text) {
    if (text.size() == 1 && text[0] < 128) return int32_t(text[0]);
    auto [it, added] = numbers_.try_emplace(text, int32_t(texts_.size()) + 128);
    if (added) texts_.push_back(text);
    return it->second;
  }
  std::u16string compose(const std::u16string& s) {
    if (!nfc_) return s;
    UErrorCode status = U_ZERO_ERROR;
    std::u16string out(s.size() + 4, u'\0');
    int32_t n = unorm2_normalize(nfc_, reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()),
                                 reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      status = U_ZERO_ERROR;
      out.assign(size_t(n), u'\0');
      n = unorm2_normalize(nfc_, reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()),
                           reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &status);
    }
    if (U_FAILURE(status)) return s;
    out.resize(size_t(n));
    return out;
  }
  static std::u16string lower(const std::u16string& s) {
    UErrorCode status = U_ZERO_ERROR;
    std::u16string out(s.size() + 4, u'\0');
    int32_t n = u_strToLower(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                             reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      status = U_ZERO_ERROR;
      out.assign(size_t(n), u'\0');
      n = u_strToLower(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                       reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()), "", &status);
    }
    if (U_FAILURE(status)) return s;
    out.resize(size_t(n));
    return out;
  }

  bool opened_ = false;
  const UNormalizer2* nfc_ = nullptr;
  UBreakIterator* breaks_ = nullptr;
  std::unordered_map<std::u16string, int32_t> numbers_;
  std::unordered_map<std::string, std::vector<FindChar>> split_;
  std::vector<std::u16string> texts_;  // the texts numbered from 128 on
};

bool findSame(const FindChar& a, const FindChar& b) { return a.composed == b.composed || a.lowered == b.lowered; }

}  // namespace

std::vector<VXMPdfFindHit> findHitsInGlyphTexts(const std::string& query, int64_t page,
                                                const std::vector<std::string>& glyphTexts,
                                                const std::vector<char>& separators) {
  std::vector<VXMPdfFindHit> hits;
  FindCharacters split;
  std::vector<FindChar> needle;
  split.append(query, needle);
  if (needle.empty()) return hits;
  std::vector<bool> needleBlank;
  for (const FindChar& c : needle) needleBlank.push_back(split.isBlank(c));

  // The page's characters, each glyph's text split on its own, and the glyph
  // each character comes from; a gap the page shows by position alone is a
  // character of its own (glyph -1) that only white space of the query
  // matches and any other character passes over.
  constexpr int64_t kGap = -1;
  std::vector<FindChar> chars;
  std::vector<int64_t> glyphOf;
  chars.reserve(glyphTexts.size());
  glyphOf.reserve(glyphTexts.size());
  for (size_t g = 0; g < glyphTexts.size(); ++g) {
    if (g < separators.size() && separators[g] != 0 && !chars.empty()) {
      const int32_t c = static_cast<unsigned char>(separators[g]);
      chars.push_back({c, c, c});
      glyphOf.push_back(kGap);
    }
    const size_t before = chars.size();
    split.append(glyphTexts[g], chars);
    glyphOf.insert(glyphOf.end(), chars.size() - before, static_cast<int64_t>(g));
  }
  const auto matchAt = [&](size_t i) -> size_t {  // the end of a match from i, or 0
    size_t j = i;
    for (size_t k = 0; k < needle.size(); ++k) {
      while (j < chars.size() && glyphOf[j] == kGap && !needleBlank[k]) ++j;
      if (j >= chars.size()) return 0;
      const bool blank = glyphOf[j] == kGap || split.isBlank(chars[j]);
      if (needleBlank[k] ? !blank : !findSame(chars[j], needle[k])) return 0;
      ++j;
    }
    return j;
  };
  size_t i = 0;
  while (i < chars.size()) {
    // A match starts on a character of the page (a gap only for a query
    // that starts with white space).
    const size_t end = glyphOf[i] == kGap && !needleBlank[0] ? 0 : matchAt(i);
    if (end == 0) {
      ++i;
      continue;
    }
    int64_t first = -1, last = -1;
    std::string text;
    for (size_t j = i; j < end; ++j) {
      if (glyphOf[j] == kGap) {
        // A gap inside the match reads as the page's text shows it.
        if (first >= 0 && j + 1 < end) split.appendText(chars[j], text);
        continue;
      }
      if (first < 0) first = glyphOf[j];
      last = glyphOf[j];
      split.appendText(chars[j], text);
    }
    if (first >= 0) {
      VXMPdfFindHit hit;
      hit.page = page;
      hit.location = first;
      hit.length = last - first + 1;
      hit.text = std::move(text);
      hits.push_back(std::move(hit));
    }
    i = end;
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
    std::vector<char> separators;
    const std::vector<std::string> texts = model.glyphTextsForPageIndex(p, &separators);
    auto pageHits = findHitsInGlyphTexts(query, p, texts, separators);
    hits.insert(hits.end(), std::make_move_iterator(pageHits.begin()), std::make_move_iterator(pageHits.end()));
  }
  return hits;
}
