// Placing images and SVG files, tracing a chosen image, signing spots, the
// selection and PDF state queries menu validation and the palettes ask, text
// command routing, the page choice of a multi-page PDF, the page-object
// command and the Swatches palette.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRect>
#include <QVBoxLayout>
#include <QVariant>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <tuple>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/menu_services.h"
#include "app/controller/palette_manager.h"
#include "app/controller/pdf_page_picker.h"
#include "app/controller/placed_image_data.h"
#include "app/controller/variant_numbers.h"
#include "app/dialogs/image_trace_view.h"
#include "app/paste/color_mode_vote.h"
#include "app/paste/page_raster.h"
#include "app/menus/responder.h"
#include "app/shell/document_reading.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "engines/core/pdf_page_navigation.h"
#include "engines/native/skia_engine.h"
#include "engines/panel/selected_panel.h"
#include "export/engine/skia_export.h"
#include "gfx/data.h"
#include "models/pdf/pdf_controller_calls.h"
#include "models/vector/skia_model.h"
#include "pdf/core/doc.h"
#include "pdf/core/page_row.h"
#include "platform/core/files.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"

namespace {
using Weak = std::weak_ptr<VXMDocManager>;
using EnginePtr = std::shared_ptr<VXMEditorEngine>;

// An SVG file larger than this is not imported.
constexpr size_t kMaxSVGFileBytes = size_t(256) << 20;

// Gives the extension without its dot and in lower case: "Scan.PDF" gives "pdf", and a name
// without an extension gives an empty string. Callers compare the result with lower-case literals,
// so both steps are needed.
std::string lowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  // The cast to unsigned char is required: std::tolower is undefined for negative values, which
  // bytes above 0x7F become where char is signed.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// A file placed on a PDF page larger than this is not read.
constexpr uint64_t kMaxPlacedFileBytes = uint64_t(512) << 20;

// The media box size of a PDF's first page; none when it does not open or
// has no page.
std::optional<std::pair<double, double>> firstPageSize(const std::string& bytes) {
  pdfm::Doc doc;
  if (!pdfm::Doc::open(doc, bytes, "").ok || doc.page_order.empty()) return std::nullopt;
  const int32_t row = doc.page_order.front();
  // page_order holds indices into rows, so an entry outside the table counts as a missing page
  // instead of being used as an index.
  if (row < 0 || row >= int32_t(doc.rows.size())) return std::nullopt;
  const pdfm::Box& box = doc.rows[size_t(row)].media_box;
  return std::make_pair(box.width(), box.height());
}


// Bytes as UTF-8 text when they are valid UTF-8, else as ISO Latin-1.
std::string decodeUTF8OrLatin1(const std::string& bytes) {
  const QByteArray raw(bytes.data(), qsizetype(bytes.size()));
  // Decoding replaces a malformed sequence with U+FFFD, so encoding again no longer matches the
  // input. A lone byte 0xE9 comes back as EF BF BD, fails the comparison and is then read as
  // Latin-1, which returns it as the two bytes C3 A9.
  if (QString::fromUtf8(raw).toUtf8() == raw) return bytes;
  return QString::fromLatin1(raw).toStdString();
}
}  // namespace

// ---- placing images and SVG files -----------------------------------------------------------------

void VXMDocManager::x_place_image() {
  // The chooser's callback holds the controller weakly, so a file picked after the document is
  // gone is dropped.
  const Weak weak = weakSelf();
  chooseImageFile("Choose an image or SVG to place on the canvas", true, [weak](const std::string& path) {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->placeChosenFile(path);
  });
}

void VXMDocManager::placeChosenFile(const std::string& path) {
  // This test has to come first: with a PDF model present every type of file, SVG and PDF
  // included, goes onto the current page. The extension only decides the route for a document
  // without one.
  if (pdf_model) return vxm_menu_services::placeGraphicOnCurrentPage()(*this, path);
  if (lowerExtension(path) == "svg") return placeSVGFile(path);
  if (lowerExtension(path) == "pdf" || lowerExtension(path) == "ai") return placePDFPageFile(path);
  // Every other extension, or none, is tried as an image; no centre is given here.
  placeImageFile(path, std::nullopt);
}

void VXMDocManager::placeSVGFile(const std::string& path) {
  // Only a regular file is read: a FIFO or a device fails at once.
  gfx::DataRef data = gfx::Data::MakeFromFileName(path, kMaxSVGFileBytes);
  std::string text;
  if (data) text = decodeUTF8OrLatin1(std::string(reinterpret_cast<const char*>(data->bytes()), data->size()));
  // One test covers several failures. A file that cannot be read or exceeds the size limit leaves
  // the text empty, so it ends in the same alert as a file without an <svg tag.
  if (text.find("<svg") == std::string::npos) {
    presentCommandAlert("Could not read this SVG file.");
    return;
  }
  runEngineCommand([text = std::move(text)](VXMDocManager&, const EnginePtr& e) { e->js_import_svg_a(text, {}); });
}

