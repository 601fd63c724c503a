// File ▸ Page Setup… and File ▸ Print… of both kinds of document, over Qt's
// print support. Each document keeps its own page layout (paper, orientation,
// margins), which Page Setup edits and every print starts from. A drawing
// prints its artwork (guides cut out) as one sheet, fitted to the printable
// area and centred; a PDF document prints the model's extraction of the
// pages the dialog and its "PDF Options" tab chose, in the chosen order, each
// sheet drawn at the printer's resolution (at most 600 dpi), fitted, a page
// turned a quarter when it lies across the sheet. A job printed to a PDF file
// is that extraction, so that its text stays text. Main thread only.
#pragma once

#include <QPageLayout>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QPrinter;
class QWidget;
class VXMDocManager;

namespace vxm::pdfui {

// Shows the print dialog for the printer, with the options pane as its tab
// when there is one (a PDF document's "PDF Options"), and answers whether the
// user printed; tests install their own (or drive Qt's dialog).
std::function<bool(QPrinter& printer, QWidget* optionsPane)>& printDialogRunner();

// The "PDF Options" tab of a PDF document's print dialog: which pages of the
// range print ("All pages", "Odd pages only", "Even pages only") and whether
// annotations print (on).
class VXMPdfPrintOptionsPane {
 public:
  VXMPdfPrintOptionsPane();
  ~VXMPdfPrintOptionsPane();
  VXMPdfPrintOptionsPane(const VXMPdfPrintOptionsPane&) = delete;
  VXMPdfPrintOptionsPane& operator=(const VXMPdfPrintOptionsPane&) = delete;
  QWidget* view = nullptr;
  QComboBox* pageSet = nullptr;
  QCheckBox* annotations = nullptr;
};

// The 0-based pages a print takes: the first to the last page of the range
// (1-based, clamped to the count), the odd or even page numbers alone when
// the page set (0 all, 1 odd, 2 even) says so, reversed when asked.
std::vector<int32_t> printJobPages(int64_t first, int64_t last, int64_t count, int pageSet, bool reversed);
// Shows the page setup dialog for the printer and answers whether it was
// accepted; tests install their own.
std::function<bool(QPrinter& printer)>& pageSetupRunner();

// The document's page layout: US Letter, portrait, until Page Setup changes it.
QPageLayout documentPageLayout(VXMDocManager& doc);
void setDocumentPageLayout(VXMDocManager& doc, const QPageLayout& layout);

// Whether a page is turned a quarter to fill the sheet: a landscape page on a
// portrait sheet, or a portrait page on a landscape one (square ones never).
bool printPageTurns(double pageWidth, double pageHeight, double sheetWidth, double sheetHeight);

void x_print(VXMDocManager& doc);
void runPageLayout(VXMDocManager& doc);

void registerPrintCommands();

}  // namespace vxm::pdfui
