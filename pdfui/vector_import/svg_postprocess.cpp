#include "pdfui/vector_import/svg_postprocess.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <map>
#include <optional>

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

bool postIsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

size_t postSkipSpaces(std::string_view text, size_t i) {
  while (i < text.size() && postIsSpace(text[i])) ++i;
  return i;
}

bool postIsBase64(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=' || postIsSpace(c);
}

bool postAt(std::string_view text, size_t i, std::string_view word) {
  return i <= text.size() && text.substr(i).starts_with(word);
}

// The data of the first "src:" in [from, until) that reads
// src: url( data:<type>;base64,<Base64 and white space>) and then "}" somewhere
// after: its Base64 (without the white space around it) and the "}"; none
// otherwise. mime caches where the last <type> scan ended, for the scans
// after it.
std::optional<std::pair<std::string, size_t>> postSourceData(std::string_view text, size_t from, size_t until,
                                                             std::pair<size_t, size_t>& mime) {
  for (size_t at = text.find("src:", from); at != std::string_view::npos && at < until; at = text.find("src:", at + 1)) {
    size_t i = postSkipSpaces(text, at + 4);
    if (!postAt(text, i, "url(")) continue;
    i = postSkipSpaces(text, i + 4);
    if (!postAt(text, i, "data:")) continue;
    i += 5;
    // The type runs to the first ";", "," or ")": a scan that ended past i
    // already found it.
    if (mime.first > i || mime.second < i) mime = {i, text.find_first_of(";,)", i)};
    const size_t type_end = mime.second;
    if (type_end == std::string_view::npos) return std::nullopt;
    if (!postAt(text, type_end, ";base64,")) continue;
    const size_t lead = type_end + 8;
    const size_t data = postSkipSpaces(text, lead);
    size_t end = data;
    while (end < text.size() && postIsBase64(text[end])) ++end;
    if (end >= text.size() || text[end] != ')') continue;
    const size_t brace = text.find('}', end);
    if (brace == std::string_view::npos) return std::nullopt;
    size_t last = end;
    while (last > data && postIsSpace(text[last - 1])) --last;
    // Nothing but white space: a pattern that wants one character or more
    // takes the last blank of the run before it.
    if (last == data) {
      if (data == lead) continue;
      return std::pair{std::string(text.substr(data - 1, 1)), brace};
    }
    return std::pair{std::string(text.substr(data, last - data)), brace};
  }
  return std::nullopt;
}

}  // namespace

std::vector<EmbeddedFace> embeddedFontFaces(std::string_view text) {
  std::vector<EmbeddedFace> faces;
  std::pair<size_t, size_t> mime{std::string_view::npos, 0};
  size_t from = 0;
  for (size_t at = text.find("@font-face"); at != std::string_view::npos; at = text.find("@font-face", from)) {
    from = at + 1;
    const size_t open = postSkipSpaces(text, at + 10);
    if (open >= text.size() || text[open] != '{') continue;
    // What comes before "font-family:" holds no "}".
    const size_t body_end = text.find('}', open + 1);
    if (body_end == std::string_view::npos) break;
    std::optional<std::pair<std::string, size_t>> source;
    size_t name = 0, name_end = 0, failed_until = std::string_view::npos;
    for (size_t f = text.find("font-family:", open + 1); f != std::string_view::npos && f < body_end;
         f = text.find("font-family:", f + 1)) {
      const size_t quote = postSkipSpaces(text, f + 12);
      if (quote >= text.size() || (text[quote] != '"' && text[quote] != '\'')) continue;
      name = quote + 1;
      name_end = text.find_first_of("\"'", name);
      if (name_end == std::string_view::npos) break;
      if (name_end == name) continue;
      // Between the name and "src:" there is no "}" either; a later family
      // whose stretch ends at the same "}" has fewer sources to try.
      const size_t until = text.find('}', name_end + 1);
      if (until == std::string_view::npos) break;
      if (until == failed_until) continue;
      if ((source = postSourceData(text, name_end + 1, until, mime))) break;
      failed_until = until;
    }
    if (!source) {
      // A rule that starts before body_end has the same families to try.
      from = std::max(from, body_end);
      continue;
    }
    faces.push_back({std::string(text.substr(name, name_end - name)), std::move(source->first)});
    from = source->second + 1;
  }
  return faces;
}

namespace {

// The attributes with every `name = "…"` (or '…') that starts them or
// follows white space replaced by one space, that white space included. A
// scan: a quote without a closing one is known from the last quote of its
// kind, so no value is looked for twice.
std::string postWithoutAttribute(const std::string& text, std::string_view name) {
  const size_t last_double = text.rfind('"'), last_single = text.rfind('\'');
  std::string out;
  size_t copied = 0;
  const auto match_at = [&](size_t i) -> size_t {  // the end of an attribute whose name starts at i, or npos
    if (!postAt(text, i, name)) return std::string::npos;
    i = postSkipSpaces(text, i + name.size());
    if (i >= text.size() || text[i] != '=') return std::string::npos;
    i = postSkipSpaces(text, i + 1);
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return std::string::npos;
    const size_t last = text[i] == '"' ? last_double : last_single;
    if (last == i) return std::string::npos;
    return text.find(text[i], i + 1) + 1;
  };
  for (size_t at = 0; at < text.size();) {
    size_t end = at == 0 ? match_at(0) : std::string::npos;
    if (end == std::string::npos && postIsSpace(text[at])) end = match_at(at + 1);
    if (end == std::string::npos) {
      ++at;
      continue;
    }
    out.append(text, copied, at - copied).append(" ");
    copied = at = end;
  }
  return out.append(text, copied, std::string::npos);
}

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
  std::map<std::string, std::string> rename;
  for (const EmbeddedFace& embedded : embeddedFontFaces(svg)) {
    ++answer.found;
    const std::string& family = embedded.family;
    QByteArray base64 = QByteArray::fromStdString(embedded.base64);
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
  std::string kept = attributes;
  for (const char* name : {"width", "height", "viewBox", "preserveAspectRatio", "version", "data-vxm-color-mode"})
    kept = postWithoutAttribute(kept, name);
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