// Reads the picture first and hands a filled-in VXMPlacedImage to the engine command. A file that
// yields no image data ends here without an alert and without being recorded as linked, because
// recordLinkedFile comes after the check.
void VXMDocManager::placeImageFile(const std::string& path, std::optional<gfx::Point> centre) {
  std::optional<VXMPlacedImageData> data = vxmPlacedImageData(path);
  if (!data) return;
  recordLinkedFile(path);
  VXMPlacedImage image;
  image.href = data->href;
  image.width = data->width;
  image.height = data->height;
  image.origHref = data->origHref;
  image.preview = data->preview;
  // Without a centre the field keeps its default, and the engine call receives no position from
  // here.
  if (centre) image.center = VXMPoint{centre->x, centre->y};
  image.linkHref = path;
  image.linkName = std::filesystem::path(path).filename().string();
  runEngineCommand([image](VXMDocManager&, const EnginePtr& e) { e->js_place_image_element_a(image, {}); });
}

// Returns a reference to one function-local runner shared by all managers, so assigning to it
// replaces the alert everywhere. The default blocks in exec() until the box is answered.
std::function<void(VXMDocManager&, const std::string&)>& VXMDocManager::nothingPlacedAlertRunner() {
  static std::function<void(VXMDocManager&, const std::string&)> runner = [](VXMDocManager& doc,
                                                                            const std::string& text) {
    QWidget* view = doc.current_vc ? doc.current_vc->view() : nullptr;
    // The box is parented to the window of the current view; with no view it is shown without a
    // parent.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Nothing was placed"), QStringLiteral("Nothing was placed"),
                    QMessageBox::Ok, view ? view->window() : nullptr);
    box.setWindowModality(Qt::ApplicationModal);
    box.setInformativeText(QString::fromStdString(text));
    box.exec();
  };
  return runner;
}

void VXMDocManager::showNothingPlacedAlert(const std::string& text) {
  // The runner can be replaced, also by an empty function; the check then drops the message, since
  // calling an empty std::function throws.
  if (nothingPlacedAlertRunner()) nothingPlacedAlertRunner()(*this, text);
}

// The converter starts out empty and is shared by all managers. Until one is assigned,
// importPDFAsVectors brings every page in as a picture.
VXMDocManager::PdfPageVectorConverter& VXMDocManager::pdfPageVectorConverter() {
  static PdfPageVectorConverter converter;
  return converter;
}

// Settles on a page, asks the converter for SVG and imports the result through the engine. Page
// numbers are 1-based here, both in the argument and in what choosePageToOpen returns.
void VXMDocManager::importPDFAsVectors(const std::string& pdf, std::optional<int64_t> page) {
  int64_t chosen = page.value_or(1);
  if (!page) {
    pdfm::Doc doc;
    // A PDF that does not open counts as 0 pages, so no picker appears and page 1 is tried; if
    // nothing can be made of it, the failure is reported in land below.
    const int64_t count = pdfm::Doc::open(doc, pdf, "").ok ? int64_t(doc.page_order.size()) : 0;
    if (count > 1) {
      const std::optional<int64_t> picked = choosePageToOpen(pdf, "Import PDF");
      if (!picked) {
        tolvendi::ALog.generic_log("File \u25B8 Place\u2026: the page choice was cancelled \u2014 nothing imported",
                                   tolvendi::tlog_level::debug);
        return;
      }
      chosen = *picked;
    }
  }
  const Weak weak = weakSelf();
  // The closure owns copies of the PDF bytes and the page number and holds the controller weakly,
  // so it does not depend on this call still running or on the document still being open.
  auto land = [weak, pdf, chosen](std::optional<std::string> svg) {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    // Remembered before svg may be overwritten by the raster fallback, because the log below has
    // to tell the two sources apart. A converter answer that is absent or empty counts as no
    // vectors.
    const bool vectors = svg && !svg->empty();
    if (!vectors) svg = vxmRasterFallbackSVG(pdf, chosen);
    if (!svg || svg->empty()) return self->presentCommandAlert("This PDF page could not be imported.");
    const std::optional<VXMColorMode> mode = detectPDFPageColorMode(pdf, chosen);
    tolvendi::ALog.generic_log("PDF import: page " + std::to_string(chosen) + " arrives as " +
                                   (vectors ? "vectors" : "a picture") + " (detected colour mode " +
                                   (mode == VXMColorMode::rgb ? "rgb" : mode ? "cmyk" : "none") + ")",
                               tolvendi::tlog_level::base);
    self->runEngineCommand([text = *svg](VXMDocManager&, const EnginePtr& e) { e->js_import_svg_a(text, {}); });
  };
  // Without a converter, land is called directly with no SVG, which leads straight to the raster
  // fallback.
  if (pdfPageVectorConverter())
    pdfPageVectorConverter()(pdf, chosen, std::move(land));
  else
    land(std::nullopt);
}

