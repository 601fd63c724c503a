/*
 * Runs the PDF, PNG, TIFF and JPEG exports of the menu, splitting each by what the document holds.
 * A drawing's SVG text is fetched from the active engine through a callback, stripped of guides,
 * encoded at the chosen settings and written to one file. A PDF document is either saved as a
 * rewritten copy or handed to PageImageRun, which renders pages on a background queue and writes
 * them in order on the main thread. Refusals and failures are presented through the document
 * manager, while a cancelled panel ends a command silently. registerImageExportCommands also
 * installs the two web rendering hooks that Document uses for drawings of other engines.
 */
#include "pdfui/export/image_export_commands.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "app/controller/pdf_model_calls.h"
#include "app/dialogs/export_progress_sheet.h"
#include "app/shell/document.h"
#include "engines/native/skia_engine.h"
#include "export/commands/document_saves.h"
#include "export/commands/guides.h"
#include "export/commands/page_export.h"
#include "export/commands/web_raster.h"
#include "export/engine/skia_export.h"
#include "export/layered/tiff_layers.h"
#include "gfx/image.h"
#include "models/pdf/pdf_controller_calls.h"
#include "models/pdf/pdf_model.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/export/web_rasteriser.h"
#include "platform/core/files.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

namespace {

using tolvendi::tlog_level;

constexpr const char* kNotOpen = "This PDF document is not open, so there is nothing to export.";
constexpr const char* kNoArtwork = "There is no artwork to export.";

// presentError takes an exception pointer, so the plain message is wrapped in an error first.
// Returning void lets callers write "return image_export_fail(...)" as their exit.
void image_export_fail(VXMDocManager& doc, const std::string& message) {
  doc.presentError(std::make_exception_ptr(tolvendi::TLGenericError::errorWithMessage(message)));
}

// "%d"-free formatting of the page texts.
std::string image_export_page_failure(int64_t page) {
  return "Could not render page " + std::to_string(page) + " of the document.";
}

// A frame given from the bottom-left corner of a view of height h, as Qt
// places it (from the top).
void image_export_place(QWidget* w, int x, int y, int width, int height, int viewHeight) {
  // For example y 12 and height 20 in a view 44 high give a top of 44 - 12 - 20 = 12.
  w->setGeometry(x, viewHeight - y - height, width, height);
}

QLabel* image_export_label(const char* text, QWidget* parent, int x, int y, int w, int h, int viewHeight) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  image_export_place(label, x, y, w, h, viewHeight);
  return label;
}

// Items are added in the order of `choices`, because resolutionAt later turns the selected index
// back into a DPI with the same list. One preselected index serves both the image and the JPEG
// list, so it has to be valid in each.
QComboBox* image_export_dpi_popup(std::span<const int> choices, QWidget* parent, const char* name) {
  auto* popup = new QComboBox(parent);
  popup->setObjectName(QString::fromUtf8(name));
  for (int dpi : choices) popup->addItem(QString::number(dpi) + QStringLiteral(" DPI"));
  popup->setCurrentIndex(vxm_export::kPreselectedResolutionIndex);
  return popup;
}

// An accessory's view, named and of a fixed size.
QWidget* image_export_view(const char* name, int width, int height) {
  // Created without a parent: the accessory that asked for it deletes it unless something has
  // adopted it by then.
  auto* view = new QWidget;
  view->setObjectName(QString::fromUtf8(name));
  view->setFixedSize(width, height);
  return view;
}

// The "Resolution:" row of a view of height h: the label `labelWidth` wide at
// the left, the popup of the image resolutions beside it.
QComboBox* image_export_resolution_row(QWidget* view, int y, int labelWidth, int h) {
  image_export_label("Resolution:", view, 12, y, labelWidth, 20, h);
  QComboBox* dpi = image_export_dpi_popup(vxm_export::kImageExportResolutions, view, "vxm.export.dpi");
  // The popup is 6 taller than the label and starts 4 lower, which puts their midlines within 1 of
  // each other. With a label 88 wide it begins at x = 12 + 88 + 4 = 104.
  image_export_place(dpi, 12 + labelWidth + 4, y - 4, 150, 26, h);
  return dpi;
}

// An error written for the user when a file could not be written.
std::string image_export_write_error(const std::string& path, std::error_code ec) {
  // File name and folder are quoted separately, followed by the system's reason, so the user can
  // tell a bad name from an unwritable folder.
  const std::filesystem::path p(path);
  return "\u201c" + p.filename().string() + "\u201d could not be written in \u201c" + p.parent_path().string() +
         "\u201d: " + ec.message() + ".";
}

