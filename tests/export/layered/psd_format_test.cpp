// The PSD format: PackBits both ways, layer names and their padding, opacity
// bytes, the file writer's refusals, and the record reader on good and
// damaged layer data.
#include <gtest/gtest.h>

#include "export/layered/psd.h"
#include "export/layered/psd_builder.h"

using PsdFormatParser = VXMLayeredImageParser;
using PsdFormatBytes = std::vector<uint8_t>;

namespace {

// A row is packed on its own, from offset 0 over its whole length, so the result holds one row's
// codes and nothing else.
PsdFormatBytes pack(const PsdFormatBytes& row) { return packBitsRow(row.data(), 0, row.size()); }

// The length handed to the reader equals the buffer size, so a record that claims more than the
// buffer holds has nowhere to read from. An empty optional means the whole layer info was refused,
// not that it had no layers.
std::optional<std::vector<VXMImportedLayer>> read_info(const PsdFormatBytes& info, bool bigEndian = true) {
  VXMByteCursor c(info, bigEndian);
  return PsdFormatParser::readLayerInfo(c, int64_t(info.size()));
}

}  // namespace

// Each row is checked against fixed packed bytes and then unpacked again, so an error shared by
// packer and unpacker cannot cancel itself out.
TEST(PackBits, Rows) {
  struct Row {
    PsdFormatBytes in, out;
  };
  // A header byte n up to 127 announces n + 1 literal bytes; one from 129 up announces 257 - n
  // copies of the next byte. So 0x81 is 128 copies, the longest run, and 0xFD is four. Runs start
  // at three equal bytes: a pair stays literal, as in 0x01, 0x41, 0x41, and so do the one or two
  // bytes left over after a run of 128.
  const std::vector<Row> rows = {
      {{7}, {0x00, 7}},
      {PsdFormatBytes(128, 9), {0x81, 9}},
      {PsdFormatBytes(129, 9), {0x81, 9, 0x00, 9}},
      {PsdFormatBytes(130, 9), {0x81, 9, 0x01, 9, 9}},
      {{0x41, 0x41, 0x42, 0x42, 0x42, 0x42}, {0x01, 0x41, 0x41, 0xFD, 0x42}},
      {{1, 2, 3}, {0x02, 1, 2, 3}},
      {{1, 1, 1}, {0xFE, 1}},
      {{5, 1, 1, 1}, {0x00, 5, 0xFE, 1}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(pack(r.in), r.out);
    EXPECT_EQ(PsdFormatParser::unpackBits(r.out.data(), r.out.size(), r.in.size()), r.in);
  }
  // A long literal splits at 128 bytes.
  PsdFormatBytes ramp(300);
  // Neighbouring bytes differ by 7 modulo 256, so no run can form. The 300 bytes must go out as
  // literals of 128, 128 and 44, and the first header is therefore 127.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i * 7);
  const PsdFormatBytes packed = pack(ramp);
  EXPECT_EQ(packed[0], 127);
  EXPECT_EQ(PsdFormatParser::unpackBits(packed.data(), packed.size(), ramp.size()), ramp);
  // -128 is a no-op; a cut input yields what it holds.
  const PsdFormatBytes odd = {0x80, 0x02, 1, 2};
  // 0x80 is skipped, then 0x02 announces three literals of which two are left. The result stays at
  // two bytes and is not filled up to the nine asked for.
  EXPECT_EQ(PsdFormatParser::unpackBits(odd.data(), odd.size(), 9), (PsdFormatBytes{1, 2}));
}

TEST(PsdNames, PascalNameAndUnicodeBlock) {
  struct Row {
    std::string name;
    // Length byte, name and padding together fill a multiple of four: "abcd" takes 1 + 4 + 3 = 8
    // and "abc" takes 1 + 3 + 0 = 4.
    size_t pascalLength, padding;
  };
  const std::string long300(300, 'n');
  // The empty name is stored as the five letters of "Layer". "Café" is five bytes in UTF-8 but
  // four in Mac OS Roman, and the 300-letter name is cut to 255, the most a length byte can tell.
  for (const Row& r : {Row{"", 5, 2}, Row{"abc", 3, 0}, Row{"abcd", 4, 3}, Row{"Caf\xC3\xA9", 4, 3},
                       Row{"\xE4\xB8\xAD", 3, 0}, Row{long300, 255, 0}}) {
    SCOPED_TRACE(r.name.size());
    const PsdFormatBytes extra = psdLayerExtraData(r.name);
    // The name's length sits at byte 8, behind the two four-byte length fields for mask data and
    // blending ranges.
    EXPECT_EQ(extra[8], r.pascalLength);
    const size_t luni = 9 + r.pascalLength + r.padding;
    ASSERT_EQ(std::string(extra.begin() + ptrdiff_t(luni), extra.begin() + ptrdiff_t(luni + 8)), "8BIMluni");
    // The 16 bytes are signature, key, block length and character count, four each; after them
    // come two bytes per UTF-16 unit. The long name keeps all 300 units here although its Pascal
    // form is cut, and the empty name has none although its Pascal form reads "Layer".
    EXPECT_EQ(extra.size(), luni + 16 + 2 * (r.name == "\xE4\xB8\xAD" ? 1 : r.name == "Caf\xC3\xA9" ? 4 : r.name.size()));
  }
  EXPECT_EQ(psdLayerExtraData("Caf\xC3\xA9")[12], 0x8E) << "é in Mac OS Roman";
  const PsdFormatBytes cjk = psdLayerExtraData("\xE4\xB8\xAD");
  EXPECT_EQ(PsdFormatBytes(cjk.begin() + 9, cjk.begin() + 12), (PsdFormatBytes{0xE4, 0xB8, 0xAD})) << "UTF-8 when Mac OS Roman cannot";
}

TEST(PsdLayerInfo, OpacityFlagsAndPad) {
  struct Row {
    double opacity;
    uint8_t byte;
  };
  // Opacity is clamped to 0..1 and rounded to the nearest 255th: 0.5 gives 127.5 and so 128, 0.999
  // gives 254.7 and so 255.
  for (const Row& r : {Row{0.5, 128}, Row{0.999, 255}, Row{1.2, 255}, Row{-0.3, 0}, Row{1, 255}, Row{0.4, 102}}) {
    const PsdFormatBytes info = psdLayerInfo(1, 1, {{"L", true, r.opacity, {1, 2, 3, 4}}});
    // The offset walks the first record: layer count 2, rectangle 16, channel count 2, four
    // channel entries of 6, then blend signature and mode 8.
    EXPECT_EQ(info[2 + 16 + 2 + 24 + 8], r.byte) << r.opacity;
  }
  const PsdFormatBytes hidden = psdLayerInfo(1, 1, {{"L", false, 1, {1, 2, 3, 4}}});
  // Two bytes past the opacity, behind the clipping byte, are the flags; the bit of value 2 marks
  // a hidden layer.
  EXPECT_EQ(hidden[2 + 16 + 2 + 24 + 10], 2);
  for (int n = 1; n <= 3; ++n) {
    std::vector<VXMPSDLayerBitmap> layers(size_t(n), {"L", true, 1, {1, 2, 3, 4}});
    EXPECT_EQ(psdLayerInfo(1, 1, layers).size() % 2, 0u);
  }
}

TEST(PsdFile, WriterRefusals) {
  const PsdFormatBytes rgba(4, 255), rgb(3, 255);
  const std::vector<VXMPSDLayerBitmap> one = {{"L", true, 1, rgba}};
  // The accepted call comes first, so that each refusal below differs from a working call in one
  // argument.
  EXPECT_TRUE(psdFileData(1, 1, one, rgb));
  EXPECT_FALSE(psdFileData(0, 1, one, rgb));
  EXPECT_FALSE(psdFileData(1, 1, {}, rgb));
  EXPECT_FALSE(psdFileData(1, 1, one, PsdFormatBytes(2)));
  EXPECT_FALSE(psdFileData(1, 1, {{"L", true, 1, PsdFormatBytes(3)}}, rgb));
  EXPECT_FALSE(psdFileData(30001, 1, one, rgb)) << "over the format's limit, before anything is allocated";
}

TEST(PsdLayerInfo, WrittenLayersReadBack) {
  std::vector<VXMPSDLayerBitmap> layers = {{"", true, 1, {}}, {"Ink \xF0\x9F\x96\x8C", false, 0.5, {}}};
  for (auto& l : layers) {
    l.rgba.resize(3 * 2 * 4);
    // The name lengths, 0 and 8 bytes, shift the pattern, so the two layers hold different pixels
    // and a mix-up between them would show. Alpha varies too, which means colours must come back
    // without being multiplied by it.
    for (size_t i = 0; i < l.rgba.size(); ++i) l.rgba[i] = uint8_t(i * 11 + l.name.size());
  }
  const auto read = read_info(psdLayerInfo(3, 2, layers));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0].name, "Layer");
  EXPECT_EQ((*read)[1].name, "Ink \xF0\x9F\x96\x8C") << "the Unicode block keeps what Mac OS Roman cannot";
  EXPECT_FALSE((*read)[1].visible);
  // Opacity passes through one byte, so 0.5 returns as 128 / 255, about 0.502.
  EXPECT_NEAR((*read)[1].opacity, 128 / 255.0, 1e-9);
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE((*read)[i].image);
    EXPECT_EQ((*read)[i].image->rgba, layers[i].rgba);
    EXPECT_EQ((*read)[i].width, 3);
    EXPECT_EQ((*read)[i].height, 2);
  }
}