// Turns the file into content, a size and a resolution, finds a rectangle on the current page,
// then asks the model to place it. Every failure after the model check shows an alert and returns
// before the page object is selected.
void VXMDocManager::pdfPlaceFile(const std::string& path) {
  // The local shared pointer keeps the model alive until the end, even if pdf_model is changed
  // while an alert is running.
  const std::shared_ptr<VXMPdfControllerCalls> model = pdf_model;
  if (!model) return;
  const std::string name = std::filesystem::path(path).filename().string();
  const std::string quoted = "\u201C" + name + "\u201D";
  // A picture of the signature library places the library's rendering of it.
  std::optional<std::string> bytes;
  vxm_menu_services::SignatureLibrary& library = vxm_menu_services::signatureLibrary();
  if (library.isLibraryFile(path)) bytes = library.renderedBytes(path);
  std::error_code ec;
  // Reached with a value only for a library file with a rendering. Otherwise, or when that
  // rendering is empty, the file itself is read up to the size limit.
  if (!bytes || bytes->empty()) bytes = platform::read_regular_file(path, kMaxPlacedFileBytes, ec);
  if (!bytes || bytes->empty()) return showNothingPlacedAlert(quoted + " could not be read.");

  const std::string ext = lowerExtension(path);
  static const std::vector<std::string> rasters = {"png", "jpg", "jpeg", "tif", "tiff", "gif", "heic", "heif", "bmp"};
  std::string content, kind;
  // The resolution stays at 72 for vector content, whose size comes from a PDF media box in
  // points. A raster overwrites both values with its own resolution and gives its size in pixels.
  double width = 0, height = 0, dpiX = 72, dpiY = 72;
  bool vector = false;
  if (std::find(rasters.begin(), rasters.end(), ext) != rasters.end()) {
    std::optional<VXMPlaceableRaster> raster = vxmPreparePlaceableRaster(*bytes, ext);
    if (!raster)
      return showNothingPlacedAlert(quoted +
                                    " could not be prepared for placing: its pixel size could not be read, or it "
                                    "could not be converted to an image the document can hold.");
    content = std::move(raster->data);
    kind = raster->kind;
    width = raster->pixelWidth, height = raster->pixelHeight;
    dpiX = raster->dpiX, dpiY = raster->dpiY;
  } else if (ext == "svg") {
    const QByteArray raw(bytes->data(), qsizetype(bytes->size()));
    const bool utf8 = QString::fromUtf8(raw).toUtf8() == raw;
    // The SVG goes to the exporter only when its bytes survive a UTF-8 round trip. Otherwise pdf
    // stays empty, content too, and the missing size below reports the failed conversion.
    const VXMSkiaExport::Bytes pdf = utf8 ? VXMSkiaExport::pdfDataForSVG(*bytes, false) : std::nullopt;
    if (pdf && !pdf->empty()) content.assign(reinterpret_cast<const char*>(pdf->data()), pdf->size());
    const std::optional<std::pair<double, double>> size =
        content.empty() ? std::nullopt : firstPageSize(content);
    if (!size) return showNothingPlacedAlert(quoted + " could not be converted to PDF for placing.");
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // sizes.
    if (!(size->first > 0) || !(size->second > 0)) return showNothingPlacedAlert(quoted + " has an empty drawing area.");
    std::tie(width, height) = *size;
    vector = true;
  } else if (ext == "pdf" || ext == "ai" || ext == "eps" || ext == "ps") {
    std::optional<std::string> pdf = bytes;
    // Ghostscript turns PostScript into PDF (without a shell, on a private copy, under limits).
    if (ext == "eps" || ext == "ps") pdf = vxmConvertPostScriptToPDF(*bytes);
    // For pdf and ai this is a copy of bytes already known to be non-empty, so only a failed
    // PostScript conversion can get here and the message fits.
    if (!pdf || pdf->empty()) return showNothingPlacedAlert("The PostScript in " + quoted + " could not be converted.");
    const std::optional<std::pair<double, double>> size = firstPageSize(*pdf);
    if (!size) return showNothingPlacedAlert("The page size of " + quoted + " could not be read.");
    if (!(size->first > 0) || !(size->second > 0)) return showNothingPlacedAlert(quoted + " has an empty first page.");
    content = std::move(*pdf);
    std::tie(width, height) = *size;
    vector = true;
  } else {
    return showNothingPlacedAlert("A PDF document can place PNG, JPEG, TIFF and raster images, SVG, PDF and EPS; " +
                                  quoted + " is none of those.");
  }
  if (vector) kind = "pdf";

  // The engine's own page index is preferred when it offers page navigation; a null engine also
  // fails the cast, and the page state answers instead. The index is 0-based, which is why the
  // messages add 1.
  auto* pages = dynamic_cast<VXMPdfPageNavigation*>(current_pdf_engine.get());
  const int64_t page = pages ? pages->current_page_index() : pageState().current_page_index;
  const std::optional<gfx::Rect> rect =
      vxmPlacementRect(page, model->pageChromeList(), width, height, dpiX, dpiY);
  if (!rect)
    return showNothingPlacedAlert("Page " + std::to_string(page + 1) +
                                  " could not be measured, so there is nowhere to put the graphic.");
  const bool placed =
      vector ? model->placeVectorPDFData(content, page, *rect) : model->placeImageData(content, page, *rect);
  if (!placed) return showNothingPlacedAlert(quoted + " could not be placed. The document was left unchanged.");
  // Selected only after the model reports success. The true lets the pick open the Edit palette in
  // the usual way.
  selectPlacedPdfObject(page, *rect, true);
  tolvendi::ALog.generic_log("File \u25B8 Place\u2026 (PDF P8): " + name + " (" + kind + ", " + vxmPlaceLogNumber(width) + "\u00D7" +
           vxmPlaceLogNumber(height) + ") placed on page " + std::to_string(page + 1) + " at " +
           vxmPlaceLogRect(*rect) + " \u2014 one PdfStep.",
                             tolvendi::tlog_level::debug);
}

