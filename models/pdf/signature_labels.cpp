/*
 * Matches runs of page words against a fixed table of scored phrases, and thins a ranked list of
 * rectangles by dropping those that cover too much of an earlier one. The two halves share no
 * state: best_label_at reads the table that label_patterns builds once, while
 * spots_kept_after_overlaps fills a KeptGrid that lives for one call. Order matters in both, since
 * a full tie between phrases goes to the earlier row and an area is dropped only for one kept
 * before it.
 */
#include "models/pdf/signature_labels.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vxm_pdfsig {

// Built on the first call and shared after that. The words are views into the string literals of
// rows, which live as long as the program, so the table can outlast the lambda.
const std::vector<LabelPattern>& label_patterns() {
  static const std::vector<LabelPattern> table = [] {
    struct Row {
      std::string_view text;
      int32_t score;
      bool whole;
      bool initials;
    };
    static constexpr Row rows[] = {
        {"your signature", 95, false, false},       {"spouses signature", 95, false, false},
        {"spouse signature", 95, false, false},     {"authorized signature", 95, false, false},
        {"authorised signature", 95, false, false}, {"employees signature", 95, false, false},
        {"employee signature", 95, false, false},   {"employers signature", 95, false, false},
        {"customers signature", 95, false, false},  {"customer signature", 95, false, false},
        {"applicants signature", 95, false, false}, {"applicant signature", 95, false, false},
        {"taxpayers signature", 95, false, false},  {"taxpayer signature", 95, false, false},
        {"preparers signature", 95, false, false},  {"preparer signature", 95, false, false},
        {"witness signature", 95, false, false},    {"signature of", 90, false, false},
        {"sign here", 90, false, false},            {"please sign here", 92, false, false},
        {"signature date", 85, false, false},       {"digital signature", 70, false, false},
        {"signature", 80, false, false},            {"signatures", 75, false, false},
        {"signed by", 60, false, false},            {"initials", 90, true, true},
        {"your initials", 92, false, true},         {"initials of", 88, false, true},
        {"initial here", 92, false, true},          {"please initial", 90, false, true},
        {"x", 55, true, false},
    };
    std::vector<LabelPattern> out;
    for (const Row& r : rows) {
      LabelPattern p{{}, r.text, r.score, r.whole, r.initials};
      // The last word has no space after it, so the end of the text closes it and at then passes
      // the size, which ends the loop: "sign here" gives [0, 4) and [5, 9), then at is 10.
      for (size_t at = 0; at <= r.text.size();) {
        size_t space = r.text.find(' ', at);
        if (space == std::string_view::npos) space = r.text.size();
        p.words.push_back(r.text.substr(at, space - at));
        at = space + 1;
      }
      out.push_back(std::move(p));
    }
    return out;
  }();
  return table;
}

namespace {

bool matches(const LabelPattern& p, const std::vector<Word>& words, size_t i) {
  const size_t k = p.words.size();
  if (words.size() < i + k) return false;
  for (size_t j = 0; j < k; ++j) {
    const Word& w = words[i + j];
    if (w.line != words[i].line || !w.horizontal) return false;
    const std::string_view key = w.key;
    // By prefix, "signature" also accepts the key "signatures", and its 80 beats the plural row's
    // 75. The whole match keeps "x" from accepting longer words that begin with it.
    if (p.whole ? key != p.words[j] : !key.starts_with(p.words[j])) return false;
  }
  return true;
}

}  // namespace

std::optional<LabelMatch> best_label_at(const std::vector<Word>& words, size_t i) {
  if (i >= words.size()) return std::nullopt;
  const Word& start = words[i];
  if (!start.horizontal || start.key.empty() || start.ordinal > 2) return std::nullopt;
  const auto& table = label_patterns();
  std::optional<LabelMatch> best;
  for (size_t p = 0; p < table.size(); ++p) {
    if (!matches(table[p], words, i)) continue;
    LabelMatch m{p, i, i + table[p].words.size() - 1};
    // For the keys "signature", "of" the rows scoring 80 and 90 both match, and 90 wins.
    if (!best || table[p].score > table[best->pattern].score ||
        (table[p].score == table[best->pattern].score && m.last > best->last))
      best = m;
  }
  return best;
}

