// The signing-label table and the best label starting at a word: scores,
// whole-word patterns, ties broken by the later end and then the table
// order, and the line, position and direction limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "models/pdf/signature_labels.h"

namespace {

using vxm_pdfsig::Word;

// Words from "line:key" items separated by spaces; a leading "~" marks a
// word that does not run upright. Positions in a line count from 0.
std::vector<Word> wordsOf(const std::string& spec) {
  std::vector<Word> out;
  std::istringstream in(spec);
  std::string item;
  while (in >> item) {
    Word w;
    w.horizontal = item[0] != '~';
    // The mark has to go before the line number is read, because std::stoull throws on a leading
    // "~".
    if (!w.horizontal) item.erase(0, 1);
    const size_t colon = item.find(':');
    w.line = std::stoull(item.substr(0, colon));
    w.key = item.substr(colon + 1);
    // Counts on while the line stays the same and restarts at 0 on a new one: "0:a 0:b 0:c
    // 1:signature" gives 0, 1, 2, 0. Words of one line therefore have to stand together in the
    // spec.
    w.ordinal = (!out.empty() && out.back().line == w.line) ? out.back().ordinal + 1 : 0;
    out.push_back(w);
  }
  return out;
}

TEST(SignatureLabels, BestLabelAtAWord) {
  struct Case {
    const char* words;
    // An index into all the words, not a position in the line. In "0:a 0:b 0:c 1:signature" index
    // 3 is the first word of its line and may start a label; with all four on one line it is too
    // far in.
    size_t at;
    const char* pattern;  // nullptr: no label
    size_t last;
    int score;
  };
  const Case cases[] = {
      {"0:signature", 0, "signature", 0, 80},
      {"0:spouses 0:signature", 0, "spouses signature", 1, 95},  // "spouse signature" ties, later in the table
      {"0:spouses 0:signature", 1, "signature", 1, 80},
      {"0:x", 0, "x", 0, 55},
      {"0:xerox", 0, nullptr, 0, 0},  // "x" must match whole
      {"0:signature 0:date", 0, "signature date", 1, 85},
      {"0:please 0:sign 0:here", 0, "please sign here", 2, 92},
      {"0:sign 1:here", 0, nullptr, 0, 0},  // a pattern stays on one line
      {"0:signatures", 0, "signature", 0, 80},  // begins with "signature", which scores higher
      {"0:initials 0:of", 0, "initials", 0, 90},
      {"0:initialsx", 0, nullptr, 0, 0},
      {"0:your 0:initials", 0, "your initials", 1, 92},
      {"0:signature 0:of", 0, "signature of", 1, 90},
      {"0:a 0:b 0:signature", 2, "signature", 2, 80},
      {"0:a 0:b 0:c 0:signature", 3, nullptr, 0, 0},  // more than three words into the line
      {"0:a 0:b 0:c 1:signature", 3, "signature", 3, 80},
      {"~0:signature", 0, nullptr, 0, 0},
      {"0:sign ~0:here", 0, nullptr, 0, 0},
      {"0:signature", 1, nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.words) + " @" + std::to_string(c.at));
    std::vector<Word> words = wordsOf(c.words);
    auto m = vxm_pdfsig::best_label_at(words, c.at);
    if (!c.pattern) {
      EXPECT_FALSE(m.has_value());
      continue;
    }
    ASSERT_TRUE(m.has_value());
    // The match holds an index into the table, so text and score are read from there.
    const auto& p = vxm_pdfsig::label_patterns()[m->pattern];
    EXPECT_EQ(p.text, c.pattern);
    EXPECT_EQ(p.score, c.score);
    EXPECT_EQ(m->first, c.at);
    EXPECT_EQ(m->last, c.last);
  }
}

TEST(SignatureLabels, EmptyKeyStartsNoLabel) {
  std::vector<Word> words = wordsOf("0:signature");
  // The same word scores 80 in the table above, so the empty key alone is what stops the match.
  words[0].key.clear();
  EXPECT_FALSE(vxm_pdfsig::best_label_at(words, 0).has_value());
}

TEST(SignatureLabels, InitialsPatternsAreMarked) {
  int initials = 0;
  for (const auto& p : vxm_pdfsig::label_patterns()) {
    SCOPED_TRACE(std::string(p.text));
    // The flag has to agree with the text, which covers both "initial" and "initials". A new
    // pattern with either word needs the flag set.
    EXPECT_EQ(p.initials, p.text.find("initial") != std::string_view::npos);
    initials += p.initials;
  }
  // Both counts are fixed on purpose: adding or removing a pattern means changing them here too.
  EXPECT_EQ(initials, 5);
  EXPECT_EQ(vxm_pdfsig::label_patterns().size(), 31u);
}

}  // namespace

