// Leaving marked elements out of a recording: the picture replays as a
// recording made without them (their holders keep their layers and clips),
// whole and by area, edits spliced in before go with what holds them, and
// what cannot be told apart is refused.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "picture_replay.h"

using namespace gfx;

namespace {

// Group 10 (a save pair with a translate, a clip and a translucent layer)
// holds elements 1, 2 (group 2 holds 4) and 3; element 5 lies after the group.
// Elements in skip are not drawn (nor marked); draw4 draws element 4.
PictureRef pictureOmitDrawing(const std::set<uint64_t>& skip, const std::function<void(Canvas*)>& draw4 = nullptr) {
  PictureRecorder rec;
  Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  auto element = [&](uint64_t key, const std::function<void()>& draw) {
    if (skip.count(key)) return;
    c->markElement(key, true);
    draw();
    c->markElement(key, false);
  };
  element(10, [&] {
    c->save();
    c->translate(5, 5);
    c->clipRect(Rect::LTRB(0, 0, 150, 120), true);
    c->saveLayerAlphaf(nullptr, 0.6);
    element(1, [&] { c->drawRect(Rect::LTRB(0, 0, 60, 50), Paint(0xFFC03020)); });
    element(2, [&] {
      c->save();
      c->rotate(10);
      element(4, [&] {
        if (draw4) {
          draw4(c);
          return;
        }
        Paint p(0xFF20A040);
        p.setAntiAlias(true);
        c->drawOval(Rect::LTRB(20, 10, 90, 60), p);
      });
      c->restore();
    });
    element(3, [&] {
      Paint blue(0x802050E0);
      blue.setAntiAlias(true);
      c->drawCircle({80, 70}, 40, blue);
    });
    c->restore();
    c->restore();
  });
  element(5, [&] { c->drawRect(Rect::LTRB(120, 100, 190, 150), Paint(0xFF303030)); });
  return rec.finishRecordingAsPicture();
}

std::unique_ptr<Surface> pictureOmitPlay(const PictureRef& pic, const Rect* area = nullptr) {
  return vxmTestPictureReplay(pic, area);
}

// Element 4 alone, recorded in the state group 2 leaves.
PictureRef pictureOmitElement4(const std::function<void(Canvas*)>& draw4) {
  PictureRecorder rec;
  Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  c->markElement(4, true);
  draw4(c);
  c->markElement(4, false);
  return rec.finishRecordingAsPicture();
}

void pictureOmitFar(Canvas* c) { c->drawRect(Rect::LTRB(100, 0, 140, 30), Paint(0xFF8000C0)); }

PictureRef pictureOmitSplice(const PictureRef& doc, uint64_t key, const PictureRef& source) {
  Picture::Splice s;
  EXPECT_TRUE(doc->markedRange(key, &s.at));
  EXPECT_TRUE(source->markedRange(key, &s.from));
  s.source = source;
  return Picture::spliced(doc, {s});
}

TEST(PictureOmit, LeavesOutTheMarkedElementsAsARecordingWithoutThem) {
  const PictureRef doc = pictureOmitDrawing({});
  const std::vector<std::set<uint64_t>> cases = {
      {1}, {2}, {4}, {1, 3}, {2, 4}, {10}, {5}, {1, 2, 3}, {1, 4, 5}, {}, {1, 99},
  };
  const Rect areas[] = {Rect::LTRB(0, 0, 70, 60), Rect::LTRB(100, 90, 200, 160), Rect::LTRB(60, 40, 110, 80)};
  for (const std::set<uint64_t>& left : cases) {
    SCOPED_TRACE(::testing::PrintToString(left));
    const PictureRef cut = Picture::omitting(doc, std::vector<uint64_t>(left.begin(), left.end()));
    ASSERT_TRUE(cut);
    const PictureRef without = pictureOmitDrawing(left);
    EXPECT_EQ(vxmTestPixelsDiffering(pictureOmitPlay(cut), pictureOmitPlay(without)), 0);
    for (const Rect& a : areas) {
      auto part = pictureOmitPlay(cut, &a), whole = pictureOmitPlay(without, &a);
      int differing = 0;
      for (int y = int(a.top) + 2; y < int(a.bottom) - 2; ++y)
        for (int x = int(a.left) + 2; x < int(a.right) - 2; ++x) differing += part->getPixel(x, y) != whole->getPixel(x, y);
      EXPECT_EQ(differing, 0) << a.left << "," << a.top;
    }
  }
  // The recording itself is untouched.
  EXPECT_EQ(vxmTestPixelsDiffering(pictureOmitPlay(doc), pictureOmitPlay(pictureOmitDrawing({}))), 0);
}

TEST(PictureOmit, SplicedEditsGoWithWhatHoldsThemAndUnknownCallsAreRefused) {
  const PictureRef doc = pictureOmitDrawing({});
  // Element 4 moved far (spliced in): left out with 2 or with 4 itself, it
  // is gone; kept, it draws where it is now.
  const PictureRef spliced = pictureOmitSplice(doc, 4, pictureOmitElement4(pictureOmitFar));
  ASSERT_TRUE(spliced);
  struct Case {
    std::set<uint64_t> left;
    bool farShows;
  };
  for (const Case& k : std::vector<Case>{{{4}, false}, {{2}, false}, {{1, 3}, true}, {{5}, true}}) {
    SCOPED_TRACE(::testing::PrintToString(k.left));
    const PictureRef cut = Picture::omitting(spliced, std::vector<uint64_t>(k.left.begin(), k.left.end()));
    ASSERT_TRUE(cut);
    const PictureRef without = pictureOmitDrawing(k.left, pictureOmitFar);
    EXPECT_EQ(vxmTestPixelsDiffering(pictureOmitPlay(cut), pictureOmitPlay(without)), 0);
    const Rect far = Rect::LTRB(110, 30, 130, 50);  // around where it lands now, by area
    EXPECT_EQ(pictureOmitPlay(cut, &far)->getPixel(121, 41) != 0xFFFFFFFFu, k.farShows);
  }
  // Group 2 spliced as a whole: element 4 inside it has no known calls there.
  PictureRecorder rec;
  Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  c->markElement(2, true);
  c->markElement(4, true);
  pictureOmitFar(c);
  c->markElement(4, false);
  c->markElement(2, false);
  const PictureRef group = pictureOmitSplice(doc, 2, rec.finishRecordingAsPicture());
  ASSERT_TRUE(group);
  EXPECT_FALSE(Picture::omitting(group, {4}));
  ASSERT_TRUE(Picture::omitting(group, {10}));  // what holds the splice takes it along
  EXPECT_EQ(vxmTestPixelsDiffering(pictureOmitPlay(Picture::omitting(group, {10})),
                                 pictureOmitPlay(pictureOmitDrawing({10}))),
            0);
  // A key marked only by a splice's source (an element an edit added).
  PictureRecorder added;
  Canvas* a = added.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  a->markElement(5, true);
  a->markElement(77, true);
  pictureOmitFar(a);
  a->markElement(77, false);
  a->markElement(5, false);
  const PictureRef grown = pictureOmitSplice(doc, 5, added.finishRecordingAsPicture());
  ASSERT_TRUE(grown);
  EXPECT_FALSE(Picture::omitting(grown, {77}));
  // An element drawn twice has no one range to leave out.
  PictureRecorder twice;
  Canvas* t = twice.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  for (int i = 0; i < 2; ++i) {
    t->markElement(7, true);
    t->drawRect(Rect::LTRB(0, 0, 10, 10), Paint(0xFF000000));
    t->markElement(7, false);
  }
  const PictureRef drawnTwice = twice.finishRecordingAsPicture();
  EXPECT_FALSE(Picture::omitting(drawnTwice, {7}));
  EXPECT_TRUE(Picture::omitting(drawnTwice, {8}));
}

}  // namespace
