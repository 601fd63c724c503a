/*
 * Turns text into trimmed PNG pictures for typed signatures and signer-profile blocks, with the
 * trimming, date and JSON helpers they need. Both renderers take the same path: measure the text
 * on a one-pixel device, check the size, draw on a transparent canvas of the same resolution, then
 * let trimToInkPNG cut the empty border and encode. Layout is in points; the scale enters only
 * through the canvas size and the painter's transform. A picture that cannot be made comes back as
 * an empty optional, and the only state kept between calls is the two lists of faces.
 */
#include "pdfui/signatures/signature_text.h"

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "gfx/codec.h"
#include "gfx/font_manager.h"
#include "gfx/typeface.h"
#include "pdfui/signatures/signature_inks.h"

namespace {

// 72 pixels to the inch, so that one point of text is one pixel before the scale.
constexpr int kTextDotsPerMeter = 2835;

// The font manager may answer with a substitute, so the PostScript name is compared first; a
// missing face gives none instead of a signature in another hand.
std::optional<QFont> textFaceFont(const std::string& postScript, double size) {
  gfx::TypefaceRef face = gfx::FontManager::Default().matchPostScriptName(postScript);
  if (!face || face->postScriptName() != postScript) return std::nullopt;
  QFont font(QString::fromStdString(face->familyName()));
  if (!face->styleName().empty()) font.setStyleName(QString::fromStdString(face->styleName()));
  font.setPointSizeF(size);
  return font;
}

// A painter on a text canvas: smoothed shapes and text, in points.
void textPainterSetUp(QPainter& painter, double scale) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.scale(scale, scale);
}