// Writes beside the file and renames, so an earlier file survives a failure;
// presents the failure and answers false.
bool image_export_write(VXMDocManager& doc, const std::string& path, std::string_view bytes,
                        std::string_view more = {}) {
  // `more` is written straight after `bytes`, so a file held in two parts needs no joining in
  // memory. An error code that tests true is a failure.
  if (const std::error_code ec = platform::write_file_atomic(path, {bytes, more})) {
    image_export_fail(doc, image_export_write_error(path, ec));
    return false;
  }
  return true;
}

// A view without a copy: the vector has to outlive it and stay unchanged until the write returns.
std::string_view image_export_bytes(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The drawing's text for an export: the active engine's, guides cut out;
// `done` gets it (with the text as received) or nothing when a refusal was
// presented.
void image_export_artwork_text(VXMDocManager& doc,
                               std::function<void(VXMDocManager&, const std::string& stripped, bool native)> done) {
  std::shared_ptr<VXMEditorEngine> engine = doc.activeEngine();
  if (!engine) return image_export_fail(doc, kNoArtwork);
  // Tells `done` whether the Skia engine is the active one. The flat PNG and TIFF and the vector
  // PDF are encoded natively for that engine alone.
  const bool native = dynamic_cast<VXMSkiaEngine*>(engine.get()) != nullptr;
  // The engine answers through a callback, possibly after the document has closed. The weak
  // pointer lets that happen without keeping the manager alive, and a late answer is then dropped.
  std::weak_ptr<VXMDocManager> weak = doc.shared_from_this();
  engine->js_get_svg_string_a([weak, native, done](VXMResult<VXMOptString> text) {
    const std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    if (!text.ok()) return self->presentError(text.error());
    // No text and an empty text both mean there is nothing to export; an engine error was
    // presented as itself just before.
    if (!text.value() || text.value()->empty()) return image_export_fail(*self, kNoArtwork);
    done(*self, vxm_export::strip_guides_layer(*text.value()), native);
  });
}

std::optional<std::string> image_export_panel(VXMDocManager& doc, CommandSavePanel& panel) {
  return runCommandSavePanel(doc, panel);
}

// ---- layered TIFF of the artwork ----------------------------------------------------------------

// The layered export: the Photoshop-layered TIFF, else one page per piece.
void image_export_layered_tiff(VXMDocManager& doc, const std::string& svg, LayerExportMode mode, int dpi,
                               const std::string& path) {
  const std::string modeNumber = std::to_string(int(mode));
  // First choice: one bitmap per piece, assembled into a single layered file. No bitmaps, an empty
  // list or a failed assembly falls through to the multi-page TIFF below.
  if (const std::optional<LayerBitmaps> bitmaps = layerBitmaps(svg, int(mode), dpi); bitmaps && !bitmaps->bitmaps.empty()) {
    if (auto bytes = layeredTIFFData(bitmaps->width, bitmaps->height, bitmaps->bitmaps, dpi)) {
      // A failed write has already been presented and ends the export; falling through would try
      // the same path again and present a second error.
      if (!image_export_write(doc, path, image_export_bytes(*bytes))) return;
      tolvendi::ALog.generic_log("VXM-1743: exported Photoshop-layered TIFF (tag 37724, mode " + modeNumber + ", " +
                                     std::to_string(dpi) + " DPI) to " + path,
                                 tlog_level::debug);
      return;
    }
  }
  tolvendi::ALog.generic_log("VXM-1743: Photoshop-layered assembly failed \u2014 falling back to multi-IFD pages",
                             tlog_level::warning);
  // The fallback cuts the same SVG into pieces by the same mode and makes each a page. Its refusal
  // text is what the user sees if this fails too.
  const vxm_export::SaveBytes pages =
      vxm_export::multiPageTiffData(svg, vxm_export::exportLayeredPieces(svg, mode), dpi);
  if (!pages.bytes) return image_export_fail(doc, pages.refusal);
  if (!image_export_write(doc, path, image_export_bytes(*pages.bytes))) return;
  tolvendi::ALog.generic_log("VXM-1743: exported layered TIFF (mode " + modeNumber + ", " + std::to_string(dpi) +
                                 " DPI) to " + path,
                             tlog_level::debug);
}

// ---- the artwork raster export ------------------------------------------------------------------

void image_export_raster(VXMDocManager& doc, bool tiff) {
  const std::string action = tiff ? "Export TIFF" : "Export PNG";
  if (doc.refuseSaveWithoutPdfModel(action)) return image_export_fail(doc, kNotOpen);
  if (std::optional<std::string> refusal = svgLaneRefusal(doc, action)) return image_export_fail(doc, *refusal);
  image_export_artwork_text(doc, [tiff](VXMDocManager& self, const std::string& svg, bool native) {
    // Both accessories are built, though the panel shows one. They stay alive past the panel
    // because the choices are read from their controls afterwards; the unused one deletes its own
    // view.
    VXMResolutionAccessory png;
    VXMTiffExportAccessory layered;
    CommandSavePanel panel;
    panel.title = tiff ? "Export TIFF" : "Export PNG";
    panel.proposedName = self.documentFileURL() + (tiff ? ".tiff" : ".png");
    panel.nameFilter = tiff ? "TIFF Image (*.tiff *.tif)" : "PNG Image (*.png)";
    panel.defaultSuffix = tiff ? "tiff" : "png";
    panel.message = tiff ? "Export a TIFF of the artwork" : "Export a PNG of the artwork";
    panel.accessory = tiff ? layered.view : png.view;
    const std::optional<std::string> chosen = image_export_panel(self, panel);
    if (!chosen) return;
    const int dpi = tiff ? layered.resolution() : png.resolution();
    // The layered modes leave before the native test, so they also serve a drawing of another
    // engine. Only the flattened image below depends on `native`.
    if (tiff && layered.layerMode() != LayerExportMode::flatten)
      return image_export_layered_tiff(self, svg, layered.layerMode(), dpi, *chosen);
    const VXMSkiaExport::Bytes bytes =
        !native ? std::nullopt : tiff ? VXMSkiaExport::tiffDataForSVG(svg, dpi) : VXMSkiaExport::pngDataForSVG(svg, dpi);
    if (!bytes) return image_export_fail(self, "Native raster export failed.");
    if (!image_export_write(self, *chosen, image_export_bytes(*bytes))) return;
    tolvendi::ALog.generic_log(std::string("Exported ") + (tiff ? "TIFF" : "PNG") + " (" + std::to_string(dpi) +
                                   " DPI) to " + *chosen,
                               tlog_level::debug);
  });
}

// ---- page images of a PDF document --------------------------------------------------------------

enum class PageImageKind { png, tiff, jpeg };

const char* image_export_extension(PageImageKind kind) {
  return kind == PageImageKind::png ? "png" : kind == PageImageKind::tiff ? "tiff" : "jpg";
}

const char* image_export_upper(PageImageKind kind) {
  return kind == PageImageKind::png ? "PNG" : kind == PageImageKind::tiff ? "TIFF" : "JPEG";
}

// One page's file: the PNG as the model writes it, TIFF and JPEG encoded from
// the renderer's pixels; none when the page does not render or encode.
std::optional<std::string> image_export_page_file(VXMPdfModel& model, PageImageKind kind, int64_t page, double dpi,
                                                  double quality) {
  // `page` counts from 0. A PNG comes back from the model already encoded, so neither the raster
  // nor `quality` plays a part in it.
  if (kind == PageImageKind::png) return model.pageExportPNG(page, dpi);
  const gfx::ImageRef raster = model.pageExportRaster(page, dpi);
  gfx::PixmapView pixels;
  // A page without a raster, or one whose pixels cannot be read, gives no file; the run then
  // reports that page and stops.
  if (!raster || !raster->peekPixels(&pixels)) return std::nullopt;
  const auto bytes = kind == PageImageKind::tiff ? vxm_export::tiffDataFromPixels(pixels, dpi)
                                                 : vxm_export::jpegDataFromPixels(pixels, dpi, quality);
  if (!bytes) return std::nullopt;
  // Copied into a string so that the three kinds travel through the run as one type.
  return std::string(bytes->begin(), bytes->end());
}

// One run over the chosen pages: rendered on the user-initiated queue up to
// `window` pages at once (one: a page at a time), each written on the main
// thread in the order of the run, the next one asked for as one is written.
struct PageImageRun : std::enable_shared_from_this<PageImageRun> {
  // Weak, so a run does not hold a closed document open; written notices the loss and stops the
  // run.
  std::weak_ptr<VXMDocManager> doc;
  // Shared, so the model stays alive for a render still on the queue even if the document has let
  // go of it.
  std::shared_ptr<VXMPdfModel> model;
  PageImageKind kind = PageImageKind::png;
  std::vector<int64_t> pages;
  double dpi = 150, quality = 0.85;
  // singleFile wins when it is not empty; otherwise each page gets its own name inside folder.
  // base supplies the stem of those names and logTarget appears only in the log line.
  std::string base, folder, singleFile, logTarget;
  std::unique_ptr<VXMExportProgressSheet> sheet;
  // A position in `pages`, not a page number. next <= asked <= next + window holds throughout, so
  // at most `window` pages are being rendered or waiting to be written.
  size_t next = 0;        // the next page to write
  size_t asked = 0;       // pages handed to the queue
  size_t window = 1;      // pages rendered at once
  bool stopped = false;   // a page failed or the document went away
  // Keyed by position in `pages`. An entry without a value is a page that failed to render, kept
  // so that the failure is reported in its turn.
  std::map<size_t, std::optional<std::string>> ready;  // rendered, waiting for the pages before them

  // Tops up the queue to the window, or finishes once the last page is written. With a window of
  // 1, position 0 is asked for, and position 1 only after arrived has written 0 and called step
  // again. An empty page list finishes at once.
  void step() {
    if (stopped) return;
    if (next == pages.size()) return finish();
    for (; asked < pages.size() && asked < next + window; ++asked) {
      const size_t index = asked;
      // The closures hold the run: once image_export_start and its caller return, nothing else
      // keeps it alive between pages.
      std::shared_ptr<PageImageRun> self = shared_from_this();
      platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async([self, index] {
        // Runs off the main thread and reads only the model, kind, pages, dpi and quality, which
        // are set before the run starts and must not change during it.
        std::optional<std::string> image =
            image_export_page_file(*self->model, self->kind, self->pages[index], self->dpi, self->quality);
        // Back to the main thread, where arrived keeps the order, writes the file and updates the
        // sheet.
        platform::MainQueue::shared().post([self, index, image = std::move(image)]() mutable {
          self->arrived(index, std::move(image));
        });
      });
    }
  }

  void arrived(size_t index, std::optional<std::string>&& image) {
    // Pages still rendering when the run stopped arrive here later and are dropped.
    if (stopped) return;
    ready[index] = std::move(image);
    // Writes as far as the results are contiguous. If position 1 arrives before 0 it waits in
    // `ready`; when 0 arrives, both are written in this loop, and a gap ends it.
    for (auto it = ready.find(next); it != ready.end(); it = ready.find(next)) {
      // Moved out before the erase, which destroys the map entry.
      const std::optional<std::string> page = std::move(it->second);
      ready.erase(it);
      if (!written(pages[next], page)) {
        // The first failure stops the run, so one error is presented rather than one per page.
        // Files already written stay in the folder.
        stopped = true;
        ready.clear();
        return;
      }
      ++next;
      sheet->update(int64_t(next));
    }
    step();
  }

  // Answers false when the run must stop. Each such path ends the sheet first, so no progress is
  // left on screen behind an error.
  bool written(int64_t page, const std::optional<std::string>& image) {
    const std::shared_ptr<VXMDocManager> owner = doc.lock();
    // With the document gone there is nobody to present an error to, so the run ends quietly.
    if (!owner) {
      sheet->end();
      return false;
    }
    if (!image) {
      sheet->end();
      image_export_fail(*owner, image_export_page_failure(page + 1));
      return false;
    }
    // Positions count from 0 but file names and messages from 1, hence page + 1.
    const std::string path =
        !singleFile.empty()
            ? singleFile
            : (std::filesystem::path(folder) / vxm_export::pageImageFileName(base, page + 1, image_export_extension(kind)))
                  .string();
    if (!image_export_write(*owner, path, *image)) {
      sheet->end();
      return false;
    }
    return true;
  }

  void finish() {
    std::ostringstream line;
    line << "Exported " << pages.size() << " " << image_export_upper(kind) << " page(s) at " << dpi << " DPI";
    if (kind == PageImageKind::jpeg) line << ", q=" << quality;
    line << " to " << logTarget;
    tolvendi::ALog.generic_log(line.str(), tlog_level::debug);
    // Makes any later call of step or arrived return at once.
    stopped = true;
    sheet->end();
  }
};

void image_export_start(VXMDocManager& doc, std::shared_ptr<PageImageRun> run, const std::string& title) {
  // The caller has filled in the model, pages, settings and target before this; step reads them
  // immediately.
  run->doc = doc.shared_from_this();
  run->sheet = std::make_unique<VXMExportProgressSheet>(title, int64_t(run->pages.size()));
  // A single page shows no sheet, though the run still updates and ends it like any other.
  if (run->pages.size() > 1) run->sheet->present(documentWindow(doc));
  // A page at a time, each written on the main thread before the next is
  // drawn: a run holds one page's pixels however many pages it has.
  run->window = 1;
  // Returns after queueing the first page; the remaining work is driven by arrived.
  run->step();
}

// Null when the document has no PDF model or its model object is of another type, so callers must
// test the result.
std::shared_ptr<VXMPdfModel> image_export_model(VXMDocManager& doc) {
  auto* calls = dynamic_cast<VXMPdfModelCalls*>(doc.pdf_model.get());
  return calls ? calls->model() : nullptr;
}

void image_export_pdf_pages(VXMDocManager& doc, bool tiff) {
  std::shared_ptr<VXMPdfModel> model = image_export_model(doc);
  // A missing model counts as 0 pages and meets the same refusal as an empty document.
  const int64_t count = model ? model->pageCount() : 0;
  if (count <= 0) return image_export_fail(doc, "This PDF document has no pages, so there is nothing to export.");
  const std::string base = doc.documentFileURL();
  const char* ext = tiff ? "tiff" : "png";
  const char* upper = tiff ? "TIFF" : "PNG";
  VXMResolutionAccessory accessory;
  CommandSavePanel panel;
  panel.title = std::string("Export ") + upper;
  panel.accessory = accessory.view;
  // One page asks for a file name, several ask for a folder. The choice must match the one below
  // that fills singleFile or folder from the panel's answer.
  if (count == 1) {
    panel.proposedName = base + "." + ext;
    panel.nameFilter = tiff ? "TIFF Image (*.tiff *.tif)" : "PNG Image (*.png)";
    panel.defaultSuffix = ext;
    panel.message = std::string("Export a ") + upper + " of the page";
  } else {
    panel.chooseFolder = true;
    panel.prompt = "Export";
    const std::string n = std::to_string(count);
    // Shows the first and last file name, for 12 pages as PNG "base-p1.png … base-p12.png".
    panel.message = "Export the " + n + " pages as " + upper + " files (" + base + "-p1." + ext + " \u2026 " + base +
                    "-p" + n + "." + ext + ") into the chosen folder";
  }
  const std::optional<std::string> chosen = image_export_panel(doc, panel);
  // The model is tested again because the document may have lost it while the panel was open.
  if (!chosen || !doc.pdf_model) return;
  auto run = std::make_shared<PageImageRun>();
  run->model = model;
  run->kind = tiff ? PageImageKind::tiff : PageImageKind::png;
  run->dpi = accessory.resolution();
  run->base = base;
  (count == 1 ? run->singleFile : run->folder) = *chosen;
  run->logTarget = *chosen;
  // Page indexes from 0, in document order; unlike JPEG export there is no range to choose here.
  for (int64_t i = 0; i < count; ++i) run->pages.push_back(i);
  image_export_start(doc, run, std::string("Exporting ") + upper + " pages\u2026");
}

// The fork between the two kinds of document: with a PDF model each page becomes an image, without
// one the drawing's SVG is exported.
void image_export_png_or_tiff(VXMDocManager& doc, bool tiff) {
  if (doc.refuseSaveWithoutPdfModel(tiff ? "Export TIFF" : "Export PNG")) return image_export_fail(doc, kNotOpen);
  if (doc.pdf_model) return image_export_pdf_pages(doc, tiff);
  image_export_raster(doc, tiff);
}

}  // namespace

