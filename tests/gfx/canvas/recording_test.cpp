// Pictures, the n-way canvas and PDF documents.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "gfx/canvas.h"
#include "gfx/codec.h"
#include "gfx/nway_canvas.h"
#include "gfx/pdf_document.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "golden.h"

using namespace gfx;

namespace {

// A scene that touches most of the canvas: matrices, clips, layers, shaders.
void drawScene(Canvas* c) {
  c->clear(0xFFF0F0F0);
  c->save();
  c->translate(4, 4);
  c->rotate(10);
  Paint p(0xFF2050A0);
  p.setAntiAlias(true);
  c->drawRoundRect(Rect::LTRB(0, 0, 30, 20), 5, 5, p);
  c->restore();
  c->save();
  // The earlier restore() has undone the translate and rotate, so the circle is placed in plain
  // canvas coordinates: centre (40, 40), radius 18. Its edge is antialiased, which puts partly
  // covered pixels into the comparisons.
  Path clip;
  clip.addCircle({40, 40}, 18);
  c->clipPath(clip, ClipOp::Intersect, true);
  Paint g;
  g.setShader(Shader::MakeLinearGradient({20, 20}, {60, 60}, {Color4f{1, 0, 0, 1}, Color4f{0, 0, 1, 1}}, {},
                                         TileMode::Clamp));
  c->drawPaint(g);
  c->restore();
  // Both rects are drawn opaque into the layer, and restore() blends the result at half alpha. The
  // Difference clip comes between them: black covers the green except in (34, 6)-(50, 20), where
  // green stays. That clip ends with the layer.
  c->saveLayerAlphaf(nullptr, 0.5);
  c->drawRect(Rect::LTRB(30, 2, 60, 30), Paint(kColorGreen));
  c->clipRect(Rect::LTRB(34, 6, 50, 20), ClipOp::Difference, false);
  c->drawRect(Rect::LTRB(30, 2, 60, 30), Paint(kColorBlack));
  c->restore();
  Paint s(0xFF000000);
  s.setStyle(PaintStyle::Stroke);
  s.setStrokeWidth(2);
  s.setBlendMode(BlendMode::Multiply);
  c->drawLine({2, 60}, {62, 44}, s);
  // A canvas that came in at save count 1 goes back at count 2 with a translate of (100, 100) in
  // force. Callers either call restoreToCount(1) or test that playback or the page end undoes it.
  c->save();  // left unbalanced on purpose
  c->translate(100, 100);
}

// Exact comparison that stops at the first differing pixel. The loops run over a's size and b's is
// not compared, so callers pass two surfaces of the same size.
bool samePixels(Surface& a, Surface& b) {
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.getPixel(x, y) != b.getPixel(x, y)) return false;
  return true;
}

}  // namespace

TEST(Picture, ReplayEqualsDirectDraw) {
  auto direct = Surface::MakeRaster(64, 64);
  drawScene(direct->getCanvas());
  direct->getCanvas()->restoreToCount(1);
  // The golden anchors the direct drawing. Without it, a fault shared by drawing and playback
  // would still let the two surfaces match.
  EXPECT_TRUE(gfxtest::matchesGolden(*direct, "scene"));

  PictureRecorder rec;
  drawScene(rec.beginRecording(Rect::WH(64, 64)));
  // The recording is finished with the scene's last save still open, so playback has to cope with
  // an unbalanced list of calls.
  PictureRef pic = rec.finishRecordingAsPicture();
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->cullRect(), Rect::WH(64, 64));
  // The scene makes 18 canvas calls. A loose lower bound shows that they were recorded without
  // fixing how many ops each one takes.
  EXPECT_GT(pic->approximateOpCount(), 10);
  EXPECT_GT(pic->approximateBytesUsed(), 0u);

  auto replay = Surface::MakeRaster(64, 64);
  Canvas* c = replay->getCanvas();
  int before = c->getSaveCount();
  c->drawPicture(pic);
  EXPECT_EQ(c->getSaveCount(), before);  // the recording's open save does not leak
  // If the state leaked, the scene's last translate(100, 100) would show up here.
  EXPECT_EQ(c->getTotalMatrix(), Matrix());
  EXPECT_TRUE(samePixels(*direct, *replay));
}