// Sorts each dropped path by itself, so one drop may mix signatures and graphics. Only signatures
// use the drop point; other files go to the current page without it.
void VXMDocManager::placeDroppedFiles(const std::vector<std::string>& paths, gfx::Point viewPoint) {
  vxm_menu_services::SignatureLibrary& library = vxm_menu_services::signatureLibrary();
  for (const std::string& path : paths) {
    if (library.isLibraryFile(path))
      vxm_menu_services::placeSignatureFile()(*this, path, viewPoint);
    else
      vxm_menu_services::placeGraphicOnCurrentPage()(*this, path);
  }
}

// ---- image trace ------------------------------------------------------------------------------------

void VXMDocManager::x_trace_image() {
  const Weak weak = weakSelf();
  chooseImageFile("Choose an image to trace into vector paths", false, [weak](const std::string& path) {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->traceChosenImage(path);
  });
}

void VXMDocManager::traceChosenImage(const std::string& path) {
  std::optional<VXMTraceImage> image = vxmTraceImageData(path);
  if (!image) return;  // unreadable, not an image, or not encodable: nothing to say
  const Weak weak = weakSelf();
  VXMImageTraceModel model;
  model.heading = "Trace Image";
  model.blurb = "Traces the chosen image into editable vector paths and adds them to the current document.";
  model.onCancel = [weak] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->closeAuxDialogIfOpen();
  };
  // The closure keeps its own copy of the data URI, since image is a local that is gone by the
  // time the user presses Trace.
  model.onTrace = [weak, uri = image->dataURI](const VXMTraceOptions& values) {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    // The command is handed over before the dialog closes; uri and values are copied into it and
    // so do not depend on the view.
    self->runEngineCommand(
        [uri, values](VXMDocManager&, const EnginePtr& e) { e->js_trace_image_a(uri, values, {}); });
    self->closeAuxDialogIfOpen();
  };
  auto* view = new VXMImageTraceView(std::move(model));
  // A refused view was not taken over by a dialog, so it is deleted here; after success it must
  // not be.
  if (!presentAuxDialog(view, "Trace Image")) delete view;
}

// ---- signing spots ---------------------------------------------------------------------------------------

namespace {
// Accepts only a variant that really holds a QRectF or QRect. Any other type gives none rather
// than a converted, empty rectangle that would pass as a position.
std::optional<gfx::Rect> rectValue(const QVariant& v) {
  if (!v.isValid()) return std::nullopt;
  if (v.typeId() == QMetaType::QRectF) {
    const QRectF r = v.toRectF();
    return gfx::Rect::XYWH(r.x(), r.y(), r.width(), r.height());
  }
  if (v.typeId() == QMetaType::QRect) {
    const QRect r = v.toRect();
    return gfx::Rect::XYWH(r.x(), r.y(), r.width(), r.height());
  }
  return std::nullopt;
}

}  // namespace

// shared_from_this() requires that the manager is already owned by a shared pointer.
void VXMDocManager::x_sign_all_spots() { vxm_menu_services::signWalk().start(shared_from_this()); }