// ---- the accessories ------------------------------------------------------------------------------

VXMResolutionAccessory::VXMResolutionAccessory() : VXMResolutionAccessory("vxm.export.resolution", 300, 44, 12, 88) {}

// Shared by the plain and the TIFF accessory, which differ in size, row height and label width.
VXMResolutionAccessory::VXMResolutionAccessory(const char* name, int width, int height, int rowY, int labelWidth) {
  view = image_export_view(name, width, height);
  dpi = image_export_resolution_row(view, rowY, labelWidth, height);
}

VXMResolutionAccessory::~VXMResolutionAccessory() {
  // A view that has been given a parent belongs to that parent, and deleting it is left to Qt; one
  // never adopted is deleted here.
  if (view && !view->parent()) delete view;
}

int VXMResolutionAccessory::resolution() const {
  return vxm_export::resolutionAt(vxm_export::kImageExportResolutions, dpi->currentIndex());
}

// The resolution row moves up to y 44 to leave room for the layers row at y 10: in a view 76 high
// their labels start 12 and 46 from the top.
VXMTiffExportAccessory::VXMTiffExportAccessory() : VXMResolutionAccessory("vxm.export.tiff", 360, 76, 44, 100) {
  image_export_label("Layers:", view, 12, 10, 100, 20, 76);
  layers = new QComboBox(view);
  layers->setObjectName(QStringLiteral("vxm.export.layers"));
  layers->addItems({QStringLiteral("Flatten"), QStringLiteral("One layer per layer"),
                    QStringLiteral("One layer per object")});
  // Preselects one layer per object. The order of the items above has to match the cases in
  // layerMode.
  layers->setCurrentIndex(2);
  image_export_place(layers, 116, 6, 230, 26, 76);
}