// A recording begun with room for a given count of calls (a large room is
// faulted in on a thread meanwhile) and then filled past it, by its own calls
// and by calls joined from another recording, holds every call in order: it
// replays as the same calls recorded without room made ahead.
TEST(Picture, RoomMadeAheadHoldsCallsPastIt) {
  // Each shape is four calls. Offsets run from 0 to 60 and squares are 3 wide, so all end by 63,
  // inside the 64-pixel surface. Neighbours overlap and differ in colour, so calls replayed out of
  // order would change pixels.
  auto shapes = [](Canvas* c, int from, int count) {
    for (int i = from; i < from + count; ++i) {
      c->save();
      c->translate(double(i % 61), double((i / 61) % 61));
      // The unsigned product wraps at 32 bits; the shift leaves its top 24 bits as the colour,
      // under an opaque alpha.
      c->drawRect(Rect::LTRB(0, 0, 3, 3), Paint(0xFF000000u | uint32_t(i * 2654435761u >> 8)));
      c->restore();
    }
  };
  const Rect cull = Rect::WH(64, 64);
  struct Case {
    const char* name;
    size_t room;  // calls made room for ahead
  };
  // 20,000 calls take more than 4 MB: their room is faulted in on a thread.
  for (const Case k : {Case{"small room", 100}, Case{"room faulted in ahead", 20000}}) {
    SCOPED_TRACE(k.name);
    // ahead and plain end up with the same 6,000 shapes, or 24,000 calls. Room for 100 runs out in
    // the first batch. Room for 20,000 holds the first 4,000 calls and the 12,000 joined ones,
    // then runs out during the last 8,000.
    PictureRecorder ahead, plain, part;
    shapes(part.beginRecording(cull), 3000, 3000);
    Canvas* a = ahead.beginRecording(cull, k.room, 0);
    shapes(a, 0, 1000);
    // Joins all of part's calls while its recording is still open; part is never finished into a
    // picture of its own.
    ahead.appendCalls(part, 0, part.recordedCalls());
    shapes(a, 6000, 2000);
    Canvas* p = plain.beginRecording(cull);
    shapes(p, 0, 1000);
    shapes(p, 3000, 3000);
    shapes(p, 6000, 2000);
    const PictureRef pa = ahead.finishRecordingAsPicture(), pp = plain.finishRecordingAsPicture();
    // There are 6,000 shapes, so this asks for more than three ops a shape. Losing the joined half
    // would fail here, before pixels are compared.
    EXPECT_GT(pa->approximateOpCount(), 3 * 6000);
    EXPECT_EQ(pa->approximateOpCount(), pp->approximateOpCount());
    auto sa = Surface::MakeRaster(64, 64), sp = Surface::MakeRaster(64, 64);
    sa->getCanvas()->drawPicture(pa);
    sp->getCanvas()->drawPicture(pp);
    EXPECT_TRUE(samePixels(*sa, *sp));
  }
}

// A recorded patch keeps its corners and colours apart from the call: the
// replay draws what the patch drew, with its own colours and without.
TEST(Picture, PatchesReplayAsDrawn) {
  auto patches = [](Canvas* c) {
    // Both arrays live on the lambda's stack and are gone by the time the picture is replayed. The
    // recording therefore has to hold its own copy of the points and colours.
    const Point cubics[12] = {{4, 4},   {20, 0},  {40, 8},  {58, 4},  {62, 24}, {54, 40},
                              {60, 60}, {40, 54}, {20, 62}, {2, 58},  {8, 40},  {0, 20}};
    const Color colors[4] = {kColorRed, kColorGreen, kColorBlue, 0x80FFFFFF};
    c->drawPatch(cubics, colors, Paint());
    c->translate(10, 30);
    c->scale(0.5, 0.5);
    // Null colours make the patch take the paint's colour. The matrix set above is not restored,
    // so each canvas given to this lambda is used for one pass.
    c->drawPatch(cubics, nullptr, Paint(0xFF806020));
  };
  auto direct = Surface::MakeRaster(64, 64);
  direct->getCanvas()->clear(0);
  patches(direct->getCanvas());
  // Guards against comparing two blank surfaces. The second patch starts at y = 30, so (30, 20)
  // can be inked by the coloured patch alone. Pixel (20, 45) maps back to about (21, 31) in patch
  // coordinates, well inside the plain one.
  ASSERT_NE(direct->getPixel(30, 20), 0u);
  ASSERT_EQ(direct->getPixel(20, 45), 0xFF806020u);

  PictureRecorder rec;
  patches(rec.beginRecording(Rect::WH(64, 64)));
  PictureRef pic = rec.finishRecordingAsPicture();
  auto replay = Surface::MakeRaster(64, 64);
  replay->getCanvas()->clear(0);
  replay->getCanvas()->drawPicture(pic);
  EXPECT_TRUE(samePixels(*direct, *replay));
}