// Records the spot, watches the library, publishes the shared request and opens the Signatures
// palette. The wait ends through the watch, through placeSignatureOnPendingSpot or through
// cancelSignSpot, and a new field of this state has to be cleared in all of them.
void VXMDocManager::armSignSpot(const QVariantMap& spot) {
  const std::optional<gfx::Rect> pageRect = rectValue(spot.value("pageRect"));
  const QVariant pageValue = spot.value("page");
  // A spot without a usable rectangle or with a page that is not a whole number of at least 0 is
  // ignored before anything changes, so a spot armed earlier stays as it was.
  if (!pageRect || !vxmVariantIsWholeNumber(pageValue) || pageValue.toLongLong() < 0) return;
  const int64_t page = pageValue.toLongLong();
  std::optional<gfx::Rect> dateRect;
  // The date rectangle is read only when the spot says it has one; if it is then missing or of
  // another type, the signature is placed without a date.
  if (spot.value("hasDate").toBool()) dateRect = rectValue(spot.value("datePageRect"));
  pdfToolState().pdf_sign_spot_pending = PendingSignSpot{page, *pageRect, dateRect};

  // The library watch: a signature added while the spot waits is placed there.
  const Weak weak = weakSelf();
  pdfToolState().pdf_sign_spot_watch = vxm_menu_services::signatureLibrary().watch([weak] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    if (!self->pdfToolState().pdf_sign_spot_pending) {
      self->pdfToolState().pdf_sign_spot_watch.reset();
      return;
    }
    // A change that leaves the library empty keeps both the spot and the watch, so the wait goes
    // on.
    if (vxm_menu_services::signatureLibrary().count() == 0) return;
    // Copied out, because the pending entry is cleared on the next line, before placing. Code that
    // runs during the placement therefore finds no waiting spot and cannot use it twice.
    const PendingSignSpot taken = *self->pdfToolState().pdf_sign_spot_pending;
    self->pdfToolState().pdf_sign_spot_pending.reset();
    std::shared_ptr<void> keep = std::move(self->pdfToolState().pdf_sign_spot_watch);  // this call runs inside it
    self->pdfToolState().pdf_sign_spot_watch.reset();
    const std::optional<std::string> newest = newestSignatureFileURL();
    if (!newest) return;
    if (VXMSkiaView* canvas = self->main_skia_view.data()) canvas->clearPdfSigSpotArm();
    VXMSignSpotRequest::shared().clear();
    const bool placed =
        vxm_menu_services::placeSignatureInSpot()(*self, *newest, taken.page, taken.dateRect, taken.pageRect);
    // The walk is told the outcome in either case, so a failed placement is reported to it as
    // well.
    vxm_menu_services::signWalk().choiceMade(placed);
  });

  const bool initials = spot.value("initials").toBool();
  VXMSignSpotRequest& request = VXMSignSpotRequest::shared();
  request.set(weakSelf(), page, initials);

  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  palettes.setActiveDoc(shared_from_this());
  QWidget* root = current_vc ? current_vc->view() : nullptr;
  QWidget* window = root ? root->window() : nullptr;
  // Falls back to the main window when the document has no view to take a window from.
  if (!window) window = VXMResponderChain::mainWindow();
  const std::optional<gfx::Rect> screen = rectValue(spot.value("screenRect"));
  // Each of the four values is rounded on its own: left 10.6 and width 99.5 become 11 and 100.
  // Without a screen rectangle the palette gets a null QRect as its anchor.
  const QRect anchor = screen ? QRect(int(std::lround(screen->left)), int(std::lround(screen->top)),
                                      int(std::lround(screen->width())), int(std::lround(screen->height())))
                              : QRect();
  palettes.setPaletteVisible("Signatures", window, anchor);
  tolvendi::ALog.generic_log("Signatures: signing spot on page " + std::to_string(page + 1) +
                                 " armed; the Signatures palette is asking which of " +
                                 std::to_string(vxm_menu_services::signatureLibrary().count()) +
                                 " signature(s) to place there.",
                             tolvendi::tlog_level::debug);
}

// Places the given file on the waiting spot. The result false means either that no spot was
// waiting, in which case nothing is touched, or that the placement failed, in which case the spot
// is used up all the same.
bool VXMDocManager::placeSignatureOnPendingSpot(const std::string& path) {
  if (!pdfToolState().pdf_sign_spot_pending) return false;
  const PendingSignSpot spot = *pdfToolState().pdf_sign_spot_pending;
  // Pending spot, watch, canvas arm and shared request are all cleared before placing. Dropping
  // the watch first also means that markLastUsed below cannot set off its callback for this spot.
  pdfToolState().pdf_sign_spot_pending.reset();
  pdfToolState().pdf_sign_spot_watch.reset();
  if (VXMSkiaView* canvas = main_skia_view.data()) canvas->clearPdfSigSpotArm();
  VXMSignSpotRequest::shared().clear();
  vxm_menu_services::SignatureLibrary& library = vxm_menu_services::signatureLibrary();
  if (library.isLibraryFile(path)) library.markLastUsed(path);
  const bool placed = vxm_menu_services::placeSignatureInSpot()(*this, path, spot.page, spot.dateRect, spot.pageRect);
  vxm_menu_services::signWalk().choiceMade(placed);
  return placed;
}

void VXMDocManager::cancelSignSpot(bool clearCanvasArm) {
  VXMSignSpotRequest& request = VXMSignSpotRequest::shared();
  // Returns when nothing is pending here and the shared request names no live document or no page.
  // The walk is then not told of a cancellation that did not happen.
  if (!pdfToolState().pdf_sign_spot_pending && (request.doc.expired() || request.pageIndex < 0)) return;
  pdfToolState().pdf_sign_spot_pending.reset();
  pdfToolState().pdf_sign_spot_watch.reset();
  // With false the canvas keeps its own armed state and only the controller's side is cleared.
  if (clearCanvasArm) {
    if (VXMSkiaView* canvas = main_skia_view.data()) canvas->clearPdfSigSpotArm();
  }
  request.clear();
  vxm_menu_services::signWalk().choiceCancelled();
}

std::optional<std::string> VXMDocManager::newestSignatureFileURL() {
  return vxm_menu_services::signatureLibrary().newestFile();
}

// ---- selection and PDF state queries --------------------------------------------------------------------

