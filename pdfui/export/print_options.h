// A PDF document's print choices (one per document, kept for the rest of the
// run) and the rules that read them: which pages a job takes and the summary
// the print dialog shows. Plain C++, main thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vxm::pdfui {

enum class VXMPdfPrintPageSet { all = 0, range = 1, selected = 2 };
enum class VXMPdfPrintParity { all = 0, odd = 1, even = 2 };
enum class VXMPdfPrintScaling { fitPrintable = 0, actualSize = 1, fitPaper = 2, custom = 3 };
enum class VXMPdfPrintDuplex { printerDefault = 0, off = 1, longEdge = 2, shortEdge = 3 };

struct VXMPdfPrintOptions {
  VXMPdfPrintPageSet page_set = VXMPdfPrintPageSet::all;
  int64_t range_from = 1;  // 1-based
  int64_t range_to = 1;
  VXMPdfPrintParity parity = VXMPdfPrintParity::all;
  bool reverse_order = false;
  VXMPdfPrintScaling scaling = VXMPdfPrintScaling::fitPrintable;
  double scale_percent = 100;
  VXMPdfPrintDuplex duplex = VXMPdfPrintDuplex::printerDefault;
  bool print_annotations = true;

  // Makes the range valid for the page count: (1, 1) without pages; a last
  // page of 0 or less is the last page; both clamped into 1…count, swapped
  // when reversed.
  void clampRange(int64_t pageCount);
  // The 0-based pages to print, in order: the set (every page, the range, or
  // the selected pages inside the document, once each, ascending), the odd
  // or even page numbers alone when asked, reversed when asked. Empty when
  // nothing matched. The options are not changed.
  std::vector<int32_t> jobPages(int64_t pageCount, const std::vector<int64_t>& selectedPages) const;
  // The print dialog's summary: (name, description) for "Pages", "Scale",
  // "Annotations" and, unless the printer's default, "Two-Sided".
  std::vector<std::pair<std::string, std::string>> summaryItems(size_t selectedCount) const;
};

// The scale of a page of that size (points) on the sheet: the printable area
// shrinks it and never enlarges it, actual size is 1, the paper fits it
// either way, custom is the percentage. The areas are in points.
double printPageScale(const VXMPdfPrintOptions& options, double pageWidth, double pageHeight, double printableWidth,
                      double printableHeight, double paperWidth, double paperHeight);

// The titles of the pop-ups' items, item i standing for raw value i.
const std::vector<std::string>& printParityTitles();
const std::vector<std::string>& printScaleTitles();
const std::vector<std::string>& printDuplexTitles();

}  // namespace vxm::pdfui
