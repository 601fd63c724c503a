// Anchor editing arithmetic: commands as written, their text, grips of
// closed subpaths, relative curves, anchors moved with their handles (and
// without dragging later relative commands along), and the handle tests.
#include "canvas/core/path_edit.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/path_measure.h"

namespace {

std::vector<svgscene::Point> pathEditTestAnchors(const std::vector<RawSeg>& segs) {
  std::vector<PEGrip> grips;
  std::vector<PELine> lines;
  vxm_pe_build_grips(segs, &grips, &lines);
  std::vector<svgscene::Point> out;
  for (const PEGrip& g : grips)
    if (!g.ctrl) out.push_back(g.pos);
  return out;
}

TEST(PathEdit, CommandsAsWrittenAndTheirText) {
  struct Case {
    const char* d;
    const char* letters;
    const char* text;
  } cases[] = {
      {"M 0 0 10 10 20 0", "MLL", "M 0 0 L 10 10 L 20 0"},
      {"m 0 0 10 10", "ml", "m 0 0 l 10 10"},
      {"M10,20L30,40Z", "MLZ", "M 10 20 L 30 40 Z"},
      {"M0 0 a5 5 0 1110 0", "Ma", "M 0 0 a 5 5 0 1 1 10 0"},  // flags written without separators
      {"M0 0 L 1e1 .5 L x", "ML", "M 0 0 L 10 0.5"},            // ends at a number that cannot be read
      {"M0 0 C 1 2 3", "M", "M 0 0"},                            // an incomplete command is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    const std::vector<RawSeg> segs = vxm_raw_segments_from_d(c.d);
    std::string letters;
    for (const RawSeg& s : segs) letters.push_back(s.cmd);
    EXPECT_EQ(letters, c.letters);
    EXPECT_EQ(vxm_raw_segments_to_d(segs), c.text);
  }
}

// Each number is written in the shortest exact form the document's other
// geometry text takes (svgscene::fmt_num), across the magnitudes where that
// form changes between fixed and exponent text.
TEST(PathEdit, NumbersAreWrittenAsGeometryTextWritesThem) {
  std::vector<double> values = {0.1, 0.09999999999999999, 0.1000000000000001, 1e16, 9999999999999998.0, 1e-6,
                                1.2345678901234567e-6, 0.12345678901234568, 123456789012345.67, 5e-324, 1e300,
                                -0.0, 2.5, -7.125, 1.0 / 3.0, 100};
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> exponent(-9, 18), mantissa(1, 10);
  for (int i = 0; i < 4000; ++i) values.push_back((i % 2 ? -1 : 1) * mantissa(rng) * std::pow(10.0, exponent(rng)));
  for (const double v : values) {
    SCOPED_TRACE(v);
    const RawSeg seg{'L', {v, -v}};
    EXPECT_EQ(vxm_raw_segments_to_d({seg}), "L " + svgscene::fmt_num(v) + " " + svgscene::fmt_num(-v));
  }
}

// Text written through a memo is the plain text of each edit in turn, with
// only the commands that changed written again.
TEST(PathEdit, TextThroughAMemoIsThePlainTextOfEachEdit) {
  VXMRawTextMemo memo;
  std::vector<RawSeg> segs = vxm_raw_segments_from_d("M 0 0 C 1 2 3 4 5 6 L 7 8 A 5 5 0 1 0 9 9 Z");
  struct Step {
    const char* name;
    std::function<void(std::vector<RawSeg>&)> edit;
    size_t rewritten;
  };
  const Step steps[] = {
      {"first", [](std::vector<RawSeg>&) {}, 5},
      {"the same", [](std::vector<RawSeg>&) {}, 0},
      {"a handle", [](std::vector<RawSeg>& v) { v[1].nums[2] = 3.25; }, 1},
      {"the first command", [](std::vector<RawSeg>& v) { v[0].nums[0] = -1e-7; }, 1},
      {"an arc flag and the last", [](std::vector<RawSeg>& v) { v[3].nums[4] = 1, v[4].cmd = 'z'; }, 2},
      {"a command put in", [](std::vector<RawSeg>& v) { v.insert(v.begin() + 2, RawSeg{'L', {1.5, 2.5}}); }, 4},
      {"the last taken out", [](std::vector<RawSeg>& v) { v.pop_back(); }, 0},
      {"none", [](std::vector<RawSeg>& v) { v.clear(); }, 0},
      {"again", [](std::vector<RawSeg>& v) { v = vxm_raw_segments_from_d("M 1 1 L 2 2"); }, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.edit(segs);
    EXPECT_EQ(vxm_raw_segments_to_d(segs, &memo), vxm_raw_segments_to_d(segs));
    EXPECT_EQ(memo.rewritten, step.rewritten);
  }
  EXPECT_EQ(vxm_raw_segments_to_d(segs, nullptr), "M 1 1 L 2 2");
}

// Text written through a memo told which commands may have changed is the
// plain text of each edit, with the changed commands' text replaced in place:
// several in one edit, longer and shorter than before, at either end, named
// twice or out of order; a touched command left as it was is not written
// again, and a memo of another count of commands is written whole.
TEST(PathEdit, TextThroughAMemoToldTheTouchedCommandsIsThePlainText) {
  VXMRawTextMemo memo;
  std::vector<RawSeg> segs = vxm_raw_segments_from_d("M 0 0 C 1 2 3 4 5 6 L 7 8 A 5 5 0 1 0 9 9 L 1 1 Z");
  struct Step {
    const char* name;
    std::function<void(std::vector<RawSeg>&)> edit;
    std::vector<int> touched;
    size_t rewritten;
  };
  const Step steps[] = {
      {"first (no memo yet)", [](std::vector<RawSeg>&) {}, {}, 6},
      {"a number made longer", [](std::vector<RawSeg>& v) { v[2].nums[0] = 7.123456789; }, {2}, 1},
      {"longer, then shorter after it",
       [](std::vector<RawSeg>& v) { v[1].nums[5] = -123.5, v[3].nums[5] = 0.5, v[4].nums[1] = 3; }, {4, 1, 3, 1}, 3},
      {"shorter, then longer after it",
       [](std::vector<RawSeg>& v) { v[1].nums[5] = 6, v[4].nums[1] = -1e-7; }, {1, 4}, 2},
      {"the first and the last", [](std::vector<RawSeg>& v) { v[0].nums[1] = 250.25, v[5].cmd = 'z'; }, {5, 0}, 2},
      {"an arc flag", [](std::vector<RawSeg>& v) { v[3].nums[3] = 0; }, {3}, 1},
      {"touched but as it was", [](std::vector<RawSeg>&) {}, {0, 2, 5}, 0},
      {"a touched index out of range", [](std::vector<RawSeg>& v) { v[2].nums[1] = 9; }, {2, 6}, 1},
      {"a command put in", [](std::vector<RawSeg>& v) { v.insert(v.begin() + 2, RawSeg{'L', {1.5, 2.5}}); }, {2}, 5},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.edit(segs);
    EXPECT_EQ(vxm_raw_segments_to_d(segs, step.touched, &memo), vxm_raw_segments_to_d(segs));
    EXPECT_EQ(memo.rewritten, step.rewritten);
    // The memo's text and starts are those of the whole road: the next edit
    // through either road reads them.
    VXMRawTextMemo whole;
    vxm_raw_segments_to_d(segs, &whole);
    EXPECT_EQ(memo.text, whole.text);
    EXPECT_EQ(memo.starts, whole.starts);
  }
  // Each write through a memo has a stamp of its own.
  VXMRawTextMemo other;
  const uint64_t before = memo.stamp;
  vxm_raw_segments_to_d(segs, &other);
  vxm_raw_segments_to_d(segs, {}, &memo);
  EXPECT_NE(memo.stamp, before);
  EXPECT_NE(memo.stamp, other.stamp);
}

// Paths of self-standing commands are read straight from their segments,
// with the commands reading their text gives; the others are left to the reader.
TEST(PathEdit, SelfStandingCommandsReadStraightFromTheSegments) {
  const char* direct[] = {
      "M 0 0 L 10 10 L 20 0",
      "M 0 0 10 10 20 0",                                          // implicit lines
      "M 1.5 -0 C 0.1 0.2 -3e-5 4 5 6 Q 7 8 9 10 Z L 3 3 Z",       // -0, a line after Z
      "M 0 0 A 5 6 30 1 0 10 0 A 5 5 0 0 1 20 0",                  // arcs and their flags
      "M 123456.78901234567 0.1 L 1e-300 1e300",
  };
  for (const char* d : direct) {
    SCOPED_TRACE(d);
    const std::vector<RawSeg> segs = vxm_raw_segments_from_d(d);
    svgscene::PathData read;
    ASSERT_TRUE(vxm_raw_segments_read_directly(segs, &read));
    const svgscene::PathData parsed = svgscene::parse_path(vxm_raw_segments_to_d(segs));
    ASSERT_EQ(read.cmds.size(), parsed.cmds.size());
    for (size_t i = 0; i < read.cmds.size(); ++i) {
      EXPECT_EQ(read.cmds[i], parsed.cmds[i]) << i;
      EXPECT_EQ(std::signbit(read.cmds[i].x), std::signbit(parsed.cmds[i].x)) << i;
    }
  }
  for (const char* d : {"m 0 0 l 10 10", "M 0 0 H 10", "M 0 0 V 10", "M 0 0 C 1 1 2 2 3 3 S 4 4 5 5",
                        "M 0 0 Q 1 1 2 2 T 4 4", "M 0 0 L 1 1 l 2 2"}) {
    SCOPED_TRACE(d);
    svgscene::PathData read;
    read.cmds.resize(1);
    EXPECT_FALSE(vxm_raw_segments_read_directly(vxm_raw_segments_from_d(d), &read));
    EXPECT_EQ(read.cmds.size(), 1u);  // left alone
  }
  // Numbers that are not finite, or a wrong count of them, are left to the reader.
  std::vector<RawSeg> odd = vxm_raw_segments_from_d("M 0 0 L 1 1");
  odd[1].nums[0] = std::numeric_limits<double>::infinity();
  svgscene::PathData read;
  EXPECT_FALSE(vxm_raw_segments_read_directly(odd, &read));
  odd[1].nums = {1};
  EXPECT_FALSE(vxm_raw_segments_read_directly(odd, &read));
}

// A drag's draft changes a few commands per event: the text through the memo
// and the box through its memo are those of the whole path after each of many
// random edits (anchors moved, numbers changed, commands put in and taken
// out, arcs and closed subpaths among them), and a move works out only the
// commands it reaches.
TEST(PathEdit, TextAndBoxKeptPerCommandAreThoseOfTheWholePathAfterRandomEdits) {
  std::mt19937 rng(37);
  auto num = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
  auto command = [&]() -> RawSeg {
    switch (pick(6)) {
      case 0: return {'L', {num(-50, 50), num(-50, 50)}};
      case 1: return {'Q', {num(-50, 50), num(-50, 50), num(-50, 50), num(-50, 50)}};
      case 2: return {'A', {num(1, 30), num(1, 30), num(0, 90), double(pick(2)), double(pick(2)), num(-50, 50), num(-50, 50)}};
      case 3: return {'Z', {}};
      case 4: return {'M', {num(-50, 50), num(-50, 50)}};
      default: return {'C', {num(-50, 50), num(-50, 50), num(-50, 50), num(-50, 50), num(-50, 50), num(-50, 50)}};
    }
  };
  // One long path, whose moves must rewrite few commands, and many short
  // ones, whose edits often move the box's edges.
  for (int path = 0; path < 41; ++path) {
    SCOPED_TRACE(path);
    const bool longPath = path == 0;
    std::vector<RawSeg> segs{{'M', {0, 0}}};
    for (size_t i = 0; i < (longPath ? 300u : 7u); ++i) segs.push_back(command());
    VXMRawTextMemo text, textByTouch;  // the second told the commands each edit touched
    VXMPathBoundsMemo box, boxByTouch;
    size_t recomputed = 0, recomputedByTouch = 0;
    std::vector<int> touched;
    for (int step = 0; step < (longPath ? 400 : 60); ++step) {
      SCOPED_TRACE(step);
      const int kind = step < (longPath ? 200 : 30) ? 0 : int(pick(4));
      touched.clear();
      if (kind == 0) {
        vxm_pe_move_anchor(segs, int(pick(segs.size())), num(-3, 3), num(-3, 3), &touched);
      } else if (kind == 1) {
        touched.push_back(int(pick(segs.size())));
        RawSeg& s = segs[size_t(touched.back())];
        if (!s.nums.empty()) s.nums[pick(s.nums.size())] += num(-2, 2);
      } else if (kind == 2) {
        segs.insert(segs.begin() + std::ptrdiff_t(1 + pick(segs.size())), command());
      } else if (segs.size() > 2) {
        segs.erase(segs.begin() + std::ptrdiff_t(1 + pick(segs.size() - 1)));
      }
      ASSERT_EQ(vxm_raw_segments_to_d(segs, &text), vxm_raw_segments_to_d(segs));
      ASSERT_EQ(vxm_raw_segments_to_d(segs, touched, &textByTouch), text.text);
      svgscene::PathData read;
      ASSERT_TRUE(vxm_raw_segments_read_directly(segs, &read));
      ASSERT_EQ(vxm_path_bounds(read, &box), svgscene::path_bounds(read));
      ASSERT_EQ(vxm_path_bounds(read, touched, &boxByTouch), svgscene::path_bounds(read));
      if (longPath && kind == 0 && step > 0) {
        EXPECT_LE(text.rewritten, 3u);
        recomputed += box.recomputed;
        recomputedByTouch += boxByTouch.recomputed;
      }
    }
    // A move reaches the commands at the anchor, and those a moved start reaches.
    if (longPath) {
      EXPECT_LE(recomputed, 199u * 6u);
      // The commands the touched road leaves are those the compare finds the same.
      EXPECT_EQ(recomputedByTouch, recomputed);
    }
  }
  VXMPathBoundsMemo box;
  // Data that does not start with M is bounded whole.
  svgscene::PathData read;
  ASSERT_TRUE(vxm_raw_segments_read_directly(vxm_raw_segments_from_d("L 5 5 A 3 4 0 1 1 9 9 Z"), &read));
  EXPECT_EQ(vxm_path_bounds(read, &box), svgscene::path_bounds(read));
  EXPECT_EQ(box.recomputed, 3u);
}

// Of many subpaths, each closed onto its start or not, absolute or relative,
// exactly the Ms that vxm_pe_closing_anchor names for their Z show no anchor.
TEST(PathEdit, GripsHideTheMovesTheirClosingAnchorsStandFor) {
  std::mt19937 rng(11);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  size_t hiddenMs = 0;
  for (int path = 0; path < 20; ++path) {
    SCOPED_TRACE(path);
    std::vector<RawSeg> segs;
    for (int sub = 0; sub < 30; ++sub) {
      const double mx = pick(100), my = pick(100);
      segs.push_back({pick(2) ? 'M' : 'm', {mx, my}});
      const int n = pick(4);
      for (int k = 0; k < n; ++k) segs.push_back({'L', {double(pick(100)), double(pick(100))}});
      // Closed onto its start (its last anchor there), or not; some without a Z at all.
      if (n > 0 && pick(2) && segs.back().cmd == 'L' && segs[segs.size() - size_t(n) - 1].cmd == 'M')
        segs.back().nums = {mx, my + (pick(3) == 0 ? 1e-7 : 0)};
      if (pick(4)) segs.push_back({pick(2) ? 'Z' : 'z', {}});
    }
    std::vector<bool> hidden(segs.size(), false);
    for (int z = 0; z < int(segs.size()); ++z) {
      int last = -1, m = -1;
      if (vxm_pe_closing_anchor(segs, z, &last, &m)) hidden[size_t(m)] = true;
    }
    std::vector<PEGrip> grips;
    std::vector<PELine> lines;
    vxm_pe_build_grips(segs, &grips, &lines);
    std::vector<bool> shown(segs.size(), false);
    for (const PEGrip& g : grips)
      if (!g.ctrl) shown[size_t(g.seg)] = true;
    for (size_t i = 0; i < segs.size(); ++i) {
      if (segs[i].cmd == 'Z' || segs[i].cmd == 'z') continue;
      EXPECT_EQ(shown[i], !hidden[i]) << i;
      hiddenMs += hidden[i];
    }
  }
  EXPECT_GT(hiddenMs, 20u);
}

// Random moves of anchors and handles on paths of self-standing commands,
// some subpaths closed onto their start: each move names every segment it
// wrote, and the grips written again for those segments only are the grips
// built afresh; a closing anchor that meets or leaves its start refuses.
TEST(PathEdit, GripsWrittenForTheTouchedSegmentsAreTheGripsBuiltAfresh) {
  std::mt19937 rng(23);
  auto num = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
  auto pt = [&] { return num(-50, 50); };
  size_t written = 0, refused = 0;
  for (int path = 0; path < 30; ++path) {
    SCOPED_TRACE(path);
    std::vector<RawSeg> segs;
    for (int sub = 0; sub < 4; ++sub) {
      double mx = pt(), my = pt();
      // After a Z the next subpath may start without an M, where the last one started.
      if (!segs.empty() && segs.back().cmd == 'Z' && pick(3) == 0) {
        const VXMSegGeom z = vxm_raw_seg_geometry(segs).back();
        mx = z.end.x, my = z.end.y;
      } else {
        segs.push_back({'M', {mx, my}});
      }
      const size_t n = 1 + pick(5);
      for (size_t k = 0; k < n; ++k) {
        switch (pick(5)) {
          case 0: segs.push_back({'L', {pt(), pt()}}); break;
          case 1: segs.push_back({'Q', {pt(), pt(), pt(), pt()}}); break;
          case 2: segs.push_back({'A', {5, 7, 0, 0, 1, pt(), pt()}}); break;
          case 3: segs.push_back({'S', {pt(), pt(), pt(), pt()}}); break;
          default: segs.push_back({'C', {pt(), pt(), pt(), pt(), pt(), pt()}}); break;
        }
      }
      // Closed onto its start, closed apart from it, or open.
      const size_t close = pick(3);
      if (close == 0) segs.push_back({'L', {mx, my}});
      if (close < 2) segs.push_back({'Z', {}});
    }
    VXMGripLayout layout = vxm_pe_grip_layout(segs);
    ASSERT_TRUE(layout.direct);
    std::vector<PEGrip> grips;
    std::vector<PELine> lines;
    vxm_pe_build_grips(segs, &grips, &lines);
    for (int step = 0; step < 60; ++step) {
      SCOPED_TRACE(step);
      const std::vector<RawSeg> before = segs;
      std::vector<int> touched;
      const size_t kind = pick(6);
      const int seg = int(pick(segs.size()));
      if (kind == 5) {
        // Any one number written (the next segment's handle stays).
        RawSeg& s = segs[size_t(seg)];
        if (!s.nums.empty()) s.nums[pick(s.nums.size())] += num(-2, 2), touched.push_back(seg);
      } else if (kind == 0) {
        vxm_pe_move_control(segs, seg, 1 + int(pick(2)), num(-3, 3), num(-3, 3), &touched);
      } else if (kind == 1) {
        vxm_pe_set_control(segs, seg, 1 + int(pick(2)), {pt(), pt()}, &touched);
      } else if (kind == 2 && seg + 1 < int(segs.size()) && segs[size_t(seg) + 1].cmd == 'Z') {
        // The anchor before a Z laid onto its subpath's start (or moved off it).
        const VXMSegGeom g = vxm_raw_seg_geometry(segs)[size_t(seg) + 1];
        const VXMSegGeom a = vxm_raw_seg_geometry(segs)[size_t(seg)];
        vxm_pe_move_anchor(segs, seg, g.end.x - a.end.x + (pick(2) ? 0 : 1), g.end.y - a.end.y, &touched);
      } else {
        vxm_pe_move_anchor(segs, seg, num(-3, 3), num(-3, 3), &touched);
      }
      // The grips are written for the segments that differ only (the least
      // a caller may name).
      std::vector<int> differ;
      for (size_t i = 0; i < segs.size(); ++i)
        if (!(segs[i] == before[i])) {
          differ.push_back(int(i));
          EXPECT_NE(std::find(touched.begin(), touched.end(), int(i)), touched.end()) << i;
        }
      std::vector<PEGrip> fresh;
      std::vector<PELine> freshLines;
      vxm_pe_build_grips(segs, &fresh, &freshLines);
      std::vector<uint32_t> changed;
      if (!vxm_pe_regrip(layout, segs, differ, &grips, &lines, &changed)) {
        ++refused;
        grips = fresh, lines = freshLines;
        layout = vxm_pe_grip_layout(segs);
        continue;
      }
      ++written;
      ASSERT_EQ(grips.size(), fresh.size());
      ASSERT_EQ(lines.size(), freshLines.size());
      for (size_t i = 0; i < grips.size(); ++i) {
        const bool same = grips[i].ctrl == fresh[i].ctrl && grips[i].seg == fresh[i].seg && grips[i].num == fresh[i].num &&
                          grips[i].pos == fresh[i].pos;
        EXPECT_TRUE(same) << "grip " << i;
      }
      for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].handle == freshLines[i].handle && lines[i].anchor == freshLines[i].anchor) << "line " << i;
      }
      // Only the grips of the touched segments and the next ones are written.
      EXPECT_LE(changed.size(), differ.size() * 6 + 6);
    }
  }
  EXPECT_GT(written, 1000u);
  EXPECT_GT(refused, 5u);
  // A handle and its anchor, found without the whole geometry, are the
  // geometry's, after relative, H, V and closing commands too.
  for (const char* d : {"M 0 0 C 1 2 3 4 5 6 c 1 1 2 2 3 3 H 9 C 1 2 3 4 5 6 Z C 7 8 9 1 2 3 V 4 C 5 6 7 8 9 9",
                        "m 5 5 c 1 2 3 4 5 6 S 1 1 2 2 C 3 3 4 4 5 5 a 2 2 0 0 1 3 3 C 1 1 2 2 3 3"}) {
    const std::vector<RawSeg> segs = vxm_raw_segments_from_d(d);
    const std::vector<VXMSegGeom> geom = vxm_raw_seg_geometry(segs);
    for (int seg = 0; seg < int(segs.size()); ++seg)
      for (int n : {1, 2}) {
        svgscene::Point a, h;
        const bool found = vxm_pe_handle_anchor(segs, seg, n, &a, &h);
        EXPECT_EQ(found, geom[size_t(seg)].cubic && (n == 2 || seg > 0)) << d << " " << seg;
        if (!found) continue;
        EXPECT_EQ(a, n == 2 ? geom[size_t(seg)].end : geom[size_t(seg)].start) << d << " " << seg;
        EXPECT_EQ(h, n == 2 ? geom[size_t(seg)].c2 : geom[size_t(seg)].c1) << d << " " << seg;
      }
  }
  // Relative commands, H and V place later grips by what comes before: no layout.
  for (const char* d : {"M 0 0 l 5 5", "M 0 0 H 5", "M 0 0 V 5 Z"}) {
    EXPECT_FALSE(vxm_pe_grip_layout(vxm_raw_segments_from_d(d)).direct) << d;
  }
}

