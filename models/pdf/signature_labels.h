// The printed labels that ask for a signature or initials ("Signature",
// "Sign here", "Initials", a lone "X"...), their confidence scores, and the
// rule that finds the best label starting at a word of the page.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pdf/text/signing_spots.h"

namespace vxm_pdfsig {

struct LabelPattern {
  // Normalised words (lower-case ASCII letters and digits), in order.
  std::vector<std::string_view> words;
  // Printed form of the pattern, the spot's evidence.
  std::string_view text;
  int32_t score = 0;
  // Every word must equal the page word; otherwise the page word must begin
  // with the pattern word.
  bool whole = false;
  bool initials = false;
};

// The table in its fixed order (ties are broken by it).
const std::vector<LabelPattern>& label_patterns();

struct LabelMatch {
  // Index into label_patterns().
  size_t pattern = 0;
  // The label's first and last word.
  size_t first = 0;
  size_t last = 0;
};

// The best label that starts at words[i]: the word runs upright, has a
// non-empty key and is at most the third word of its line; every word of
// the pattern lies on that line and runs upright. Higher score wins, then
// the match ending at a later word, then the pattern earlier in the table.
std::optional<LabelMatch> best_label_at(const std::vector<Word>& words, size_t i);

// Which spots (signing areas x1, y1, x2, y2, in their final order) survive:
// each is kept unless it overlaps a spot kept before it by more than 0.35 of
// the smaller of the two areas (the intersection must have positive width and
// height and the smaller area must be positive). Answers the kept indexes in
// order. Kept areas are found through a grid, so a page of many small spots
// costs about linear time.
std::vector<size_t> spots_kept_after_overlaps(const std::vector<std::array<double, 4>>& areas);

}  // namespace vxm_pdfsig
