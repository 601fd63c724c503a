#include "pdfui/export/print_commands.h"

#include <QApplication>
#include <QImage>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTransform>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "app/controller/pdf_model_calls.h"
#include "app/shell/appkit_utils.h"
#include "engines/native/skia_engine.h"
#include "export/commands/guides.h"
#include "export/engine/skia_export.h"
#include "export/engine/svg_export.h"
#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_error.h"
#include "pdfui/commands/command_ui.h"
#include "platform/core/files.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

namespace {

using tolvendi::tlog_level;

constexpr const char* kLayoutKey = "vxm.print.pageLayout";
// The finest a sheet is drawn, in dots per inch.
constexpr int kMaxPrintDpi = 600;

void print_fail(VXMDocManager& doc, const std::string& message) {
  doc.presentError(std::make_exception_ptr(tolvendi::TLGenericError::errorWithMessage(message)));
}

// The printer for one job: high resolution, the document's layout and name.
std::unique_ptr<QPrinter> print_printer(VXMDocManager& doc) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setPageLayout(documentPageLayout(doc));
  printer->setDocName(QString::fromStdString(doc.documentFileURL()));
  return printer;
}

int print_dpi(const QPrinter& printer) { return std::clamp(printer.resolution(), 72, kMaxPrintDpi); }

// Draws an image fitted into the sheet's printable area and centred.
void print_fitted(QPainter& painter, const QImage& image, const QRectF& area) {
  if (image.isNull() || area.isEmpty()) return;
  const double scale = std::min(area.width() / image.width(), area.height() / image.height());
  const QSizeF size(image.width() * scale, image.height() * scale);
  const QRectF target(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                      size.height());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image);
}

QImage print_image(std::string_view png) {
  return QImage::fromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()), "PNG");
}

// The printable area of the sheet in device pixels.
QRectF print_area(QPrinter& printer) { return printer.pageLayout().paintRectPixels(printer.resolution()); }

void print_artwork(VXMDocManager& doc) {
  std::shared_ptr<VXMEditorEngine> engine = doc.activeEngine();
  if (!engine) return print_fail(doc, "There is nothing to print in this document.");
  const bool native = dynamic_cast<VXMSkiaEngine*>(engine.get()) != nullptr;
  std::weak_ptr<VXMDocManager> weak = doc.shared_from_this();
  engine->js_get_svg_string_a([weak, native](VXMResult<VXMOptString> text) {
    const std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    if (!text.ok()) return self->presentError(text.error());
    if (!text.value() || text.value()->empty()) return print_fail(*self, "There is nothing to print in this document.");
    const std::string svg = vxm_export::strip_guides_layer(*text.value());
    svg_export::Prepared prepared;
    if (!native || !svg_export::prepare(svg, prepared)) return print_fail(*self, "Native print rendering failed.");
    std::unique_ptr<QPrinter> printer = print_printer(*self);
    if (!printDialogRunner()(*printer)) return;
    const QRectF area = print_area(*printer);
    // The artwork's scale on the sheet, then its pixels at the sheet's
    // resolution (at most 600 dpi).
    const double fit = std::min(area.width() / prepared.pageWidth, area.height() / prepared.pageHeight);
    const double dpi = std::min(fit * 72.0, fit * 72.0 * print_dpi(*printer) / printer->resolution());
    const VXMSkiaExport::Bytes png = VXMSkiaExport::pngDataForSVG(svg, dpi);
    if (!png) return print_fail(*self, "Could not prepare the artwork for printing.");
    const QImage image = print_image({reinterpret_cast<const char*>(png->data()), png->size()});
    QPainter painter;
    if (image.isNull() || !painter.begin(printer.get()))
      return print_fail(*self, "Could not prepare the artwork for printing.");
    // paintRectPixels is measured from the paper's corner; the painter's origin is the printable area's.
    print_fitted(painter, image, QRectF(QPointF(0, 0), area.size()));
    painter.end();
    tolvendi::ALog.generic_log("Printed the artwork of " + self->documentFileURL(), tlog_level::debug);
  });
}

// The 0-based pages the dialog chose, in printed order.
std::vector<int32_t> print_chosen_pages(QPrinter& printer, int64_t count, int64_t current) {
  int64_t first = 0, last = count - 1;
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    first = std::clamp<int64_t>(printer.fromPage() - 1, 0, count - 1);
    last = std::clamp<int64_t>(printer.toPage() > 0 ? printer.toPage() - 1 : count - 1, first, count - 1);
  } else if (printer.printRange() == QPrinter::CurrentPage) {
    first = last = std::clamp<int64_t>(current, 0, count - 1);
  }
  std::vector<int32_t> pages;
  for (int64_t i = first; i <= last; ++i) pages.push_back(int32_t(i));
  if (printer.pageOrder() == QPrinter::LastPageFirst) std::reverse(pages.begin(), pages.end());
  return pages;
}

