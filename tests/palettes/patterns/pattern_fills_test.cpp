// The built-in fills: the catalogue and its groups, the tile elements each
// preset gives, the preview path reader and the attribute escaping.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "palettes/patterns/pattern_fills.h"

namespace pf = VXMPatternFills;

namespace {

using Attrs = std::vector<std::pair<std::string, std::string>>;

// Order is kept, so comparing the result with a literal list checks the catalogue's sequence as
// well as its members.
std::vector<std::string> pattern_fills_ids(const std::vector<const pf::Preset*>& list) {
  std::vector<std::string> out;
  for (const pf::Preset* p : list) out.push_back(p->id);
  return out;
}

// The path as text: M x y, L x y, Z.
std::string pattern_fills_path_text(const gfx::Path& path) {
  std::string out;
  // Verbs and points are stored apart. Move and Line use up one point each and Close uses none, so
  // pt advances only after the continue below; counting it for a Close would shift the coordinates
  // that follow.
  size_t pt = 0;
  for (gfx::Verb v : path.verbs()) {
    if (!out.empty()) out += ' ';
    if (v == gfx::Verb::Close) {
      out += 'Z';
      continue;
    }
    const gfx::Point p = path.points()[pt++];
    // "%g" gives at most 13 characters for a double, as in -1.79769e+308, so two of them with the
    // comma and the terminator fit easily.
    char xy[64];
    std::snprintf(xy, sizeof xy, "%g,%g", p.x, p.y);
    // The brackets choose a plain character pointer; adding it to a std::string is what makes this
    // a concatenation.
    out += (v == gfx::Verb::Move ? "M" : "L") + std::string(xy);
  }
  return out;
}

}  // namespace

// The sizes checked below add up to the whole catalogue: 24 stripes, 7 others, 9 circles and 9
// dots make 49. Adding a preset therefore means changing the total and the count of its group.
TEST(PatternFills, CatalogueHoldsFortyNineInGroupsAndOrder) {
  ASSERT_EQ(pf::all().size(), 49u);
  EXPECT_EQ(pf::all().front().id, "circles-1");
  EXPECT_EQ(pf::all().back().id, "whitecarbon");
  const std::vector<std::string> stripes = pattern_fills_ids(pf::presets(pf::Group::stripes));
  ASSERT_EQ(stripes.size(), 24u);
  EXPECT_EQ(stripes.front(), "diagonal-stripe-1");
  EXPECT_EQ(stripes.back(), "vertical-stripe-9");
  EXPECT_EQ(pattern_fills_ids(pf::presets(pf::Group::other)),
            (std::vector<std::string>{"crosshatch", "houndstooth", "lightstripe", "smalldot", "subtle-patch",
                                      "verticalstripe", "whitecarbon"}));
  EXPECT_EQ(pf::presets(pf::Group::circles).size(), 9u);
  EXPECT_EQ(pf::presets(pf::Group::dots).size(), 9u);
  // Raw group names match exactly, case included. An unknown or empty name gives no group instead
  // of falling back to one.
  EXPECT_EQ(pf::groupFromRaw("other"), pf::Group::other);
  EXPECT_FALSE(pf::groupFromRaw("Other"));
  EXPECT_FALSE(pf::groupFromRaw(""));
  EXPECT_EQ(pf::title(pf::Group::other), "Textures");
  // An assertion, not an expectation, because the next line dereferences the result.
  ASSERT_TRUE(pf::byID("crosshatch"));
  EXPECT_EQ(pf::byID("crosshatch")->label, "Crosshatch (light)");
  EXPECT_EQ(pf::byID("circles-9")->ink.front().kind, pf::InkKind(pf::Circle{5, 5, 5}));
  EXPECT_FALSE(pf::byID("dots-10"));
  // A tile type is the preset's id behind "pf:". The bare id is refused although byID would find
  // it, so the two kinds of text can't be mixed up.
  EXPECT_EQ(pf::fromTileType("pf:dots-3"), pf::byID("dots-3"));
  EXPECT_FALSE(pf::fromTileType("dots-3"));
}