TEST(Picture, MatrixPaintAndNesting) {
  PictureRecorder rec;
  Canvas* rc = rec.beginRecording(Rect::WH(4, 4));
  rc->drawRect(Rect::WH(4, 4), Paint(kColorRed));
  PictureRef inner = rec.finishRecordingAsPicture();
  // A recorder can be used again once its picture is finished; inner stays valid because the
  // reference keeps it alive.
  rc = rec.beginRecording(Rect::WH(16, 16));
  Matrix m = Matrix::Translate(8, 8);
  rc->drawPicture(inner);
  rc->drawPicture(inner, &m);
  PictureRef outer = rec.finishRecordingAsPicture();
  // No recording is open any more, so a second finish gives null, not an empty picture.
  EXPECT_EQ(rec.finishRecordingAsPicture(), nullptr);

  auto s = Surface::MakeRaster(16, 16);
  Paint half;
  half.setAlphaf(0.5);
  Matrix scale = Matrix::Scale(0.5, 0.5);
  // The inner 4 x 4 squares at (0, 0) and (8, 8) shrink to 0..2 and 4..6, leaving (3, 3) bare.
  // Half alpha on opaque red reads back as 0x80800000 because pixels are premultiplied.
  s->getCanvas()->drawPicture(outer, &scale, &half);
  EXPECT_EQ(s->getPixel(1, 1), 0x80800000u);
  EXPECT_EQ(s->getPixel(5, 5), 0x80800000u);
  EXPECT_EQ(s->getPixel(3, 3), 0u);
  // setMatrix inside a recording is relative to where the picture is drawn.
  rc = rec.beginRecording(Rect::WH(16, 16));
  rc->translate(50, 50);
  // setMatrix replaces the translate(50, 50) but not the matrix of the canvas that plays the
  // picture. The unit square thus lands at 4 + 1 = 5 on both axes. An absolute setMatrix would put
  // it at (1, 1).
  rc->setMatrix(Matrix::Translate(1, 1));
  rc->drawRect(Rect::WH(1, 1), Paint(kColorBlue));
  PictureRef rel = rec.finishRecordingAsPicture();
  auto t = Surface::MakeRaster(16, 16);
  t->getCanvas()->translate(4, 4);
  t->getCanvas()->drawPicture(rel);
  EXPECT_EQ(t->getPixel(5, 5), 0xFF0000FFu);
}

TEST(Picture, EmptyCullDropsEverything) {
  PictureRecorder rec;
  // Left equals right, so the cull has no width. Finishing still yields a picture, one with no
  // ops.
  Canvas* rc = rec.beginRecording(Rect::LTRB(5, 5, 5, 10));
  rc->drawRect(Rect::WH(4, 4), Paint(kColorRed));
  EXPECT_EQ(rec.finishRecordingAsPicture()->approximateOpCount(), 0);
}