TEST(PathEdit, ClosedSubpathsAndRelativeCurves) {
  // Closed onto its start: the last L stands for the M; moving it moves both.
  std::vector<RawSeg> closed = vxm_raw_segments_from_d("M 0 0 L 10 0 L 10 10 L 0 0 Z");
  EXPECT_EQ(pathEditTestAnchors(closed).size(), 3u);
  vxm_pe_move_anchor(closed, 3, 5, 5);
  EXPECT_EQ(vxm_raw_segments_to_d(closed), "M 5 5 L 10 0 L 10 10 L 5 5 Z");
  EXPECT_EQ(pathEditTestAnchors(vxm_raw_segments_from_d("M 0 0 L 10 0 L 10 10 Z")).size(), 3u);
  // A relative curve's handles and anchor.
  std::vector<PEGrip> grips;
  std::vector<PELine> lines;
  vxm_pe_build_grips(vxm_raw_segments_from_d("m 10 10 c 0 -5 10 -5 10 0"), &grips, &lines);
  ASSERT_EQ(grips.size(), 4u);
  EXPECT_EQ(grips[1].pos, (svgscene::Point{20, 10}));  // the anchor before its handles
  EXPECT_EQ(grips[2].pos, (svgscene::Point{10, 5}));
  EXPECT_EQ(grips[3].pos, (svgscene::Point{20, 5}));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].anchor, (svgscene::Point{10, 10}));
}

