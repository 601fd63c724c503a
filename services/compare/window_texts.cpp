/*
 * Turns comparison results into the strings, row orders and rectangles that two windows show, with
 * no widgets and no state kept between calls. Page indexes come in counted from 0 and are printed
 * counted from 1. One test of the visual scores decides the page row's text, the changed-pages
 * filter and the summary, so the three agree on which pages look different. The geometry functions
 * build a layout first, and the mark and zoom rectangles are then placed inside it.
 */
#include "services/compare/window_texts.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "services/compare/ticket.h"

namespace {

// Output past 511 bytes is cut, so long or variable text is appended by the callers instead. The
// arguments pass through C varargs and must match the format exactly.
std::string textsFormat(const char* format, auto... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

std::string textsPlural(int64_t n, const std::string& noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

// A position without a score and one scored 0 in both values both give false. mad is written only
// on true, so the caller sets a start value.
bool textsScored(const VXMVisualScores& scores, int64_t position, double* mad = nullptr) {
  const auto it = scores.find(position);
  if (it == scores.end() || !(it->second.first > 0 || it->second.second > 0)) return false;
  if (mad) *mad = it->second.first;
  return true;
}

}  // namespace

// Added, removed and moved pages return early, before the word counts. A matched page with old
// index 2 and new index 4 reads "Page 3 → 5"; equal indexes give one number.
std::string vxmComparePageTitle(const VXMDocComparePage& page) {
  const std::string a = std::to_string(page.oldPageIndex + 1), b = std::to_string(page.newPageIndex + 1);
  if (page.kind == 3) return "Page " + a + " \u2192 " + b + " \u2014 moved";
  if (page.kind == 2) return "Page " + a + " \u2014 removed";
  if (page.kind == 1) return "Page " + b + " \u2014 added";
  std::string title = a == b ? "Page " + b : "Page " + a + " \u2192 " + b;
  const bool words = page.wordsAdded > 0 || page.wordsRemoved > 0;
  if (words) {
    std::string part;
    if (page.wordsAdded > 0) part = "+" + std::to_string(page.wordsAdded);
    // With 3 words added and 1 removed the part is "+3 −1"; with only 1 removed it is "−1",
    // without the blank.
    if (page.wordsRemoved > 0) part += (part.empty() ? "" : " ") + std::string("\u2212") + std::to_string(page.wordsRemoved);
    title += "   " + part + " words";
  }
  if (page.textApproximate) title += "   (too large for a word-by-word list)";
  if (page.geometryChanged) title += "   " + page.geometryNote;
  if (!words && !page.geometryChanged) title += "   identical text";
  return title;
}

std::string vxmComparePageRowText(const VXMDocComparePage& page, int64_t position, const VXMVisualScores& scores) {
  std::string text = vxmComparePageTitle(page);
  double mad = 0;
  // The position is the page's place in the result list, not its page number. MAD can print as
  // 0.000 here when only FRAC32 is above 0.
  if (textsScored(scores, position, &mad)) text += textsFormat("   \u00B7 looks different (MAD %.3f)", mad);
  return text;
}

std::string vxmCompareChangeRowText(const VXMDocCompareChange& change) {
  std::string text = change.text;
  // A line feed would split the row; it is never part of a longer UTF-8 sequence, so the byte swap
  // leaves other characters whole.
  std::replace(text.begin(), text.end(), '\n', ' ');
  return (change.insertion ? "+  " : "\u2212  ") + text;
}

bool vxmComparePageChanged(const VXMDocComparePage& page, int64_t position, const VXMVisualScores& scores) {
  return page.kind != 0 || page.wordsAdded > 0 || page.wordsRemoved > 0 || page.geometryChanged ||
         textsScored(scores, position);
}

// The parts may overlap: a matched page with new words and a new size counts under both. The
// closing sentences are reached only when no part was produced.
std::string vxmCompareSummary(const VXMDocCompareResult& result, const VXMVisualScores& scores, bool visualDone) {
  int64_t added = 0, removed = 0, moved = 0, changedText = 0, geometry = 0, wordsAdded = 0, wordsRemoved = 0,
          visualOnly = 0;
  for (size_t i = 0; i < result.pages.size(); ++i) {
    const VXMDocComparePage& p = result.pages[i];
    added += p.kind == 1;
    removed += p.kind == 2;
    moved += p.kind == 3;
    const bool words = p.wordsAdded > 0 || p.wordsRemoved > 0;
    changedText += p.kind == 0 && words;
    geometry += p.geometryChanged;
    wordsAdded += p.wordsAdded;
    wordsRemoved += p.wordsRemoved;
    // Only matched pages that no other part counts come here, so a page with changed words is not
    // listed again as a visual difference.
    visualOnly += p.kind == 0 && !words && !p.geometryChanged && textsScored(scores, int64_t(i));
  }
  std::vector<std::string> parts;
  auto pages = [&](int64_t n, const char* tail) {
    if (n > 0) parts.push_back(textsPlural(n, "page") + tail);
  };
  pages(added, " added");
  pages(removed, " removed");
  pages(moved, " moved");
  pages(changedText, " with changed text");
  pages(geometry, " resized or rotated");
  // The noun follows the added count alone: 0 added and 3 removed gives "0 words added, 3
  // removed".
  if (wordsAdded > 0 || wordsRemoved > 0)
    parts.push_back(textsPlural(wordsAdded, "word") + " added, " + std::to_string(wordsRemoved) + " removed");
  pages(visualOnly, " that differ only visually");
  if (!parts.empty()) {
    std::string s;
    for (const std::string& part : parts) s += (s.empty() ? "" : " \u00B7 ") + part;
    return s;
  }
  // Tested before the "No differences" texts, since two documents without words would otherwise
  // seem to have been compared. A finished visual run makes those texts meaningful again.
  if (result.oldWordTotal == 0 && result.newWordTotal == 0 && !visualDone)
    return "No page was added, removed or moved \u2014 but neither document has extractable text, so nothing could "
           "be compared word by word. Use \u201CCompare Pages Visually\u201D.";
  if (visualDone) return "No differences: same pages, same words, and every page renders identically.";
  return "No differences in the text or the page structure. Images, graphics, watermarks and stamps are not covered "
         "yet \u2014 use \u201CCompare Pages Visually\u201D.";
}

std::string vxmCompareCautionText(const VXMDocCompareResult& result) {
  if (result.alignedByIndex && !result.alignmentNote.empty()) return result.alignmentNote + " " + kVXMCompareCaution;
  return kVXMCompareCaution;
}

// %.4g drops trailing zeros, so a scale of 2 prints as "2×" and 1.5 as "1.5×".
std::string vxmCompareStatus(int64_t oldPages, int64_t newPages, double scale) {
  return textsFormat("%lld pages \u2194 %lld pages at %.4g\u00D7", static_cast<long long>(oldPages),
                     static_cast<long long>(newPages), scale);
}

std::string vxmCompareVisualDoneStatus(const VXMVisualScores& scores) {
  int64_t n = 0;
  for (const auto& [position, score] : scores) n += score.first > 0 || score.second > 0;
  if (n == 0) return "Every matched page renders identically.";
  return textsPlural(n, "page") + " render differently (MAD says WHERE to look, not how different they are).";
}

// A change row wins over its page row. The wording is that of the old document's side: an
// insertion, or a page with a negative old index, has nothing to scroll to there.
std::string vxmCompareRevealTooltip(const VXMDocComparePage& page, const VXMDocCompareChange* change) {
  if (change)
    return change->insertion ? "This text only exists in the other document."
                             : "Scroll this document to page " + std::to_string(change->pageIndex + 1) +
                                   " and select the text.";
  if (page.oldPageIndex < 0) return "This page only exists in the other document.";
  return "Scroll this document to page " + std::to_string(page.oldPageIndex + 1) + ".";
}

std::string vxmComparePairStatus(const VXMDocCompareVisual& v) {
  std::string s = textsFormat("MAD %.3f  FRAC32 %.4f", v.mad, v.frac32);
  if (v.sizeMismatch) s += "  \u2014  the two pages are different sizes";
  return s + "  (MAD says WHERE to look, not how different the pages are)";
}

// On false the geometry is left untouched. Three 600 x 800 images give gap 12, capH 22, width
// 1824, height 822 and captionY 802.64.
bool vxmComparePairGeometry(const VXMDocCompareVisual& v, VXMComparePairGeometry* g) {
  for (int64_t side : {v.oldPixelWidth, v.oldPixelHeight, v.newPixelWidth, v.newPixelHeight, v.pixelWidth, v.pixelHeight})
    if (side <= 0) return false;
  // The widest of the three images sets every column, so one step of colW + gap reaches each of
  // them.
  g->colW = double(std::max({v.oldPixelWidth, v.newPixelWidth, v.pixelWidth}));
  g->rowH = double(std::max({v.oldPixelHeight, v.newPixelHeight, v.pixelHeight}));
  g->gap = std::max(g->colW * 0.02, 12.0);
  g->capH = std::max(g->rowH * 0.022, 22.0);
  g->width = 3 * g->colW + 2 * g->gap;
  g->height = g->rowH + g->capH;
  g->captionSize = std::max(g->capH * 0.55, 11.0);
  g->captionY = g->rowH + g->capH * 0.12;
  return true;
}

// The page rectangle counts y downwards from the top, the picture upwards, hence the flip at rowH.
// At scale 2 and rowH 800, a deletion at {10, 20, 30, 5} becomes {19, 749, 62, 12}.
VXMCompareRect vxmComparePairMark(const VXMComparePairGeometry& g, const VXMDocCompareVisual& v, bool insertion,
                                  const VXMCompareRect& r) {
  const double s = insertion ? v.newRenderScale : v.oldRenderScale;
  const double offset = insertion ? g.colW + g.gap : 0;
  return {offset + s * r.x - 1, g.rowH - s * (r.y + r.h) - 1, std::max(s * r.w, 1.0) + 2, std::max(s * r.h, 1.0) + 2};
}

// Same flip as the mark, with 120 units of surroundings on each side and at least 248 in each
// direction. The result is not clipped and may start below 0.
VXMCompareRect vxmComparePairZoom(const VXMComparePairGeometry& g, const VXMDocCompareVisual& v, bool insertion,
                                  const VXMCompareRect& r) {
  const double s = insertion ? v.newRenderScale : v.oldRenderScale;
  const double offset = insertion ? g.colW + g.gap : 0;
  return {r.x * s + offset - 120, g.rowH - (r.y + r.h) * s - 120, std::max(r.w * s, 8.0) + 240,
          std::max(r.h * s, 8.0) + 240};
}

std::vector<int64_t> vxmRenderTestOrder(const std::vector<VXMRenderTestRow>& rows, const std::string& key,
                                        bool ascending) {
  std::vector<int64_t> order(rows.size());
  std::iota(order.begin(), order.end(), 0);
  // Any other key means page order, where no row lacks a value and reversing is enough.
  if (key != "mad" && key != "frac") {
    if (!ascending) std::reverse(order.begin(), order.end());
    return order;
  }
  auto value = [&](int64_t i) { return key == "mad" ? rows[size_t(i)].mad : rows[size_t(i)].frac32; };
  std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) {
    const std::optional<double> va = value(a), vb = value(b);
    // Missing values are settled before the direction is looked at, so they stay last both ways.
    // MADs 5, none, 9, 5 sorted descending give rows 2, 0, 3, 1.
    if (!va && !vb) return a < b;
    if (!va) return false;
    if (!vb) return true;
    if (*va != *vb) return ascending ? *va < *vb : *va > *vb;
    return a < b;
  });
  return order;
}

