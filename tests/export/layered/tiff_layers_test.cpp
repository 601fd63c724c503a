// Layered TIFF files: the layout written by hand, the composite's
// arithmetic, the layer block read back in either byte order, the source
// trailer, and what libtiff's tools and ImageMagick make of the file.
#include <gtest/gtest.h>

#include "export/export_test_util.h"
#include "export/layered/tiff_layers.h"
#include "export/layered/psd_builder.h"

using TiffLayersParser = VXMLayeredImageParser;
using TiffLayersBytes = std::vector<uint8_t>;

namespace {

// Offsets are not checked; the caller must have four bytes from o onwards.
uint32_t be32(const TiffLayersBytes& b, size_t o) {
  return uint32_t(b[o]) << 24 | uint32_t(b[o + 1]) << 16 | uint32_t(b[o + 2]) << 8 | b[o + 3];
}

// The same file with every number little-endian and four-character codes reversed.
TiffLayersBytes little_endian_block_file(const TiffLayersBytes& layerInfoLE, int width, int height) {
  // The block starts directly with its reversed signature and key, without the identifying text
  // that the project's own writer puts in front.
  VXMByteWriter block;
  block.writeCode("MIB8");
  block.writeCode("ryaL");
  const uint32_t n = uint32_t(layerInfoLE.size());
  for (int k = 0; k < 4; ++k) block.writeUInt8((n >> (8 * k)) & 0xFF);
  block.append(layerInfoLE);
  TiffLayersBytes f = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto le16 = [&](uint32_t v) { f.insert(f.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  auto le32 = [&](uint32_t v) { f.insert(f.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
  le16(3);
  // Header 8, entry count 2, three entries of 12 and the next-directory offset 4 put the block at
  // byte 50.
  const uint32_t blockAt = 8 + 2 + 3 * 12 + 4;
  // Width is written as a LONG and height as a SHORT, which needs two filler bytes to complete its
  // four-byte value field. The reader has to accept either type.
  le16(256), le16(4), le32(1), le32(uint32_t(width));
  le16(257), le16(3), le32(1), le16(uint32_t(height)), le16(0);
  le16(37724), le16(7), le32(uint32_t(block.bytes.size())), le32(blockAt);
  le32(0);
  f.insert(f.end(), block.bytes.begin(), block.bytes.end());
  return f;
}

}  // namespace

TEST(LayeredTiff, LayoutAndReadBack) {
  const std::vector<VXMPSDLayerBitmap> one = {{"Only", true, 0.6, {10, 20, 30, 255, 40, 50, 60, 0}}};
  const auto file = layeredTIFFData(2, 1, one, 299.5);
  ASSERT_TRUE(file);
  const TiffLayersBytes& f = *file;
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), std::string("MM\0*", 4));
  // The directory offset less the 32 bytes in front of the pixels and the 8 bytes of two RGBA
  // pixels leaves the block's length, as the block lies between pixels and directory.
  const size_t B = be32(f, 4) - 32 - 8;
  EXPECT_EQ(std::string(f.begin() + 40, f.begin() + 40 + 35), "Adobe Photoshop Document Data Block");
  EXPECT_EQ(B % 4, 0u);
  EXPECT_EQ(be32(f, 16), 300u) << "the resolution rounded";
  // Alpha is 255 × 0.6 = 153 and the colours are not multiplied by it. The second pixel has alpha
  // 0, so its 40, 50, 60 become zeros.
  EXPECT_EQ(TiffLayersBytes(f.begin() + 32, f.begin() + 40), (TiffLayersBytes{10, 20, 30, 153, 0, 0, 0, 0})) << "composite at 32";
  const size_t dir = 40 + B;
  EXPECT_EQ(f[dir + 1], 14);
  // Entries are 12 bytes and sorted by tag, so the highest tag is the last, at index 13; its value
  // field starts 8 bytes in.
  EXPECT_EQ(be32(f, dir + 2 + 13 * 12 + 8), 40u) << "tag 37724 points at the block";
  EXPECT_EQ(f.size(), dir + 2 + 14 * 12 + 4);

  const auto read = TiffLayersParser::readTIFFLayerData(f);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width, 2);
  ASSERT_EQ(read->layers.size(), 1u);
  EXPECT_EQ(read->layers[0].name, "Only");
  // Opacity is stored in one byte, so it can be off by half a step of 1/255.
  EXPECT_NEAR(read->layers[0].opacity, 0.6, 0.5 / 255);
  // The block keeps the colours under alpha 0 that the composite drops.
  EXPECT_EQ(read->layers[0].image->rgba, one[0].rgba);
  EXPECT_FALSE(layeredTIFFData(0, 1, one, 72));
  EXPECT_FALSE(layeredTIFFData(2, 1, {}, 72));
  EXPECT_FALSE(layeredTIFFData(3, 1, one, 72));
}

TEST(LayeredTiff, CompositeArithmetic) {
  const TiffLayersBytes red = {255, 0, 0, 255}, blue = {0, 0, 255, 255};
  const auto f = layeredTIFFData(1, 1, {{"Blue", true, 0.5, blue}, {"Red", true, 0.5, red}, {"Hidden", false, 1, {0, 255, 0, 255}}}, 72);
  ASSERT_TRUE(f);
  // Layers are listed from the bottom up. Red at 0.5 over blue at 0.5 gives alpha 0.5 + 0.25 =
  // 0.75, so 191. Red is 0.5 / 0.75 of 255 = 170 and blue 0.25 / 0.75 = 85. Green stays 0 because
  // the hidden layer takes no part.
  EXPECT_EQ(TiffLayersBytes(f->begin() + 32, f->begin() + 36), (TiffLayersBytes{170, 0, 85, 191}));
  const auto read = TiffLayersParser::readTIFFLayerData(*f);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->layers.size(), 3u);
  EXPECT_FALSE(read->layers[2].visible) << "a hidden layer stays in the block, hidden";
}