TEST(NWay, ForwardsEveryCallToEachCanvas) {
  auto a = Surface::MakeRaster(64, 64), b = Surface::MakeRaster(64, 64), direct = Surface::MakeRaster(64, 64);
  PictureRecorder rec;
  Canvas* rc = rec.beginRecording(Rect::WH(64, 64));
  NWayCanvas n(64, 64);
  n.addCanvas(a->getCanvas());
  n.addCanvas(b->getCanvas());
  n.addCanvas(rc);
  drawScene(&n);
  // Compared while the scene's last save and translate are still open, so the targets must follow
  // the n-way canvas's state as well as its draws.
  EXPECT_EQ(a->getCanvas()->getSaveCount(), n.getSaveCount());
  EXPECT_EQ(rc->getTotalMatrix(), n.getTotalMatrix());
  n.restoreToCount(1);
  drawScene(direct->getCanvas());
  direct->getCanvas()->restoreToCount(1);
  EXPECT_TRUE(samePixels(*a, *direct));
  EXPECT_TRUE(samePixels(*b, *direct));
  n.removeCanvas(rc);  // the recorder's canvas ends with the recording
  auto replay = Surface::MakeRaster(64, 64);
  replay->getCanvas()->drawPicture(rec.finishRecordingAsPicture());
  EXPECT_TRUE(samePixels(*replay, *direct));
  n.removeCanvas(b->getCanvas());
  // Only a is still attached and turns black; b keeps the light grey backdrop that the scene's
  // clear() gave it.
  n.drawPaint(Paint(kColorBlack));
  EXPECT_EQ(a->getPixel(0, 0), 0xFF000000u);
  EXPECT_NE(b->getPixel(0, 0), 0xFF000000u);
}

namespace {

// Counts page objects by their text, which works while those dictionaries are written
// uncompressed. The page tree's "/Type /Pages" starts with the same 11 characters, so a twelfth is
// compared to leave it out: three pages under one tree node give four hits and a count of 3.
int countPages(const std::string& pdf) {
  int n = 0;
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++n;
  return n;
}

}  // namespace

TEST(Pdf, MultiPageDocument) {
  PdfMetadata meta;
  meta.title = "Canvas test";
  meta.author = "gfx";
  // With a null writer the document gathers its output itself, to be read through bytes().
  auto doc = PdfDocument::Make(nullptr, meta);
  for (int i = 0; i < 3; ++i) {
    Canvas* c = doc->beginPage(200 + i * 10, 300);
    ASSERT_NE(c, nullptr);
    // Pages are 200, 210 and 220 wide, so a size carried over from the page before would fail
    // here.
    EXPECT_EQ(c->getDeviceClipBounds(), Rect::WH(200 + i * 10, 300));
    drawScene(c);  // leaves a save open: the page end closes it
    Paint sweep;
    sweep.setShader(Shader::MakeSweepGradient({100, 100}, 0, 360, {Color4f{1, 0, 0, 1}, Color4f{0, 0, 1, 1}}, {},
                                              TileMode::Clamp));
    // The scene's leftover translate still applies, so the circle's centre lands at (200, 250) on
    // the page. On the first page, 200 wide, its right half is cut off.
    c->drawCircle({100, 150}, 40, sweep);
    doc->endPage();
  }
  // A page without width is refused and adds nothing: the count below is still 3.
  EXPECT_EQ(doc->beginPage(0, 10), nullptr);
  EXPECT_TRUE(doc->close());
  // close() succeeds once. After it no page can be begun, but the bytes stay readable.
  EXPECT_FALSE(doc->close());
  EXPECT_EQ(doc->beginPage(100, 100), nullptr);
  std::string bytes(doc->bytes().begin(), doc->bytes().end());
  ASSERT_GT(bytes.size(), 100u);
  EXPECT_EQ(bytes.compare(0, 5, "%PDF-"), 0);
  EXPECT_EQ(countPages(bytes), 3);
  EXPECT_NE(bytes.find("Canvas test"), std::string::npos);
  EXPECT_NE(bytes.find("%%EOF"), std::string::npos);
  EXPECT_EQ(bytes.find("/CreationDate"), std::string::npos);  // no date unless given

  // qpdf, when installed, must find the file sound.
  if (std::system("command -v qpdf >/dev/null 2>&1") == 0) {
    std::string path = ::testing::TempDir() + "gfx_canvas_pdf_test.pdf";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before qpdf opens it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(std::system(("qpdf --check '" + path + "' >/dev/null 2>&1").c_str()), 0);
    // EXPECT_EQ does not leave the test, so the file is removed even when the check fails.
    std::remove(path.c_str());
  }
}

