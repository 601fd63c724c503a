#include "services/ai/ai_text.h"

#include <QString>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <vector>

namespace {

// True when every character is one byte: ASCII without a carriage return
// (CR LF is one character).
bool aiTextIsPlainASCII(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') return false;
  return true;
}

// The text as UTF-16, each unit with the offset of the bytes its code point
// came from (and the size after the last): a byte that starts no valid
// sequence becomes U+FFFD on its own, so every offset is one of the text's.
QString aiTextDecode(std::string_view bytes, std::vector<std::size_t>& offsets) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  offsets.reserve(bytes.size() + 1);
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size;) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t length = c < 0x80 ? 1 : c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    char32_t point = length == 1 ? c : length == 2 ? c & 0x1f : length == 3 ? c & 0x0f : c & 0x07;
    bool valid = length != 0 && i + length <= size;
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      valid = (next & 0xc0) == 0x80;
      point = point << 6 | (next & 0x3f);
    }
    if (valid && length == 3) valid = point >= 0x800 && (point < 0xd800 || point > 0xdfff);
    if (valid && length == 4) valid = point >= 0x10000 && point <= 0x10ffff;
    if (!valid) {
      point = 0xfffd;
      length = 1;
    }
    if (point >= 0x10000) {
      out += QChar(QChar::highSurrogate(point));
      out += QChar(QChar::lowSurrogate(point));
      offsets.push_back(i);
      offsets.push_back(i);
    } else {
      out += QChar(static_cast<char16_t>(point));
      offsets.push_back(i);
    }
    i += length;
  }
  offsets.push_back(size);
  return out;
}

// Calls visit with the byte offset where each character ends, in order,
// until it answers false.
template <typename Visit>
void aiTextWalk(std::string_view bytes, Visit visit) {
  if (aiTextIsPlainASCII(bytes)) {
    for (std::size_t end = 1; end <= bytes.size(); ++end)
      if (!visit(end)) return;
    return;
  }
  std::vector<std::size_t> offsets;
  const QString text = aiTextDecode(bytes, offsets);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.toStart();
  for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary())
    if (at > 0 && !visit(offsets[static_cast<std::size_t>(at)])) return;
}

}  // namespace

std::size_t vxmAICharCount(std::string_view utf8) {
  if (aiTextIsPlainASCII(utf8)) return utf8.size();
  std::size_t count = 0;
  aiTextWalk(utf8, [&](std::size_t) {
    ++count;
    return true;
  });
  return count;
}

std::size_t vxmAICharEnd(std::string_view text, std::size_t n) {
  if (n == 0) return 0;
  // The first n characters are n bytes when the byte after them starts no
  // longer character either.
  if (aiTextIsPlainASCII(text.substr(0, std::min(text.size(), n + 1)))) return std::min(text.size(), n);
  std::size_t seen = 0, end = text.size();
  aiTextWalk(text, [&](std::size_t at) {
    if (++seen < n) return true;
    end = at;
    return false;
  });
  return end;
}

std::string vxmAICharPrefix(std::string_view text, std::size_t n) { return std::string(text.substr(0, vxmAICharEnd(text, n))); }

std::string vxmAICharCut(std::string_view text, std::size_t limit, std::size_t keep, std::string_view marker) {
  keep = std::min(keep, limit);
  std::size_t seen = 0, kept = 0;
  bool over = false;
  aiTextWalk(text, [&](std::size_t at) {
    if (++seen == keep) kept = at;
    over = seen > limit;
    return !over;
  });
  if (!over) return std::string(text);
  return std::string(text.substr(0, kept)).append(marker);
}

bool vxmAIIsUTF8(std::string_view bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  (void)text;
  return !decoder.hasError();
}