TEST(PathEdit, MovedAnchorsTakeTheirHandlesAndLeaveTheRest) {
  // The C's second control and the next C's first control follow.
  std::vector<RawSeg> curve = vxm_raw_segments_from_d("M 0 0 C 0 10 10 10 10 0 C 10 -10 20 -10 20 0");
  vxm_pe_move_anchor(curve, 1, 1, 2);
  EXPECT_EQ(vxm_raw_segments_to_d(curve), "M 0 0 C 0 10 11 12 11 2 C 11 -8 20 -10 20 0");
  // A relative command after the moved anchor stays where it was.
  std::vector<RawSeg> rel = vxm_raw_segments_from_d("m 0 0 l 10 0 l 10 0 c 0 5 5 5 5 0");
  vxm_pe_move_anchor(rel, 1, 5, 0);
  const std::vector<VXMSegGeom> g = vxm_raw_seg_geometry(rel);
  EXPECT_EQ(g[1].end, (svgscene::Point{15, 0}));
  EXPECT_EQ(g[2].end, (svgscene::Point{20, 0}));
  EXPECT_EQ(g[3].end, (svgscene::Point{25, 0}));
  // H takes only the x of the move.
  std::vector<RawSeg> h = vxm_raw_segments_from_d("M 0 0 H 10");
  vxm_pe_move_anchor(h, 1, 3, 4);
  EXPECT_EQ(vxm_raw_segments_to_d(h), "M 0 0 H 13");
}