TEST(Pdf, EmptyDocumentAndWriteFailures) {
  auto empty = PdfDocument::Make();
  // A document without pages is not written at all: close() reports failure and leaves no bytes.
  EXPECT_FALSE(empty->close());
  EXPECT_TRUE(empty->bytes().empty());

  size_t written = 0;
  // A refused write surfaces as a false result from close(); beginning a page and drawing on it
  // still work.
  auto failing = PdfDocument::Make([&](const uint8_t*, size_t n) {
    written += n;
    return false;
  });
  Canvas* c = failing->beginPage(100, 100);
  ASSERT_NE(c, nullptr);
  c->drawRect(Rect::WH(10, 10), Paint(kColorRed));
  EXPECT_FALSE(failing->close());

  // The writer holds a reference to this string, so it is declared before the document and
  // outlives it.
  std::string streamed;
  PdfMetadata dated;
  dated.creationDate = "2024-05-01T12:30:00";
  auto ok = PdfDocument::Make(
      [&](const uint8_t* d, size_t n) {
        streamed.append(reinterpret_cast<const char*>(d), n);
        return true;
      },
      dated);
  ok->beginPage(50, 50)->drawRect(Rect::WH(10, 10), Paint(kColorRed));
  ok->beginPage(60, 60);  // ends the first page
  // The second page is blank and has had no endPage(); close() ends it, and it counts as a page.
  EXPECT_TRUE(ok->close());
  EXPECT_EQ(ok->pageCount(), 2);
  EXPECT_EQ(countPages(streamed), 2);
  EXPECT_NE(streamed.find("/CreationDate ("), std::string::npos);
  EXPECT_NE(streamed.find("20240501123000"), std::string::npos);
}

TEST(Pdf, PagesTakeEveryFeature) {
  // Features the PDF format cannot express directly are rasterised; the file
  // must still come out sound.
  auto doc = PdfDocument::Make();
  Canvas* c = doc->beginPage(120, 120);
  ASSERT_NE(c, nullptr);
  // Four rows of five. The first three rows are zero, so colour goes to black; the last makes
  // alpha the luminance of the source. White gives 0.2126 + 0.7152 + 0.0722 = 1, and transparent
  // areas give 0.
  float lumToAlpha[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.2126f, 0.7152f, 0.0722f, 0, 0};
  // The outer layer confines the mask. DstIn keeps the destination where the source has alpha, so
  // the inner restore() cuts the green square to the oval, and the outer one then lays the result
  // on the page. Without this layer DstIn would act on the page itself.
  c->saveLayer(nullptr, nullptr);
  c->drawRect(Rect::WH(60, 60), Paint(kColorGreen));
  Paint mask;
  mask.setBlendMode(BlendMode::DstIn);
  mask.setColorFilter(ColorFilter::MakeMatrix(lumToAlpha));
  c->saveLayer(nullptr, &mask);
  c->drawOval(Rect::WH(60, 60), Paint(kColorWhite));
  c->restore();
  c->restore();
  auto img = Image::MakeRaster(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
  c->drawImageRect(img, Rect::LTRB(60, 0, 120, 60), SamplingOptions());
  PictureRecorder rec;
  rec.beginRecording(Rect::WH(10, 10))->drawCircle({5, 5}, 4, Paint(kColorBlue));
  Paint tiles;
  tiles.setShader(Shader::MakePicture(rec.finishRecordingAsPicture(), TileMode::Repeat, TileMode::Repeat,
                                      FilterMode::Linear));
  c->drawRect(Rect::LTRB(0, 60, 60, 120), tiles);
  Paint mod;
  mod.setBlendMode(BlendMode::Modulate);
  // The blend mode sits on the layer's paint, so it takes effect at restore() and not when the
  // grey square is drawn.
  c->saveLayer(nullptr, &mod);
  c->drawRect(Rect::LTRB(50, 50, 70, 70), Paint(0xFF808080));
  c->restore();
  Path star;
  // A five-pointed star drawn as one self-crossing line. As a Difference clip it keeps what lies
  // outside it, so the red fills the square around the star.
  star.moveTo(90, 62).lineTo(110, 118).lineTo(62, 82).lineTo(118, 82).lineTo(70, 118).close();
  c->save();
  c->clipPath(star, ClipOp::Difference, true);
  c->drawRect(Rect::LTRB(60, 60, 120, 120), Paint(kColorRed));
  c->restore();
  // The control points lie evenly along the sides of a 30-unit square, so the edges are straight
  // and the colours alone vary.
  Point cubics[12] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {30, 10}, {30, 20},
                      {30, 30}, {20, 30}, {10, 30}, {0, 30}, {0, 20}, {0, 10}};
  Color colors[4] = {kColorRed, kColorGreen, kColorBlue, kColorWhite};
  c->drawPatch(cubics, colors, Paint());
  for (BlendMode mode : {BlendMode::SrcIn, BlendMode::DstATop, BlendMode::Modulate, BlendMode::Clear}) {
    // Made anew for each mode, so the stroke style set below does not carry over to the next
    // mode's filled oval.
    Paint fillMode(0x80FF00FF);
    fillMode.setBlendMode(mode);
    c->drawOval(Rect::LTRB(20, 20, 50, 50), fillMode);
    fillMode.setStyle(PaintStyle::Stroke);
    fillMode.setStrokeWidth(3);
    c->drawOval(Rect::LTRB(70, 20, 100, 50), fillMode);
  }
  EXPECT_TRUE(doc->close());
  std::string bytes(doc->bytes().begin(), doc->bytes().end());
  EXPECT_EQ(countPages(bytes), 1);
  if (std::system("command -v qpdf >/dev/null 2>&1") == 0) {
    // Named differently from the other test's file, so that tests run at the same time do not
    // overwrite each other.
    std::string path = ::testing::TempDir() + "gfx_canvas_pdf_features.pdf";
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(std::system(("qpdf --check '" + path + "' >/dev/null 2>&1").c_str()), 0);
    std::remove(path.c_str());
  }
}