LayerExportMode VXMTiffExportAccessory::layerMode() const {
  switch (layers->currentIndex()) {
    case 1: return LayerExportMode::perLayer;
    case 2: return LayerExportMode::perObject;
    // Index 0 and a popup with no selection (-1) both mean a flat image.
    default: return LayerExportMode::flatten;
  }
}

VXMJPEGOptions::VXMJPEGOptions() {
  // Shared by the view and the placements, which count from the bottom: the Pages label at y 86
  // starts 118 - 86 - 20 = 12 from the top.
  constexpr int h = 118;
  view = image_export_view("vxm.export.jpeg", 380, h);
  image_export_label("Pages:", view, 8, 86, 100, 20, h);
  image_export_label("Resolution:", view, 8, 52, 100, 20, h);
  image_export_label("Quality:", view, 8, 15, 100, 20, h);
  pages = new QComboBox(view);
  pages->setObjectName(QStringLiteral("vxm.jpeg.pages"));
  pages->addItems({QStringLiteral("Current page"), QStringLiteral("All pages"), QStringLiteral("Range\u2026")});
  pages->setCurrentIndex(1);
  image_export_place(pages, 112, 82, 150, 26, h);
  range = new QLineEdit(view);
  range->setObjectName(QStringLiteral("vxm.jpeg.range"));
  range->setPlaceholderText(QStringLiteral("1-3, 5"));
  image_export_place(range, 268, 85, 100, 22, h);
  // Hidden by hand to match the preselected "All pages": the change signal is connected further
  // down and has not run yet.
  range->setVisible(false);
  dpi = image_export_dpi_popup(vxm_export::kJpegExportResolutions, view, "vxm.jpeg.dpi");
  image_export_place(dpi, 112, 48, 150, 26, h);
  quality = new QSlider(Qt::Horizontal, view);
  quality->setObjectName(QStringLiteral("vxm.jpeg.quality"));
  quality->setRange(0, 100);
  quality->setValue(85);
  quality->setTracking(true);
  image_export_place(quality, 112, 12, 200, 24, h);
  // Repeats the slider's starting value, since qualityChanged first runs when the slider moves.
  qualityLabel = new QLabel(QStringLiteral("85"), view);
  qualityLabel->setObjectName(QStringLiteral("vxm.jpeg.qualityLabel"));
  image_export_place(qualityLabel, 318, 15, 50, 20, h);
  connect(pages, &QComboBox::currentIndexChanged, this, [this] { pagesChanged(); });
  connect(quality, &QSlider::valueChanged, this, [this] { qualityChanged(); });
}

