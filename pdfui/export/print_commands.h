// File ▸ Page Setup… and File ▸ Print… of both kinds of document, over Qt's
// print support. Each document keeps its own page layout (paper, orientation,
// margins), which Page Setup edits and every print starts from. A drawing
// prints its artwork (guides cut out) as one sheet, fitted to the printable
// area and centred; a PDF document prints the pages the dialog chose, each
// drawn by the PDF model at the printer's resolution (at most 600 dpi) and
// fitted to the sheet. A job printed to a PDF file is then replaced by the
// model's extraction of those pages, so that their text stays text. Main
// thread only.
#pragma once

#include <QPageLayout>
#include <functional>

class QPrinter;
class VXMDocManager;

namespace vxm::pdfui {

// Shows the print dialog for the printer and answers whether the user
// printed; tests install their own (or drive Qt's dialog).
std::function<bool(QPrinter& printer)>& printDialogRunner();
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
