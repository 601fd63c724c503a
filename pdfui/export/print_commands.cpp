#include "pdfui/export/print_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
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
    if (!printDialogRunner()(*printer, nullptr)) return;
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

// The 0-based pages the dialog and the pane chose, in printed order.
std::vector<int32_t> print_chosen_pages(QPrinter& printer, const VXMPdfPrintOptionsPane& pane, int64_t count,
                                        int64_t current) {
  int64_t first = 1, last = count;
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    first = printer.fromPage();
    last = printer.toPage() > 0 ? printer.toPage() : count;
  } else if (printer.printRange() == QPrinter::CurrentPage) {
    first = last = current + 1;
  }
  return printJobPages(first, last, count, pane.pageSet->currentIndex(),
                       printer.pageOrder() == QPrinter::LastPageFirst);
}

// A job saved as a PDF file becomes the model's extraction of its pages, so
// that their text stays text; the printed file stays when that fails.
void print_replace_with_extraction(const std::string& path, const std::string& extraction, size_t pages,
                                   bool annotations) {
  if (const std::error_code ec = platform::write_file_atomic(path, extraction)) {
    tolvendi::ALog.generic_log("CO-1450: could not replace the printed PDF with a verbatim extraction \u2014 "
                               "leaving the printed file in place: " + ec.message(),
                               tlog_level::warning);
    return;
  }
  tolvendi::ALog.generic_log("CO-1450: rewrote Save-as-PDF " + std::filesystem::path(path).filename().string() +
                                 " with a text-preserving extraction (" + std::to_string(pages) +
                                 " page(s), annotations=" + (annotations ? "true" : "false") + ")",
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
  VXMPdfPrintOptionsPane pane;
  if (!printDialogRunner()(*printer, pane.view)) return;
  const std::vector<int32_t> pages = print_chosen_pages(*printer, pane, count, currentPageNumber(doc, count) - 1);
  if (pages.empty()) return;
  const bool annotations = pane.annotations->isChecked();
  // The job is the model's extraction of exactly those pages, in that order:
  // the sheets are drawn from it, and a job printed to a PDF file is it.
  VXMPdfModelError error;
  const std::optional<std::string> job = model->printReadyPDFForPagesAtIndexes(pages, annotations, &error);
  const std::shared_ptr<VXMPdfModel> sheets = job ? VXMPdfModel::initWithData(*job, &error) : nullptr;
  if (!sheets || sheets->pageCount() != int64_t(pages.size()))
    return print_fail(doc, "Could not prepare this document for printing.");
  const int dpi = print_dpi(*printer);
  // Qt prints the range itself only when asked to; the pages are chosen here.
  printer->setPrintRange(QPrinter::AllPages);
  printer->setPageOrder(QPrinter::FirstPageFirst);
  QPainter painter;
  if (!painter.begin(printer.get())) return print_fail(doc, "Could not prepare this document for printing.");
  const QRectF area(QPointF(0, 0), print_area(*printer).size());
  for (int64_t i = 0; i < int64_t(pages.size()); ++i) {
    if (i > 0) printer->newPage();
    // Decoded at once: the cheapest encoding gives the same pixels.
    const std::optional<std::string> png = sheets->vxm_pageExportPNG(i, dpi, VXMPdfModel::kExportBandRows, 1, false);
    if (!png) {
      painter.end();
      return print_fail(doc, "Could not render page " + std::to_string(pages[size_t(i)] + 1) + " of the document.");
    }
    QImage image = print_image(*png);
    if (!image.isNull() && printPageTurns(image.width(), image.height(), area.width(), area.height()))
      image = image.transformed(QTransform().rotate(90));
    print_fitted(painter, image, area);
  }
  painter.end();
  if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
    print_replace_with_extraction(printer->outputFileName().toStdString(), *job, pages.size(), annotations);
}

}  // namespace

std::function<bool(QPrinter& printer, QWidget* optionsPane)>& printDialogRunner() {
  static std::function<bool(QPrinter&, QWidget*)> runner = [](QPrinter& printer, QWidget* pane) {
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("vxm.print.dialog"));
    if (pane) dialog.setOptionTabs({pane});
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    const bool printed = dialog.exec() == QDialog::Accepted;
    // The pane stays its caller's, who reads it after the dialog closed.
    if (pane) pane->setParent(nullptr);
    return printed;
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

VXMPdfPrintOptionsPane::VXMPdfPrintOptionsPane() {
  view = new QWidget;
  view->setObjectName(QStringLiteral("vxm.print.pdfOptions"));
  view->setWindowTitle(QStringLiteral("PDF Options"));
  auto* form = new QFormLayout(view);
  pageSet = new QComboBox(view);
  pageSet->setObjectName(QStringLiteral("vxm.print.pageSet"));
  pageSet->addItems({QStringLiteral("All pages"), QStringLiteral("Odd pages only"), QStringLiteral("Even pages only")});
  form->addRow(QStringLiteral("Pages:"), pageSet);
  annotations = new QCheckBox(QStringLiteral("Print annotations"), view);
  annotations->setObjectName(QStringLiteral("vxm.print.annotations"));
  annotations->setChecked(true);
  form->addRow(QString(), annotations);
}

VXMPdfPrintOptionsPane::~VXMPdfPrintOptionsPane() {
  if (view && !view->parent()) delete view;
}

std::vector<int32_t> printJobPages(int64_t first, int64_t last, int64_t count, int pageSet, bool reversed) {
  std::vector<int32_t> pages;
  if (count <= 0) return pages;
  first = std::clamp<int64_t>(first, 1, count);
  last = std::clamp<int64_t>(last, first, count);
  for (int64_t n = first; n <= last; ++n)
    if (pageSet == 0 || (pageSet == 1) == (n % 2 == 1)) pages.push_back(int32_t(n - 1));
  if (reversed) std::reverse(pages.begin(), pages.end());
  return pages;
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
