// The composite image of PSD files the layer reader does not read (16 and 32
// bits, CMYK, gray, indexed, bitmap, Lab, PSB): one "Background" layer at the
// header's size, the same pixels ImageMagick reads; damaged or oversized
// files give no answer.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

#include "export/export_test_util.h"
#include "export/layered/psd.h"

using Parser = VXMLayeredImageParser;
using PsdCompositeBytes = std::vector<uint8_t>;

namespace {

// A file of one composite: header, colour data, no resources, a layer section
// holding only a layer count (none when layerCount is 0), then the image data.
struct PsdCompositeSpec {
  // The tables below fill this struct by position (version, channels, width, height, depth, mode),
  // so moving or inserting a field changes what every row means.
  int version = 1, channels = 3, width = 2, height = 1, depth = 8, mode = 3;
  int layerCount = 0;
  int compression = 0;
  PsdCompositeBytes colourData;
  PsdCompositeBytes imageData;  // after the compression field
};

PsdCompositeBytes psd_composite_file(const PsdCompositeSpec& s) {
  VXMByteWriter w;
  w.writeCode("8BPS");
  w.writeUInt16(s.version);
  for (int i = 0; i < 6; ++i) w.writeUInt8(0);
  w.writeUInt16(s.channels);
  w.writeUInt32(s.height);
  w.writeUInt32(s.width);
  w.writeUInt16(s.depth);
  w.writeUInt16(s.mode);
  w.writeUInt32(int64_t(s.colourData.size()));
  w.append(s.colourData);
  w.writeUInt32(0);
  const bool wide = s.version == 2;
  // Version 2 has 8-byte lengths in the layer section, written as a zero high half and the low
  // half. The colour data and resource lengths above stay at 4 bytes in both versions.
  auto length = [&](int64_t n) {
    if (wide) w.writeUInt32(0);
    w.writeUInt32(n);
  };
  if (s.layerCount == 0) {
    length(0);
  } else {
    // The outer length counts the inner length field as well as the two bytes of the layer count:
    // 6 in version 1, 10 in version 2.
    length((wide ? 8 : 4) + 2);
    length(2);
    // The mask turns -1 into 0xFFFF, its 16-bit two's complement form.
    w.writeUInt16(s.layerCount & 0xFFFF);
  }
  w.writeUInt16(s.compression);
  w.append(s.imageData);
  // The buffer is a member of a local, which a plain return would copy.
  return std::move(w.bytes);
}

PsdCompositeBytes psd_composite_be16(std::initializer_list<int> values) {
  PsdCompositeBytes out;
  for (int v : values) out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
  return out;
}

PsdCompositeBytes psd_composite_deflate(const PsdCompositeBytes& raw) {
  // compress needs room for the worst case and then sets size to the length it really wrote, to
  // which the buffer is cut.
  uLongf size = compressBound(uLong(raw.size()));
  PsdCompositeBytes out(size);
  compress(out.data(), &size, raw.data(), uLong(raw.size()));
  out.resize(size);
  return out;
}

// The picture's pixels as 0xRRGGBBAA words.
std::vector<uint32_t> psd_composite_pixels(const VXMLayerPicture& p) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
    out.push_back(uint32_t(p.rgba[i]) << 24 | uint32_t(p.rgba[i + 1]) << 16 | uint32_t(p.rgba[i + 2]) << 8 |
                  p.rgba[i + 3]);
  return out;
}

}  // namespace