std::string vxmRenderTestProgress(int64_t done, int64_t total) {
  return "Comparing " + std::to_string(done) + " of " + std::to_string(total) + " pages\u2026";
}

// Rows without a MAD don't affect the worst value, which is 0 when nothing was measured. Only rows
// with a failure count as not measured.
std::string vxmRenderTestSwept(const std::vector<VXMRenderTestRow>& rows, double scale) {
  double worst = 0;
  int64_t failed = 0;
  for (const VXMRenderTestRow& r : rows) {
    if (r.mad) worst = std::max(worst, *r.mad);
    failed += r.failure.has_value();
  }
  const std::string suffix = failed >= 1 ? "  (" + std::to_string(failed) + " not measured)" : "";
  return textsFormat("%d pages at %.4g\u00D7  \u2014  worst MAD %.3f", int(rows.size()), scale, worst) + suffix;
}

// A running upload hides the page count. The number offered is capped at the ticket's page limit,
// while the total flagged is still named.
std::string vxmRenderTestReportTooltip(int64_t flagged, bool reporting) {
  if (reporting) return "A ticket is being uploaded.";
  if (flagged > 0)
    return "File a ticket with " + std::to_string(std::min<int64_t>(flagged, int64_t(VXMRenderTestTicket::kMaxPages))) +
           " of the " + std::to_string(flagged) + " page(s) at MAD \u2265 12, their OURS | POPPLER | DIFF triplets and "
           "the original document.";
  return "No pages above the reporting threshold (MAD \u2265 12).";
}