// A job saved as a PDF file becomes the model's extraction of its pages.
void print_replace_with_extraction(VXMPdfModel& model, const std::string& path, const std::vector<int32_t>& pages) {
  VXMPdfModelError error;
  const std::optional<std::string> bytes = model.printReadyPDFForPagesAtIndexes(pages, true, &error);
  std::error_code ec;
  if (bytes) ec = platform::write_file_atomic(path, *bytes);
  if (!bytes || ec) {
    tolvendi::ALog.generic_log("CO-1450: could not replace the printed PDF with a verbatim extraction \u2014 "
                               "leaving the printed file in place: " +
                                   (ec ? ec.message() : std::string("the extraction failed")),
                               tlog_level::warning);
    return;
  }
  tolvendi::ALog.generic_log("CO-1450: rewrote Save-as-PDF " + std::filesystem::path(path).filename().string() +
                                 " with a text-preserving extraction (" + std::to_string(pages.size()) +
                                 " page(s), annotations=true)",
                             tlog_level::base);
}

void print_pdf(VXMDocManager& doc) {
  if (doc.refuseSaveWithoutPdfModel("Print"))
    return print_fail(doc, "This PDF document could not be read when it was opened, so there is nothing to print.");
  auto* calls = dynamic_cast<VXMPdfModelCalls*>(doc.pdf_model.get());
  const std::shared_ptr<VXMPdfModel> model = calls ? calls->model() : nullptr;
  if (!model) return print_fail(doc, "There is no document to print.");
  const int64_t count = model->pageCount();
  if (count <= 0) return print_fail(doc, "Could not prepare this document for printing.");
  std::unique_ptr<QPrinter> printer = print_printer(doc);
  // Pages are drawn to the sheet's edges; the paper and orientation are the document's.
  printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
  printer->setFromTo(1, int(count));
  if (!printDialogRunner()(*printer)) return;
  const std::vector<int32_t> pages = print_chosen_pages(*printer, count, currentPageNumber(doc, count) - 1);
  const int dpi = print_dpi(*printer);
  // Qt prints the range itself only when asked to; the pages are chosen here.
  printer->setPrintRange(QPrinter::AllPages);
  QPainter painter;
  if (!painter.begin(printer.get())) return print_fail(doc, "Could not prepare this document for printing.");
  const QRectF area(QPointF(0, 0), print_area(*printer).size());
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) printer->newPage();
    // Decoded at once: the cheapest encoding gives the same pixels.
    const std::optional<std::string> png = model->vxm_pageExportPNG(pages[i], dpi, VXMPdfModel::kExportBandRows, 1, false);
    if (!png) {
      painter.end();
      return print_fail(doc, "Could not render page " + std::to_string(pages[i] + 1) + " of the document.");
    }
    QImage image = print_image(*png);
    if (!image.isNull() && printPageTurns(image.width(), image.height(), area.width(), area.height()))
      image = image.transformed(QTransform().rotate(90));
    print_fitted(painter, image, area);
  }
  painter.end();
  if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
    print_replace_with_extraction(*model, printer->outputFileName().toStdString(), pages);
}

}  // namespace

std::function<bool(QPrinter& printer)>& printDialogRunner() {
  static std::function<bool(QPrinter&)> runner = [](QPrinter& printer) {
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("vxm.print.dialog"));
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    return dialog.exec() == QDialog::Accepted;
  };
  return runner;
}

std::function<bool(QPrinter& printer)>& pageSetupRunner() {
  static std::function<bool(QPrinter&)> runner = [](QPrinter& printer) {
    QPageSetupDialog dialog(&printer, QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("vxm.print.pageSetup"));
    return dialog.exec() == QDialog::Accepted;
  };
  return runner;
}

bool printPageTurns(double pageWidth, double pageHeight, double sheetWidth, double sheetHeight) {
  if (!(pageWidth > 0 && pageHeight > 0 && sheetWidth > 0 && sheetHeight > 0)) return false;
  return (pageWidth > pageHeight && sheetHeight > sheetWidth) || (pageHeight > pageWidth && sheetWidth > sheetHeight);
}

QPageLayout documentPageLayout(VXMDocManager& doc) {
  auto it = doc.attached_models.find(kLayoutKey);
  if (it != doc.attached_models.end()) return *std::static_pointer_cast<QPageLayout>(it->second);
  return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18));
}

void setDocumentPageLayout(VXMDocManager& doc, const QPageLayout& layout) {
  doc.attached_models[kLayoutKey] = std::make_shared<QPageLayout>(layout);
}

void x_print(VXMDocManager& doc) {
  std::shared_ptr<VXMDocumentHost> host = doc.xdoc.lock();
  if (host && host->is_pdf_document()) return print_pdf(doc);
  print_artwork(doc);
}

void runPageLayout(VXMDocManager& doc) {
  std::unique_ptr<QPrinter> printer = print_printer(doc);
  endEditingInVisibleWindows();
  if (!pageSetupRunner()(*printer)) return;
  setDocumentPageLayout(doc, printer->pageLayout());
}

void registerPrintCommands() {
  VXMDocManager::registerMenuAction("x_print", x_print);
  VXMDocManager::registerMenuAction("runPageLayout:", runPageLayout);
}

}  // namespace vxm::pdfui