TEST(PsdComposite, ModesDepthsAndCompressions) {
  // A palette is planar: 256 reds, 256 greens, 256 blues. Entry 1 is (10, 20, 30), expected as
  // 0x0A141E, and the other entries are black.
  PsdCompositeBytes palette(768, 0);
  palette[1] = 10, palette[256 + 1] = 20, palette[512 + 1] = 30;
  // Two pixels each; expected as 0xRRGGBBAA.
  const struct {
    const char* name;
    // Image data is planar too: {200, 1, 100, 2, 50, 3} is two reds, two greens and two blues, so
    // the first pixel is (200, 100, 50). CMYK planes store 255 for no ink, so a black plate of 128
    // gives gray 0x80. In PackBits, after the row counts, 0xFF followed by 7 is a run of two
    // sevens.
    PsdCompositeSpec spec;
    // Prediction stores differences that wrap: 200 then 57 gives 257, so 1; in 16 bits 0x1000 +
    // 0x7000 is 0x8000. The 32-bit floats are 0.5, 0 and 1, and linear 0.5 becomes 0xBC in sRGB.
    // Matted with white, 127 at alpha 128 is all white showing through (255 - 128), so the colour
    // itself is 0.
    std::vector<uint32_t> pixels;
  } cases[] = {
      {"gray 8 raw", {1, 1, 2, 1, 8, 1, 0, 0, {}, {0, 255}}, {0x000000FF, 0xFFFFFFFF}},
      {"duotone reads as gray", {1, 1, 2, 1, 8, 8, 0, 0, {1, 2}, {64, 128}}, {0x404040FF, 0x808080FF}},
      {"gray 16 raw", {1, 1, 2, 1, 16, 1, 0, 0, {}, psd_composite_be16({0x8000, 0xFFFF})}, {0x808080FF, 0xFFFFFFFF}},
      {"bitmap: a set bit is black", {1, 1, 2, 1, 1, 0, 0, 0, {}, {0x80}}, {0x000000FF, 0xFFFFFFFF}},
      {"indexed through the palette", {1, 1, 2, 1, 8, 2, 0, 0, palette, {1, 0}}, {0x0A141EFF, 0x000000FF}},
      {"RGB 8 raw, planar", {1, 3, 2, 1, 8, 3, 0, 0, {}, {200, 1, 100, 2, 50, 3}}, {0xC86432FF, 0x010203FF}},
      {"RGB 16 raw", {1, 3, 2, 1, 16, 3, 0, 0, {}, psd_composite_be16({0xC8C8, 0, 0x6464, 0, 0x3232, 0xFFFF})},
       {0xC86432FF, 0x0000FFFF}},
      {"CMYK 8 stored inverted", {1, 4, 2, 1, 8, 4, 0, 0, {}, {255, 0, 255, 255, 255, 255, 255, 255}},
       {0xFFFFFFFF, 0x00FFFFFF}},
      {"CMYK black plate", {1, 4, 2, 1, 8, 4, 0, 0, {}, {255, 255, 255, 255, 255, 255, 0, 128}},
       {0x000000FF, 0x808080FF}},
      {"Lab white and black", {1, 3, 2, 1, 8, 9, 0, 0, {}, {255, 0, 128, 128, 128, 128}}, {0xFFFFFFFF, 0x000000FF}},
      {"RGB 32 is linear light", {1, 3, 1, 1, 32, 3, 0, 0, {}, {0x3F, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0x80, 0, 0}},
       {0xBC00FFFF}},
      {"merged alpha: a negative layer count, matted with white",
       {1, 4, 2, 1, 8, 3, -1, 0, {}, {127, 255, 127, 0, 127, 0, 128, 255}},
       {0x00000080, 0xFF0000FF}},
      {"an extra channel of a file with layers is not transparency",
       {1, 4, 1, 1, 8, 3, 1, 0, {}, {10, 20, 30, 0}}, {0x0A141EFF}},
      {"RGB 8 PackBits", {1, 3, 2, 1, 8, 3, 0, 1, {}, {0, 2, 0, 2, 0, 2, 0xFF, 7, 0xFF, 8, 0xFF, 9}},
       {0x070809FF, 0x070809FF}},
      {"PSB: 4-byte row counts and 8-byte lengths",
       {2, 3, 2, 1, 8, 3, 0, 1, {}, {0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0xFF, 7, 0xFF, 8, 0xFF, 9}},
       {0x070809FF, 0x070809FF}},
      {"ZIP", {1, 3, 2, 1, 8, 3, 0, 2, {}, psd_composite_deflate({200, 1, 100, 2, 50, 3})}, {0xC86432FF, 0x010203FF}},
      {"ZIP with prediction, 8 bits", {1, 3, 2, 1, 8, 3, 0, 3, {}, psd_composite_deflate({200, 57, 100, 158, 50, 209})},
       {0xC86432FF, 0x010203FF}},
      {"ZIP with prediction, 16 bits",
       {1, 1, 2, 1, 16, 1, 0, 3, {}, psd_composite_deflate(psd_composite_be16({0x1000, 0x7000}))},
       {0x101010FF, 0x808080FF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PsdCompositeBytes file = psd_composite_file(c.spec);
    const auto picture = psdCompositePicture(file);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, c.spec.width);
    EXPECT_EQ(picture->height, c.spec.height);
    // Comparing whole words checks alpha too, which is 0xFF except where the merged alpha applies.
    EXPECT_EQ(psd_composite_pixels(*picture), c.pixels);
  }
}

TEST(PsdComposite, OpensAsOneBackgroundLayerAtTheHeadersSize) {
  // A 16-bit file with layers the layer reader does not read.
  PsdCompositeSpec spec{1, 3, 2, 1, 16, 3, 2, 0, {}, psd_composite_be16({0xFFFF, 0, 0, 0xFFFF, 0, 0})};
  const auto image = Parser::parseLayeredImage(psd_composite_file(spec), "psd");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2);
  EXPECT_EQ(image->height, 1);
  ASSERT_EQ(image->layers.size(), 1u);
  const VXMImportedLayer& layer = image->layers[0];
  EXPECT_EQ(layer.name, "Background");
  EXPECT_EQ(layer.x, 0);
  EXPECT_EQ(layer.width, 2);
  EXPECT_TRUE(layer.visible);
  EXPECT_EQ(layer.opacity, 1);
  ASSERT_TRUE(layer.image);
  // The planes are red {0xFFFF, 0}, green {0, 0xFFFF} and blue {0, 0}, so a red pixel is followed
  // by a green one.
  EXPECT_EQ(psd_composite_pixels(*layer.image), (std::vector<uint32_t>{0xFF0000FF, 0x00FF00FF}));
}