VXMJPEGOptions::~VXMJPEGOptions() {
  if (view && !view->parent()) delete view;
}

// Index 2 is "Range…", the one choice that needs the text field. selectedPageIndexes relies on the
// same item order.
void VXMJPEGOptions::pagesChanged() { range->setVisible(pages->currentIndex() == 2); }

void VXMJPEGOptions::qualityChanged() { qualityLabel->setText(QString::number(quality->value())); }

// Turns the popup's choice into page indexes from 0. No value means that the typed range could not
// be read, which x_export_jpeg reports.
std::optional<std::vector<int64_t>> VXMJPEGOptions::selectedPageIndexes(int64_t current, int64_t pageCount) const {
  if (pages->currentIndex() == 2) return vxm_export::parsePageRange(range->text().toStdString(), pageCount);
  // Clamped into the document: of 5 pages, a current index of 7 gives 4 and -1 gives 0.
  if (pages->currentIndex() == 0) return std::vector<int64_t>{std::max<int64_t>(std::min(current, pageCount - 1), 0)};
  std::vector<int64_t> all;
  for (int64_t i = 0; i < pageCount; ++i) all.push_back(i);
  return all;
}

int VXMJPEGOptions::resolution() const {
  return vxm_export::resolutionAt(vxm_export::kJpegExportResolutions, dpi->currentIndex());
}