namespace {
// The native model's selection when its engine has a drawing; empty otherwise.
VXMStrings nativeSelection(VXMDocManager& ctl) {
  // Each step may be missing: the engine, its model, or a loaded drawing. All three cases give an
  // empty selection, so callers need no checks of their own.
  std::shared_ptr<VXMSkiaEngine> engine = ctl.current_skia_engine();
  VXMSkiaModel* model = engine ? engine->skia_model() : nullptr;
  if (!model || !model->hasMaster()) return {};
  return model->masterSelectionNids();
}

bool panelHasTag(const SVGSelectedPanel* panel, std::initializer_list<const char*> tags) {
  if (!panel || !panel->has_selection) return false;
  // Takes a pointer so that a missing tag simply does not match; both the panel's optional tag and
  // the list entries go through it.
  auto matches = [&](const std::string* tag) {
    if (!tag) return false;
    for (const char* t : tags)
      if (*tag == t) return true;
    return false;
  };
  if (matches(panel->tagName ? &*panel->tagName : nullptr)) return true;
  // With several elements selected, one with a wanted tag is enough; the others may be of any
  // kind.
  const SVGElementList& listed = panel->svgMultiElements;
  for (size_t i = 0; i < listed.size(); ++i)
    if (matches(listed.tagAt(i))) return true;
  return false;
}
}  // namespace

// The native selection wins when it has entries; the panel is asked only when it is empty.
int64_t VXMDocManager::selectionCount() {
  const size_t native = nativeSelection(*this).size();
  if (native > 0) return int64_t(native);
  const SVGSelectedPanel* panel = panelState().svg_info_panel_sui_vm.svg_panel().get();
  // The panel's figures can differ, so the largest is taken. A count of 3 with 2 listed elements
  // gives 3, and a selection with both at 0 still counts as 1.
  if (panel && panel->has_selection)
    return std::max<int64_t>({panel->multiselected, int64_t(panel->svgMultiElements.size()), 1});
  return 0;
}

// An active path edit counts even when no element is selected, so true here does not mean that
// selectionCount() is above 0.
bool VXMDocManager::hasSelectionOrPathEdit() {
  if (hasSelection()) return true;
  VXMSkiaView* canvas = main_skia_view.data();
  return canvas && canvas->pathEditActive();
}

bool VXMDocManager::selectionHasText() const {
  return panelHasTag(panelState().svg_info_panel_sui_vm.svg_panel().get(), {"text"});
}

bool VXMDocManager::selectionHasGroupOrLink() const {
  return panelHasTag(panelState().svg_info_panel_sui_vm.svg_panel().get(), {"g", "a"});
}

// Asks the panel first, then the PDF model, then the native model. With a PDF model its answer is
// final, and a caret index of 0 or more is enough without any selected text.
bool VXMDocManager::textCommandsAvailable() {
  if (selectionHasText()) return true;
  if (pdf_model)
    return pdf_model->hasTextSelection() || pdf_model->textCaretIndex() >= 0 || pdf_model->pdfSelectedAnnotIsTextBox();
  if (engine_master != vxm::VXMRenderMaster::skia || !skiaEngineMade()) return false;
  std::shared_ptr<VXMSkiaEngine> engine = current_skia_engine();
  VXMSkiaModel* model = engine ? engine->skia_model() : nullptr;
  if (!model || !model->hasMaster()) return false;
  const VXMStrings selection = model->masterSelectionNids();
  if (selection.empty()) return false;
  const nlohmann::json attrs = model->masterTextAttrs(selection);
  if (!attrs.is_object() || !attrs.contains("isText")) return false;
  const nlohmann::json& isText = attrs["isText"];
  // The flag is accepted as a boolean or as a non-zero number; null, a string or any other type
  // counts as no text.
  return (isText.is_boolean() && isText.get<bool>()) || (isText.is_number() && isText.get<double>() != 0);
}

bool VXMDocManager::pdfObjectCanMove(bool raise) const {
  if (!pdf_model || !pdfToolState().pdf_object_pick) return false;
  // The value must be stored as a bool. A missing key gives an invalid variant and a string "true"
  // has another type, so both answer no.
  const QVariant v = pdfToolState().pdf_object_pick->value(raise ? "canRaise" : "canLower");
  return v.typeId() == QMetaType::Bool && v.toBool();
}

namespace {
// A page frame's "x", "y", "w", "h"; none when one is missing or the size is not positive.
std::optional<gfx::Rect> pageFrame(const std::map<std::string, double>& entry) {
  for (const char* key : {"x", "y", "w", "h"})
    if (!entry.count(key)) return std::nullopt;
  const double w = entry.at("w"), h = entry.at("h");
  // The negated comparison also refuses NaN sizes.
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  return gfx::Rect::XYWH(entry.at("x"), entry.at("y"), w, h);
}
}  // namespace

std::optional<VXMDocManager::PdfPagePoint> VXMDocManager::pdfPageAt(gfx::Point viewPoint) const {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!pdf_model || !canvas) return std::nullopt;
  gfx::Rect page, visible;
  double ppu = 0;
  if (!canvas->navigatorPageRect(&page, &visible, &ppu) || !(ppu > 0)) return std::nullopt;
  // View to world: the offset is divided by the scale and added to the visible corner. With a
  // scale of 2, a left edge at 100 and viewPoint.x at 50, X is 125; on a page whose frame starts
  // at 20 the returned x is 105.
  const double X = visible.left + viewPoint.x / ppu;
  const double Y = visible.top + viewPoint.y / ppu;
  const std::vector<std::map<std::string, double>> pages = pdf_model->pageChromeList();
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::optional<gfx::Rect> frame = pageFrame(pages[i]);
    // A page without a usable frame is skipped, but i still counts it, so the returned index stays
    // the position in the model's page list.
    if (!frame) continue;
    // All four edges belong to the page, so a point on an edge shared by two pages goes to the one
    // listed first.
    if (frame->left <= X && X <= frame->right && frame->top <= Y && Y <= frame->bottom)
      return PdfPagePoint{int64_t(i), X - frame->left, Y - frame->top};
  }
  return std::nullopt;
}

