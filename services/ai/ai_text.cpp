#include "services/ai/ai_text.h"

#include <QString>
#include <algorithm>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace {

// The UTF-16 offsets of the grapheme boundaries after each character.
template <typename Visit>
void aiTextWalk(const QString& text, Visit visit) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.toStart();
  while (finder.toNextBoundary() != -1)
    if (!visit(finder.position())) return;
}

// True when every character is one byte: ASCII without a carriage return
// (CR LF is one character).
bool aiTextIsPlainASCII(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') return false;
  return true;
}

}  // namespace

std::size_t vxmAICharCount(std::string_view utf8) {
  if (aiTextIsPlainASCII(utf8)) return utf8.size();
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  std::size_t count = 0;
  aiTextWalk(text, [&](qsizetype) {
    ++count;
    return true;
  });
  return count;
}

std::string vxmAICharPrefix(std::string_view utf8, std::size_t n) {
  if (aiTextIsPlainASCII(utf8.substr(0, std::min(utf8.size(), n + 1)))) return std::string(utf8.substr(0, n));
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  if (n == 0) return {};
  qsizetype end = text.size();
  std::size_t seen = 0;
  aiTextWalk(text, [&](qsizetype position) {
    if (++seen < n) return true;
    end = position;
    return false;
  });
  return text.left(end).toStdString();
}

bool vxmAIIsUTF8(std::string_view bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  (void)text;
  return !decoder.hasError();
}
