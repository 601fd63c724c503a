/*
 * Turns a document's stored print choices into what a job and its dialog need: a list of page
 * indices, a scale factor for each page and the summary's text. jobPages, summaryItems and
 * printPageScale only read the options, while clampRange rewrites the range in place. Page numbers
 * in the options count from 1, but the list handed out counts from 0. The title lists are indexed
 * by raw enum value, so their order has to follow the enums.
 */
#include "pdfui/export/print_options.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <unordered_set>

namespace vxm::pdfui {

void VXMPdfPrintOptions::clampRange(int64_t pageCount) {
  if (pageCount < 1) {
    range_from = range_to = 1;
    return;
  }
  // This has to come before the clamping, which would turn a last page of 0 into page 1. With 10
  // pages, (3, 0) becomes (3, 10), while (12, 4) is clamped to (10, 4) and then swapped to (4,
  // 10).
  if (range_to <= 0) range_to = pageCount;
  range_from = std::min(pageCount, std::max<int64_t>(range_from, 1));
  range_to = std::min(pageCount, std::max<int64_t>(range_to, 1));
  if (range_to < range_from) std::swap(range_from, range_to);
}

std::vector<int32_t> VXMPdfPrintOptions::jobPages(int64_t pageCount, const std::vector<int64_t>& selectedPages) const {
  std::vector<int32_t> base;
  if (pageCount < 1) return base;
  switch (page_set) {
    case VXMPdfPrintPageSet::all:
      for (int64_t i = 0; i < pageCount; ++i) base.push_back(int32_t(i));
      break;
    case VXMPdfPrintPageSet::range: {
      // Works on ordered, clamped copies, so a range that never went through clampRange still
      // gives valid indices: 9 to 4 in a document of 6 pages gives lo 4 and hi 6, hence indices 3,
      // 4 and 5.
      const int64_t lo = std::clamp<int64_t>(std::min(range_from, range_to), 1, pageCount);
      const int64_t hi = std::clamp<int64_t>(std::max(range_from, range_to), 1, pageCount);
      for (int64_t n = lo; n <= hi; ++n) base.push_back(int32_t(n - 1));
      break;
    }
    case VXMPdfPrintPageSet::selected: {
      std::unordered_set<int64_t> seen;
      for (int64_t i : selectedPages)
        if (i >= 0 && i < pageCount && seen.insert(i).second) base.push_back(int32_t(i));
      std::sort(base.begin(), base.end());
      break;
    }
  }
  std::vector<int32_t> pages;
  // Parity goes by the page's number in the document, not by its place in the job: pages 4 to 6
  // with odd chosen leave page 5 alone, index 4.
  for (int32_t i : base)
    if (parity == VXMPdfPrintParity::all || (parity == VXMPdfPrintParity::odd) == ((i + 1) % 2 == 1))
      pages.push_back(i);
  if (reverse_order) std::reverse(pages.begin(), pages.end());
  return pages;
}

std::vector<std::pair<std::string, std::string>> VXMPdfPrintOptions::summaryItems(size_t selectedCount) const {
  std::string pages;
  switch (page_set) {
    case VXMPdfPrintPageSet::all:
      pages = "All";
      break;
    case VXMPdfPrintPageSet::range:
      pages = std::to_string(range_from) + " to " + std::to_string(range_to);
      break;
    case VXMPdfPrintPageSet::selected:
      pages = std::to_string(selectedCount) + " selected";
      break;
  }
  if (parity != VXMPdfPrintParity::all) pages += parity == VXMPdfPrintParity::odd ? ", odd only" : ", even only";
  if (reverse_order) pages += ", reversed";
  // The fixed scalings by their value; a custom one is its percentage.
  static const char* const kScaleSummaries[] = {"Fit to printable area", "Actual size", "Fit to paper"};
  std::string scale;
  if (scaling == VXMPdfPrintScaling::custom) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", scale_percent);
    scale = text;
  } else if (size_t(scaling) < std::size(kScaleSummaries)) {
    scale = kScaleSummaries[size_t(scaling)];
  }
  std::vector<std::pair<std::string, std::string>> items{
      {"Pages", pages}, {"Scale", scale}, {"Annotations", print_annotations ? "Printed" : "Not printed"}};
  if (duplex != VXMPdfPrintDuplex::printerDefault) items.emplace_back("Two-Sided", printDuplexTitles()[size_t(duplex)]);
  return items;
}

double printPageScale(const VXMPdfPrintOptions& options, double pageWidth, double pageHeight, double printableWidth,
                      double printableHeight, double paperWidth, double paperHeight) {
  if (!(pageWidth > 0 && pageHeight > 0)) return 1;
  // The smaller ratio keeps the whole page inside the area: 612 by 792 on 306 by 792 gives
  // min(0.5, 1) = 0.5. An area without a size gives 1, so the page keeps its own size.
  const auto fit = [&](double w, double h) { return w > 0 && h > 0 ? std::min(w / pageWidth, h / pageHeight) : 1.0; };
  switch (options.scaling) {
    case VXMPdfPrintScaling::fitPrintable:
      return std::min(1.0, fit(printableWidth, printableHeight));
    case VXMPdfPrintScaling::actualSize:
      return 1;
    case VXMPdfPrintScaling::fitPaper:
      return fit(paperWidth, paperHeight);
    case VXMPdfPrintScaling::custom:
      // The factor stays between 0.01 and 10, whatever percentage is stored.
      return std::clamp(options.scale_percent, 1.0, 1000.0) / 100.0;
  }
  return 1;
}

const std::vector<std::string>& printParityTitles() {
  static const std::vector<std::string> titles{"All pages in range", "Odd pages only", "Even pages only"};
  return titles;
}

const std::vector<std::string>& printScaleTitles() {
  static const std::vector<std::string> titles{"Fit to printable area", "Actual size (100%)", "Fit to paper",
                                               "Custom scale:"};
  return titles;
}

const std::vector<std::string>& printDuplexTitles() {
  static const std::vector<std::string> titles{"Printer default", "Off", "Long-edge binding", "Short-edge binding"};
  return titles;
}

}  // namespace vxm::pdfui