TEST(PathEdit, SymmetricHandlesGridAndConstraint) {
  // Opposite handles of lengths 20 and 24.9 are symmetric; 20 and 25 are not.
  EXPECT_TRUE(vxm_pe_symmetric_handles(vxm_raw_segments_from_d("M 0 0 C 0 5 -10 0 10 0 C 34.9 0 30 5 30 0"), 1, 2));
  EXPECT_FALSE(vxm_pe_symmetric_handles(vxm_raw_segments_from_d("M 0 0 C 0 5 -10 0 10 0 C 35 0 30 5 30 0"), 1, 2));
  EXPECT_FALSE(vxm_pe_symmetric_handles(vxm_raw_segments_from_d("M 0 0 C 0 5 -10 0 10 0 L 30 0"), 1, 2));
  // The grid: press 3 snaps to 0 and pointer 7 to 10.
  EXPECT_EQ(vxm_pe_grid(3, 10, 0), 0);
  EXPECT_EQ(vxm_pe_grid(7, 10, 0), 10);
  EXPECT_EQ(vxm_pe_grid(-5, 10, 0), -10);
  const svgscene::Point c = vxm_pe_constrain45({0, 0}, {100, 30});
  EXPECT_NEAR(c.x, std::hypot(100, 30), 1e-9);
  EXPECT_NEAR(c.y, 0, 1e-9);
}

