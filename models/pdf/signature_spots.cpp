/*
 * Gathers candidate signing areas for one page from two sources, signature widgets and printed
 * labels with a field beside them, then ranks them and removes overlaps. Widgets are taken first
 * and need no text; labels are found by walking the page's words, with ShapesByHeight narrowing
 * the rules and boxes that each label is tried against. The sort must come before the overlap
 * pass, which keeps whichever area it meets first. The counters in the result are filled along the
 * way, some before that pass and some after it.
 */
#include "models/pdf/signature_spots.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "models/pdf/signature_labels.h"
#include "pdf/core/doc.h"
#include "pdf/forms/form.h"
#include "pdf/text/glyph_table.h"

namespace vxm_pdfsig {

namespace {

// The rules and boxes by height on the page, so that each label looks only
// at the shapes near its line (a page of many labels and rules would
// otherwise cost labels x shapes). A query answers every shape whose
// vertical extent meets the range, in content order, so the field found
// beside a label is the one a walk over all shapes finds.
class ShapesByHeight {
 public:
  // Keeps a reference to the caller's vector, which must outlive the index and stay unchanged,
  // since the bands hold positions in it.
  explicit ShapesByHeight(const std::vector<Shape>& shapes) : shapes_(shapes) {
    for (size_t i = 0; i < shapes.size(); ++i) {
      const Shape& s = shapes[i];
      const double lo = std::min(s.y0, s.y1), hi = std::max(s.y0, s.y1);
      // A shape with a height that is not finite, or one over 64 bands (2,048 points) tall, is
      // answered by every query without a height test, which bounds the entries one shape can add.
      if (!(std::isfinite(lo) && std::isfinite(hi)) || (hi - lo) / kBand > 64) {
        always_.push_back(i);
        continue;
      }
      for (int64_t b = band(lo); b <= band(hi); ++b) bands_[b].push_back(i);
    }
  }

  // The shapes meeting [lo, hi], in content order.
  std::vector<Shape> near(double lo, double hi) {
    std::vector<size_t> found = always_;
    // A range from 100 to 170 reads bands 3 to 5, which cover 96 to 192, so the exact test below
    // still has to remove shapes that merely share a band. A range too tall or not finite falls
    // back to all shapes.
    if (std::isfinite(lo) && std::isfinite(hi) && (hi - lo) / kBand <= 4096) {
      for (int64_t b = band(lo); b <= band(hi); ++b) {
        auto it = bands_.find(b);
        if (it == bands_.end()) continue;
        for (size_t i : it->second) {
          const Shape& s = shapes_[i];
          if (std::max(s.y0, s.y1) >= lo && std::min(s.y0, s.y1) <= hi) found.push_back(i);
        }
      }
    } else {
      found.resize(shapes_.size());
      for (size_t i = 0; i < found.size(); ++i) found[i] = i;
    }
    // A shape crossing several bands was found once in each. Sorting the positions restores
    // content order and brings the repeats together for unique.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<Shape> out;
    out.reserve(found.size());
    for (size_t i : found) out.push_back(shapes_[i]);
    return out;
  }

 private:
  static constexpr double kBand = 32;
  // The clamp keeps the cast within the range of int64_t for huge finite heights.
  static int64_t band(double y) { return static_cast<int64_t>(std::floor(std::clamp(y, -1e15, 1e15) / kBand)); }

