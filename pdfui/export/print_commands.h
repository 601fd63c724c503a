// File ▸ Page Setup… and File ▸ Print… of both kinds of document, over Qt's
// print support. Each document keeps its own page layout (paper, orientation,
// margins), which Page Setup edits and every print starts from. A drawing
// prints its artwork (guides cut out) as one sheet, fitted to the printable
// area and centred; a PDF document prints the model's extraction of the
// pages its "PDF Options" tab chose, in the chosen order, each sheet drawn at
// the printer's resolution (at most 600 dpi), scaled as the tab says and
// centred, a page turned a quarter when it lies across the sheet. A job printed to a PDF file
// is that extraction, so that its text stays text. A file printed to is
// drawn beside its place and renamed over it only once whole, so that a
// failed or cancelled job leaves an earlier file as it was. Once the dialog is
// accepted the sheets are drawn on a drawing thread while a progress sheet
// over the document window counts them: the window keeps answering however
// long a job takes. The commands are called on the main thread.
#pragma once

#include <QPageLayout>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdfui/export/print_options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QObject;
class QPrinter;
class QRadioButton;
class QWidget;
class VXMDocManager;

namespace vxm::pdfui {

// Shows the print dialog for the printer, with the options pane as its tab
// when there is one (a PDF document's "PDF Options"), and answers whether the
// user printed; tests install their own (or drive Qt's dialog).
std::function<bool(QPrinter& printer, QWidget* optionsPane)>& printDialogRunner();

// Called on the drawing thread before each sheet of a job is drawn (from
// 0); tests hold a job there. None by default.
std::function<void(int64_t sheet)>& printSheetStarts();
// The print jobs whose sheets are still being drawn (a job counts from its
// dialog's answer until its file is complete and its errors are shown).
int printJobsRunning();

// Whether a PDF file as the printer writes it is whole: every object at the
// offset its cross-reference table names, the table and the trailer whole to
// the end of the file. A write the disk refused leaves it short or shifted.
bool printedPdfIsWhole(std::string_view pdf);

// The "PDF Options" tab of a PDF document's print dialog, editing the
// document's print options: which pages (all, a range, the pages selected in
// the pages sidebar), all, odd or even pages of them, reversed or not, how a
// page is scaled onto the sheet, two-sided printing, and whether annotations
// print; a summary line says how many pages the choice prints. A new pane is
// made for each print, with the page count and the selection as they were.
class VXMPdfPrintAccessoryController {
 public:
  VXMPdfPrintAccessoryController(VXMPdfPrintOptions& options, int64_t pageCount, std::vector<int64_t> selectedPages);
  ~VXMPdfPrintAccessoryController();
  VXMPdfPrintAccessoryController(const VXMPdfPrintAccessoryController&) = delete;
  VXMPdfPrintAccessoryController& operator=(const VXMPdfPrintAccessoryController&) = delete;

  // Every control's action: the options read back from the controls (a
  // field typed in chooses the range or the custom scale), then shown again
  // (the text fields left as typed when one of them sent it).
  void control_changed(QObject* sender);
  // Shows the options; the text fields too when updateFields.
  void syncControls(bool updateFields);
  // The dialog's summary of the choices (name, description).
  std::vector<std::pair<std::string, std::string>> localizedSummaryItems() const;

  VXMPdfPrintOptions& options;
  const int64_t page_count;
  const std::vector<int64_t> selected_pages;
  QWidget* view = nullptr;  // titled "PDF Options"
  QRadioButton *radio_all = nullptr, *radio_range = nullptr, *radio_selected = nullptr;
  QLineEdit *field_from = nullptr, *field_to = nullptr;
  QComboBox* popup_parity = nullptr;
  QCheckBox* check_reverse = nullptr;
  QComboBox* popup_scale = nullptr;
  QLineEdit* field_percent = nullptr;
  QComboBox* popup_duplex = nullptr;
  QCheckBox* check_annots = nullptr;
  QLabel* label_summary = nullptr;
};

// The document's print options, made with their first values on its first print.
VXMPdfPrintOptions& documentPrintOptions(VXMDocManager& doc);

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