TEST(LayeredTiff, OtherWritersBlocks) {
  using namespace psdtest;
  // Layer info in little-endian order, as another application writes it.
  TiffLayersBytes info = {1, 0};
  auto le32 = [&](uint32_t v) { info.insert(info.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
  // The rectangle is top, left, bottom, right: one pixel.
  le32(0), le32(0), le32(1), le32(1);
  info.insert(info.end(), {3, 0});
  // Each channel is three bytes long: a two-byte compression code and one sample. There is no
  // channel -1, so alpha must come back as 255.
  for (int id = 0; id < 3; ++id) info.insert(info.end(), {uint8_t(id), 0, 3, 0, 0, 0});
  info.insert(info.end(), {'M', 'I', 'B', '8', 'm', 'r', 'o', 'n', 255, 0, 0, 0});
  // The extra data is 12 bytes: two empty four-byte lengths, then the name's length byte and three
  // letters, which need no padding.
  le32(12);
  le32(0), le32(0);
  info.insert(info.end(), {3, 'L', 'E', '!'});
  for (uint8_t v : {7, 8, 9}) info.insert(info.end(), {0, 0, v});
  const auto read = TiffLayersParser::readTIFFLayerData(little_endian_block_file(info, 1, 1));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->layers[0].name, "LE!");
  EXPECT_EQ(read->layers[0].image->rgba, (TiffLayersBytes{7, 8, 9, 255}));

  // 16-bit layer data gives no layers.
  TiffLayersBytes lr16 = little_endian_block_file(info, 1, 1);
  const size_t key = std::string(lr16.begin(), lr16.end()).find("ryaL");
  // Only the key changes, to "Lr16" reversed; the data stays readable 8-bit, so the refusal rests
  // on the key alone.
  std::copy_n("61rL", 4, lr16.begin() + ptrdiff_t(key));
  EXPECT_FALSE(TiffLayersParser::readTIFFLayerData(lr16));
  TiffLayersBytes cut = lr16;
  // The directory runs to byte 46, so this cut falls inside its second entry.
  cut.resize(30);
  EXPECT_FALSE(TiffLayersParser::readTIFFLayerData(cut));
}

TEST(LayeredTiff, SourceTrailer) {
  const TiffLayersBytes tiff = {'M', 'M', 0, 42};
  EXPECT_EQ(embedSourceSVG("", tiff), tiff);
  const std::string svg = "<svg>caf\xC3\xA9 \xF0\x9F\x96\x8C</svg>\n";
  const TiffLayersBytes with = embedSourceSVG(svg, tiff);
  const std::string tail(with.begin() + 4, with.end());
  EXPECT_TRUE(tail.starts_with("\nVEXMIRA-TIFF-SOURCE-SVG-BEGIN\n"));
  EXPECT_TRUE(tail.ends_with("\nVEXMIRA-TIFF-SOURCE-SVG-END\n"));
  EXPECT_EQ(embeddedSourceSVG(with), svg);
  // Spaces and line breaks inside the base64 are ignored, and the markers are found without the
  // newlines the writer puts around them.
  std::string broken = "VEXMIRA-TIFF-SOURCE-SVG-BEGIN\n PHN2\r\nZz48\n L3N2Zz4= \nVEXMIRA-TIFF-SOURCE-SVG-END";
  EXPECT_EQ(embeddedSourceSVG(TiffLayersBytes(broken.begin(), broken.end())), "<svg></svg>");
  EXPECT_FALSE(embeddedSourceSVG(tiff));
  // "/w==" decodes to the single byte 0xFF, which never occurs in UTF-8.
  std::string notUtf8 = "VEXMIRA-TIFF-SOURCE-SVG-BEGIN/w==VEXMIRA-TIFF-SOURCE-SVG-END";
  EXPECT_FALSE(embeddedSourceSVG(TiffLayersBytes(notUtf8.begin(), notUtf8.end())));
}

TEST(LayeredTiff, ReadByLibtiffAndImageMagick) {
  std::vector<VXMPSDLayerBitmap> layers = {{"Back", true, 1, {}}, {"Front", true, 0.5, {}}};
  for (auto& l : layers)
    for (int i = 0; i < 6; ++i) l.rgba.insert(l.rgba.end(), {uint8_t(40 * i), uint8_t(l.name.size() * 30), 90, 255});
  const auto f = layeredTIFFData(3, 2, layers, 150);
  ASSERT_TRUE(f);
  pdftest::TempFile file(exporttest::as_string(*f), ".tif");
  const std::string dump = exporttest::command_output({"tiffdump", file.path()});
  // Empty output is taken to mean that the tool is absent.
  if (dump.empty()) GTEST_SKIP() << "tiffdump is not installed";
  // One directory of 14 entries, one line each, tag 37724 among them.
  const size_t dir = dump.find("Directory 0: offset " + std::to_string(f->size() - 2 - 14 * 12 - 4) + " ");
  ASSERT_NE(dir, std::string::npos) << dump;
  int entries = 0;
  // Each step moves to the next line after the directory heading; the bound on p + 1 keeps the
  // final newline from counting as a line.
  for (size_t p = dump.find('\n', dir); p != std::string::npos && p + 1 < dump.size(); p = dump.find('\n', p + 1))
    if (dump.compare(p + 1, 9, "Directory") != 0) ++entries;
  EXPECT_EQ(entries, 14) << dump;
  EXPECT_NE(dump.find("37724 (0x935c) UNDEFINED (7)"), std::string::npos) << dump;
  // ExtraSamples 2 declares unassociated alpha, matching colours that are not multiplied by it.
  EXPECT_NE(dump.find("ExtraSamples (338) SHORT (3) 1<2>"), std::string::npos) << dump;
  if (!exporttest::have_imagemagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const exporttest::Rgba magick = exporttest::magick_decode(*f, ".tif");
  ASSERT_EQ(magick.width, 3);
  // The 3 × 2 composite is 24 bytes from offset 32, and ImageMagick must decode exactly those.
  EXPECT_EQ(TiffLayersBytes(magick.bytes.begin(), magick.bytes.end()), TiffLayersBytes(f->begin() + 32, f->begin() + 32 + 24));
}
