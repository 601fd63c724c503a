/*
 * Places a signature picture on a PDF page, either around a point or fitted into a signing spot,
 * where a date may be written as well. Both ways start in signatureRead, which turns a path into
 * bytes and a payload with a size, and raises its own alert on failure. They then work out a
 * rectangle in page coordinates that keeps the picture's proportions, and hand it to the model
 * through signaturePlace. The signature library supplies the wanted width and is told about the
 * use only after the placing succeeded. In a spot, the picture goes in before the date, so that
 * the two steps can be merged into one.
 */
#include "pdfui/imports/signature_placing.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <vector>

#include "app/controller/doc_manager.h"
#include "app/controller/placed_image_data.h"
#include "gfx/font_manager.h"
#include "gfx/typeface.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdf/core/doc.h"
#include "pdf/core/page_row.h"
#include "pdfui/commands/command_text.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/signatures/signature_store.h"
#include "platform/core/files.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

namespace {

namespace fs = std::filesystem;
// 256 MiB, the limit when the picture is read from its file and not rendered by the library.
constexpr uint64_t kMaxSignatureFileBytes = uint64_t(256) << 20;

std::string signatureName(const std::string& path) { return fs::path(path).filename().string(); }
std::string signatureQuoted(const std::string& path) { return "\u201C" + signatureName(path) + "\u201D"; }

std::string signatureExtension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The page's frame from the chrome list; none unless "w" and "h" are above 0.
std::optional<std::map<std::string, double>> signaturePageEntry(VXMDocManager& doc, int64_t page) {
  // Only the model and the index range are tested here. The point placing tests "w" and "h"
  // itself, and pdfWriteDate tests for "x" and "y".
  if (!doc.pdf_model) return std::nullopt;
  const std::vector<std::map<std::string, double>> chrome = doc.pdf_model->pageChromeList();
  if (page < 0 || page >= int64_t(chrome.size())) return std::nullopt;
  return chrome[size_t(page)];
}

// A missing key reads as 0, which the size test in pdfPlaceSignatureAtViewPoint then turns down
// like an empty page.
double signatureEntry(const std::map<std::string, double>& e, const char* key) {
  auto it = e.find(key);
  return it == e.end() ? 0 : it->second;
}

// Turns the page number, which counts from 1, into the index from 0 that the model calls here
// take.
int64_t signatureCurrentPage(VXMDocManager& doc) {
  const int64_t count = doc.pdf_model ? doc.pdf_model->pageCount() : 0;
  return currentPageNumber(doc, count) - 1;
}

// The picture's bytes: the library's rendering of its item, else the file.
std::optional<std::string> signatureBytes(const std::string& path, std::optional<VXMSignatureItem>* item) {
  VXMSignatureStore& library = VXMSignatureStore::shared();
  *item = library.item(path);
  std::optional<std::string> bytes;
  if (*item) bytes = library.renderedImageData(**item);
  std::error_code ec;
  if (!bytes || bytes->empty()) bytes = platform::read_regular_file(path, kMaxSignatureFileBytes, ec);
  if (!bytes || bytes->empty()) return std::nullopt;
  return bytes;
}

// Needs doc.pdf_model to be set; signatureRead has tested that for both callers. The payload's
// kind decides whether the bytes go in as vectors or as an image.
bool signaturePlace(VXMDocManager& doc, const VXMPlacePayload& payload, int64_t page, const gfx::Rect& rect) {
  return payload.kind == VXMPlacePayload::Kind::pdf ? doc.pdf_model->placeVectorPDFData(payload.bytes, page, rect)
                                                    : doc.pdf_model->placeImageData(payload.bytes, page, rect);
}

// Reads the picture and makes its payload; none after the alert.
std::optional<VXMPlacePayload> signatureRead(VXMDocManager& doc, const std::string& path,
                                             std::optional<VXMSignatureItem>* item) {
  if (!doc.pdf_model) {
    doc.showNothingPlacedAlert("Only an open PDF document can hold a placed signature.");
    return std::nullopt;
  }
  const std::optional<std::string> bytes = signatureBytes(path, item);
  if (!bytes) {
    doc.showNothingPlacedAlert(signatureQuoted(path) + " could not be read.");
    return std::nullopt;
  }
  return vxmSignaturePayload(doc, path, *bytes);
}

}  // namespace

