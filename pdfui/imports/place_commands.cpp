/*
 * Runs the Place command: it picks the PDF or the drawing route for the active document, asks for
 * a file and hands the choice to the document manager. Both routes share placeChoose, which ends
 * editing and hides the palettes around the chooser. The PDF route passes the path on as it
 * stands, while the drawing route branches once more by extension, since PDF and AI files are read
 * here and imported as vectors. The menu action and the signature hooks reach this code only after
 * registerPlaceCommands has run.
 */
#include "pdfui/imports/place_commands.h"

#include <QWidget>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/document_host.h"
#include "app/controller/menu_services.h"
#include "app/controller/palette_manager.h"
#include "app/shell/appkit_utils.h"
#include "engines/core/editor_engine.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/imports/signature_placing.h"
#include "platform/core/files.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

namespace {

// The feature of engines that place graphics on pages.
constexpr int kPlaceGraphicFeature = 39;
// 512 MiB, the most drawingPlaceChooseFile reads into memory for one PDF or AI file.
constexpr uint64_t kMaxPlacedPDFBytes = uint64_t(512) << 20;

// Gives the extension in lower case without its dot: "Plan.PDF" yields "pdf", and a name without
// an extension yields an empty string.
std::string placeExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  // tolower is undefined for most negative values, so bytes above 127 pass through unsigned char
  // first.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The controller's file chooser with the palettes hidden while it is up.
std::optional<std::string> placeChoose(VXMDocManager& doc, const std::string& message,
                                       const std::vector<std::string>& patterns) {
  endEditingInVisibleWindows();
  QWidget* root = doc.current_vc ? doc.current_vc->view() : nullptr;
  QWidget* window = root ? root->window() : nullptr;
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  // Hiding and its end form a pair, so the end comes before the test for a cancelled choice;
  // returning earlier would leave the hide open.
  palettes.beginOpenHide();
  std::optional<std::string> path = VXMDocManager::imageFileChooser()(message, patterns, window);
  palettes.endOpenHide(window);
  if (!path || path->empty()) return std::nullopt;
  return path;
}

}  // namespace

const std::vector<std::string>& pdfPlacePatterns() {
  static const std::vector<std::string> patterns = {"*.png", "*.jpg", "*.jpeg", "*.tif", "*.tiff", "*.svg", "*.pdf",
                                                    "*.ai",  "*.eps", "*.ps",   "*.gif", "*.heic", "*.heif", "*.bmp"};
  return patterns;
}

// Unlike the list for PDF pages, this one offers no EPS or PS. The list is built once, so the
// returned reference stays valid between calls.
const std::vector<std::string>& drawingPlacePatterns() {
  static const std::vector<std::string> patterns = {"*.png", "*.jpg", "*.jpeg", "*.gif", "*.bmp", "*.tif",
                                                    "*.tiff", "*.heic", "*.heif", "*.svg", "*.pdf", "*.ai"};
  return patterns;
}

void pdfPlaceChooseFile(VXMDocManager& doc) {
  const std::optional<std::string> path = placeChoose(doc, "Choose a graphic to place on the current page",
                                                      pdfPlacePatterns());
  if (!path) return;
  // Tested after the chooser closes, so a cancelled choice ends without this alert.
  if (!doc.pdf_model) return doc.showNothingPlacedAlert("Only an open PDF document can hold a placed graphic.");
  doc.pdfPlaceFile(*path);
}

void drawingPlaceChooseFile(VXMDocManager& doc) {
  const std::optional<std::string> path =
      placeChoose(doc, "Choose an image, SVG or PDF to place in the drawing", drawingPlacePatterns());
  if (!path) return;
  const std::string ext = placeExtension(*path);
  if (ext != "pdf" && ext != "ai") return doc.placeChosenFile(*path);
  std::error_code ec;
  const std::optional<std::string> bytes = platform::read_regular_file(*path, kMaxPlacedPDFBytes, ec);
  // An empty file is reported just like a failed read, so the importer gets at least one byte.
  if (!bytes || bytes->empty()) {
    doc.presentCommandAlert("\u201C" + std::filesystem::path(*path).filename().string() + "\u201D could not be read.");
    return;
  }
  doc.importPDFAsVectors(*bytes);
}

void placeIfSupported(VXMDocManager& doc) {
  std::shared_ptr<VXMEditorEngine> engine = doc.activeEngine();
  if (engine && engine->supportsTool(static_cast<vxm_tool>(kPlaceGraphicFeature))) return pdfPlaceChooseFile(doc);
  std::shared_ptr<VXMDocumentHost> host = doc.xdoc.lock();
  // A drawing needs an engine and none of three signs of a PDF: a model, a current PDF engine or a
  // host that says so. A host that has already gone counts as no sign.
  const bool drawing = engine && !doc.pdf_model && !doc.current_pdf_engine && !(host && host->is_pdf_document());
  if (drawing) return drawingPlaceChooseFile(doc);
  tolvendi::ALog.generic_log(
      "File \u25B8 Place\u2026: this document cannot hold linked graphics (supports(.placeGraphic) == false) \u2014 "
      "ignored",
      tolvendi::tlog_level::debug);
}

void registerPlaceCommands() {
  VXMDocManager::registerMenuAction("x_place", [](VXMDocManager& doc) { placeIfSupported(doc); });
  VXMDocManager::nothingPlacedAlertRunner() = [](VXMDocManager&, const std::string& text) {
    CommandAlert alert;
    alert.style = CommandAlert::Style::warning;
    alert.message = "Nothing was placed";
    alert.informative = text;
    runCommandAlert(alert);
  };
  vxm_menu_services::placeSignatureFile() = [](VXMDocManager& doc, const std::string& path, gfx::Point viewPoint) {
    pdfPlaceSignatureAtViewPoint(doc, path, viewPoint);
  };
  // The hook passes the date box before the spot, while pdfPlaceSignatureInSpot takes the spot
  // first, so the two rectangles change places here.
  vxm_menu_services::placeSignatureInSpot() = [](VXMDocManager& doc, const std::string& path, int64_t page,
                                                 std::optional<gfx::Rect> dateRect, gfx::Rect pageRect) {
    return pdfPlaceSignatureInSpot(doc, path, page, pageRect, dateRect);
  };
}

}  // namespace vxm::pdfui