TEST(PsdLayerInfo, CountsAndMalformedRecords) {
  using namespace psdtest;
  const Record a = pixel_layer("A", 1, 2, 3, 4);
  const PsdFormatBytes three = layer_info({a, a, a});
  PsdFormatBytes negative = three;
  // The count is a signed 16-bit number whose sign carries a separate meaning about transparency,
  // so the reader must take its magnitude. Treating it as unsigned would give 65533 layers.
  negative[0] = 0xFF;
  negative[1] = 0xFD;  // -3
  auto read = read_info(negative);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), 3u);
  EXPECT_EQ((*read)[2].name, "A 3");
  EXPECT_FALSE(read_info(layer_info({a}, 0)));
  EXPECT_FALSE(read_info(layer_info({a}, 8000)));
  Record wide = a;
  wide.channels.assign(64, raw(0, {1}));
  // The first record is good, yet nothing is returned: one malformed record refuses the whole
  // layer info instead of being dropped.
  EXPECT_FALSE(read_info(layer_info({a, wide}))) << "64 channels make the record malformed";
  Record badSig = a;
  badSig.signature = "8BIX";
  EXPECT_FALSE(read_info(layer_info({badSig})));
  PsdFormatBytes cut = three;
  // Thirty bytes end inside the first record: count, rectangle and channel count take 20, and the
  // second six-byte channel entry is cut after four.
  cut.resize(30);
  EXPECT_FALSE(read_info(cut));
  Record huge = a;
  huge.right = 40000;
  EXPECT_FALSE(read_info(layer_info({huge}))) << "a layer over 30,000 pixels a side is refused";
}

