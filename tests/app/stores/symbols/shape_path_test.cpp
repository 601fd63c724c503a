// The shape path reader: numbers as the tokenizer reads them, subpaths
// measured by their end points, and the frame dropped only when every one of
// its conditions holds.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "app/stores/symbols/shape_path.h"

namespace {

// Keeps the values alone, so the cases can compare numbers without spelling out the commands
// between them.
std::vector<double> shape_path_numbers(const std::string& d) {
  std::vector<double> out;
  for (const VXMShapePath::Token& t : VXMShapePath::tokenize(d))
    if (t.kind == VXMShapePath::Token::Kind::num) out.push_back(t.num);
  return out;
}

TEST(ShapePath, NumbersAndCommands) {
  // A sign starts a new number, so 10-5 is two. A run that is not a complete number, such as 1e or
  // 1.5.5, becomes a single 0 instead of being split or dropped.
  struct Case {
    std::string d;
    std::vector<double> numbers;
  } const cases[] = {
      {"10-5", {10, -5}},
      {"1e-3 2E+2", {0.001, 200}},
      {"1e", {0}},
      {"1.5.5", {0}},
      {"- . 3,4", {0, 0, 3, 4}},
      {"M1,2l3 4zfoo 7", {1, 2, 3, 4, 7}},
  };
  for (const Case& c : cases) EXPECT_EQ(shape_path_numbers(c.d), c.numbers) << c.d;
  const auto tokens = VXMShapePath::tokenize("m1 2Z");
  ASSERT_EQ(tokens.size(), 4u);
  // The letter keeps its case, since m is relative and M absolute.
  EXPECT_EQ(tokens[0].cmd, 'm');
  EXPECT_EQ(tokens[3].cmd, 'Z');
}

TEST(ShapePath, SubpathsAreMeasuredByTheirEndPoints) {
  EXPECT_TRUE(VXMShapePath::subpaths("").empty());
  EXPECT_TRUE(VXMShapePath::subpaths("L1 2 3 4").empty());
  EXPECT_TRUE(VXMShapePath::subpaths("M L 1 2").empty()) << "stops before its first segment";
  const auto curve = VXMShapePath::subpaths("M0 0 C0 100 100 100 100 0");
  ASSERT_EQ(curve.size(), 1u);
  // The control points at y 100 do not count: from (0,0) to (100,0) the box is 100 wide and 0
  // high.
  EXPECT_EQ(curve[0].box, (VXMShapePath::Rect{0, 0, 100, 0}));
  // Relative moves carry the point over; a walk that stops keeps its points.
  const auto parts = VXMShapePath::subpaths("M10 10 h5 v5 z m2 2 l1 1 L 3");
  // The close returns the point to (10,10), so m2 2 starts at (12,12) and l1 1 ends at (13,13). L
  // 3 lacks its y, which stops the walk there.
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].box, (VXMShapePath::Rect{10, 10, 5, 5}));
  EXPECT_EQ(parts[1].start, (VXMShapePath::Point{12, 12}));
  EXPECT_EQ(parts[1].box, (VXMShapePath::Rect{12, 12, 1, 1}));
  // Stray numbers after a close end that subpath's walk.
  const auto stray = VXMShapePath::subpaths("M0 0 L4 0 Z 9 9 L 50 50");
  ASSERT_EQ(stray.size(), 1u);
  EXPECT_EQ(stray[0].box, (VXMShapePath::Rect{0, 0, 4, 0}));
  EXPECT_FALSE(VXMShapePath::unionOf({}));
}

