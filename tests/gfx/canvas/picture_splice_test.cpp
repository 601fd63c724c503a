// Splicing one element's calls into a recording: the spliced picture replays
// as a recording of the changed drawing does, also when replayed by area
// (the save pairs holding a splice must not be stepped over where the new
// calls draw), and splices that cannot be told apart are refused.
#include <gtest/gtest.h>

#include <algorithm>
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


// Many elements of nested save pairs spliced at once (more than a few
// hundred): some moved far below every group, so that a replay by area must
// take the outer pair and the group's pair for them, some recoloured, some
// inside layers.
void pictureSpliceManyElement(Canvas* c, int g, int k, bool after) {
  const bool edited = k % 4 != 3;
  double x = (k * 13) % 70, y = (k * 7) % 36;
  uint32_t color = 0xFF000000u | uint32_t(0x102030 * (k + 1) + 0x40 * g);
  if (after && edited) {
    if (k % 4 == 0) y += 260 - (g / 6) * 48;  // far below every group, in its own row
    if (k % 4 == 1) color = 0xC0E04020u;
    if (k % 4 == 2) x += 5;
  }
  Paint p(color);
  p.setAntiAlias(true);
  c->drawOval(Rect::LTRB(x, y, x + 9, y + 7), p);
}

PictureRef pictureSpliceMany(bool after, const std::vector<int>* only = nullptr) {
  PictureRecorder rec;
  Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  c->save();
  c->translate(3, 2);
  for (int g = 0; g < 24; ++g) {
    c->save();
    c->translate((g % 6) * 95, (g / 6) * 48);
    if (g % 3 == 0) c->saveLayerAlphaf(nullptr, 0.7);
    for (int k = 0; k < 16; ++k) {
      const int key = 1000 + g * 100 + k;
      if (only && std::find(only->begin(), only->end(), key) == only->end()) continue;
      c->markElement(uint64_t(key), true);
      pictureSpliceManyElement(c, g, k, after);
      c->markElement(uint64_t(key), false);
    }
    if (g % 3 == 0) c->restore();
    c->restore();
  }
  c->restore();
  return rec.finishRecordingAsPicture();
}

// The splices of the elements keys from a recording of them (marked) into doc.
std::vector<Picture::Splice> pictureSpliceManySplices(const PictureRef& doc, const PictureRef& edits,
                                                      const std::vector<int>& keys) {
  std::vector<Picture::Splice> out;
  for (int key : keys) {
    Picture::Splice sp;
    EXPECT_TRUE(doc->markedRange(uint64_t(key), &sp.at));
    EXPECT_TRUE(edits->markedRange(uint64_t(key), &sp.from));
    sp.source = edits;
    out.push_back(sp);
  }
  return out;
}

TEST(PictureSplice, ManyElementsSplicedAtOnceReplayAsTheChangedDrawing) {
  std::vector<int> edited;
  for (int g = 0; g < 24; ++g)
    for (int k = 0; k < 16; ++k)
      if (k % 4 != 3) edited.push_back(1000 + g * 100 + k);
  ASSERT_GT(edited.size(), 256u);
  const PictureRef doc = pictureSpliceMany(false), changed = pictureSpliceMany(true);
  std::vector<Picture::Splice> splices = pictureSpliceManySplices(doc, pictureSpliceMany(true, &edited), edited);
  // Given in reverse order: the splices are laid in call order.
  std::reverse(splices.begin(), splices.end());
  const PictureRef spliced = Picture::spliced(doc, splices);
  ASSERT_TRUE(spliced);
  auto play = [](const PictureRef& pic, const Rect* area) {
    auto s = Surface::MakeRaster(600, 400);
    s->getCanvas()->clear(0xFFFFFFFF);
    if (area)
      pic->playback(s->getCanvas(), *area);
    else
      pic->playback(s->getCanvas());
    return s;
  };
  auto whole = play(changed, nullptr);
  auto all = play(spliced, nullptr);
  int inked = 0, differing = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 600; ++x) {
      differing += all->getPixel(x, y) != whole->getPixel(x, y);
      inked += y > 240 && whole->getPixel(x, y) != 0xFFFFFFFFu;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(inked, 1000);  // the far moves landed below the groups
  const Rect areas[] = {Rect::LTRB(0, 240, 600, 400), Rect::LTRB(190, 250, 300, 330), Rect::LTRB(100, 40, 220, 90),
                        Rect::LTRB(0, 0, 600, 240)};
  for (const Rect& a : areas) {
    auto part = play(spliced, &a);
    int off = 0;
    for (int y = int(a.top) + 2; y < int(a.bottom) - 2; ++y)
      for (int x = int(a.left) + 2; x < int(a.right) - 2; ++x) off += part->getPixel(x, y) != whole->getPixel(x, y);
    EXPECT_EQ(off, 0) << a.left << "," << a.top;
  }
  // Spliced again with half of them back as they were: the rest stays.
  std::vector<Picture::Splice> back;
  for (size_t i = 0; i < splices.size(); i += 2) {
    Picture::Splice sp = splices[i];
    sp.source = doc;
    ASSERT_TRUE(doc->markedRange(uint64_t(edited[edited.size() - 1 - i]), &sp.from));
    back.push_back(sp);
  }
  const PictureRef twice = Picture::spliced(spliced, back);
  ASSERT_TRUE(twice);
  std::vector<int> kept;
  for (size_t i = 0; i < edited.size(); ++i)
    if ((edited.size() - 1 - i) % 2 == 1) kept.push_back(edited[i]);
  const PictureRef once = Picture::spliced(doc, pictureSpliceManySplices(doc, pictureSpliceMany(true, &kept), kept));
  ASSERT_TRUE(once);
  for (const Rect& a : areas) {
    auto p = play(twice, &a), q = play(once, nullptr);
    int off = 0;
    for (int y = int(a.top) + 2; y < int(a.bottom) - 2; ++y)
      for (int x = int(a.left) + 2; x < int(a.right) - 2; ++x) off += p->getPixel(x, y) != q->getPixel(x, y);
    EXPECT_EQ(off, 0) << a.left << "," << a.top;
  }
}

}  // namespace