// Selects by position: it picks whatever the canvas finds at the centre of the rectangle. The
// rectangle is relative to the page, as in the placing calls, so the page's origin has to be
// added.
void VXMDocManager::selectPlacedPdfObject(int64_t page, const gfx::Rect& rect, bool keepObjectPalette) {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!pdf_model || !canvas) return;
  const std::vector<std::map<std::string, double>> pages = pdf_model->pageChromeList();
  if (page < 0 || page >= int64_t(pages.size())) return;
  const std::map<std::string, double>& entry = pages[size_t(page)];
  if (!entry.count("x") || !entry.count("y")) return;
  // Raised only around the selection call, so that a pick reported during it makes
  // autoShowEditPalette skip opening once. It is lowered again below in case no pick came;
  // otherwise a later, unrelated pick would be swallowed.
  if (!keepObjectPalette) pdfToolState().pdf_suppress_object_palette_once = true;
  const gfx::Point mid = rect.center();
  // For a page at 0, 800 and a rectangle at 100, 50 of size 200 by 100, the centre is 200, 100 and
  // the canvas is asked at 200, 900.
  canvas->selectPdfObjectAtWorldX(entry.at("x") + mid.x, entry.at("y") + mid.y);
  pdfToolState().pdf_suppress_object_palette_once = false;
}

void VXMDocManager::autoShowTextPalette(bool active, bool fromTextBox) {
  if (!pdf_model) return;
  if (!active) {
    // Leaving text editing rearms the palette, so the next start may open it again.
    pdfToolState().pdf_text_palette_autoshown = false;
    return;
  }
  // Text activity opens the palette only under the text tool; a text box does so under any tool.
  if (!fromTextBox && current_tool != vxm_tool::tool_text) return;
  if (pdfToolState().pdf_text_palette_autoshown) return;
  // Set before the checks below, so a palette that was already visible counts as shown. Once the
  // user closes it, it stays closed until the text activity ends.
  pdfToolState().pdf_text_palette_autoshown = true;
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  if (!palettes.isActiveDoc(this) || palettes.isPaletteVisible("Text")) return;
  bindInfoPanelDelegate();
  QWidget* root = current_vc ? current_vc->view() : nullptr;
  palettes.setPaletteVisible("Text", root ? root->window() : nullptr, QRect());
}

// ---- text command routing, page choice, small services ----------------------------------------------------

int64_t VXMDocManager::routeTextEditCommand(const std::string& command) {
  VXMSkiaView* canvas = main_skia_view.data();
  // The result is 1 when the command was carried out, 0 when it was refused and 2 when it was not
  // handled here, as with no canvas or an unknown command.
  if (!canvas) return 2;
  // The prefix has five characters, so "case_upper" passes "upper" to the canvas.
  if (command.rfind("case_", 0) == 0) return canvas->textEditChangeCase(command.substr(5)) ? 1 : 0;
  if (command == "select_all") {
    canvas->menuSelectAll();
    return 1;
  }
  if (command == "cut" || command == "copy" || command == "delete" || command == "paste") {
    // A cast across to the responder interface; a canvas that does not implement it gives null,
    // and the command counts as refused. Action names carry a trailing colon, so "cut" is sent as
    // "cut:".
    auto* responder = dynamic_cast<VXMResponder*>(canvas);
    const std::string action = command + ":";
    return responder && VXMResponderChain::sendAction(action, nullptr, responder) ? 1 : 0;
  }
  return 2;
}

std::string VXMDocManager::choosePageInformativeText(int64_t pageCount) {
  return "This PDF has " + std::to_string(pageCount) + " pages. Choose the page to open.";
}

// Returns a replaceable runner shared by all managers. Its answer is a 0-based index, which
// choosePageToOpen turns into a page number.
std::function<std::optional<int64_t>(QDialog& alert, VXMPDFPagePicker& picker)>& VXMDocManager::pageChoiceRunner() {
  static std::function<std::optional<int64_t>(QDialog&, VXMPDFPagePicker&)> runner =
      [](QDialog& alert, VXMPDFPagePicker& picker) -> std::optional<int64_t> {
    // Accepting without a selected page is treated like Cancel, so callers never receive a
    // negative index.
    if (alert.exec() != QDialog::Accepted || picker.selectedIndex() < 0) return std::nullopt;
    return picker.selectedIndex();
  };
  return runner;
}