namespace {

// Counts what reaches it: checks that forwarding and playback reach every hook.
class CountingCanvas : public Canvas {
 public:
  // There are no pixels behind this canvas. Calls that reach a hook are counted instead of drawn,
  // while the base class still tracks the save count.
  CountingCanvas() : Canvas(Rect::WH(100, 100)) {}
  int draws = 0, annotations = 0, clips = 0, layers = 0;
  std::string lastKey;

 protected:
  void onSaveLayer(const SaveLayerRec&) override { ++layers; }
  void onClipRect(const Rect&, ClipOp, bool) override { ++clips; }
  // Rect and path clips share one counter, so a clip is counted whichever of the two forms it
  // arrives in.
  void onClipPath(const Path&, ClipOp, bool) override { ++clips; }
  void onDrawPaint(const Paint&) override { ++draws; }
  void onDrawPath(const Path&, const Paint&) override { ++draws; }
  void onDrawImageRect(const ImageRef&, const Rect&, const Rect&, SamplingOptions, const Paint*,
                       SrcRectConstraint) override {
    ++draws;
  }
  void onDrawPatch(const Point[12], const Color[4], const Paint&) override { ++draws; }
  void onDrawAnnotation(const Rect&, const std::string& key) override {
    ++annotations;
    lastKey = key;
  }
};

}  // namespace

TEST(NWay, AnnotationsAndHooksReachEveryTarget) {
  PictureRecorder rec;
  Canvas* rc = rec.beginRecording(Rect::WH(100, 100));
  // The rect reaches far beyond the 100 x 100 cull, yet the annotation must arrive once, with its
  // key intact.
  rc->drawAnnotation(Rect::LTRB(-1e9, -1e9, 1e9, 1e9), "textgpu/slab");
  rc->saveLayerAlphaf(nullptr, 0.5);
  rc->clipRect(Rect::WH(50, 50));
  rc->drawRect(Rect::WH(10, 10), Paint(kColorRed));  // reaches the default rect hook as a path
  rc->restore();
  PictureRef pic = rec.finishRecordingAsPicture();
  CountingCanvas a, b;
  NWayCanvas n(100, 100);
  n.addCanvas(&a);
  n.addCanvas(&b);
  n.drawPicture(pic);
  // Exact counts catch doubled calls as well as lost ones. A single clip also means that playback
  // adds none of its own for the cull, and a save count of 1 that the layer was closed on each
  // target.
  for (CountingCanvas* c : {&a, &b}) {
    EXPECT_EQ(c->annotations, 1);
    EXPECT_EQ(c->lastKey, "textgpu/slab");
    EXPECT_EQ(c->layers, 1);
    EXPECT_EQ(c->clips, 1);
    EXPECT_EQ(c->draws, 1);
    EXPECT_EQ(c->getSaveCount(), 1);
  }
}