TEST(PsdLayerInfo, ChannelsThatCannotBeDecoded) {
  using namespace psdtest;
  Record zip = pixel_layer("Zip", 1, 2, 3, 4);
  // Channel data opens with a big-endian compression code, here 2. This channel takes four bytes
  // where a raw one-pixel channel takes three, so the reader must advance by the declared length
  // or every later layer would shift.
  zip.channels[0].data = {0, 2, 0x78, 0x9C};  // ZIP
  Record next = pixel_layer("Next", 9, 8, 7, 6);
  Record missingBlue = pixel_layer("NoBlue", 1, 2, 3, 4);
  missingBlue.channels.erase(missingBlue.channels.begin() + 2);
  Record opaque = pixel_layer("Opaque", 5, 6, 7, 0);
  opaque.channels.pop_back();
  Record masked = pixel_layer("Masked", 1, 2, 3, 4);
  // Id -2 is a layer mask. Its five bytes do not match the one-pixel layer, so it has to be
  // stepped over by its own length.
  masked.channels.push_back(raw(-2, {0, 0, 0, 0, 0}));
  Record empty = pixel_layer("Empty", 1, 2, 3, 4);
  empty.right = 0;
  Record divider = pixel_layer("Group", 0, 0, 0, 0);
  VXMByteWriter one;
  one.writeUInt32(1);
  // An "lsct" block makes the record a group boundary; type 1 is an open folder.
  divider.blocks = {{"lsct", one.bytes}};
  const auto read = read_info(layer_info({zip, next, missingBlue, opaque, masked, empty, divider}));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 6u) << "the section divider adds no layer";
  // An undecodable layer keeps its place in the list, with a prefixed name and no image, so the
  // layers after it keep their order.
  EXPECT_EQ((*read)[0].name, "Livello non supportato: Zip");
  EXPECT_FALSE((*read)[0].image);
  EXPECT_EQ((*read)[1].name, "Next");
  ASSERT_TRUE((*read)[1].image);
  EXPECT_EQ((*read)[1].image->rgba, (PsdFormatBytes{9, 8, 7, 6})) << "read from its own data after a ZIP layer";
  EXPECT_EQ((*read)[2].name, "Livello non supportato: NoBlue");
  ASSERT_TRUE((*read)[3].image);
  EXPECT_EQ((*read)[3].image->rgba, (PsdFormatBytes{5, 6, 7, 255})) << "no transparency channel: opaque";
  ASSERT_TRUE((*read)[4].image);
  EXPECT_EQ((*read)[4].image->rgba, (PsdFormatBytes{1, 2, 3, 4})) << "mask channels are skipped";
  EXPECT_EQ((*read)[5].name, "Empty") << "a layer of no size keeps its plain name";
  EXPECT_EQ((*read)[5].width, 0);
}

