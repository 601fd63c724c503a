// Splicing one element's calls into a recording: the spliced picture replays
// as a recording of the changed drawing does, also when replayed by area
// (the save pairs holding a splice must not be stepped over where the new
// calls draw), and splices that cannot be told apart are refused.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "picture_replay.h"

using namespace gfx;

namespace {

// A drawing of three marked elements inside a group (a save pair with a
// translate and a half-transparent layer); element 2 is drawn by draw2.
PictureRef pictureSpliceDrawing(const std::function<void(Canvas*)>& draw2, bool layer = true) {
  PictureRecorder rec;
  Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  c->markElement(10, true);
  c->save();
  c->translate(5, 5);
  if (layer) c->saveLayerAlphaf(nullptr, 0.6);
  c->markElement(1, true);
  c->drawRect(Rect::LTRB(0, 0, 40, 30), Paint(0xFFC03020));
  c->markElement(1, false);
  c->markElement(2, true);
  if (draw2) draw2(c);
  c->markElement(2, false);
  c->markElement(3, true);
  Paint blue(0x802050E0);
  blue.setAntiAlias(true);
  c->drawCircle({30, 30}, 15, blue);
  c->markElement(3, false);
  if (layer) c->restore();
  c->restore();
  c->markElement(10, false);
  return rec.finishRecordingAsPicture();
}

// Element 2 alone, recorded after calls of another state (which the splice leaves out).
PictureRef pictureSpliceElement2(const std::function<void(Canvas*)>& draw2) {
  PictureRecorder rec;
  Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  c->save();
  c->translate(5, 5);
  c->markElement(2, true);
  draw2(c);
  c->markElement(2, false);
  c->restore();
  return rec.finishRecordingAsPicture();
}

std::unique_ptr<Surface> pictureSplicePlay(const PictureRef& pic, const Rect* area) {
  return vxmTestPictureReplay(pic, area);
}

int pictureSpliceDiffering(const std::unique_ptr<Surface>& a, const std::unique_ptr<Surface>& b) {
  return vxmTestPixelsDiffering(a, b);
}

PictureRef pictureSpliceOne(const PictureRef& doc, const PictureRef& element) {
  Picture::Splice s;
  EXPECT_TRUE(doc->markedRange(2, &s.at));
  EXPECT_TRUE(element->markedRange(2, &s.from));
  s.source = element;
  return Picture::spliced(doc, {s});
}

void pictureSpliceGreen(Canvas* c) {
  Paint p(0xFF20A040);
  p.setAntiAlias(true);
  c->drawOval(Rect::LTRB(20, 10, 70, 40), p);
}

// Far from where the group drew before: a replay by area must not step over the group.
void pictureSpliceFar(Canvas* c) {
  Paint p(0xC0202020);
  p.setStroke(true);
  p.setStrokeWidth(4);
  c->drawRect(Rect::LTRB(140, 100, 180, 140), p);
}

TEST(PictureSplice, ASplicedPictureReplaysAsTheChangedDrawing) {
  struct Case {
    const char* name;
    std::function<void(Canvas*)> before, after;
    bool layer;
  };
  const std::vector<Case> cases = {
      {"recoloured in a layer", pictureSpliceGreen,
       [](Canvas* c) { c->drawOval(Rect::LTRB(20, 10, 70, 40), Paint(0xFF2040A0)); }, true},
      {"moved far outside the group", pictureSpliceGreen, pictureSpliceFar, true},
      {"moved far, no layer", pictureSpliceGreen, pictureSpliceFar, false},
      {"drew nothing before", nullptr, pictureSpliceFar, true},
      {"draws nothing now", pictureSpliceGreen, [](Canvas*) {}, true},
      {"its own save pair", pictureSpliceGreen,
       [](Canvas* c) {
         c->save();
         c->rotate(20);
         pictureSpliceFar(c);
         c->restore();
       },
       true},
  };
  const Rect areas[] = {Rect::LTRB(130, 90, 190, 150), Rect::LTRB(0, 0, 80, 60), Rect::LTRB(60, 0, 200, 30)};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const PictureRef doc = pictureSpliceDrawing(k.before, k.layer);
    const PictureRef spliced = pictureSpliceOne(doc, pictureSpliceElement2(k.after));
    ASSERT_TRUE(spliced);
    const PictureRef changed = pictureSpliceDrawing(k.after, k.layer);
    EXPECT_EQ(pictureSpliceDiffering(pictureSplicePlay(spliced, nullptr), pictureSplicePlay(changed, nullptr)), 0);
    for (const Rect& a : areas) {
      // Inside the area a replay by area equals the whole replay.
      auto part = pictureSplicePlay(spliced, &a), whole = pictureSplicePlay(changed, nullptr);
      int differing = 0;
      for (int y = int(a.top) + 2; y < int(a.bottom) - 2; ++y)
        for (int x = int(a.left) + 2; x < int(a.right) - 2; ++x)
          differing += part->getPixel(x, y) != whole->getPixel(x, y);
      EXPECT_EQ(differing, 0) << a.left << "," << a.top;
    }
    // The document itself is unchanged, and marks still answer from its recording.
    EXPECT_EQ(pictureSpliceDiffering(pictureSplicePlay(doc, nullptr),
                                     pictureSplicePlay(pictureSpliceDrawing(k.before, k.layer), nullptr)),
              0);
    Picture::Mark m3, s3;
    ASSERT_TRUE(doc->markedRange(3, &m3));
    ASSERT_TRUE(spliced->markedRange(3, &s3));
    EXPECT_EQ(m3.begin, s3.begin);
  }
}

