/*
 * Turns files on disk into new untitled documents and reports the ones it must refuse. The three
 * routes (office file, single image, batch of images) first decide whether a path is theirs, then
 * convert its content, hand the result to a maker that creates and shows the document, and only
 * then add the path to the recents. A route's bool says that it took charge of the input, not that
 * a document opened, so the caller must not try elsewhere after true. State that outlives a call
 * is the office notice's panel pointer and its once-per-run flag.
 */
#include "pdfui/imports/open_route.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "app/menus/responder.h"
#include "app/recents/recent_files.h"
#include "app/shell/document.h"
#include "app/shell/new_document_controller.h"
#include "export/layered/tiff_layers.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/common/view_parts.h"
#include "pdfui/imports/image_svg.h"
#include "pdfui/imports/office_import.h"
#include "platform/core/files.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

namespace {

namespace fs = std::filesystem;
using tolvendi::ALog;
using tolvendi::tlog_level;

// The largest file the route reads.
constexpr uint64_t kMaxRouteFileBytes = uint64_t(2) << 30;

// Adds the new document to the document controller and shows its window;
// false, with the document taken back and `failure` logged, when its window
// could not be made.
bool open_route_show(const std::shared_ptr<Document>& doc, const char* failure) {
  // The controller holds the document before its window is made, so a failed window has to undo
  // that step with removeDocument; otherwise an invisible document would stay in the controller's
  // list.
  VXMNewDocumentController& controller = VXMNewDocumentController::shared();
  controller.addDocument(doc);
  doc->makeWindowControllers();
  if (!doc->windowController()) {
    controller.removeDocument(doc.get());
    ALog.generic_log(failure, tlog_level::error);
    return false;
  }
  doc->showWindows();
  return true;
}

// Takes the last extension only, without its dot and in lower case: "Plan.v2.TIFF" gives "tiff",
// and a name without an extension gives "". The cast to unsigned char matters because tolower is
// undefined for negative char values, which UTF-8 bytes can be.
std::string routeExtension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string routeName(const std::string& path) { return fs::path(path).filename().string(); }
// Drops only the last extension, so "Plan.v2.docx" is titled "Plan.v2".
std::string routeTitle(const std::string& path) { return fs::path(path).stem().string(); }
std::string routeQuoted(const std::string& s) { return "\u201C" + s + "\u201D"; }

bool routeIsOfficeKind(const std::string& ext) { return ext == "docx" || ext == "rtf" || ext == "rtfd"; }

// An empty file counts as unreadable, so callers that get a value can rely on at least one byte.
// The error code is dropped here, which is why refusals give a general reason. The reader is
// passed the 2 GiB limit.
std::optional<std::string> routeRead(const std::string& path) {
  std::error_code ec;
  std::optional<std::string> bytes = platform::read_regular_file(path, kMaxRouteFileBytes, ec);
  if (!bytes || bytes->empty()) return std::nullopt;
  return bytes;
}

// Looks for a source only when the extension says TIFF; under another extension the same bytes are
// treated as a plain image. An empty source counts as none.
std::optional<std::string> routeEmbeddedSource(const std::string& bytes, const std::string& ext) {
  if (ext != "tif" && ext != "tiff") return std::nullopt;
  std::optional<std::string> svg = embeddedSourceSVG(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  if (!svg || svg->empty()) return std::nullopt;
  return svg;
}

void routeRecordRecent(const std::string& path, const std::string& reason) {
  VXMNewDocumentController::shared().noteNewRecentDocumentURL(path);
  vsync::VXMRecentFiles::record(path, reason);
}

// The QPointer turns null by itself when the dialog is destroyed, so readers never see a dangling
// panel.
QPointer<QDialog>& routeNotice() {
  static QPointer<QDialog> panel;
  return panel;
}

// The flag is set before the panel is built, so later imports in the same run return at once. An
// older panel can exist here only if the flag was reset through its reference, and it is then
// closed first.
void showOfficeNotice(const std::vector<std::string>& approximations) {
  if (officeNoticeShownThisRun()) return;
  officeNoticeShownThisRun() = true;
  if (QDialog* old = routeNotice().data()) old->close();
  QWidget* anchor = VXMResponderChain::mainWindow();
  if (!anchor) anchor = QApplication::activeWindow();
  // The panel has no parent and is shown without activation, so keyboard focus stays with the
  // window of the document just imported.
  auto* panel = new QDialog(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  panel->setObjectName(QStringLiteral("vxm.notice.office"));
  panel->setWindowTitle(QString());
  panel->setModal(false);
  panel->setAttribute(Qt::WA_ShowWithoutActivating);
  panel->setFixedWidth(420);
  auto* layout = vxmBoxLayout<QVBoxLayout>(panel, {20, 20, 20, 20}, 0);
  auto* title = new QLabel(QStringLiteral("Imported with the document converter"), panel);
  title->setObjectName(QStringLiteral("vxm.notice.office.title"));
  QFont bold = title->font();
  bold.setPointSize(13);
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  layout->addSpacing(8);
  auto* body = new QLabel(QString::fromStdString(officeNoticeBody(approximations)), panel);
  body->setObjectName(QStringLiteral("vxm.notice.office.body"));
  QFont small = body->font();
  small.setPointSize(11);
  body->setFont(small);
  body->setWordWrap(true);
  // 380 is the panel's 420 less the 20 margin on each side. With the width fixed, the wrapped text
  // has a definite height for adjustSize to use below.
  body->setFixedWidth(380);
  body->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(body);
  layout->addSpacing(16);
  auto* ok = new QPushButton(QStringLiteral("OK"), panel);
  ok->setMinimumWidth(80);
  ok->setDefault(true);
  ok->setAutoDefault(true);
  QObject::connect(ok, &QPushButton::clicked, panel, &QDialog::close);
  layout->addWidget(ok, 0, Qt::AlignRight);
  panel->adjustSize();
  if (anchor) {
    // Centres the panel across the anchor window, 80 below its top edge: with the frame's centre
    // at x 800, the 420 wide panel starts at 590. Without an anchor it goes to the middle of the
    // primary screen.
    const QRect frame = anchor->window()->frameGeometry();
    panel->move(frame.center().x() - panel->width() / 2, frame.top() + 80);
  } else if (QScreen* screen = QApplication::primaryScreen()) {
    panel->move(screen->availableGeometry().center() - panel->rect().center());
  }
  routeNotice() = panel;
  panel->show();
}

}  // namespace

QWidget* officeNoticePanel() { return routeNotice().data(); }

// Returned by reference so that a caller can clear the flag as well as read it.
bool& officeNoticeShownThisRun() {
  static bool shown = false;
  return shown;
}

std::string officeNoticeBody(const std::vector<std::string>& approximations) {
  std::string body =
      "Layout may differ from Word: complex tables, embedded objects and some fonts are approximated by the converter.";
  if (!approximations.empty()) {
    std::string joined;
    // Each value after the first is preceded by " and ", without commas: three values read "a and
    // b and c".
    for (size_t i = 0; i < approximations.size(); ++i) joined += (i ? " and " : "") + approximations[i];
    body += "\n\nThis document contains " + joined + ".";
  }
  return body;
}

std::shared_ptr<Document> vxmMakeUntitledPDFDocument(const std::string& pdfData, const std::string& title) {
  std::shared_ptr<Document> doc = Document::create();
  if (!doc) {
    ALog.generic_log("Shell F: could not create the PDF document — no document was made", tlog_level::error);
    return nullptr;
  }
  doc->setPdfData(pdfData, title);
  if (!open_route_show(doc, "Shell F: could not create the PDF document — its window could not be made"))
    return nullptr;
  return doc;
}

void vxmMakeUntitledDrawing(const std::string& svgText) {
  std::shared_ptr<Document> doc = Document::create();
  if (!doc) {
    ALog.generic_log("layered import: could not create document — no document was made", tlog_level::error);
    return;
  }
  doc->set_svg_string(svgText);
  doc->markEdited();
  doc->closeBootDirtyWindow();
  open_route_show(doc, "layered import: could not create document — its window could not be made");
}

// The reason follows the quoted file name directly in the alert, so callers pass complete
// sentences, full stop included.
void vxmReportOpenRefusal(const std::string& path, const std::string& reason) {
  const std::string name = routeName(path);
  ALog.generic_log("Shell F: refused \u00AB" + name + "\u00BB \u2014 " + reason, tlog_level::warning);
  CommandAlert alert;
  alert.style = CommandAlert::Style::warning;
  alert.message = "Could not open this file";
  alert.informative = routeQuoted(name) + " " + reason;
  runCommandAlert(alert);
}

// Only the extension decides whether the file belongs here; the content is first examined by the
// import itself, whose failures become refusals.
bool vxmOpenOfficeFileAsPDF(const std::string& path) {
  if (!routeIsOfficeKind(routeExtension(path))) return false;
  const std::string name = routeName(path);
  VXMOfficeImport::Report report;
  try {
    report = VXMOfficeImport::run(path);
  } catch (const VXMOfficeImport::Failure& e) {
    vxmReportOpenRefusal(path, e.description() + " The file on disk was left untouched.");
    return true;
  } catch (const std::exception& e) {
    vxmReportOpenRefusal(path, std::string(e.what()) + " The file on disk was left untouched.");
    return true;
  }
  // Without a window there is no recents entry and no notice; the maker has already logged the
  // failure, and true still tells the caller that the file was handled.
  if (!vxmMakeUntitledPDFDocument(report.pdf, routeTitle(path))) return true;
  routeRecordRecent(path, "Office import");
  std::vector<std::string> raw;
  for (VXMOfficeImport::Approximation a : report.approximations) raw.push_back(VXMOfficeImport::rawValue(a));
  std::string list;
  for (size_t i = 0; i < raw.size(); ++i) list += (i ? ", " : "") + raw[i];
  ALog.generic_log("CO-968: " + name + " imported as a new untitled PDF document (" + std::to_string(report.pdf.size()) +
                       " bytes, " + std::to_string(report.pageCount) + " page(s), " +
                       std::to_string(report.textCharacters) + " characters of real text, approximated: " + list + ")",
                   tlog_level::base);
  showOfficeNotice(raw);
  return true;
}

bool vxmOpenImageFileAsPDF(const std::string& path) {
  const std::string ext = routeExtension(path);
  // The extension is tested first and the file itself is consulted only when that does not settle
  // it, so an image with an unfamiliar extension can still be accepted.
  if (ext != "svg" && !vxmIsRasterImportKind(ext) && !vxmIsRasterImageFile(path)) return false;
  const std::string name = routeName(path);
  const std::optional<std::string> bytes = routeRead(path);
  if (!bytes) {
    vxmReportOpenRefusal(path, "The file could not be read.");
    return true;
  }
  // Must precede the conversion below, which would turn the TIFF into a PDF page instead of
  // reopening its drawing.
  if (const std::optional<std::string> source = routeEmbeddedSource(*bytes, ext)) {
    ALog.generic_log("Shell F: " + name + " carries embedded SVG source \u2192 lossless vector reopen", tlog_level::debug);
    vxmMakeUntitledDrawing(*source);
    routeRecordRecent(path, "TIFF reopen");
    return true;
  }
  const std::optional<std::string> pdf = vxmPDFDataForImportedFile(*bytes, ext);
  if (!pdf || pdf->empty()) {
    vxmReportOpenRefusal(path, "It could not be converted to a PDF document. The file on disk was left untouched.");
    return true;
  }
  if (vxmMakeUntitledPDFDocument(*pdf, routeTitle(path))) {
    routeRecordRecent(path, "import");
    ALog.generic_log("Shell F: " + name + " imported as a new untitled PDF document (" + std::to_string(pdf->size()) +
                         " bytes)",
                     tlog_level::base);
  }
  return true;
}

// Sorts each path into exactly one of three lists: accepted, refused or reopen. The accepted ones
// share one document titled after the first of them, and a single bad file does not stop the rest.
bool vxmOpenDroppedImagesAsOnePDF(const std::vector<std::string>& paths) {
  if (paths.empty()) return false;
  VXMImageSVG all;
  std::vector<std::string> accepted, refused, reopen;
  double top = 0;
  for (const std::string& path : paths) {
    const std::string ext = routeExtension(path);
    const std::optional<std::string> bytes = routeRead(path);
    if (!bytes) {
      refused.push_back(routeName(path));
      continue;
    }
    // Only the presence of a source matters here; the path is kept and read again when it is
    // reopened after the loop.
    if (routeEmbeddedSource(*bytes, ext)) {
      reopen.push_back(path);
      continue;
    }
    const std::optional<VXMImageSVG> one = vxmImageSVGOfFile(*bytes, ext, top);
    if (!one) {
      refused.push_back(routeName(path));
      continue;
    }
    all.elements += one->elements;
    all.pages.insert(all.pages.end(), one->pages.begin(), one->pages.end());
    accepted.push_back(path);
    // Stacks the images downwards with a gap of 16: if one ends at 600, the next is laid out from
    // 616. Refused and reopened files leave the position unchanged.
    top = one->bottom() + 16;
  }
  // Pages are added only together with an accepted path, so accepted.front() is valid inside this
  // block.
  if (!all.pages.empty()) {
    const std::optional<std::string> pdf = vxmPDFDataForImageSVG(all);
    if (!pdf || pdf->empty()) {
      // When the combined conversion fails, no page survives, so every accepted file joins the
      // refused ones and is named in the alert below.
      for (const std::string& path : accepted) refused.push_back(routeName(path));
    } else if (vxmMakeUntitledPDFDocument(*pdf, routeTitle(accepted.front()))) {
      for (const std::string& path : accepted) routeRecordRecent(path, "image drop");
      ALog.generic_log("CO-697: " + std::to_string(accepted.size()) + " dropped image(s) \u2192 one untitled PDF document, " +
                           std::to_string(all.pages.size()) + " page(s), " + std::to_string(pdf->size()) + " bytes",
                       tlog_level::base);
    }
  }
  // Each goes through the single image route, which opens its own drawing and records its own
  // recents entry.
  for (const std::string& path : reopen) vxmOpenImageFileAsPDF(path);
  // Refusals are gathered into one log line and one alert, so a large drop does not raise a dialog
  // for each file.
  if (!refused.empty()) {
    std::string names;
    for (size_t i = 0; i < refused.size(); ++i) names += (i ? ", " : "") + refused[i];
    ALog.generic_log("CO-697: refused " + std::to_string(refused.size()) + " dropped file(s) \u2014 " + names,
                     tlog_level::warning);
    CommandAlert alert;
    alert.style = CommandAlert::Style::warning;
    if (refused.size() == 1) {
      alert.message = "Could not open this file";
      alert.informative = routeQuoted(refused.front()) + " could not be converted into a PDF page.";
    } else {
      alert.message = "Some files could not be opened";
      alert.informative = "These files could not be converted into PDF pages:\n\u2022 ";
      // The first bullet is already at the end of the heading text, so the loop puts one only
      // before the second and later names.
      for (size_t i = 0; i < refused.size(); ++i) alert.informative += (i ? "\n\u2022 " : "") + refused[i];
    }
    alert.informative += "\n\nThe files on disk were left untouched.";
    runCommandAlert(alert);
  }
  return true;
}

// The controller reaches these functions only through the slots filled here, so this must run
// before files are opened; running it again just assigns the same routes.
void registerOpenRoutes() {
  VXMNewDocumentController::officeImportRoute() = [](const std::string& path) { return vxmOpenOfficeFileAsPDF(path); };
  VXMNewDocumentController::imageImportRoute() = [](const std::string& path) { return vxmOpenImageFileAsPDF(path); };
  VXMNewDocumentController::imageBatchRoute() = [](const std::vector<std::string>& paths) {
    return vxmOpenDroppedImagesAsOnePDF(paths);
  };
}

}  // namespace vxm::pdfui