// Returns a reference to the stored time, so a caller sets the clock by assigning to it. The value
// 0 means no override, so pdfPlaceSignatureInSpot then takes the system time.
std::time_t& signatureClockOverride() {
  static std::time_t when = 0;
  return when;
}

// The path serves only for its extension and for the name in alerts; the content comes from data.
// Callers divide by the payload's width and height, so the PDF branch refuses a first page without
// a positive size.
std::optional<VXMPlacePayload> vxmSignaturePayload(VXMDocManager& doc, const std::string& path, const std::string& data) {
  const std::string ext = signatureExtension(path);
  VXMPlacePayload payload;
  if (ext == "png" || ext == "jpg" || ext == "jpeg") {
    const std::optional<VXMPlaceableRaster> raster = vxmPreparePlaceableRaster(data, ext);
    if (!raster) {
      doc.showNothingPlacedAlert("The pixel size of " + signatureQuoted(path) + " could not be read.");
      return std::nullopt;
    }
    payload.kind = VXMPlacePayload::Kind::image;
    // The prepared bytes are stored, not the ones passed in, so that they go together with the
    // pixel size taken from the same raster.
    payload.bytes = raster->data;
    payload.width = raster->pixelWidth;
    payload.height = raster->pixelHeight;
    return payload;
  }
  if (ext == "pdf") {
    pdfm::Doc pdf;
    if (!pdfm::Doc::open(pdf, data, "").ok || pdf.page_order.empty()) {
      doc.showNothingPlacedAlert("The page size of " + signatureQuoted(path) + " could not be read.");
      return std::nullopt;
    }
    // page_order holds indexes into rows, so the first page is found through its front entry and
    // need not be row 0.
    const pdfm::Box& box = pdf.rows[size_t(pdf.page_order.front())].media_box;
    // Written as a negated "greater than" so that a NaN size is refused too.
    if (!(box.width() > 0) || !(box.height() > 0)) {
      doc.showNothingPlacedAlert(signatureQuoted(path) + " has an empty first page.");
      return std::nullopt;
    }
    payload.kind = VXMPlacePayload::Kind::pdf;
    payload.bytes = data;
    payload.width = box.width();
    payload.height = box.height();
    return payload;
  }
  doc.showNothingPlacedAlert(signatureQuoted(path) + " is not a signature this library can place.");
  return std::nullopt;
}

bool vxmSignatureAutoDateEnabled(platform::UserDefaults& defaults) {
  return defaults.boolean("VXMSignatureAutoDate").value_or(true);
}

std::string vxmSignatureDateText(std::time_t when) { return shortDate(when); }

double vxmHelveticaTextWidth(const std::string& text, double size) {
  const gfx::TypefaceRef face = gfx::FontManager::Default().matchFamilyStyle("Helvetica", gfx::FontStyle::Normal());
  if (face) return face->measureText(text, size);
  size_t characters = 0;
  // Without the font, the estimate counts code points and not bytes: 10 characters at 11 points
  // give 11 × 10 × 0.55 = 60.5.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++characters;
  return size * double(characters) * 0.55;
}