TEST(PictureSplice, SplicesAgainReplaceTheEarlierAndRefuseWhatCannotBeToldApart) {
  const PictureRef doc = pictureSpliceDrawing(pictureSpliceGreen);
  // Spliced twice at the same mark: the second replaces the first.
  const PictureRef once = pictureSpliceOne(doc, pictureSpliceElement2(pictureSpliceFar));
  ASSERT_TRUE(once);
  const PictureRef twice = pictureSpliceOne(once, pictureSpliceElement2(pictureSpliceGreen));
  ASSERT_TRUE(twice);
  EXPECT_EQ(pictureSpliceDiffering(pictureSplicePlay(twice, nullptr), pictureSplicePlay(doc, nullptr)), 0);

  // The group (mark 10) spliced over an earlier splice inside it replaces it.
  PictureRecorder rec;
  Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  c->markElement(10, true);
  c->drawRect(Rect::LTRB(0, 0, 10, 10), Paint(0xFF000000));
  c->markElement(10, false);
  const PictureRef group = rec.finishRecordingAsPicture();
  Picture::Splice whole;
  ASSERT_TRUE(once->markedRange(10, &whole.at));
  ASSERT_TRUE(group->markedRange(10, &whole.from));
  whole.source = group;
  const PictureRef regrouped = Picture::spliced(once, {whole});
  ASSERT_TRUE(regrouped);
  auto s = pictureSplicePlay(regrouped, nullptr);
  EXPECT_EQ(s->getPixel(5, 5), 0xFF000000u);
  EXPECT_EQ(s->getPixel(160, 120), 0xFFFFFFFFu);  // the far splice went with the group
  // A splice inside an earlier one's mark, or a source that is itself spliced, is refused.
  EXPECT_FALSE(pictureSpliceOne(regrouped, pictureSpliceElement2(pictureSpliceGreen)));
  Picture::Splice nested;
  ASSERT_TRUE(doc->markedRange(2, &nested.at));
  ASSERT_TRUE(once->markedRange(2, &nested.from));
  nested.source = once;
  EXPECT_FALSE(Picture::spliced(doc, {nested}));

  // An element marked twice (drawn again elsewhere) has no range; nor has one never marked.
  PictureRecorder twiceRec;
  Canvas* t = twiceRec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  for (int i = 0; i < 2; ++i) {
    t->markElement(7, true);
    t->drawRect(Rect::LTRB(0, 0, 10, 10), Paint(0xFF000000));
    t->markElement(7, false);
  }
  const PictureRef drawnTwice = twiceRec.finishRecordingAsPicture();
  Picture::Mark m;
  EXPECT_FALSE(drawnTwice->markedRange(7, &m));
  EXPECT_FALSE(drawnTwice->markedRange(8, &m));
}

}  // namespace
