/*
 * Builds a PDF of page triplets and shrinks it until its zip fits a byte limit. Each shot becomes
 * one page with our drawing, the reference and the difference side by side, under a title with the
 * measures. The fitting loop walks a fixed ladder of page counts and panel sides, rebuilds the PDF
 * and its zip at each step and takes the first that fits. Shots must come worst first, because a
 * step with fewer pages keeps only the front of the list.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gfx/codec.h"
#include "gfx/font_manager.h"
#include "gfx/glyph_run.h"
#include "gfx/pdf_document.h"
#include "gfx/surface.h"
#include "platform/core/zip.h"
#include "services/compare/ticket.h"

namespace {

struct ShotStep {
  size_t shots;
  int side;
};
// Ordered from the largest result to the smallest, since the first fit wins: panels shrink first,
// then pages are given up as well.
constexpr ShotStep kShotSteps[] = {{8, 1100}, {8, 800}, {8, 600}, {5, 600}, {5, 450}, {3, 450}, {3, 340}, {2, 260}};
constexpr const char* kShotsEntry = "rendering-test-screenshots.pdf";

// The panel image: the PNG scaled so its longer side is at most `side`,
// recompressed as JPEG at quality 80 (the JPEG itself goes into the PDF);
// the thumbnail when the JPEG step fails; null when the PNG does not decode.
gfx::ImageRef shotPanel(const std::string& png, double side) {
  gfx::ImageRef full = gfx::Image::MakeFromEncoded(gfx::Data::MakeWithCopy(png.data(), png.size()));
  gfx::PixmapView pm;
  if (!full || !full->peekPixels(&pm)) return nullptr;
  // The cap at 1 means that small images are never enlarged. With side 1100, an image of 1190 x
  // 1684 gets k = 0.653 and becomes 777 x 1100; the floor of 1 on the next line keeps a very thin
  // image from losing a side.
  const double k = std::min(1.0, side / std::max(full->width(), full->height()));
  const int w = std::max(1, int(std::lround(full->width() * k))), h = std::max(1, int(std::lround(full->height() * k)));
  std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRaster(w, h);
  if (!surface) return nullptr;
  surface->getCanvas()->clear(gfx::kColorWhite);
  surface->getCanvas()->drawImageRect(full, gfx::Rect::WH(w, h),
                                      gfx::SamplingOptions(gfx::FilterMode::Linear, gfx::MipmapMode::Linear));
  gfx::ImageRef thumbnail = surface->makeImageSnapshot();
  std::vector<uint8_t> jpeg;
  gfx::JpegEncodeOptions options;
  options.quality = 80;
  if (gfx::encodeJPEG(surface->peekPixels(), &jpeg, options))
    if (gfx::ImageRef panel = gfx::Image::MakeFromEncodedForPdf(gfx::Data::MakeFromVector(std::move(jpeg))))
      return panel;
  return thumbnail;
}

// May return null when no family matches; shotText then draws nothing and the page keeps its
// panels.
gfx::TypefaceRef shotFace(bool bold) {
  gfx::FontStyle style;
  style.weight = bold ? 700 : 400;
  // Helvetica's metric twin.
  for (const char* family : {"Nimbus Sans", "Helvetica"})
    if (gfx::TypefaceRef face = gfx::FontManager::Default().matchFamilyStyle(family, style)) return face;
  return gfx::FontManager::Default().legacyMakeTypeface("sans-serif", style);
}

void shotText(gfx::Canvas* c, const gfx::TypefaceRef& face, double size, const std::string& text, double x, double y) {
  if (!face) return;
  gfx::GlyphRun run;
  run.typeface = face;
  run.size = size;
  double pen = x;
  // Glyphs follow one another by their advances alone, without kerning, from x along the baseline
  // y.
  for (uint16_t g : face->textToGlyphs(text)) {
    run.glyphs.push_back(g);
    run.positions.push_back({pen, y});
    pen += face->glyphAdvance(g, size);
  }
  c->drawGlyphRun(run, gfx::Paint(gfx::Color(0xFF000000u)));
}

}  // namespace

// Units are decimal, and the unit is chosen before rounding: 999 gives "999 bytes", 999999 gives
// "1000 KB" and 25000000 gives "25.0 MB".
std::string vxmFileStyleByteCount(uint64_t bytes) {
  char buf[64];
  if (bytes < 1000) {
    std::snprintf(buf, sizeof buf, "%llu %s", static_cast<unsigned long long>(bytes), bytes == 1 ? "byte" : "bytes");
  } else if (bytes < 1000 * 1000) {
    std::snprintf(buf, sizeof buf, "%.0f KB", bytes / 1e3);
  } else if (bytes < 1000ull * 1000 * 1000) {
    std::snprintf(buf, sizeof buf, "%.1f MB", bytes / 1e6);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f GB", bytes / 1e9);
  }
  return buf;
}

std::optional<std::string> VXMRenderTestTicket::screenshotsPDF(const std::vector<VXMRenderTestShot>& shots,
                                                               double panelSide) {
  std::unique_ptr<gfx::PdfDocument> doc = gfx::PdfDocument::Make();
  if (!doc) return std::nullopt;
  const gfx::TypefaceRef bold = shotFace(true), regular = shotFace(false);
  const char* captions[3] = {kVXMOursLabel, kVXMReferenceLabel, "DIFF (red = different, x3)"};
  for (const VXMRenderTestShot& shot : shots) {
    gfx::ImageRef panels[3] = {shotPanel(shot.ours, panelSide), shotPanel(shot.reference, panelSide),
                               shotPanel(shot.diff, panelSide)};
    // One undecodable panel drops the whole triplet. The test stands before beginPage, so no blank
    // page is left behind.
    if (!panels[0] || !panels[1] || !panels[2]) continue;
    double W = 0, H = 0;
    for (const gfx::ImageRef& p : panels) W = std::max(W, double(p->width())), H = std::max(H, double(p->height()));
    // The width adds two margins of 24 and two gaps of 10; the height adds 38 below the panels and
    // 46 above. With W = 777 the page is 2399 wide, the columns start at 24, 811 and 1598, and the
    // last one ends 24 short of the edge.
    const double pageW = 3 * W + 68, pageH = H + 84;
    gfx::Canvas* c = doc->beginPage(pageW, pageH);
    if (!c) continue;
    // The page's own coordinates grow downwards: y here is pageH less the
    // distance from the bottom edge.
    c->drawRect(gfx::Rect::WH(pageW, pageH), gfx::Paint(gfx::kColorWhite));
    char title[160];
    std::snprintf(title, sizeof title, "p%lld \u2014 MAD %.3f \u2014 FRAC32 %.4f",
                  static_cast<long long>(shot.pageIndex + 1), shot.mad, shot.frac32);
    shotText(c, bold, 13, title, 24, pageH - (H + 43.5));
    gfx::Paint frame(gfx::Color(0xFFCCCCCCu));
    frame.setStroke(true);
    frame.setStrokeWidth(0.5);
    for (int i = 0; i < 3; ++i) {
      const double x = 24 + i * (W + 10);
      const gfx::Rect box = gfx::Rect::XYWH(x, pageH - 38 - panels[i]->height(), panels[i]->width(), panels[i]->height());
      c->drawImageRect(panels[i], box, gfx::SamplingOptions(gfx::FilterMode::Linear));
      c->drawRect(box, frame);
      shotText(c, regular, 8, captions[i], x, pageH - 26);
    }
    doc->endPage();
  }
  // The bytes are read only after close has succeeded. A document in which every shot was dropped
  // counts as a failure.
  if (doc->pageCount() == 0 || !doc->close() || doc->bytes().empty()) return std::nullopt;
  return std::string(doc->bytes().begin(), doc->bytes().end());
}

std::optional<VXMRenderTestTicket::FittedScreenshots> VXMRenderTestTicket::fitScreenshots(
    const std::vector<VXMRenderTestShot>& shots, uint64_t limit) {
  const size_t count = shots.size();
  for (const ShotStep& step : kShotSteps) {
    // A short list repeats page counts: with 3 shots every step but the last keeps all three and
    // only the side changes. With no shots each step fails and the result is empty.
    const size_t n = std::min(count, step.shots);
    const std::vector<VXMRenderTestShot> subset(shots.begin(), shots.begin() + long(n));
    const std::optional<std::string> pdf = screenshotsPDF(subset, step.side);
    if (!pdf) continue;
    std::optional<std::string> archive = makeSingleFileZip(kShotsEntry, *pdf);
    if (!archive || archive->size() > limit) continue;
    FittedScreenshots fitted;
    fitted.archive = std::move(*archive);
    // The note is left out only when all shots fit at the first side; 12 shots cut to 8 get one
    // even at 1100.
    if (step.side != 1100 || n < count) {
      fitted.note = "nota: per rientrare nel limite di " + vxmFileStyleByteCount(limit) +
                    " per allegato le triplette sono state ricampionate a " + std::to_string(step.side) +
                    "px per pannello e ricompresse JPEG";
      if (n < count) fitted.note += ", e il PDF contiene le " + std::to_string(n) + " pagine peggiori di " +
                                    std::to_string(count);
      fitted.note += ".";
    }
    return fitted;
  }
  return std::nullopt;
}