// The slider's 0 to 100 becomes the encoder's 0 to 1, so the initial 85 gives 0.85.
double VXMJPEGOptions::qualityValue() const { return std::clamp(quality->value() / 100.0, 0.0, 1.0); }

// ---- the commands ---------------------------------------------------------------------------------

std::optional<std::string> svgLaneRefusal(const VXMDocManager& doc, const std::string& action) {
  // No value means the export may go on: a document without a PDF model can be read as SVG.
  if (!doc.pdf_model) return std::nullopt;
  // `action` is compared as exact text, so callers must pass these spellings to get the matching
  // advice; anything else, such as "Export PNG", gets the general message at the end.
  if (action == "Export PDF")
    return "This export lane cannot read a PDF document. Use File \u25b8 Export PDF\u2026 \u2014 it writes the "
           "document, with your edits, through the PDF writer.";
  if (action == "Export TIFF")
    return "This export lane cannot read a PDF document. Use File \u25b8 Export TIFF\u2026 \u2014 it writes one "
           "image per page.";
  return "This export cannot read a PDF document \u2014 it needs an SVG document. Use File \u25b8 Save As\u2026 or "
         "File \u25b8 Export PNG\u2026 instead.";
}

void x_export_png(VXMDocManager& doc) { image_export_png_or_tiff(doc, false); }