// Sizes round up so that no edge is cut: 100.2 points at scale 2 is 200.4 pixels and gives 201.
// Callers check the upper limit first, since the conversion to int needs a value in range.
QImage textCanvas(double width, double height, double scale) {
  QImage image(std::max(1, int(std::ceil(scale * width))), std::max(1, int(std::ceil(scale * height))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDotsPerMeterX(kTextDotsPerMeter);
  image.setDotsPerMeterY(kTextDotsPerMeter);
  // A new QImage holds uninitialised pixels; without the fill, leftover alpha would count as ink
  // when trimming.
  image.fill(Qt::transparent);
  return image;
}

// Font metrics depend on the device's resolution, so text is measured at the canvas's own;
// otherwise the measured widths and ascents would not fit what is drawn.
QImage textMeasureDevice() {
  QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
  image.setDotsPerMeterX(kTextDotsPerMeter);
  image.setDotsPerMeterY(kTextDotsPerMeter);
  return image;
}

// ASCII only, so no byte of a multi-byte UTF-8 character matches and trimming cannot split one; a
// non-breaking space stays.
bool textIsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

namespace VXMSignatureTypeFaces {

const std::vector<Face>& candidates() {
  static const std::vector<Face> faces = {
      {"DancingScript-Bold", "Dancing Script Bold"},
      {"DancingScript", "Dancing Script"},
      {"KaushanScript-Regular", "Kaushan Script"},
      {"DkgHandwriting", "DkgHandwriting"},
      {"DkgHandwriting-Bold", "DkgHandwriting Bold"},
      {"DkgHandwriting-Oblique", "DkgHandwriting Oblique"},
      {"Rufscript", "Rufscript"},
      {"TypoScript", "TypoScript"},
  };
  return faces;
}

bool isInstalled(const std::string& postScript) {
  gfx::TypefaceRef face = gfx::FontManager::Default().matchPostScriptName(postScript);
  return face && face->postScriptName() == postScript;
}

std::vector<Face> installedAmong(const std::vector<Face>& faces, bool (*test)(const std::string& postScript)) {
  std::vector<Face> out;
  for (const Face& f : faces)
    if (test(f.postScript)) out.push_back(f);
  return out;
}

const std::vector<Face>& installed() {
  static const std::vector<Face> faces = installedAmong(candidates(), &isInstalled);
  return faces;
}

}  // namespace VXMSignatureTypeFaces

std::string signatureTrimmed(const std::string& text) {
  // The kept part is [a, b): " Ann " gives 1 and 4, so three bytes remain. For all-blank text a
  // meets b and the answer is empty.
  size_t a = 0, b = text.size();
  while (a < b && textIsBlank(text[a])) ++a;
  while (b > a && textIsBlank(text[b - 1])) --b;
  return text.substr(a, b - a);
}

bool VXMSignerProfile::isEmpty() const {
  return signatureTrimmed(name).empty() && signatureTrimmed(title).empty() && signatureTrimmed(company).empty();
}

std::string VXMSignerProfile::displayName() const {
  if (std::string n = signatureTrimmed(name); !n.empty()) return n;
  if (std::string c = signatureTrimmed(company); !c.empty()) return c;
  return "Signer Profile";
}

nlohmann::json signerProfileJSON(const VXMSignerProfile& profile) {
  return nlohmann::json{{"company", profile.company},
                        {"includeDate", profile.includeDate},
                        {"name", profile.name},
                        {"title", profile.title}};
}

// Extra keys are ignored. The lambda's pointers refer into value, and the strings are copied out
// only once all four checks have passed.
std::optional<VXMSignerProfile> signerProfileFromJSON(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto text = [&](const char* key) -> const nlohmann::json* {
    auto it = value.find(key);
    return it != value.end() && it->is_string() ? &*it : nullptr;
  };
  const nlohmann::json *name = text("name"), *title = text("title"), *company = text("company");
  auto date = value.find("includeDate");
  if (!name || !title || !company || date == value.end() || !date->is_boolean()) return std::nullopt;
  return VXMSignerProfile{name->get<std::string>(), title->get<std::string>(), company->get<std::string>(),
                          date->get<bool>()};
}

// The day is taken in local time: an instant at 23:30 UTC already shows the next day one hour
// east.
std::string signerProfileDateLine(std::time_t when) {
  const QDate day = QDateTime::fromSecsSinceEpoch(qint64(when)).date();
  return QLocale().toString(day, QLocale::LongFormat).toStdString();
}

std::optional<std::string> trimToInkPNG(const QImage& source, int minAlpha) {
  if (source.isNull() || source.width() <= 0 || source.height() <= 0) return std::nullopt;
  const QImage image = source.format() == QImage::Format_ARGB32_Premultiplied
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = image.width(), h = image.height();
  // The box starts inside out, so the first counted pixel sets all four edges; right stays -1 when
  // none counts.
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      // Alpha is the top byte of the 32-bit pixel in this format. With minAlpha 6, a pixel of
      // alpha 5 is skipped and one of 6 counts.
      if (int(row[x] >> 24) < minAlpha) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  // Ink in columns 3 to 5 of a picture 10 wide gives 2 to 6, five columns; ink in column 0 stays
  // at 0.
  left = std::max(0, left - 1), top = std::max(0, top - 1);
  right = std::min(w - 1, right + 1), bottom = std::min(h - 1, bottom + 1);
  // The view copies nothing: it starts at the box's corner and steps by the full picture's row
  // length, so image must outlive the encoding.
  const auto* first = reinterpret_cast<const uint32_t*>(image.constScanLine(top)) + left;
  gfx::PixmapView view{first, right - left + 1, bottom - top + 1, size_t(image.bytesPerLine())};
  std::vector<uint8_t> png;
  if (!gfx::encodePNG(view, &png) || png.empty()) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(png.data()), png.size());
}

std::optional<std::string> renderTypedSignature(const std::string& text, const std::string& postScript,
                                                const VXMInkColor& ink, double fontSize, double scale) {
  const std::string trimmed = signatureTrimmed(text);
  // The form !(x > 0) refuses NaN along with zero and negative values.
  if (trimmed.empty() || !(fontSize > 0) || !(scale > 0)) return std::nullopt;
  const std::optional<QFont> font = textFaceFont(postScript, fontSize);
  if (!font) return std::nullopt;
  const QString qtext = QString::fromStdString(trimmed);
  QImage measure = textMeasureDevice();
  const QFontMetricsF metrics(*font, &measure);
  // Strokes of a script face can reach past the advance width, and the margin gives them room. At
  // size 96 an advance of 300 points makes 492, which is 984 pixels at scale 2.
  const double width = metrics.horizontalAdvance(qtext) + 2 * fontSize;
  const double height = metrics.height() + 2 * fontSize;
  if (!(width > 1) || !(height > 1) || !(scale * width < 8000) || !(scale * height < 8000)) return std::nullopt;
  QImage image = textCanvas(width, height, scale);
  {
    // The painter has its own block because it must be finished before the image is read for
    // trimming.
    QPainter painter(&image);
    textPainterSetUp(painter, scale);
    painter.setFont(*font);
    painter.setPen(QColor::fromRgbF(float(ink.r), float(ink.g), float(ink.b)));
    // drawText takes the baseline, so the ascent is added to put the line's top at the margin.
    painter.drawText(QPointF(fontSize, fontSize + metrics.ascent()), qtext);
  }
  return trimToInkPNG(image, 6);
}

std::optional<std::string> renderSignerProfile(const VXMSignerProfile& profile, std::time_t when, double scale) {
  struct Line {
    QString text;
    QFont font;
    QColor color;
  };
  const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  const auto face = [&](double size, bool semibold) {
    QFont f = system;
    f.setPointSizeF(size);
    f.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    return f;
  };
  // A blank field adds no line and leaves no gap. A profile that isEmpty() calls empty still gets
  // a picture when it includes the date.
  std::vector<Line> lines;
  if (std::string t = signatureTrimmed(profile.name); !t.empty())
    lines.push_back({QString::fromStdString(t), face(22, true), QColor::fromRgbF(0.05f, 0.05f, 0.05f)});
  if (std::string t = signatureTrimmed(profile.title); !t.empty())
    lines.push_back({QString::fromStdString(t), face(14, false), QColor::fromRgbF(0.22f, 0.22f, 0.22f)});
  if (std::string t = signatureTrimmed(profile.company); !t.empty())
    lines.push_back({QString::fromStdString(t), face(14, false), QColor::fromRgbF(0.22f, 0.22f, 0.22f)});
  if (profile.includeDate)
    lines.push_back({QString::fromStdString(signerProfileDateLine(when)), face(12, false),
                     QColor::fromRgbF(0.38f, 0.38f, 0.38f)});
  // Must come before the height is worked out: lines.size() - 1 is unsigned and would wrap for an
  // empty list.
  if (lines.empty() || !(scale > 0)) return std::nullopt;
  QImage measure = textMeasureDevice();
  double widest = 0, total = 0;
  for (const Line& line : lines) {
    const QFontMetricsF m(line.font, &measure);
    widest = std::max(widest, m.horizontalAdvance(line.text));
    total += m.height();
  }
  // The 16 is a margin of 8 on both sides. Three lines have two gaps of 5, so the height is their
  // total plus 26.
  const double width = widest + 16, height = total + 5.0 * double(lines.size() - 1) + 16;
  if (!(width > 1) || !(height > 1) || !(scale * width < 6000) || !(scale * height < 6000)) return std::nullopt;
  QImage image = textCanvas(width, height, scale);
  {
    QPainter painter(&image);
    textPainterSetUp(painter, scale);
    double top = 8;  // the name stands at the top, 8 points from the upper edge
    for (const Line& line : lines) {
      const QFontMetricsF m(line.font, &measure);
      painter.setFont(line.font);
      painter.setPen(line.color);
      painter.drawText(QPointF(8, top + m.ascent()), line.text);
      top += m.height() + 5;
    }
  }
  return trimToInkPNG(image, 6);
}