std::optional<int64_t> VXMDocManager::choosePageToOpen(const std::string& pdf, const std::string& title) {
  // The picker outlives the alert, which takes its view.
  VXMPDFPagePicker picker(pdf);
  QWidget* root = current_vc ? current_vc->view() : nullptr;
  QDialog alert(root ? root->window() : nullptr);
  alert.setWindowTitle(QString::fromStdString(title));
  alert.setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(&alert);
  auto* message = new QLabel(QString::fromStdString(title), &alert);
  QFont bold = message->font();
  bold.setBold(true);
  message->setFont(bold);
  layout->addWidget(message);
  layout->addWidget(new QLabel(QString::fromStdString(choosePageInformativeText(picker.pageCount())), &alert));
  layout->addWidget(picker.container());
  auto* buttons = new QDialogButtonBox(&alert);
  buttons->addButton(QObject::tr("Open"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QObject::tr("Cancel"), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &alert, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &alert, &QDialog::reject);
  layout->addWidget(buttons);
  // A double click on a page answers as Open does.
  picker.onCommit = [&alert] { alert.accept(); };
  const std::optional<int64_t> index = pageChoiceRunner()(alert, picker);
  if (!index) return std::nullopt;
  // The picker counts from 0 and the callers from 1, so the first page returns 1.
  return *index + 1;
}

// Brings one page of a PDF in as a picture, not as vectors. The file is opened once here only to
// prove that it is readable and to count its pages.
void VXMDocManager::placePDFPageFile(const std::string& path) {
  std::error_code ec;
  const std::optional<std::string> bytes = platform::read_regular_file(path, std::uint64_t(1) << 30, ec);
  pdfm::Doc probe;
  // The order matters: bytes is dereferenced only after it is known to hold something, and the
  // page list is read only after a successful open.
  if (!bytes || !pdfm::Doc::open(probe, *bytes, "").ok || probe.page_order.empty()) {
    presentCommandAlert("Could not read this PDF file.");
    return;
  }
  int64_t page = 1;
  // A single page needs no question. Cancelling the picker ends the command without an alert.
  if (probe.page_order.size() > 1) {
    const std::optional<int64_t> chosen = choosePageToOpen(*bytes, "Import PDF");
    if (!chosen) return;
    page = *chosen;
  }
  const std::optional<VXMPageRaster> raster = vxmRasterizePDFPage(*bytes, page);
  if (!raster) {
    presentCommandAlert("Could not draw this PDF page.");
    return;
  }
  // Only the picture and its size are set. Unlike in placeImageFile, no link to the file is
  // recorded, so the element carries its data alone.
  VXMPlacedImage image;
  image.href = raster->dataURI;
  image.width = raster->width;
  image.height = raster->height;
  runEngineCommand([image](VXMDocManager&, const EnginePtr& e) { e->js_place_image_element_a(image, {}); });
}

void VXMDocManager::sendPdfObjectCommand(QAction* item, VXMSkiaView* canvas) {
  if (canvas && item) canvas->vxm_pdfObjectCommand(item);
}

// ===== The page object picked on the canvas ======================================================

void VXMDocManager::notePdfObjectPick(const QVariantMap& object) {
  // An empty map means that nothing is picked and is stored as no value, so has_value() alone
  // tells whether an object is selected.
  pdfToolState().pdf_object_pick = object.isEmpty() ? std::nullopt : std::optional<QVariantMap>(object);
  autoShowEditPalette(pdfToolState().pdf_object_pick);
}

void VXMDocManager::clearPdfObjectPick() { pdfToolState().pdf_object_pick.reset(); }

bool VXMDocManager::pdfObjectPickActive() const {
  return pdf_model != nullptr && pdfToolState().pdf_object_pick.has_value();
}

// Opens the Edit palette once per run of picks. The first pick opens it, a second one right after
// does not, and only a report of no pick lets the next one open it again.
void VXMDocManager::autoShowEditPalette(const std::optional<QVariantMap>& pick) {
  // Updated before any early return, so the shared state follows every pick, including those that
  // open no palette.
  VXMEditSelectionState::shared().setPageObjectSelected(pick.has_value());
  if (!pick) {
    pdfToolState().pdf_object_palette_autoshown = false;
    pdfToolState().pdf_suppress_object_palette_once = false;
    return;
  }
  // Uses up the one-time suppression and returns before the palette is marked as shown, so the
  // next pick can still open it.
  if (pdfToolState().pdf_suppress_object_palette_once) {
    pdfToolState().pdf_suppress_object_palette_once = false;
    return;
  }
  if (pdfToolState().pdf_object_palette_autoshown) return;
  pdfToolState().pdf_object_palette_autoshown = true;
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  palettes.setActiveDoc(shared_from_this());
  QRect anchor;
  const QVariant screenRect = pick->value(QStringLiteral("screenRect"));
  // The type is tested as well as the conversion, so only real rectangles become the anchor;
  // otherwise it stays null.
  if (screenRect.canConvert<QRectF>() && (screenRect.typeId() == QMetaType::QRectF || screenRect.typeId() == QMetaType::QRect))
    anchor = screenRect.toRectF().toRect();
  QWidget* window = nullptr;
  if (current_vc && current_vc->view()) window = current_vc->view()->window();
  // With no view the active window is used, which Qt reports as null when no window of the
  // application has the focus.
  if (!window) window = QApplication::activeWindow();
  palettes.setPaletteVisible("Edit", window, anchor);
}