TEST(PathEdit, PaintLevelsKeepTheOrderOfOverlappingMarks) {
  const double nan = std::nan("");
  auto box = [](double x, double y, double w = 4) { return svgscene::Rect{x, y, x + w, y + w}; };
  const struct {
    const char* what;
    std::vector<svgscene::Rect> boxes;
    std::vector<int> levels;
  } rows[] = {
      {"apart", {box(0, 0), box(4, 0), box(0, 4), box(40, 40)}, {0, 0, 0, 0}},
      {"a chain", {box(0, 0), box(3, 0), box(6, 0), box(9, 0)}, {0, 1, 2, 3}},
      {"over the first only", {box(0, 0), box(20, 0), box(2, 2)}, {0, 0, 1}},
      {"over both", {box(0, 0), box(3, 3), box(1, 1)}, {0, 1, 2}},
      {"across a cell edge", {box(14, 14), box(17, 17), box(-3, -3), box(-1, -1)}, {0, 1, 0, 1}},
      {"a long box over many cells", {box(0, 0), box(5000, 0), {-10, 1, 6000, 2}, box(3000, 0)}, {0, 0, 1, 2}},
      {"not finite", {box(0, 0), {nan, 0, 1, 1}, box(100, 100)}, {0, 1, 2}},
      {"none", {}, {}},
  };
  for (const auto& row : rows) EXPECT_EQ(vxm_paint_levels(row.boxes), row.levels) << row.what;
  // A crowded place is still ordered: 200 boxes at one point climb one level each.
  std::vector<svgscene::Rect> crowd(200, box(5, 5));
  const std::vector<int> levels = vxm_paint_levels(crowd);
  for (size_t i = 1; i < levels.size(); ++i) EXPECT_GT(levels[i], levels[i - 1]);
  // A 10-unit lattice of 4-unit boxes is one level.
  std::vector<svgscene::Rect> lattice;
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j) lattice.push_back(box(i * 10.0, j * 10.0));
  const std::vector<int> flat = vxm_paint_levels(lattice);
  EXPECT_EQ(*std::max_element(flat.begin(), flat.end()), 0);
}

}  // namespace