void x_export_tiff(VXMDocManager& doc) { image_export_png_or_tiff(doc, true); }

void x_export_jpeg(VXMDocManager& doc) {
  if (doc.refuseSaveWithoutPdfModel("Export JPEG")) return image_export_fail(doc, kNotOpen);
  std::shared_ptr<VXMPdfModel> model = image_export_model(doc);
  // JPEG has no drawing route: without a PDF model the command ends here.
  if (!model) return image_export_fail(doc, "JPEG export is available for PDF documents only.");
  const int64_t count = model->pageCount();
  if (count < 1) return image_export_fail(doc, kNoArtwork);
  const std::string base = doc.documentFileURL();
  // Lives to the end of the command because the pages, resolution and quality are read from its
  // controls after the panel has closed.
  VXMJPEGOptions options;
  CommandSavePanel panel;
  panel.title = "Export JPEG";
  panel.chooseFolder = true;
  panel.prompt = "Export";
  panel.message = "Export pages as JPEG files (" + base + "-p1.jpg, " + base + "-p2.jpg, \u2026) into the chosen folder";
  panel.accessory = options.view;
  const std::optional<std::string> chosen = image_export_panel(doc, panel);
  if (!chosen || !doc.pdf_model) return;
  // currentPageNumber counts from 1, the selection from 0.
  std::optional<std::vector<int64_t>> pages = options.selectedPageIndexes(currentPageNumber(doc, count) - 1, count);
  if (!pages)
    return image_export_fail(doc, "The page range is not valid. Use numbers between 1 and " + std::to_string(count) +
                                      ", like \u201c1-3, 5\u201d.");
  auto run = std::make_shared<PageImageRun>();
  run->model = model;
  run->kind = PageImageKind::jpeg;
  run->pages = std::move(*pages);
  run->dpi = options.resolution();
  run->quality = options.qualityValue();
  run->base = base;
  // The target is a folder even for a single page, so singleFile stays empty and the name is built
  // from base.
  run->folder = run->logTarget = *chosen;
  image_export_start(doc, run, "Exporting JPEG pages\u2026");
}

void x_export_pdf(VXMDocManager& doc) {
  std::shared_ptr<VXMDocumentHost> host = doc.xdoc.lock();
  // Any one of the three signs makes it a PDF document, so one whose model is missing is refused
  // below instead of being exported as a drawing.
  const bool pdfDocument = (host && host->is_pdf_document()) || doc.current_pdf_engine || doc.pdf_model;
  if (pdfDocument) {
    if (doc.refuseSaveWithoutPdfModel("Export PDF") || !doc.pdf_model) return image_export_fail(doc, kNotOpen);
    CommandSavePanel panel;
    panel.title = "Export PDF";
    panel.proposedName = doc.documentFileURL() + ".pdf";
    panel.nameFilter = "PDF Document (*.pdf)";
    panel.defaultSuffix = "pdf";
    panel.message =
        "Export a PDF copy of the document, with your edits. Placed signatures, initials and signer profiles are "
        "already page content, not annotations, so they carry into the copy as artwork.";
    const std::optional<std::string> chosen = image_export_panel(doc, panel);
    if (!chosen || !doc.pdf_model) return;
    std::exception_ptr error;
    // Asks the model for the document's bytes as a full rewrite. A failure returns no value and
    // may leave its cause in `error`.
    const std::optional<pdfm::SavedBytes> bytes =
        doc.pdf_model->assembleDataFullWithOptions(nlohmann::json{{"rewrite", true}}, &error);
    if (!bytes) {
      std::string message = error ? tolvendi::describe(error) : std::string();
      // The cause may be absent or have an empty description; the user still gets a sentence
      // saying that nothing was exported.
      if (message.empty()) message = "The PDF writer could not assemble this document, so nothing was exported.";
      return image_export_fail(doc, message);
    }
    // The saved bytes come in two parts, passed on as they are and written one after the other.
    if (!image_export_write(doc, *chosen, bytes->head(), bytes->tail())) return;
    tolvendi::ALog.generic_log("CO-1571: exported re-serialized PDF copy (" + std::to_string(bytes->size()) +
                                   " bytes, " + doc.pdf_model->lastSaveReport() + ") to " + *chosen,
                               tlog_level::debug);
    return;
  }
  if (doc.refuseSaveWithoutPdfModel("Export PDF")) return image_export_fail(doc, kNotOpen);
  if (std::optional<std::string> refusal = svgLaneRefusal(doc, "Export PDF")) return image_export_fail(doc, *refusal);
  image_export_artwork_text(doc, [](VXMDocManager& self, const std::string& svg, bool native) {
    // The PDF is made before the panel opens, so a failure shows up before the user picks a name.
    // The raster export cannot do this, since its DPI is chosen in the panel.
    const VXMSkiaExport::Bytes bytes =
        native ? VXMSkiaExport::pdfDataForSVG(svg, self.documentColorMode() == VXMColorMode::cmyk) : std::nullopt;
    if (!bytes) return image_export_fail(self, "Native PDF export failed.");
    CommandSavePanel panel;
    panel.title = "Export PDF";
    panel.proposedName = self.documentFileURL() + ".pdf";
    panel.nameFilter = "PDF Document (*.pdf)";
    panel.defaultSuffix = "pdf";
    panel.message = "Export a vector PDF of the artwork";
    const std::optional<std::string> chosen = image_export_panel(self, panel);
    if (!chosen) return;
    if (!image_export_write(self, *chosen, image_export_bytes(*bytes))) return;
    tolvendi::ALog.generic_log("Exported vector PDF to " + *chosen, tlog_level::debug);
  });
}

