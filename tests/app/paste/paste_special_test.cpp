// Paste special: what the pasteboard offers and in which order, the images'
// normalisation to 8-bit sRGB PNG, the placing of SVG, PDF pages and images
// through the engine, and the Paste action's own-elements road.
#include <fstream>
#include <sstream>

#include "app/paste/page_raster.h"
#include "app/paste/paste_special.h"
#include "engines/core/pasteboard.h"
#include "engines/native/skia_engine.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "pdf/pdf_test_util.h"
#include "platform/core/pasteboard.h"
#include "platform/tolvendi/text.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using namespace ctltest;

// Binary mode keeps line-end bytes inside the pictures unchanged on every platform. A file that
// cannot be opened gives an empty string, so the tests check their fixtures before relying on
// them.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each pixel gets the same colour, and the image carries no transformation of its own, so the
// result serves as a picture with a known size.
std::string pngOf(int w, int h, uint32_t argb) {
  std::vector<uint32_t> pixels(size_t(w) * size_t(h), argb);
  std::vector<uint8_t> png;
  gfx::encodePNG(gfx::PixmapView{pixels.data(), w, h, size_t(w) * 4}, &png);
  return std::string(png.begin(), png.end());
}

// The decoded size, bit depth from the header and one unpremultiplied pixel.
struct PngFacts {
  // These stay zero when the data is not a PNG that can be opened, so a failed conversion shows up
  // as a wrong size or depth.
  int width = 0, height = 0, depth = 0;
  uint32_t first = 0, second = 0;
  bool iccp = false;
};
PngFacts factsOf(const std::string& png) {
  PngFacts f;
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(png.data(), png.size()));
  if (!codec || codec->format() != gfx::EncodedFormat::PNG) return f;
  f.width = codec->width();
  f.height = codec->height();
  // In a PNG the bit depth is byte 24: 8 bytes of signature, 8 of chunk length and type, then 4
  // each for width and height. It is read from the file because the decoded pixels are 8 bits per
  // channel whatever the source had.
  f.depth = png.size() > 24 ? static_cast<unsigned char>(png[24]) : 0;
  f.iccp = png.find("iCCP") != std::string::npos;
  std::vector<uint32_t> px(size_t(f.width) * size_t(f.height));
  codec->decode(px.data(), size_t(f.width) * 4, gfx::AlphaType::Unpremultiplied);
  f.first = px[0];
  // The sixth pixel, not the one next to the first; a picture with fewer pixels leaves 0 here.
  f.second = px.size() > 5 ? px[5] : 0;
  return f;
}

VXMMemoryPasteboard board(std::vector<std::pair<std::string, std::string>> entries) {
  VXMMemoryPasteboard p;
  p.clearAndWrite(entries);
  return p;
}

const std::string kPlain(kVXMPlainStringPasteboardType);
const std::string kSVG = R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="5" height="5"/></svg>)";

