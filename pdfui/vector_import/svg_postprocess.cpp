#include "pdfui/vector_import/svg_postprocess.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <map>

#include "app/paste/page_raster.h"
#include "gfx/data.h"
#include "gfx/font_manager.h"
#include "gfx/typeface.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/scene.h"

namespace VXMPDFVectorImporter {

namespace {

using tolvendi::ALog;
using tolvendi::tlog_level;

const char* const kFontFaceRule =
    R"re(@font-face\s*\{[^}]*?font-family:\s*["']([^"']+)["'][^}]*?src:\s*url\(\s*data:([^;,)]*);base64,\s*([A-Za-z0-9+/=\s]+?)\s*\)[^}]*?\})re";

std::string postReplaceAll(std::string s, const std::string& from, const std::string& to) {
  if (from.empty()) return s;
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

}  // namespace

bool registerEmbeddedFace(const std::string& data, const std::string& postScriptName) {
  gfx::FontManager& fonts = gfx::FontManager::Default();
  fonts.registerDataFace(gfx::Data::MakeWithCopy(data.data(), data.size()));
  const gfx::TypefaceRef resolved = fonts.matchPostScriptName(postScriptName);
  return resolved && resolved->postScriptName() == postScriptName;
}

AdoptedFaces adoptEmbeddedFonts(std::string& svg, std::set<std::string>& registeredFaces) {
  AdoptedFaces answer;
  const QRegularExpression rule(QString::fromLatin1(kFontFaceRule), QRegularExpression::DotMatchesEverythingOption);
  if (!rule.isValid()) return answer;
  const QString text = QString::fromStdString(svg);
  std::map<std::string, std::string> rename;
  QRegularExpressionMatchIterator it = rule.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    ++answer.found;
    const std::string family = m.captured(1).toStdString();
    QByteArray base64 = m.captured(3).toLatin1();
    base64.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "").replace('\f', "").replace('\v', "");
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(base64, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    gfx::TypefaceRef face;
    std::string data;
    if (decoded && !decoded.decoded.isEmpty()) {
      data.assign(decoded.decoded.constData(), size_t(decoded.decoded.size()));
      face = gfx::Typeface::MakeFromData(gfx::Data::MakeWithCopy(data.data(), data.size()), 0);
    }
    if (!face || face->postScriptName().empty()) {
      ALog.generic_log("PDF vector import: embedded face " + family +
                           " could not be decoded \u2014 its text keeps a system fallback",
                       tlog_level::warning);
      continue;
    }
    const std::string ps = face->postScriptName();
    if (!registeredFaces.count(ps)) {
      if (!registerEmbeddedFace(data, ps)) {
        const gfx::TypefaceRef now = gfx::FontManager::Default().matchPostScriptName(ps);
        ALog.generic_log("PDF vector import: CoreText did not adopt " + ps + " (resolves to " +
                             (now ? now->postScriptName() : std::string()) +
                             ") \u2014 its text keeps a system fallback",
                         tlog_level::warning);
        continue;
      }
      registeredFaces.insert(ps);
    }
    ++answer.adopted;
    if (family != ps) rename[family] = ps;
  }
  for (const auto& [family, ps] : rename)
    svg = postReplaceAll(svg, "font-family=\"" + family + "\"", "font-family=\"" + ps + "\"");
  return answer;
}

std::string normalizeRootElement(const std::string& svg, const std::string& colorMode, double width, double height) {
  const size_t open = svg.find("<svg");
  if (open == std::string::npos) return svg;
  const size_t close = svg.find('>', open);
  if (close == std::string::npos) return svg;
  std::string attributes = svg.substr(open + 4, close - open - 4);
  bool selfClosing = false;
  if (!attributes.empty() && attributes.back() == '/') {
    attributes.pop_back();
    selfClosing = true;
  }
  QString cleaned = QString::fromStdString(attributes);
  for (const char* name : {"width", "height", "viewBox", "preserveAspectRatio", "version", "data-vxm-color-mode"}) {
    const QRegularExpression attribute(QStringLiteral("(?:^|\\s)") + QRegularExpression::escape(QString::fromLatin1(name)) +
                                       QStringLiteral("\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
    cleaned.replace(attribute, QStringLiteral(" "));
  }
  const std::string kept = cleaned.toStdString();
  const std::string W = pdfImportNumberText(width), H = pdfImportNumberText(height);
  std::string added = " width=\"" + W + "\" height=\"" + H + "\" viewBox=\"0 0 " + W + " " + H +
                      "\" data-vxm-color-mode=\"" + colorMode + "\"";
  if (kept.find("xmlns:se=") == std::string::npos)
    added += " xmlns:se=\"" + std::string(svgscene::kSeNamespaceUri) + "\"";
  if (kept.find("xmlns:xlink=") == std::string::npos) added += " xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
  if (kept.find("xmlns=") == std::string::npos) added += " xmlns=\"http://www.w3.org/2000/svg\"";
  return svg.substr(0, open + 4) + kept + added + (selfClosing ? "/" : "") + svg.substr(close);
}

}  // namespace VXMPDFVectorImporter