TEST(PatternFills, TileElementsByPresetAndColours) {
  // Numbers are "%g" with a point whatever the process locale says.
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  // The returned text belongs to the C library and a later setlocale may overwrite it, so it is
  // copied before the next call.
  const std::string saved = before ? before : "C";
  // German number format has a decimal comma. A stroke width printed through it would read "0,5",
  // where the cases below want "0.5".
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  struct Case {
    const char* id;
    // Empty stands for the default ink: the whitecarbon case gets "#000000".
    const char* color;
    // The second colour, used by two-tone presets. Empty gives "#ffffff", as the stroke of the
    // first diagonal-stripe-4 case shows.
    const char* paper;
    // Empty and "none" add no element. Other text becomes the fill of a full-tile rect placed
    // first; the match is exact, so "None" in the smalldot case is drawn as a colour.
    const char* background;
    std::vector<pf::TileElement> want;
  };
  // Elements are listed in paint order, since later SVG elements cover earlier ones: background,
  // then the inks. With background B and paper P, diagonal-stripe-4 gives a B rect, the black rect
  // over it and the P stripes on top. Attribute order counts too, because the attributes are
  // compared as a list of pairs.
  const std::vector<Case> cases = {
      {"crosshatch", "C", "", "", {{"path", Attrs{{"d", "M0 0L8 8ZM8 0L0 8Z"}, {"fill", "none"}, {"stroke", "C"},
                                                  {"stroke-width", "0.5"}, {"stroke-opacity", "0.3333"}}}}},
      {"diagonal-stripe-4", "", "", "none",
       {{"rect", Attrs{{"x", "0"}, {"y", "0"}, {"width", "10"}, {"height", "10"}, {"fill", "#000000"}}},
        {"path", Attrs{{"d", "M-1,1 l2,-2 M0,10 l10,-10 M9,11 l2,-2"}, {"fill", "none"}, {"stroke", "#ffffff"},
                       {"stroke-width", "3"}}}}},
      {"diagonal-stripe-4", "", "P", "B",
       {{"rect", Attrs{{"x", "0"}, {"y", "0"}, {"width", "10"}, {"height", "10"}, {"fill", "B"}}},
        {"rect", Attrs{{"x", "0"}, {"y", "0"}, {"width", "10"}, {"height", "10"}, {"fill", "#000000"}}},
        {"path", Attrs{{"d", "M-1,1 l2,-2 M0,10 l10,-10 M9,11 l2,-2"}, {"fill", "none"}, {"stroke", "P"},
                       {"stroke-width", "3"}}}}},
      {"smalldot", "C", "", "None",
       {{"rect", Attrs{{"x", "0"}, {"y", "0"}, {"width", "5"}, {"height", "5"}, {"fill", "None"}}},
        {"rect", Attrs{{"x", "0"}, {"y", "0"}, {"width", "1"}, {"height", "1"}, {"fill", "C"}, {"fill-opacity", "0.2"}}}}},
      {"subtle-patch", "C", "", "", {{"rect", Attrs{{"x", "2"}, {"y", "2"}, {"width", "1"}, {"height", "1"}, {"fill", "C"}}}}},
      {"circles-2", "C", "", "", {{"circle", Attrs{{"cx", "1.5"}, {"cy", "1.5"}, {"r", "1.5"}, {"fill", "C"}}}}},
      {"whitecarbon", "", "", "",
       {{"rect", Attrs{{"x", "0"}, {"y", "0"}, {"width", "3"}, {"height", "3"}, {"fill", "#000000"}, {"fill-opacity", "0.098"}}},
        {"rect", Attrs{{"x", "0"}, {"y", "1"}, {"width", "3"}, {"height", "2"}, {"fill", "#000000"}, {"fill-opacity", "0.1529"}}},
        {"rect", Attrs{{"x", "3"}, {"y", "3"}, {"width", "3"}, {"height", "3"}, {"fill", "#000000"}, {"fill-opacity", "0.098"}}},
        {"rect", Attrs{{"x", "3"}, {"y", "4"}, {"width", "3"}, {"height", "2"}, {"fill", "#000000"}, {"fill-opacity", "0.1529"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " bg=" + c.background);
    ASSERT_TRUE(pf::byID(c.id));
    EXPECT_EQ(pf::tileElements(*pf::byID(c.id), c.color, c.paper, c.background), c.want);
  }
  // The three outlines are checked for count and painting only: the expected "d" is copied from
  // the element itself, so a change of shape does not show here. The ink sets both fill and
  // stroke, and its shade goes to both opacities.
  const std::vector<pf::TileElement> hound = pf::tileElements(*pf::byID("houndstooth"), "C", "", "");
  ASSERT_EQ(hound.size(), 3u);
  for (const pf::TileElement& e : hound)
    EXPECT_EQ(e.attributes, (Attrs{{"d", e.attributes[0].second}, {"fill", "C"}, {"stroke", "C"}, {"stroke-width", "1"},
                                   {"fill-opacity", "0.3333"}, {"stroke-opacity", "0.3333"}}));
  // The locale belongs to the whole process, so it is put back for the tests that run afterwards.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// A shade is clamped to 0 to 1 before it is written. 1.4 becomes 1 and, like 1 itself, gets no
// attribute, because SVG's default opacity is already 1; -0.5 and a non-number become 0, which has
// to be written or the ink would be opaque.
TEST(PatternFills, ShadesAreClampedAndNonNumbersAreZero) {
  struct Case {
    double shade;
    const char* want;  // "" when no opacity attribute
  };
  for (const Case& c : std::vector<Case>{{1, ""}, {1.4, ""}, {0, "0"}, {-0.5, "0"}, {std::nan(""), "0"}, {0.25, "0.25"}}) {
    SCOPED_TRACE(c.shade);
    // A preset built by hand reaches shades out of range without depending on the catalogue.
    pf::Preset p{"t", "T", pf::Group::other, 4, {{pf::Rect{0, 0, 1, 1}, pf::Shade{c.shade}}}};
    const Attrs attrs = pf::tileElements(p, "C", "", "").at(0).attributes;
    // The opacity comes last when there is one. If "fill" is last instead, nothing was added after
    // it.
    if (*c.want)
      EXPECT_EQ(attrs.back(), (std::pair<std::string, std::string>{"fill-opacity", c.want}));
    else
      EXPECT_EQ(attrs.back().first, "fill");
  }
}

// Relative and absolute commands mix freely. In "m1,1 h2 V3 h-2 z" the point goes 1,1 to 3,1 by
// h2, to 3,3 by the absolute V3 and back to 1,3 by h-2. A further pair after a move is read as a
// line, so "M 10 10 20 20" has one segment.
TEST(PatternFills, PreviewPathReadsTheStraightLineSubset) {
  struct Case {
    const char* d;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"M0 0L8 8ZM8 0L0 8Z", "M0,0 L8,8 Z M8,0 L0,8 Z"},
      {"M 10 10 20 20", "M10,10 L20,20"},
      {"m1,1 h2 V3 h-2 z", "M1,1 L3,1 L3,3 L1,3 Z"},
      {"M0 0 5", "M0,0"},                       // an unpaired number is dropped
      {"4 4 M1 2", "M1,2"},                     // numbers before the first command are dropped
      {"M1 1 L2 2 1e-3 4 4", "M1,1 L2,2"},      // "e" starts an ignored command
      {"M1.2.3 4 5 6", "M2.3,4 L5,6"},          // 1.2.3 and .2.3 are unreadable; the scan resumes a character later
      {"M+3 -2 l-1 +1", "M3,-2 L2,-1"},
      {"Z M1 1", "M1,1"},                       // a close before any move is no close
      {"M0 0 L 4 0 Z l 0 3", "M0,0 L4,0 Z M0,0 L0,3"},  // after a close the point is the subpath's start
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    // Comparing text makes a failure show the whole path, and also catches an extra or missing
    // verb.
    EXPECT_EQ(pattern_fills_path_text(pf::previewPath(c.d)), c.want);
  }
}

// The ampersands that the escaping itself adds are not escaped again within a call, but text that
// is already escaped is not recognised, so a second call doubles it. The apostrophe passes
// unchanged, so the result belongs in attributes quoted with double quotes.
TEST(PatternFills, XmlEscapedEscapesOncePerPass) {
  EXPECT_EQ(pf::xmlEscaped("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; 'd'&gt;");
  EXPECT_EQ(pf::xmlEscaped("&amp;"), "&amp;amp;");
  EXPECT_EQ(pf::xmlEscaped(""), "");
}