TEST(Pdf, ImageSubsetsAndWholeImagesAreEmbeddedApart) {
  // Both pixels are opaque. In a PDF, alpha goes into a soft mask, itself an image object, which
  // would add to the count below.
  auto img = Image::MakeRaster(2, 1, {0xFFFF0000, 0xFF0000FF});
  auto doc = PdfDocument::Make();
  Canvas* c = doc->beginPage(40, 20);
  c->drawImageRect(img, Rect::LTRB(0, 0, 20, 20), SamplingOptions());
  c->drawImageRect(img, Rect::LTRB(0, 0, 20, 20), SamplingOptions());  // same image again: shared
  // Draws the blue pixel alone, stretched to 20 x 20. Three draws thus leave two image objects:
  // the shared whole and this subset.
  c->drawImageRect(img, Rect::LTRB(1, 0, 2, 1), Rect::LTRB(20, 0, 40, 20), SamplingOptions(), nullptr,
                   SrcRectConstraint::Strict);
  ASSERT_TRUE(doc->close());
  std::string bytes(doc->bytes().begin(), doc->bytes().end());
  int images = 0;
  for (size_t at = bytes.find("/Subtype /Image"); at != std::string::npos; at = bytes.find("/Subtype /Image", at + 1))
    ++images;
  EXPECT_EQ(images, 2);
}

TEST(Pdf, PictureShadersStayVector) {
  PictureRecorder rec;
  // The tile is 7.5 units wide, not a whole number, and must still be written as a pattern.
  rec.beginRecording(Rect::LTRB(0, 0, 7.5, 7.5))->drawCircle({3.75, 3.75}, 3, Paint(kColorBlue));
  Paint tiles;
  tiles.setShader(Shader::MakePicture(rec.finishRecordingAsPicture(), TileMode::Repeat, TileMode::Repeat,
                                      FilterMode::Linear));
  auto doc = PdfDocument::Make();
  doc->beginPage(100, 100)->drawRect(Rect::WH(100, 100), tiles);
  ASSERT_TRUE(doc->close());
  std::string bytes(doc->bytes().begin(), doc->bytes().end());
  EXPECT_NE(bytes.find("/PatternType 1"), std::string::npos);  // a tiling pattern
  EXPECT_EQ(bytes.find("/Subtype /Image"), std::string::npos);  // not a raster
}