namespace {

using Area = std::array<double, 4>;

// The rule itself, pairwise over the kept spots.
std::vector<size_t> keptByPairs(const std::vector<Area>& areas) {
  // Puts the corners in order, so {300, 130, 100, 100} becomes {100, 100, 300, 130}. Without it
  // the widths and heights below could be negative.
  auto box = [](const Area& r) {
    return Area{std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
  };
  std::vector<size_t> kept;
  for (size_t i = 0; i < areas.size(); ++i) {
    const Area a = box(areas[i]);
    bool drop = false;
    // Compares with the kept spots alone, so a dropped spot cannot push out a later one. The
    // earlier spot wins whatever its size: a small area listed first removes a page-wide one after
    // it.
    for (size_t k : kept) {
      const Area b = box(areas[k]);
      const double w = std::min(a[2], b[2]) - std::max(a[0], b[0]);
      const double h = std::min(a[3], b[3]) - std::max(a[1], b[1]);
      const double smaller = std::min((a[2] - a[0]) * (a[3] - a[1]), (b[2] - b[0]) * (b[3] - b[1]));
      // The overlap is measured against the smaller of the two areas and has to be strictly
      // greater. Two 100 x 20 spots sharing 35 x 20 overlap by 700, which is exactly 0.35 of 2000,
      // so both stay. A spot without area has no overlap to count and is kept.
      if (w > 0 && h > 0 && smaller > 0 && w * h > 0.35 * smaller) drop = true;
    }
    if (!drop) kept.push_back(i);
  }
  return kept;
}

TEST(SignatureSpotOverlaps, KeptSpots) {
  struct Case {
    const char* name;
    std::vector<Area> areas;
    std::vector<size_t> kept;
  };
  const Case cases[] = {
      {"same rule twice", {{100, 100, 300, 130}, {100, 100, 300, 130}}, {0}},
      {"over 0.35 of the smaller", {{0, 0, 100, 20}, {0, 0, 36, 20}}, {0}},
      {"exactly 0.35 stays", {{0, 0, 100, 20}, {65, 0, 165, 20}}, {0, 1}},
      {"touching edges stay", {{0, 0, 100, 20}, {100, 0, 200, 20}}, {0, 1}},
      {"a flat spot is never dropped", {{0, 0, 100, 20}, {10, 10, 90, 10}}, {0, 1}},
      {"only kept spots count", {{0, 0, 100, 20}, {50, 0, 150, 20}, {120, 0, 220, 20}}, {0, 2}},
      {"reversed corners", {{300, 130, 100, 100}, {120, 100, 280, 130}}, {0}},
      {"page-wide area against a small one", {{-1e6, -1e6, 1e6, 1e6}, {10, 10, 40, 30}}, {0}},
      {"small area against a kept page-wide one", {{10, 10, 40, 30}, {-1e6, -1e6, 1e6, 1e6}}, {0}},
      {"across negative cells", {{-70, -70, -10, -50}, {-60, -68, -20, -52}}, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vxm_pdfsig::spots_kept_after_overlaps(c.areas), c.kept);
    // The pairwise version is checked against the same lists, so it can serve as the reference for
    // the generated pages below.
    EXPECT_EQ(keptByPairs(c.areas), c.kept);
  }
}

TEST(SignatureSpotOverlaps, GridAgreesWithPairsOnCrowdedPages) {
  uint32_t seed = 7;
  // A fixed seed gives the same pages on every run. Unsigned arithmetic wraps by definition, and
  // the shift drops the low bits, which repeat soonest in this kind of generator.
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int page = 0; page < 20; ++page) {
    std::vector<Area> areas;
    for (int i = 0; i < 300; ++i) {
      // The four values are drawn in the order written, x first, so the sequence does not depend
      // on the compiler. Widths run from 5 to 254 and heights from 2 to 61, so no spot is flat.
      const double x = next() % 600, y = next() % 800, w = 5 + next() % 250, h = 2 + next() % 60;
      areas.push_back({x, y, x + w, y + h});
    }
    SCOPED_TRACE(page);
    // The seed carries on from page to page, so the twenty pages differ. The lists have to match
    // in order as well as in content.
    EXPECT_EQ(vxm_pdfsig::spots_kept_after_overlaps(areas), keptByPairs(areas));
  }
}

}  // namespace