  const std::vector<Shape>& shapes_;
  std::unordered_map<int64_t, std::vector<size_t>> bands_;
  std::vector<size_t> always_;
};

// The heights a field beside the label (and a date field on its line) can
// lie at: the label's box and baseline, a rule up to max(5 s, 34) below,
// widened by a size either way.
std::pair<double, double> field_heights(const std::array<double, 4>& label, double baseline, double size) {
  // With a label box from 700 to 710, baseline 702 and size 10, the range is 700 - 50 - 20 - 2 =
  // 628 to 710 + 20 + 2 = 732. Below size 6.8 the fixed 34 takes over from 5 * size.
  const double lo = std::min(label[1], baseline) - std::max(5 * size, 34.0) - 2 * size - 2;
  const double hi = std::max(label[3], baseline) + 2 * size + 2;
  return {lo, hi};
}

}  // namespace

const char* const kSignatureFieldNote =
    "This is a signature form field. vxm places a picture of your signature here; it does not create a "
    "cryptographic digital signature.";
const char* const kInitialsLabelNote =
    "This spot asks for INITIALS. Detected from the page's own text and rules \u2014 not a form field.";
const char* const kLabelNote = "Detected from the page's own text and rules \u2014 not a form field.";

PageSpots detect_signature_spots(pdfm::Doc& doc, int32_t pageId, const pdfform::Form* form,
                                 const vxm_pdftext::GlyphTable* table) {
  PageSpots out;
  if (pageId < 0 || size_t(pageId) >= doc.rows.size() || doc.rows[size_t(pageId)].deleted) return out;
  const int32_t number = pageId + 1;
  out.page = number;
  // Declared out here because form may point at it until the function returns; built serves table
  // in the same way.
  pdfform::Form read;
  if (!form) {
    read = pdfform::read(doc);
    form = &read;
  }

  // Signature fields: their widgets on this page.
  for (const pdfform::Field& f : form->fields) {
    if (f.kind != pdfform::FieldKind::signature) continue;
    for (const pdfform::Widget& w : f.widgets) {
      // The widget's page row (its position among the shown pages moves
      // when pages are reordered).
      if (w.page_row != pageId || !w.has_rect || w.hidden) continue;
      if (w.rect[2] - w.rect[0] < 4 || w.rect[3] - w.rect[1] < 4) continue;
      Spot s;
      s.kind = 0;
      s.anchor = 0;
      s.page = number;
      s.rect = {w.rect[0], w.rect[1], w.rect[2], w.rect[3]};
      s.label = s.field = f.name;
      s.evidence = "/FT /Sig";
      s.score = 100;
      s.digital = true;
      s.note = kSignatureFieldNote;
      out.spots.push_back(std::move(s));
      // Counts widgets, not fields, and is not lowered if the overlap pass drops the spot.
      ++out.signature_fields;
    }
  }

  vxm_pdftext::GlyphTable built;
  if (!table) {
    built = vxm_pdftext::build_glyph_table(doc, pageId);
    table = &built;
  }
  out.has_text = !table->glyphs.empty();
  if (out.has_text) {
    const std::vector<Word> words = page_words(*table);
    out.words = int32_t(words.size());
    const double mediaWidth = doc.rows[size_t(pageId)].media_box.width();
    const std::vector<Shape> shapes =
        rules_and_boxes(doc, pageId, &out.rules, &out.boxes, &out.forms, mediaWidth);
    ShapesByHeight index(shapes);
    const std::vector<LabelPattern>& patterns = label_patterns();
    for (size_t i = 0; i < words.size();) {
      const std::optional<LabelMatch> match = best_label_at(words, i);
      if (!match) {
        ++i;
        continue;
      }
      ++out.labels_matched;
      const LabelPattern& pattern = patterns[match->pattern];
      Spot s;
      s.kind = 1;
      s.anchor = 1;
      s.page = number;
      s.has_label_box = true;
      // Starts from the first word's own box, since a zero box would stretch the union to the page
      // origin.
      s.label_box = {words[match->first].x0, words[match->first].y0, words[match->first].x1, words[match->first].y1};
      double size = 0;
      for (size_t k = match->first; k <= match->last; ++k) {
        const Word& w = words[k];
        s.label_box = {std::min(s.label_box[0], w.x0), std::min(s.label_box[1], w.y0),
                       std::max(s.label_box[2], w.x1), std::max(s.label_box[3], w.y1)};
        if (!s.label.empty()) s.label += ' ';
        s.label += w.text;
        size = std::max(size, w.size);
      }
      s.evidence = std::string(pattern.text);
      s.score = pattern.score;
      s.initials = pattern.initials;
      s.note = pattern.initials ? kInitialsLabelNote : kLabelNote;
      const double labelSize = size > 0 ? size : 8;
      const auto [lo, hi] = field_heights(s.label_box, words[match->first].baseline, labelSize);
      const std::vector<Shape> near = index.near(lo, hi);
      const bool found = find_field_beside_label(near, words, match->first, match->last, s, s.label_box, labelSize);
      if (!found || s.rect[2] - s.rect[0] < kMinSpotWidth || s.rect[3] - s.rect[1] < kMinSpotHeight) {
        ++out.labels_rejected;
        // Moves on by one word, not past the label, so a shorter label inside it gets its turn:
        // after "please sign here" fails, "sign here" is tried.
        ++i;
        continue;
      }
      // The anchor was set to 1 above, so a 3 here comes from the field search; such a spot ranks
      // 5 lower than its pattern's score.
      if (s.anchor == 3) s.score -= 5;
      find_date_field(near, words, match->first, match->last, s);
      out.spots.push_back(std::move(s));
      // Skipping the label's words keeps "your signature" from being matched again as "signature".
      i = match->last + 1;
    }
  }

  // Stable, so spots that compare equal stay in the order found, widgets before labels. A widget
  // scores 100 and no label pattern more than 95, so a widget outranks the label printed for it.
  std::stable_sort(out.spots.begin(), out.spots.end(), spot_before);
  // A page without text has only widget spots, and those are left as they are even where they
  // overlap.
  if (out.has_text) {
    std::vector<std::array<double, 4>> areas;
    areas.reserve(out.spots.size());
    for (const Spot& s : out.spots) areas.push_back(s.rect);
    const std::vector<size_t> kept = spots_kept_after_overlaps(areas);
    out.dropped_overlaps = int32_t(out.spots.size() - kept.size());
    std::vector<Spot> spots;
    spots.reserve(kept.size());
    for (size_t k : kept) spots.push_back(std::move(out.spots[k]));
    out.spots = std::move(spots);
    for (const Spot& s : out.spots) {
      out.initials_spots += s.initials ? 1 : 0;
      out.dated_spots += s.has_date ? 1 : 0;
    }
  }
  return out;
}

}  // namespace vxm_pdfsig