// Matrices Cairo cannot invert once combined (an image drawn into a
// degenerate rectangle under a vast matrix, an image shader under an extreme
// canvas matrix) used to abort the process inside Cairo; such draws are now
// dropped and the page completes.
TEST(Pdf, ExtremePatternMatricesDrawNothingInsteadOfAborting) {
  auto img = Image::MakeRaster(2, 2, {0xFFFF0000, 0, 0x80008000, 0xFFFFFFFF});
  // Keeps the colours and halves alpha.
  float half[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5f, 0};
  {
    auto doc = PdfDocument::Make();
    Canvas* c = doc->beginPage(64, 64);
    ASSERT_TRUE(c);
    c->save();
    c->concat(Matrix{-16.290759199845667, 1e15, 58.549658123350511, 0, 2e15, 1e-9});
    Paint p(0xA2FF0000);
    p.setBlendMode(BlendMode::Src);
    p.setColorFilter(ColorFilter::MakeMatrix(half));
    // The rect's top is the smallest positive double and its bottom is 0. Fitting a 2-pixel-high
    // image into that height needs a scale that rounds to zero, which has no inverse.
    c->drawImageRect(img, Rect::LTRB(-10.585637339239025, 4.9406564584124654e-324, 2e15, 0), SamplingOptions(), &p);
    c->restore();
    // Cairo keeps the first error a context meets and ignores later drawing. An ordinary draw
    // followed by a successful close() shows that the dropped image left no such error behind.
    c->drawRect(Rect::LTRB(8, 8, 16, 16), Paint(kColorBlue));
    doc->endPage();
    ASSERT_TRUE(doc->close());
  }
  {
    auto doc = PdfDocument::Make();
    Canvas* c = doc->beginPage(64, 64);
    ASSERT_TRUE(c);
    c->concat(Matrix{1e15, -1e-300, -8.1585758896754701, 0, 60.24122205062703, 3e-9});
    const Matrix local{-17.399901130728182, -2.0369088952463699, 4.9406564584124654e-324, 3e-9,
                       68.008939254410819, 2e-9};
    Paint p;
    p.setAlphaf(0.9);
    p.setShader(Shader::MakeImage(img, TileMode::Decal, TileMode::Decal, SamplingOptions(FilterMode::Linear), &local));
    c->drawPaint(p);
    // There was no save() before the concat, so the matrix is reset for the ordinary rect that
    // follows.
    c->resetMatrix();
    c->drawRect(Rect::LTRB(8, 8, 16, 16), Paint(kColorBlue));
    doc->endPage();
    ASSERT_TRUE(doc->close());
  }
  {
    // A gradient under a matrix whose inverse overflows.
    auto doc = PdfDocument::Make();
    Canvas* c = doc->beginPage(64, 64);
    ASSERT_TRUE(c);
    // The reciprocal of the smallest double lies far beyond the largest, about 1.8e308, so it
    // becomes infinity.
    c->concat(Matrix{4.9406564584124654e-324, 1e300, 4.9406564584124654e-324, 0, 0, 4.9406564584124654e-324});
    Paint p;
    p.setAlphaf(0.5);
    p.setShader(Shader::MakeLinearGradient({0, 0}, {10, 10}, {Color4f{1, 0, 0, 1}, Color4f{0, 0, 1, 0.5f}}, {},
                                           TileMode::Clamp));
    c->drawPaint(p);
    doc->endPage();
    ASSERT_TRUE(doc->close());
  }
}

TEST(Pdf, JpegImagesMadeForPdfGoInAsTheirOwnBytes) {
  // A 64 x 48 gradient, JPEG-encoded.
  std::vector<uint32_t> px(64 * 48);
  // Red runs across up to 63 * 4 = 252 and blue runs down up to 47 * 5 = 235, so neither spills
  // into another channel.
  for (int i = 0; i < 64 * 48; ++i) px[size_t(i)] = 0xFF000000u | uint32_t((i % 64) * 4) << 16 | uint32_t(i / 64 * 5);
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(encodeJPEG(PixmapView{px.data(), 64, 48, 256}, &jpeg));
  const std::string jpegBytes(jpeg.begin(), jpeg.end());
  auto pdfWith = [&](ImageRef image) {
    auto doc = PdfDocument::Make();
    Canvas* c = doc->beginPage(100, 100);
    c->drawImageRect(image, Rect::WH(64, 48), SamplingOptions());
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a lambda returning a
    // string cannot do.
    EXPECT_TRUE(doc->close());
    return std::string(doc->bytes().begin(), doc->bytes().end());
  };
  const std::string passed = pdfWith(Image::MakeFromEncodedForPdf(Data::MakeFromVector(jpeg)));
  EXPECT_NE(passed.find("/DCTDecode"), std::string::npos);
  // Finding the whole JPEG as one unbroken run shows that it was neither decoded nor encoded
  // again.
  EXPECT_NE(passed.find(jpegBytes), std::string::npos);
  // The same bytes through the ordinary factory are embedded without the JPEG filter, so passing
  // them through depends on how the image was made, not on its data.
  const std::string decoded = pdfWith(Image::MakeFromEncoded(Data::MakeFromVector(jpeg)));
  EXPECT_EQ(decoded.find("/DCTDecode"), std::string::npos);
  // Not a JPEG: an ordinary image.
  std::vector<uint8_t> png;
  ASSERT_TRUE(encodePNG(PixmapView{px.data(), 64, 48, 256}, &png));
  // Other formats are accepted too: the result is a usable image that reports it will not be
  // embedded in encoded form.
  ImageRef fromPng = Image::MakeFromEncodedForPdf(Data::MakeFromVector(png));
  ASSERT_TRUE(fromPng);
  EXPECT_FALSE(fromPng->embedsEncodedInPdf());
  EXPECT_EQ(pdfWith(fromPng).find("/DCTDecode"), std::string::npos);
}