void pdfPlaceSignatureAtViewPoint(VXMDocManager& doc, const std::string& path, std::optional<gfx::Point> viewPoint) {
  std::optional<VXMSignatureItem> item;
  const std::optional<VXMPlacePayload> payload = signatureRead(doc, path, &item);
  if (!payload) return;
  int64_t page = signatureCurrentPage(doc);
  std::optional<gfx::Point> centre;
  // A point that hits a page overrides both the page and the centre. With no point, or one beside
  // the pages, the signature goes to the middle of the current page.
  if (viewPoint)
    if (const std::optional<VXMDocManager::PdfPagePoint> hit = doc.pdfPageAt(*viewPoint)) {
      page = hit->page;
      centre = gfx::Point{hit->x, hit->y};
    }
  const std::optional<std::map<std::string, double>> entry = signaturePageEntry(doc, page);
  const double pw = entry ? signatureEntry(*entry, "w") : 0, ph = entry ? signatureEntry(*entry, "h") : 0;
  if (!(pw > 0) || !(ph > 0))
    return doc.showNothingPlacedAlert("Page " + std::to_string(page + 1) +
                                      " could not be measured, so there is nowhere to put the signature.");
  if (!centre) centre = gfx::Point{pw / 2, ph / 2};
  // The width last fitted into a signing spot wins over the item's default, so a free placing
  // matches the size used there. A file outside the library gets 160.
  const double target = item ? item->lastFittedWidth.value_or(item->defaultWidth) : 160;
  double w = std::min(pw, target);
  double h = w * payload->height / payload->width;
  // Width leads and height follows, unless the page is too low. On a 612 × 792 page with target
  // 160, a 400 × 100 picture becomes 160 × 40. A 100 × 1000 one would be 1600 high, so it is cut
  // to 79.2 × 792.
  if (h > ph) {
    h = ph;
    w = ph * payload->width / payload->height;
  }
  double x = centre->x - w / 2, y = centre->y - h / 2;
  // Shifts the rectangle back inside the page. With w = 160 on a page 612 wide, a centre at 20
  // gives -60 and becomes 0, and a centre at 600 gives 520 and becomes 452. The upper bound cannot
  // be negative, because w and h were limited to the page above.
  x = std::min(std::max(x, 0.0), pw - w);
  y = std::min(std::max(y, 0.0), ph - h);
  const gfx::Rect rect = gfx::Rect::XYWH(x, y, w, h);
  if (!signaturePlace(doc, *payload, page, rect))
    return doc.showNothingPlacedAlert(signatureQuoted(path) + " could not be placed. The document was left unchanged.");
  if (item) VXMSignatureStore::shared().markLastUsed(*item);
  doc.selectPlacedPdfObject(page, rect, true);
  tolvendi::ALog.generic_log("Signatures (CO-1248): " + signatureName(path) + " placed on page " +
                                 std::to_string(page + 1) + " at " + vxmPlaceLogRect(rect) + " \u2014 one PdfStep.",
                             tolvendi::tlog_level::debug);
}

// Works in two coordinate systems: box is local to the page, while the text goes in at world
// coordinates, so the page's own "x" and "y" are added. Nothing has been written when a reason
// comes back from the checks before the insert.
std::variant<double, std::string> pdfWriteDate(VXMDocManager& doc, const std::string& date, int64_t page,
                                               const gfx::Rect& box) {
  if (!doc.pdf_model) return std::string("no document");
  const std::optional<std::map<std::string, double>> entry = signaturePageEntry(doc, page);
  if (!entry || !entry->count("x") || !entry->count("y")) return "page " + std::to_string(page + 1) + " is not laid out";
  // The margin is 5% of the width on each side but at least 2, so a box 100 wide leaves 90 for the
  // text.
  const double inset = std::max(0.05 * box.width(), 2.0);
  const double usable = box.width() - 2 * inset;
  if (usable <= 8 || box.height() <= 6) return std::string("the Date box is too small to write in");
  double size = std::min(0.62 * box.height(), 11.0);
  // Shrinks in half points until the date fits. If it measures 100 at 11 points and 90 are usable,
  // 10 still needs about 90.9, so 9.5 is taken. Below 5 points the date is refused, so a box must
  // be a little over 8 high (5 / 0.62) to take one.
  while (size > 5 && vxmHelveticaTextWidth(date, size) > usable) {
    size -= 0.5;
    if (size <= 5) break;
  }
  if (size < 5 || vxmHelveticaTextWidth(date, size) > usable)
    return std::string("the Date box is too narrow for a legible date");
  const double worldX = entry->at("x") + box.left + inset;
  // y grows downwards, so this lies above the box's bottom edge by 22% of its height, at least
  // 1.5: for a height of 20, by 4.4.
  const double worldY = entry->at("y") + box.top + box.height() - std::max(0.22 * box.height(), 1.5);
  std::string refusal, character;
  if (doc.pdf_model->insertTextOnPageIndex(page, worldX, worldY, date, size, &refusal, &character) != 1)
    return refusal.empty() ? std::string("the page refused the text") : refusal;
  return size;
}