TEST(PsdComposite, DamagedAndOversizedFilesGiveNoAnswer) {
  const PsdCompositeSpec rgb{1, 3, 2, 1, 8, 3, 0, 0, {}, {1, 2, 3, 4, 5, 6}};
  // Each case starts from a copy of a readable file and changes only what its name says, so the
  // refusal can be put down to that change.
  auto with = [&](auto change) {
    PsdCompositeSpec s = rgb;
    change(s);
    return psd_composite_file(s);
  };
  // One byte for each of the two pixels is there, which leaves the palette as the only thing
  // absent.
  PsdCompositeBytes noPalette = with([](PsdCompositeSpec& s) { s.mode = 2, s.channels = 1, s.imageData = {0, 0}; });
  PsdCompositeBytes cut = psd_composite_file(rgb);
  // The header asks for 2 * 3 bytes and five remain.
  cut.pop_back();
  const struct {
    const char* name;
    // Some rows are complete in everything but one respect. The 32-bit prediction data inflates to
    // 24 bytes, just what 2 pixels of 3 channels at 4 bytes need, so the refusal is not about
    // length. Sides of 30,000 are within the limit, but four 16-bit planes of that size come to
    // 7.2 billion bytes.
    PsdCompositeBytes file;
  } cases[] = {
      {"raw planes cut short", cut},
      {"PackBits rows cut short", with([](PsdCompositeSpec& s) { s.compression = 1, s.imageData = {0, 9, 0, 2, 0, 2, 0xFF}; })},
      {"row counts past the end", with([](PsdCompositeSpec& s) { s.compression = 1, s.imageData = {0, 2}; })},
      {"ZIP data that inflates short", with([](PsdCompositeSpec& s) { s.compression = 2, s.imageData = psd_composite_deflate({1, 2}); })},
      {"32-bit prediction", with([](PsdCompositeSpec& s) { s.depth = 32, s.compression = 3, s.imageData = psd_composite_deflate(PsdCompositeBytes(24)); })},
      {"an unknown compression", with([](PsdCompositeSpec& s) { s.compression = 4; })},
      {"multichannel", with([](PsdCompositeSpec& s) { s.mode = 7; })},
      {"CMYK at 32 bits", with([](PsdCompositeSpec& s) { s.mode = 4, s.channels = 4, s.depth = 32; })},
      {"fewer channels than the mode", with([](PsdCompositeSpec& s) { s.channels = 2; })},
      {"an indexed file without its palette", noPalette},
      {"a side over 30,000 pixels", with([](PsdCompositeSpec& s) { s.width = 30001; })},
      {"a PSB side over 30,000 pixels", with([](PsdCompositeSpec& s) { s.version = 2, s.height = 300000; })},
      {"planes over the decode budget",
       with([](PsdCompositeSpec& s) { s.width = s.height = 30000, s.depth = 16, s.channels = 4; })},
      {"version 3", with([](PsdCompositeSpec& s) { s.version = 3; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(psdCompositePicture(c.file));
    // Asked through the parser as well, since a failed composite must not come back as an empty
    // Background layer.
    EXPECT_FALSE(Parser::parseLayeredImage(c.file, "psd"));
  }
}

// ImageMagick writes 16-bit RGB, CMYK and gray files; the composite reads as
// ImageMagick reads it. (Its translucent composites are not matted with white
// as Photoshop's are, so they are no fixture for the transparency.)
TEST(PsdComposite, FilesImageMagickWrote) {
  if (!exporttest::have_imagemagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"16-bit RGB", {"xc:rgb(200,100,50)", "-depth", "16"}},
      {"CMYK", {"xc:rgb(200,100,50)", "-colorspace", "CMYK"}},
      {"8-bit gray", {"xc:gray40", "-colorspace", "Gray", "-depth", "8"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Created empty to reserve a path for convert to write to; the suffix tells ImageMagick which
    // format to write.
    pdftest::TempFile psd("", ".psd");
    std::vector<std::string> args = {"convert", "-size", "3x2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(psd.path());
    ASSERT_EQ(pdftest::run(args), 0);
    const std::string text = pdftest::read_file(psd.path());
    const PsdCompositeBytes file(text.begin(), text.end());
    const auto image = Parser::parseLayeredImage(file, "psd");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->layers.size(), 1u);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    ASSERT_TRUE(image->layers[0].image);
    // A reference into image, which has to stay alive until the comparison below is done.
    const auto& ours = image->layers[0].image->rgba;
    pdftest::TempFile raw("", ".rgba");
    // Frame 0 is the composite. Converting to 8-bit sRGB brings the CMYK, gray and 16-bit files to
    // the same RGBA layout as our pixels.
    ASSERT_EQ(pdftest::run({"convert", psd.path() + "[0]", "-colorspace", "sRGB", "-depth", "8", "rgba:" + raw.path()}),
              0);
    const std::string theirs = pdftest::read_file(raw.path());
    // Must stop the test on a mismatch, because the loop indexes both buffers by our size.
    ASSERT_EQ(theirs.size(), ours.size());
    // The cast to uint8_t matters where char is signed: a byte of 200 would otherwise read as -56.
    // A difference of 1 allows for rounding in the conversions.
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(int(ours[i]), int(uint8_t(theirs[i])), 1) << "byte " << i;
  }
}