TEST(PsdLayerInfo, KindPrefixesAndUnicodeNames) {
  using namespace psdtest;
  Record text = pixel_layer("Title", 1, 1, 1, 1);
  // The block's contents are zeros: the key alone decides the prefix.
  text.blocks = {{"TySh", PsdFormatBytes(4)}};
  Record adjust = pixel_layer("Curves 1", 1, 1, 1, 1);
  // The Unicode name replaces the Pascal name "Curves 1" and is still found behind a block of odd
  // length.
  adjust.blocks = {{"curv", PsdFormatBytes(3)}, {"luni", luni("Kurven")}};
  Record fill = pixel_layer("F", 1, 1, 1, 1);
  // With both keys present the smart object wins over the fill, although its block comes second.
  fill.blocks = {{"SoCo", PsdFormatBytes(4)}, {"PlLd", PsdFormatBytes(4)}};
  Record dup = pixel_layer("Ink", 1, 1, 1, 1);
  // The explicit length of 6 keeps the zero byte and what follows it; a plain literal would end at
  // "Ink".
  Record dup2 = pixel_layer(std::string("Ink\0 2", 6), 1, 1, 1, 1);
  const auto read = read_info(layer_info({text, adjust, fill, dup, dup2, dup}));
  ASSERT_TRUE(read);
  std::vector<std::string> names;
  for (const auto& l : *read) names.push_back(l.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Testo: Title", "Regolazione: Kurven", "Smart Object: F", "Ink", "Ink 2",
                                             "Ink 3"}));
}

TEST(PsdNames, UniqueNames) {
  std::map<std::string, int> table;
  std::vector<std::string> got;
  // The table carries the names used so far from call to call, so order matters: the empty name
  // takes "Layer" first and the real "Layer" becomes "Layer 2".
  for (const char* n : {"Ink", "Ink", "Ink", "", "Layer"}) got.push_back(PsdFormatParser::uniqueLayerName(n, table));
  EXPECT_EQ(got, (std::vector<std::string>{"Ink", "Ink 2", "Ink 3", "Layer", "Layer 2"}));
  // The ampersands that the entities bring in are not escaped again.
  EXPECT_EQ(PsdFormatParser::escapeXML("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d&apos;");
}