namespace {

struct Box {
  double x0, y0, x1, y1;
  double area() const { return (x1 - x0) * (y1 - y0); }
};

Box boxOf(const std::array<double, 4>& r) {
  return {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

bool overlapsTooMuch(const Box& a, const Box& b) {
  const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
  const double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  // The negated tests make a NaN width or height count as no overlap.
  if (!(w > 0) || !(h > 0)) return false;
  const double smaller = std::min(a.area(), b.area());
  // Areas of 100 x 20 and 60 x 20 that share 30 x 20 overlap too much: 600 exceeds 0.35 * 1200 =
  // 420.
  return smaller > 0 && w * h > 0.35 * smaller;
}

// Kept areas by grid cell. An area spanning too many cells (or with
// coordinates no cell can hold) is kept aside and compared with every
// candidate; such a candidate is compared with every kept area.
class KeptGrid {
 public:
  bool overlaps(const Box& b) {
    // A new stamp for each query marks all kept areas as unseen without clearing seen_, so an area
    // listed in several cells is compared once.
    ++stamp_;
    for (size_t i : oversized_)
      if (overlapsTooMuch(kept_[i], b)) return true;
    bool hit = false;
    // forCells answers true even when the visitor stops early, so its answer tells only whether
    // the box was gridded; the overlap is reported through hit.
    const bool gridded = forCells(b, [&](uint64_t cell) {
      auto it = cells_.find(cell);
      if (it == cells_.end()) return true;
      for (size_t i : it->second) {
        if (seen_[i] == stamp_) continue;
        seen_[i] = stamp_;
        if (overlapsTooMuch(kept_[i], b)) {
          hit = true;
          return false;
        }
      }
      return true;
    });
    if (!gridded)
      for (const Box& k : kept_)
        if (overlapsTooMuch(k, b)) return true;
    return hit;
  }

  void keep(const Box& b) {
    const size_t i = kept_.size();
    kept_.push_back(b);
    seen_.push_back(0);
    if (!forCells(b, [&](uint64_t cell) {
          cells_[cell].push_back(i);
          return true;
        }))
      oversized_.push_back(i);
  }

 private:
  static constexpr double kCell = 64;
  static constexpr double kMaxCells = 4096;

  // Calls visit for each cell the box covers until it answers false; false
  // without visiting when the box is not gridded (oversized, not finite).
  template <class Visit>
  static bool forCells(const Box& b, Visit&& visit) {
    const double fx0 = std::floor(b.x0 / kCell), fx1 = std::floor(b.x1 / kCell);
    const double fy0 = std::floor(b.y0 / kCell), fy1 = std::floor(b.y1 / kCell);
    const double limit = 1e9;
    // This has to come before the casts below, as converting NaN or a value out of range to an
    // integer is undefined.
    if (!(std::fabs(fx0) < limit && std::fabs(fx1) < limit && std::fabs(fy0) < limit && std::fabs(fy1) < limit))
      return false;
    if ((fx1 - fx0 + 1) * (fy1 - fy0 + 1) > kMaxCells) return false;
    // Under the limit a cell number fits in 32 bits, so cells get distinct packed keys, negative
    // ones included.
    for (auto x = static_cast<int64_t>(fx0); x <= static_cast<int64_t>(fx1); ++x)
      for (auto y = static_cast<int64_t>(fy0); y <= static_cast<int64_t>(fy1); ++y)
        if (!visit((static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y))) return true;
    return true;
  }

  std::vector<Box> kept_;
  std::vector<uint64_t> seen_;
  std::vector<size_t> oversized_;
  std::unordered_map<uint64_t, std::vector<size_t>> cells_;
  uint64_t stamp_ = 0;
};

}  // namespace

std::vector<size_t> spots_kept_after_overlaps(const std::vector<std::array<double, 4>>& areas) {
  std::vector<size_t> kept;
  KeptGrid grid;
  for (size_t i = 0; i < areas.size(); ++i) {
    const Box b = boxOf(areas[i]);
    // A dropped area never enters the grid, so it cannot push out a later one.
    if (grid.overlaps(b)) continue;
    grid.keep(b);
    kept.push_back(i);
  }
  return kept;
}

}  // namespace vxm_pdfsig
