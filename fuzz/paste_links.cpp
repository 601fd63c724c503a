// What a paste reads from outside: the pasteboard's text as a link to an SVG
// file, what the link's server answers, and the colour mode voted for a
// pasted drawing or PDF page. The first byte chooses; the rest is the text.
// - A pasted link is taken only as an http or https address with a host and
//   a path ending ".svg", written as an address that reads back the same.
// - A download is imported only when it transferred whole with a success
//   (or without HTTP), as UTF-8 text that is SVG by its type or its start;
//   that text is the body itself when the body is UTF-8.
// - A drawing's colour mode is its own attribute's, else cmyk exactly when
//   it uses one of its CMYK swatches.
// - A PDF page's vote answers the same twice and never throws; a content
//   stream's counts never fall.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <QString>
#include <QStringDecoder>
#include <QUrl>

#include "app/controller/doc_manager.h"
#include "app/paste/color_mode_vote.h"
#include "app/paste/svg_link.h"
#include "fuzz/check.h"
#include "platform/core/pasteboard.h"

namespace {

bool paste_links_utf8(std::string_view bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  [[maybe_unused]] const QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  return !utf8.hasError();
}

void pasted_link(const std::string& text) {
  VXMMemoryPasteboard pasteboard;
  pasteboard.clearAndWrite({{std::string(kVXMPlainStringPasteboardType), text}});
  const std::optional<std::string> link = VXMDocManager::svgLinkOnPasteboard(pasteboard);
  if (!link) return;
  const QUrl url(QString::fromStdString(*link), QUrl::StrictMode);
  FUZZ_CHECK_MSG(url.isValid(), *link);
  const QString scheme = url.scheme().toLower();
  FUZZ_CHECK(scheme == "http" || scheme == "https");
  FUZZ_CHECK(!url.host().isEmpty() && url.path().toLower().endsWith(".svg"));
  FUZZ_CHECK_SAME(*link, url.toString(QUrl::FullyEncoded).toStdString());
}

// The answer's first byte: bit 0 too large, bit 1 transferred, bit 2 HTTP,
// bits 3-7 the status's hundreds and tens (0 to 310); then its type up to a
// line feed, then its body.
void download(const std::string& text) {
  if (text.empty()) return;
  const auto flags = static_cast<unsigned char>(text[0]);
  VXMLinkDownload d;
  d.tooLarge = flags & 1;
  d.transferred = flags & 2;
  d.http = flags & 4;
  d.status = (flags >> 3) * 10;
  const size_t lf = text.find('\n', 1);
  d.mimeType = text.substr(1, lf == std::string::npos ? std::string::npos : lf - 1);
  if (lf != std::string::npos) d.body = text.substr(lf + 1);
  const VXMSVGLinkAnswer answer = vxmSVGLinkAnswer(d, "https://example.org/a.svg");
  if (!answer.text) return;
  FUZZ_CHECK(!d.tooLarge && d.transferred && (!d.http || (d.status >= 200 && d.status <= 299)));
  FUZZ_CHECK(!answer.text->empty() && paste_links_utf8(*answer.text));
  if (paste_links_utf8(d.body)) FUZZ_CHECK(*answer.text == d.body);
  if (d.mimeType.find("image/svg+xml") == std::string::npos) FUZZ_CHECK(answer.text->find("<svg") != std::string::npos);
}

void drawing_mode(const std::string& svg) {
  const VXMColorMode mode = svgDocumentColorMode(svg);
  FUZZ_CHECK(mode == VXMColorMode::cmyk || mode == VXMColorMode::rgb);
  if (svg.find("data-vxm-color-mode=\"") == std::string::npos)
    FUZZ_CHECK((mode == VXMColorMode::cmyk) == usedCMYKSwatches(svg));
}

void content_vote(const std::string& content) {
  VXMPDFColorVote vote;
  scanContentStreamColors(content, vote);
  FUZZ_CHECK(vote.cmyk >= 0 && vote.rgb >= 0);
  const VXMPDFColorVote once = vote;
  scanContentStreamColors(content, vote);
  FUZZ_CHECK(vote.cmyk == 2 * once.cmyk && vote.rgb == 2 * once.rgb);
}

void page_vote(const std::string& pdf, int64_t page) {
  const std::optional<VXMColorMode> first = detectPDFPageColorMode(pdf, page);
  FUZZ_CHECK(detectPDFPageColorMode(pdf, page) == first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text = vxmfuzz::bytes(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      pasted_link(text);
      break;
    case 1:
      download(text);
      break;
    case 2:
      drawing_mode(text);
      break;
    case 3:
      content_vote(text);
      break;
    default:
      // The page by the rest of the first byte: 0 (the first) to 51.
      page_vote(text, data[0] / 5);
      break;
  }
  return 0;
}
