/*
 * Edits styled text while keeping its runs and paragraphs in step with the bytes they cover.
 * Ranges are half-open byte offsets in text order; insert shifts or splits them, setParagraphStyle
 * cuts them around a new one, and slice copies them rebased to 0. The lookup in attributesAt
 * relies on that order.
 */
#include "pdfui/imports/styled_text.h"

#include <algorithm>

void VXMStyledText::append(std::string_view piece, const VXMTextAttributes& attributes) {
  insert(text.size(), piece, attributes);
}

void VXMStyledText::insert(size_t at, std::string_view piece, const VXMTextAttributes& attributes) {
  if (piece.empty()) return;
  at = std::min(at, text.size());
  const size_t n = piece.size();
  text.insert(at, piece);
  // A run that holds the point is cut in two around the new text.
  std::vector<Run> out;
  // An insert adds at most two runs: splitting [0,4) at 1 for two new bytes gives [0,1), [1,3) and
  // [3,6). Building a separate list also lets attributes refer to an entry of runs.
  out.reserve(runs.size() + 2);
  bool placed = false;
  auto place = [&] {
    if (placed) return;
    placed = true;
    if (!out.empty() && out.back().end == at && out.back().attributes == attributes) {
      out.back().end += n;
      return;
    }
    out.push_back(Run{at, at + n, attributes});
  };
  for (const Run& r : runs) {
    if (r.end <= at) {
      out.push_back(r);
    } else if (r.start >= at) {
      place();
      Run moved = r;
      moved.start += n;
      moved.end += n;
      if (!out.empty() && out.back().end == moved.start && out.back().attributes == moved.attributes)
        out.back().end = moved.end;
      else
        out.push_back(moved);
    } else {
      out.push_back(Run{r.start, at, r.attributes});
      place();
      out.push_back(Run{at + n, r.end + n, r.attributes});
    }
  }
  // Covers an insert behind the last run; if the text was already placed, this does nothing.
  place();
  runs = std::move(out);
  for (Paragraph& p : paragraphs) {
    // An insert at a paragraph's start or end stays outside it; only one strictly inside makes it
    // grow.
    if (p.start >= at) {
      p.start += n;
      p.end += n;
    } else if (p.end > at) {
      p.end += n;
    }
  }
}

const VXMTextAttributes* VXMStyledText::attributesAt(size_t at) const {
  // Finds the first run ending after the offset; if it also starts after it, the offset lies in a
  // gap. The pointer is valid only until runs changes.
  auto it = std::upper_bound(runs.begin(), runs.end(), at, [](size_t v, const Run& r) { return v < r.end; });
  if (it == runs.end() || it->start > at) return nullptr;
  return &it->attributes;
}

void VXMStyledText::setParagraphStyle(size_t start, size_t end, const VXMParagraphStyle& style) {
  if (end <= start) return;
  std::vector<Paragraph> out;
  for (const Paragraph& p : paragraphs) {
    if (p.end <= start || p.start >= end) {
      out.push_back(p);
      continue;
    }
    // Keeps what sticks out on either side: setting [3,6) inside [0,10) leaves [0,3) and [6,10) in
    // the old style.
    if (p.start < start) out.push_back(Paragraph{p.start, start, p.style});
    if (p.end > end) out.push_back(Paragraph{end, p.end, p.style});
  }
  out.push_back(Paragraph{start, end, style});
  std::sort(out.begin(), out.end(), [](const Paragraph& a, const Paragraph& b) { return a.start < b.start; });
  paragraphs = std::move(out);
}

VXMStyledText VXMStyledText::slice(size_t start, size_t end) const {
  VXMStyledText out;
  end = std::min(end, text.size());
  if (start >= end) return out;
  out.text = text.substr(start, end - start);
  for (const Run& r : runs) {
    if (r.end <= start || r.start >= end) continue;
    out.runs.push_back(Run{std::max(r.start, start) - start, std::min(r.end, end) - start, r.attributes});
  }
  for (const Paragraph& p : paragraphs) {
    if (p.end <= start || p.start >= end) continue;
    out.paragraphs.push_back(Paragraph{std::max(p.start, start) - start, std::min(p.end, end) - start, p.style});
  }
  // All tables are copied, so the table indexes in the cut paragraphs still point to the right
  // entry.
  out.tables = tables;
  for (size_t i = 0; i < out.text.size(); ++i)
    if (out.text.compare(i, 3, "\xEF\xBF\xBC") == 0) ++out.attachments;
  return out;
}