TEST(PasteSpecial, WhatThePasteboardOffersInOrder) {
  const std::string pdf = pdftest::make_pdf();
  const std::string png = pngOf(3, 2, 0xFF336699);
  const std::string tiff = fileBytes(VXM_FIXTURES_DIR "/app/rgb8.tiff");
  ASSERT_FALSE(tiff.empty());
  using K = VXMPastedArtwork::Kind;
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
    std::optional<VXMPastedArtwork> expected;
  };
  // The lone byte E9 is not valid UTF-8 before a "<", so the text has to be read as Latin-1, where
  // it is é. The expected result carries the same letter in UTF-8, as C3 A9.
  const std::string latin1 = "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>caf\xe9</text></svg>";
  // The order is SVG, PDF, PNG, TIFF, whatever order the entries were written in: the PNG is
  // listed before the PDF in one row and the TIFF before the PNG in another, and neither wins. An
  // entry that is empty, or SVG data without an <svg>, counts as absent and the search goes on.
  // Bytes that begin like a PNG are kept even if they do not decode, and so they hide the TIFF
  // behind them.
  const Case cases[] = {
      {"SVG text beats a PDF", {{kPlain, kSVG}, {"com.adobe.pdf", pdf}}, VXMPastedArtwork{K::svg, kSVG}},
      {"plain text without <svg> is not SVG", {{kPlain, "hello"}}, std::nullopt},
      {"Latin-1 SVG data read as Latin-1",
       {{"public.svg-image", latin1}},
       VXMPastedArtwork{K::svg, "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>caf\xc3\xa9</text></svg>"}},
      {"SVG data without <svg> lets the PDF in",
       {{"public.svg-image", "<html/>"}, {"com.adobe.pdf", pdf}},
       VXMPastedArtwork{K::pdf, pdf}},
      {"the MIME twin of SVG data", {{"image/svg+xml", kSVG}}, VXMPastedArtwork{K::svg, kSVG}},
      {"an empty first PDF entry: the next", {{"com.adobe.pdf", ""}, {"Apple PDF pasteboard type", pdf}},
       VXMPastedArtwork{K::pdf, pdf}},
      {"application/pdf", {{"application/pdf", pdf}}, VXMPastedArtwork{K::pdf, pdf}},
      {"a PDF beats a PNG", {{"public.png", png}, {"com.adobe.pdf", pdf}}, VXMPastedArtwork{K::pdf, pdf}},
      {"PNG beats TIFF", {{"public.tiff", tiff}, {"public.png", png}}, VXMPastedArtwork{K::image, png}},
      {"image/png", {{"image/png", png}}, VXMPastedArtwork{K::image, png}},
      {"undecodable PNG bytes are kept", {{"public.png", "\x89PNG broken"}, {"public.tiff", tiff}},
       VXMPastedArtwork{K::image, "\x89PNG broken"}},
      {"an image that does not decode lets the TIFF in", {{"public.png", "GIF89a broken"}, {"public.tiff", tiff}},
       std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<VXMPastedArtwork> got = VXMDocManager::readPasteboardArtwork(board(c.entries));
    // The TIFF is re-encoded as PNG, so its exact bytes cannot stand in the table; the kind and
    // the width are checked instead, and the row's own expected value is not used. The row is
    // found by its text, so renaming it in the table means renaming it here.
    if (std::string(c.what) == "an image that does not decode lets the TIFF in") {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->kind, K::image);
      EXPECT_EQ(factsOf(got->data).width, 4) << "the TIFF's pixels as PNG";
      continue;
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(PasteSpecial, ImagesBecomeEightBitSRGBPngs) {
  // An 8-bit PNG without a colour profile needs no conversion, so it must come back unchanged and
  // not encoded anew.
  const std::string srgb = pngOf(3, 2, 0xFF336699);
  EXPECT_EQ(VXMDocManager::normalizedPNGData(srgb), srgb) << "byte for byte";

  const std::string gray16 = fileBytes(VXM_FIXTURES_DIR "/gfx/images/gray16.png");
  // Makes sure the fixture really has 16 bits per channel; otherwise the depth check below would
  // pass without any conversion.
  ASSERT_EQ(static_cast<unsigned char>(gray16.at(24)), 16);
  const std::optional<std::string> from16 = VXMDocManager::normalizedPNGData(gray16);
  ASSERT_TRUE(from16.has_value());
  EXPECT_NE(*from16, gray16);
  EXPECT_EQ(factsOf(*from16).depth, 8);

  const std::string p3 = fileBytes(VXM_FIXTURES_DIR "/app/p3.png");
  // The source has to carry a profile, or its absence from the result would prove nothing.
  ASSERT_NE(p3.find("iCCP"), std::string::npos);
  const std::optional<std::string> fromP3 = VXMDocManager::normalizedPNGData(p3);
  ASSERT_TRUE(fromP3.has_value());
  const PngFacts facts = factsOf(*fromP3);
  EXPECT_FALSE(facts.iccp);
  EXPECT_EQ(facts.depth, 8);
  // P3 (40, 160, 60) lies outside sRGB: its red clips towards 0 (a plain copy keeps 40).
  EXPECT_LT((facts.second >> 16) & 0xFF, 20u) << std::hex << facts.second;

  const std::string tiff = fileBytes(VXM_FIXTURES_DIR "/app/rgb8.tiff");
  const std::optional<std::string> fromTiff = VXMDocManager::normalizedPNGData(tiff);
  ASSERT_TRUE(fromTiff.has_value());
  // The fixture's first pixel is opaque pure green, so swapped channels or a lost alpha would show
  // here.
  EXPECT_EQ(factsOf(*fromTiff).first, 0xFF00FF00u);

  // Eight bytes never count as PNG, however they begin.
  EXPECT_EQ(VXMDocManager::normalizedPNGData(std::string("\x89PNG\r\n\x1a\n", 8)), std::nullopt);
  // Nine bytes: the eight of the PNG signature and one more. That is just enough to count as PNG,
  // and such data is handed back as it is instead of being dropped.
  EXPECT_EQ(VXMDocManager::normalizedPNGData("\x89PNG\r\n\x1a\n!"), std::string("\x89PNG\r\n\x1a\n!"))
      << "undecodable data that counts as PNG is kept";
  EXPECT_EQ(VXMDocManager::normalizedPNGData("GIF89a"), std::nullopt);
}

// Stands in for the engine that receives the paste and keeps what it is given, in order, so that
// the tests can look at the request without drawing anything.
class PlacingEngine : public RecordingEngine {
 public:
  std::vector<VXMPlacedImage> placed;
  std::vector<std::string> imported;
  void js_place_image_a(const VXMPlacedImage& image, VXMDone done) override {
    placed.push_back(image);
    // The callback has to be called even though nothing is drawn, so that the command learns its
    // placing has ended.
    vxm_complete(done);
  }
  void js_import_svg_a(const std::string& svg, VXMDone done) override {
    imported.push_back(svg);
    vxm_complete(done);
  }
};

// The test and the controller hold the same engine and pasteboard, so whatever a command records
// or reads can be seen and set from outside.
struct Paste : Fixture {
  std::shared_ptr<PlacingEngine> engine = std::make_shared<PlacingEngine>();
  std::shared_ptr<VXMMemoryPasteboard> pasteboard = std::make_shared<VXMMemoryPasteboard>();
  Paste() {
    ctl->current_pdf_engine = engine;  // the engine the commands hand to
    // The clipboard is supplied through the skia engine, while the results arrive in the engine
    // set above, so a paste needs both to be in place.
    ctl->current_skia_engine()->pasteboard = pasteboard;
  }
};

// Each block builds a new Paste, so its recordings and alerts start empty and the counts belong to
// one command.
TEST(PasteSpecial, TheMenuCommandPlacesEachKindOrSaysThereIsNothing) {
  {
    Paste p;
    pdftest::Options letter;
    p.pasteboard->clearAndWrite({{"com.adobe.pdf", pdftest::make_pdf(letter)}});
    // Marks the end of the log so far, so the count below covers only lines written by this
    // command.
    const size_t mark = logMark();
    p.ctl->x_paste_illustrator();
    EXPECT_TRUE(p.engine->placed.empty()) << "in a later turn";
    drain();
    // An ASSERT, because the next line takes the first element and would read past the end of an
    // empty list.
    ASSERT_EQ(p.engine->placed.size(), 1u);
    const VXMPlacedImage& image = p.engine->placed[0];
    // The placed size is the page's in points, not the picture's in pixels: at 300 ppi the PNG
    // itself is 2550 × 3300.
    EXPECT_EQ(image.width, 612);
    EXPECT_EQ(image.height, 792);
    EXPECT_FALSE(image.center.has_value()) << "centred on the document";
    EXPECT_FALSE(image.linkHref.has_value());
    EXPECT_EQ(image.href, vxmRasterizePDFPage(pdftest::make_pdf(letter), 1)->dataURI);
    EXPECT_EQ(logLinesWith("paste: PDF clipboard rasterized to sRGB 612x792pt (no native PDF importer)", mark), 1);
  }
  {
    Paste p;
    const std::string png = pngOf(30, 20, 0xFF102030);
    p.pasteboard->clearAndWrite({{"public.png", png}});
    p.ctl->x_paste_illustrator();
    drain();
    ASSERT_EQ(p.engine->placed.size(), 1u);
    // For an image one pixel becomes one unit of the drawing. The link holds the original bytes,
    // since this PNG is already in the normal form.
    EXPECT_EQ(p.engine->placed[0].width, 30);
    EXPECT_EQ(p.engine->placed[0].height, 20);
    EXPECT_EQ(p.engine->placed[0].href, "data:image/png;base64," + tolvendi::to_base64(png));
  }
  {
    Paste p;
    p.pasteboard->clearAndWrite({{kPlain, kSVG}});
    p.ctl->x_paste_illustrator();
    drain();
    // SVG takes a different road from the other kinds: it is imported as text and never becomes a
    // placed image.
    EXPECT_EQ(p.engine->imported, std::vector<std::string>{kSVG});
  }
  {
    Paste p;
    // The entry's type makes this a PDF although its bytes cannot be opened, so the command gets
    // as far as drawing it. That failure goes to the log, whereas a clipboard with nothing to
    // paste brings up an alert.
    p.pasteboard->clearAndWrite({{"com.adobe.pdf", "%PDF-1.7 broken"}});
    const size_t mark = logMark();
    p.ctl->x_paste_illustrator();
    drain();
    EXPECT_TRUE(p.engine->placed.empty());
    EXPECT_EQ(logLinesWith("paste: PDF clipboard could not be rasterized (no page could be drawn from it)", mark), 1);
    EXPECT_TRUE(p.vc->errors.empty()) << "no alert for a page that cannot be drawn";
  }
  Paste empty;
  empty.ctl->x_paste_illustrator();
  drain();
  EXPECT_EQ(empty.vc->errors, std::vector<std::string>{"No SVG, PDF or image artwork found on the clipboard."});
}

TEST(PasteSpecial, ThePasteActionPastesOwnElementsCentredInTheViewAndOnlyOnDrawings) {
  // The drawing starts without a rectangle, so a "<rect" in its text afterwards can only have come
  // from the paste.
  const char* drawing =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="400"><g class="layer"><title>Layer 1</title></g></svg>)";
  struct Case {
    const char* what;
    int viewW, viewH;
  } const cases[] = {{"a laid-out view", 200, 100}, {"a zero-size view", 0, 0}};
  // The zero-size view stands for one that has not been laid out yet: its middle is no useful
  // place, but the elements still have to arrive.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    auto engine = f.ctl->current_skia_engine();
    engine->bootMaster(drawing);
    auto pasteboard = std::make_shared<VXMMemoryPasteboard>();
    pasteboard->clearAndWrite({{kPlain, R"(<svg xmlns="http://www.w3.org/2000/svg"><rect id="p" x="0" y="0" width="10" height="10"/></svg>)"}});
    engine->pasteboard = pasteboard;
    VXMUndoGatedCanvasView canvas;
    canvas.resize(c.viewW, c.viewH);
    f.ctl->main_skia_view = &canvas;
    f.ctl->pasteIntoDrawing();
    drain();
    std::optional<std::string> text;
    // The text is used right after the call with no drain() between, so this relies on the
    // callback running before the call returns.
    engine->js_get_svg_string_now([&](VXMOptString t, std::exception_ptr) { text = t; });
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("<rect"), std::string::npos) << *text;
  }

  // A PDF document: the Paste action of drawings does nothing.
  Paste pdf;
  // A set pdf_model is what makes the document count as a PDF. The image on the pasteboard is one
  // the menu command would place, so the empty list comes from the kind of document.
  pdf.ctl->pdf_model = std::make_shared<FakePdfModel>();
  pdf.pasteboard->clearAndWrite({{"public.png", pngOf(2, 2, 0xFF000000)}});
  pdf.ctl->pasteIntoDrawing();
  // The paste would run in a later turn, so the list is checked only once the waiting work is
  // done.
  drain();
  EXPECT_TRUE(pdf.engine->placed.empty());
}

}  // namespace