// Connects this code to the rest of the program: the names are the keys under which the manager
// finds the menu actions, and the two hooks are function slots that Document hands out for
// assignment.
void registerImageExportCommands() {
  VXMDocManager::registerMenuAction("x_export_pdf", x_export_pdf);
  VXMDocManager::registerMenuAction("x_export_png", x_export_png);
  VXMDocManager::registerMenuAction("x_export_tiff", x_export_tiff);
  VXMDocManager::registerMenuAction("x_export_jpeg", x_export_jpeg);
  // The flat TIFF of a drawing another engine shows: the web rasteriser at the
  // resolution, written as one LZW page.
  Document::webTiffRenderer() = [](const std::string& svg, double dpi, Document::WebTiffDone done) {
    const vxm_export::ArtworkSize size = vxm_export::artwork_size(svg);
    // The scale is relative to 72 units per inch, so 144 DPI draws the artwork at twice its size.
    svg_to_bitmap(svg, size.width, size.height, dpi / 72,
                  [dpi, done](std::optional<VXMLayerPicture> picture, const std::string& error) {
                    // `done` is called on both paths, here with the renderer's own error text, so
                    // whoever waits for the TIFF gets an answer.
                    if (!picture) return done(std::nullopt, error);
                    std::optional<std::vector<uint8_t>> tiff = multiImageTIFFData({std::move(*picture)}, dpi);
                    // A moved-from optional still counts as holding a value, so the error text
                    // comes out right whichever argument is built first.
                    done(std::move(tiff), tiff ? std::string() : "Could not create the TIFF data.");
                  });
  };
  // Its layered TIFF's pictures, asked from the save's background thread:
  // each drawn by the same page on the main thread while that thread waits.
  Document::webLayerRasteriser() = [](const std::string& svg, double dpi) -> std::optional<VXMLayerPicture> {
    // The drawing is posted to the main thread, so waiting for it there would block the thread
    // that has to draw.
    if (platform::MainQueue::is_main_thread()) return std::nullopt;  // it would wait for itself
    // Shared between this wait and the drawing callback: after a timeout this function returns,
    // and a late answer still needs a living promise to set.
    auto answer = std::make_shared<std::promise<std::optional<VXMLayerPicture>>>();
    std::future<std::optional<VXMLayerPicture>> picture = answer->get_future();
    // svg is captured by copy because the block may run after a timed-out caller has gone.
    platform::MainQueue::shared().post([svg, dpi, answer] {
      const vxm_export::ArtworkSize size = vxm_export::artwork_size(svg);
      // The error text is dropped; the caller sees just a missing picture. The promise takes one
      // value, so the renderer must answer once.
      svg_to_bitmap(svg, size.width, size.height, dpi / 72,
                    [answer](std::optional<VXMLayerPicture> drawn, const std::string&) { answer->set_value(std::move(drawn)); });
    });
    // Bounds the wait at 60 seconds, so a page that never answers cannot hold the save's thread
    // for good. A timeout looks the same to the caller as a failed drawing.
    if (picture.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return std::nullopt;
    return picture.get();
  };
}

}  // namespace vxm::pdfui