bool pdfPlaceSignatureInSpot(VXMDocManager& doc, const std::string& path, int64_t page, const gfx::Rect& spot,
                             const std::optional<gfx::Rect>& dateBox) {
  std::optional<VXMSignatureItem> item;
  const std::optional<VXMPlacePayload> payload = signatureRead(doc, path, &item);
  if (!payload) return false;
  if (!(spot.width() > 1) || !(spot.height() > 1)) {
    doc.showNothingPlacedAlert("That signing spot is too small to hold a signature.");
    return false;
  }
  // The margin is 8% of the shorter side, at most 2, so a spot 10 high gives up 0.8 at each edge
  // and a small spot keeps most of its room.
  const double inset = std::min(0.08 * std::min(spot.width(), spot.height()), 2.0);
  // Starts from the default width and not the last fitted one, so a narrow spot does not shrink
  // the signature in the next, wider spot.
  const double target = item ? item->defaultWidth : 160;
  const double availableW = std::min(spot.width() - 2 * inset, target), availableH = spot.height() - 2 * inset;
  double w = availableW, h = availableW * payload->height / payload->width;
  // In a 200 × 50 spot with target 160, 160 × 46 is available. A 400 × 100 picture fits as 160 ×
  // 40, while a 200 × 100 one would be 80 high and becomes 92 × 46.
  if (h > availableH) {
    h = availableH;
    w = availableH * payload->width / payload->height;
  }
  if (!(w > 0.5) || !(h > 0.5)) {
    doc.showNothingPlacedAlert("That signing spot is too small to hold a signature.");
    return false;
  }
  const gfx::Point mid = spot.center();
  const gfx::Rect rect = gfx::Rect::XYWH(mid.x - w / 2, mid.y - h / 2, w, h);
  if (!signaturePlace(doc, *payload, page, rect)) {
    doc.showNothingPlacedAlert(signatureQuoted(path) + " could not be placed. The document was left unchanged.");
    return false;
  }
  if (item) VXMSignatureStore::shared().setLastFittedWidth(w, item->id);
  if (dateBox && vxmSignatureAutoDateEnabled(doc.userDefaults())) {
    const std::time_t now = signatureClockOverride() ? signatureClockOverride() : std::time(nullptr);
    const std::string date = vxmSignatureDateText(now);
    const std::variant<double, std::string> written = pdfWriteDate(doc, date, page, *dateBox);
    if (const double* size = std::get_if<double>(&written)) {
      // Joins the top two steps, which have to be the picture and the date just written. Any step
      // recorded between them would be merged in place of the picture.
      const bool merged = doc.pdf_model->mergeTopSteps(2, "Place Signature");
      tolvendi::ALog.generic_log("Signatures: date \u201C" + date + "\u201D written into the block's Date box at " +
                                     vxmPlaceLogNumber(*size) + " pt; merged=" + (merged ? "true" : "false"),
                                 tolvendi::tlog_level::debug);
      if (merged) doc.resyncAfterModelChange(true);
    } else {
      // A failed date does not undo the picture: the user is told why, and the function still goes
      // on to select the picture and return true.
      CommandAlert alert;
      alert.style = CommandAlert::Style::warning;
      alert.message = "The date was not written";
      alert.informative = "The signature was placed, but today's date could not be written into the Date box "
                          "beside it: " +
                          std::get<std::string>(written) + ". The signature itself is on the page.";
      runCommandAlert(alert);
    }
  }
  doc.selectPlacedPdfObject(page, rect, false);
  tolvendi::ALog.generic_log("Signatures (CO-1640): " + signatureName(path) +
                                 " placed into a detected signing spot on page " + std::to_string(page + 1) + " at " +
                                 vxmPlaceLogRect(rect) + " \u2014 one PdfStep.",
                             tolvendi::tlog_level::debug);
  return true;
}

}  // namespace vxm::pdfui