TEST(ShapePath, TheFrameIsDroppedOnlyWhenItFrames) {
  const std::string frame = "M0 0 L10 0 L10 10 L0 10 Z ";
  struct Case {
    const char* name;
    std::string d, out;
  } const cases[] = {
      {"empty", "", ""},
      {"a single square", frame, frame},
      {"an inner square of 4", frame + "M3 3 L7 3 L7 7 L3 7 Z", "M3.00000,3.00000 L7 3 L7 7 L3 7 Z"},
      {"too small inside (0.01)", frame + "M3 3 L4 3 L4 4 L3 4 Z", frame + "M3 3 L4 3 L4 4 L3 4 Z"},
      {"too large inside (0.36)", frame + "M2 2 L8 2 L8 8 L2 8 Z", frame + "M2 2 L8 2 L8 8 L2 8 Z"},
      {"not square (0.065)", "M0 0 L10 0 L10 10.7 L0 10.7 Z M3 3 L7 3 L7 7 L3 7 Z",
       "M0 0 L10 0 L10 10.7 L0 10.7 Z M3 3 L7 3 L7 7 L3 7 Z"},
      {"the rest sticks out", frame + "M3 3 L7 3 L7 7 L3 7 Z M12 12 L12.5 12", frame + "M3 3 L7 3 L7 7 L3 7 Z M12 12 L12.5 12"},
      {"a relative second move", frame + "m2 2 l4 0 l0 4 z M3 3 L4 4", "M2.00000,2.00000 l4 0 l0 4 z M3 3 L4 4"},
      {"a curve as the first subpath", "M0 0 C0 100 100 100 100 0 M30 30 L60 60", "M0 0 C0 100 100 100 100 0 M30 30 L60 60"},
  };
  // The inner square of 4 has 16/100 = 0.16 of the frame's area and passes, while 0.01 and 0.36 do
  // not. A side of 10.7 against 10 is off by 0.7/10.7 = 0.065. Where a condition fails, the text
  // comes back unchanged. The relative m2 2 counts from (0,0), where Z left the point, hence
  // 2.00000.
  for (const Case& c : cases) EXPECT_EQ(VXMShapePath::dropFrame(c.d), c.out) << c.name;
}

TEST(ShapePath, AbsoluteStartRewritesOnlyTheFirstMove) {
  // The move's own numbers give way to start, whatever they say, and the text after them stays as
  // it is. Text without a usable move is returned unchanged.
  VXMShapePath::Subpath p;
  p.start = {12, 3.5};
  p.text = "m 1,2 3 4 Z";
  EXPECT_EQ(VXMShapePath::absoluteStart(p), "M12.00000,3.50000 3 4 Z");
  p.text = "Z";
  EXPECT_EQ(VXMShapePath::absoluteStart(p), "Z");
  // What stands before the rewritten move is dropped, be it leading spaces or moves that lack a
  // number.
  struct Case {
    std::string text, out;
  } const cases[] = {
      {"M-1e2, .5L3 4", "M12.00000,3.50000L3 4"},
      {"  m1\t\n2", "M12.00000,3.50000"},
      {"M1 Mx 2 M3,4 Z", "M12.00000,3.50000 Z"},  // the first move with two numbers
      {"M1,", "M1,"},
      {"M - -", "M12.00000,3.50000"},             // a lone sign reads as a number, as the tokenizer's does
  };
  for (const Case& c : cases) {
    p.text = c.text;
    EXPECT_EQ(VXMShapePath::absoluteStart(p), c.out) << c.text;
  }
}

TEST(ShapePath, AMegabyteOfOneCharacterIsReadInOnePass) {
  // Each is a run the old pattern matcher recursed through once a character.
  VXMShapePath::Subpath p;
  p.start = {1, 2};
  const std::string mega(1 << 20, ' ');
  p.text = "M" + mega + "1" + mega + "2 L3 4";
  EXPECT_EQ(VXMShapePath::absoluteStart(p), "M1.00000,2.00000 L3 4");
  p.text = "M1" + std::string(1 << 20, ',');
  EXPECT_EQ(VXMShapePath::absoluteStart(p), p.text);
  p.text = std::string(1 << 20, 'M');
  EXPECT_EQ(VXMShapePath::absoluteStart(p), p.text);
  // A million digits are far beyond a double's range, which does not matter here because start
  // supplies the written values.
  p.text = "M" + std::string(1 << 20, '9') + " 1";
  EXPECT_EQ(VXMShapePath::absoluteStart(p), "M1.00000,2.00000");
}

TEST(ShapePath, NumbersReadAlikeUnderADecimalCommaLocale) {
  // setlocale returns storage that a later call may overwrite, so the name is copied into a
  // string.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE locale";
  const std::vector<double> numbers = shape_path_numbers("M1.5 +2.25 -.5e1");
  // Put back before the check, so that later tests in this process do not run with a decimal
  // comma. On the skip above, the locale was never changed.
  std::setlocale(LC_NUMERIC, before.c_str());
  EXPECT_EQ(numbers, (std::vector<double>{1.5, 2.25, -5}));
}

}  // namespace