std::string vxmRenderTestHeader(int64_t page, const VXMRenderTestRow& row, const std::optional<std::string>& message) {
  std::string text = "Page " + std::to_string(page + 1);
  if (row.mad && row.frac32) text += textsFormat("   MAD %.3f   FRAC32 %.4f", *row.mad, *row.frac32);
  return text + "   \u2014   " +
         (message ? *message : std::string("OURS (app canvas)  |  POPPLER  |  DIFF (red = different, \u00D73)"));
}

std::pair<std::string, int> vxmRenderTestCell(const VXMRenderTestRow& row, const std::string& column) {
  // A dash marks a page that failed, an ellipsis one that has no result yet.
  const std::string missing = row.failure ? "\u2014" : "\u2026";
  if (column == "page") return {std::to_string(row.pageIndex + 1), 0};
  if (column == "mad") {
    if (!row.mad) return {missing, 3};
    // The colour follows the unrounded value: 11.996 prints as "12.00" but stays orange.
    return {textsFormat("%.2f", *row.mad), *row.mad >= 12 ? 2 : *row.mad >= 3 ? 1 : 0};
  }
  if (column == "frac") {
    if (!row.frac32) return {missing, 3};
    return {textsFormat("%.4f", *row.frac32), 0};
  }
  return {"", 0};
}

// Uses the proportions of the compare picture. A page of 1000 x 2000 gives gap 20, band 44, width
// 3040, height 2044 and labelY 2005.28; small pages fall back to the fixed minimums.
VXMTripletGeometry vxmTripletGeometry(double w, double h) {
  VXMTripletGeometry g;
  g.gap = std::max(0.02 * w, 12.0);
  g.band = std::max(0.022 * h, 22.0);
  g.width = 3 * w + 2 * g.gap;
  g.height = h + g.band;
  g.labelSize = std::max(0.55 * g.band, 11.0);
  g.labelY = h + 0.12 * g.band;
  return g;
}
