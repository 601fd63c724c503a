// The swatch exchange reader on bytes built here: the four colour models,
// groups, counted blocks, names, and hostile lengths and values; then the
// spot libraries: the built-ins, the folder's files, imports and their
// refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/values/swatches/ase_reader.h"
#include "app/values/swatches/spot_library.h"
#include "platform/tolvendi/logger.h"
#include "tests/platform/platform_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Big-endian, high byte first: 0xC001 is appended as C0 01. The cast to uint8_t in the second push
// keeps the low eight bits alone.
void aseTestU16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
// Shifts by 24, 16, 8 and 0, so 0x00000102 goes out as 00 00 01 02. The counter has to be signed:
// the loop ends when it reaches -8, and an unsigned one would wrap round and go on.
void aseTestU32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
void aseTestF32(Bytes& b, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  aseTestU32(b, bits);
}

// A name as the file holds it: the unit count (zero included) and the units.
Bytes aseTestName(const std::u16string& name, bool terminate = true) {
  Bytes b;
  // The count is in UTF-16 units, not characters: "Ab" counts 3 with its zero and 2 without, and a
  // character beyond U+FFFF, such as the palette emoji used below, counts as two.
  aseTestU16(b, uint16_t(name.size() + (terminate ? 1 : 0)));
  for (char16_t u : name) aseTestU16(b, u);
  if (terminate) aseTestU16(b, 0);
  return b;
}

// The length written is the body's real size, without the six bytes of type and length before it.
// A test that needs a false length has to spell the bytes out itself, as longLength does.
Bytes aseTestBlock(uint16_t type, const Bytes& body) {
  Bytes b;
  aseTestU16(b, type);
  aseTestU32(b, uint32_t(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// The body is name, four-character model, values, then a closing 16-bit number. Nothing here ties
// the number of values to the model, so the caller must pass three for RGB and LAB, one for Gray
// and four for CMYK.
Bytes aseTestColour(const std::u16string& name, const char* model, std::vector<float> values) {
  Bytes body = aseTestName(name);
  // Exactly four characters are copied, so the model must have at least that many; this is why
  // "RGB " and "LAB " carry a space.
  body.insert(body.end(), model, model + 4);
  for (float v : values) aseTestF32(body, v);
  aseTestU16(body, 2);
  return aseTestBlock(0x0001, body);
}

// Twelve bytes of header, the last four being the block count, then the blocks end to end. Passing
// count makes the header claim more or fewer blocks than really follow; left out, the two agree.
Bytes aseTestFile(const std::vector<Bytes>& blocks, std::optional<uint32_t> count = std::nullopt) {
  Bytes b = {'A', 'S', 'E', 'F', 0, 1, 0, 0};
  aseTestU32(b, count.value_or(uint32_t(blocks.size())));
  for (const Bytes& block : blocks) b.insert(b.end(), block.begin(), block.end());
  return b;
}

// The group's name sits in the start block and the end block has an empty body. Both are blocks
// like the colours, so each takes one from the header's count.
const Bytes kAseGroupStart = aseTestBlock(0xC001, aseTestName(u"Brand"));
const Bytes kAseGroupEnd = aseTestBlock(0xC002, {});

// The expected hex shows the scaling and rounding: 0.5 * 255 is 127.5 and gives 80. RGB values
// outside 0 to 1 are clamped first, so 1.7 gives FF and -0.2 gives 00. Lab lightness runs from 0
// to 100, and its middle is 77, not 80, since it is not linear in the channels.
TEST(AseReader, ColourModels) {
  struct Case {
    const char* what;
    Bytes block;
    std::string hex;
  } cases[] = {
      {"rgb", aseTestColour(u"O", "RGB ", {1, 0.5f, 0}), "#FF8000"},
      {"rgb clamped", aseTestColour(u"O", "RGB ", {1.7f, -0.2f, 0}), "#FF0000"},
      {"gray", aseTestColour(u"G", "Gray", {0.5f}), "#808080"},
      {"lab white", aseTestColour(u"L", "LAB ", {100, 0, 0}), "#FFFFFF"},
      {"lab mid", aseTestColour(u"L", "LAB ", {50, 0, 0}), "#777777"},
      {"lab black", aseTestColour(u"L", "LAB ", {0, 0, 0}), "#000000"},
  };
  for (const Case& c : cases) {
    const std::vector<VXMASEReader::Entry> e = VXMASEReader::parse(aseTestFile({c.block}));
    // Has to be an ASSERT: with no entry, e[0] below would read an empty vector.
    ASSERT_EQ(e.size(), 1u) << c.what;
    EXPECT_EQ(e[0].hex, c.hex) << c.what;
    EXPECT_FALSE(e[0].cmyk) << c.what;
  }
  // CMYK fractions come back as percentages, 0.1 as 10 and 1.2 as 120. The comparison allows a
  // small error because 0.1f is not exactly a tenth once widened and multiplied.
  const std::vector<VXMASEReader::Entry> cmyk =
      VXMASEReader::parse(aseTestFile({aseTestColour(u"Ink", "CMYK", {0.1f, 0.2f, 0.3f, 1.2f})}));
  ASSERT_EQ(cmyk.size(), 1u);
  // Stops the test before an empty optional is dereferenced.
  ASSERT_TRUE(cmyk[0].cmyk);
  EXPECT_NEAR((*cmyk[0].cmyk)[0], 10, 1e-4);
  EXPECT_NEAR((*cmyk[0].cmyk)[3], 120, 1e-4) << "CMYK values are not clamped";
  EXPECT_EQ(cmyk[0].name, "Ink");
}

TEST(AseReader, StructureAndNames) {
  // Groups flatten; only the counted blocks are read (group blocks count).
  EXPECT_TRUE(VXMASEReader::parse(aseTestFile({kAseGroupStart, kAseGroupEnd})).empty());
  const Bytes a = aseTestColour(u"A", "RGB ", {1, 0, 0}), b = aseTestColour(u"B", "RGB ", {0, 1, 0});
  EXPECT_EQ(VXMASEReader::parse(aseTestFile({kAseGroupStart, a, kAseGroupEnd, b})).size(), 2u);
  // A count of 2 covers the group start and swatch A, so B is never reached. If group blocks were
  // not counted, both colours would come back.
  EXPECT_EQ(VXMASEReader::parse(aseTestFile({kAseGroupStart, a, kAseGroupEnd, b}, 2)).size(), 1u);
  EXPECT_TRUE(VXMASEReader::parse(aseTestFile({a}, 0)).empty());
  // Names: empty (model at body offset 2), no terminator, two zero units.
  Bytes empty;
  // This body and the next two leave out the closing number that aseTestColour adds; the reader
  // still returns their entries, so it must not demand those two bytes.
  aseTestU16(empty, 0);
  empty.insert(empty.end(), {'G', 'r', 'a', 'y'});
  aseTestF32(empty, 1);
  // Here the count is 2 and the last unit is a real letter. A reader that dropped the last unit
  // without looking at it would answer "A".
  Bytes unterminated = aseTestName(u"Ab", false);
  unterminated.insert(unterminated.end(), {'G', 'r', 'a', 'y'});
  aseTestF32(unterminated, 1);
  // The name already ends in a zero and aseTestName adds another, which makes the count 4. Only
  // one zero is taken off as the terminator; the other stays in the name.
  Bytes twoZeros = aseTestName(std::u16string(u"Ab") + char16_t(0));
  twoZeros.insert(twoZeros.end(), {'G', 'r', 'a', 'y'});
  aseTestF32(twoZeros, 1);
  const std::vector<VXMASEReader::Entry> names = VXMASEReader::parse(aseTestFile(
      {aseTestBlock(1, empty), aseTestBlock(1, unterminated), aseTestBlock(1, twoZeros),
       aseTestColour(u"\u00C9t\u00E9 \U0001F3A8", "RGB ", {0, 0, 0})}));
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0].name, "");
  EXPECT_EQ(names[1].name, "Ab");
  // The zero is appended as a character because a string built from the literal "Ab\0" would end
  // at the zero and compare as plain "Ab".
  EXPECT_EQ(names[2].name, std::string("Ab") + '\0');
  EXPECT_EQ(names[3].name, "\u00C9t\u00E9 \U0001F3A8");
}

TEST(AseReader, HostileBytesSkipOrStopWithoutReadingPastTheEnd) {
  // The marker for the table below. Placed after a bad block, it shows that the reader stepped
  // over that block by its declared length and went on; placed before one, it shows that entries
  // already read are kept.
  const Bytes good = aseTestColour(u"Good", "RGB ", {1, 1, 1});
  // Type 1 with a length of 0xFFFFFFFF. Added to a position in 32 bits, that length would wrap:
  // 100 + 0xFFFFFFFF is 99, which looks like a place inside the file. The bounds check must not be
  // done that way.
  Bytes longLength = {0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};  // 4 GiB body: past the end
  Bytes truncated = aseTestFile({good, aseTestColour(u"Cut", "CMYK", {1, 1, 1, 1})});
  // The body of "Cut" is 32 bytes: 10 of name, 4 of model, 16 of values and 2 at the end. Taking
  // off 9 leaves 23, so the declared length runs past the file and the block is dropped whole.
  truncated.resize(truncated.size() - 9);
  // Eleven bytes is one short of the header. With the huge count the reader has to stop at the end
  // of the bytes, not at the count, and still return the one entry it found.
  struct Case {
    const char* what;
    Bytes bytes;
    size_t entries;
  } cases[] = {
      {"eleven bytes", Bytes{'A', 'S', 'E', 'F', 0, 1, 0, 0, 0, 0, 0}, 0},
      {"wrong signature", [&] { Bytes b = aseTestFile({good}); b[0] = 'X'; return b; }(), 0},
      {"a length that wraps round", [&] { Bytes b = aseTestFile({good}, 2); b.insert(b.end(), longLength.begin(), longLength.end()); return b; }(), 1},
      {"the last block cut short", truncated, 1},
      {"lower-case model", aseTestFile({aseTestColour(u"x", "rgb ", {1, 1, 1}), good}), 1},
      {"too few values", aseTestFile({aseTestBlock(1, [] { Bytes b = aseTestName(u"x"); b.insert(b.end(), {'C', 'M', 'Y', 'K'}); aseTestF32(b, 1); return b; }()), good}), 1},
      {"not a number skips its entry", aseTestFile({aseTestColour(u"n", "RGB ", {NAN, 0, 0}), good}), 1},
      {"a name longer than its block", aseTestFile({aseTestBlock(1, Bytes{0xFF, 0xFF, 0, 'A'}), good}), 1},
      {"a block too short for its name length", aseTestFile({aseTestBlock(1, Bytes{0}), good}), 1},
      {"a huge block count", aseTestFile({good}, 0xFFFFFFFF), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(VXMASEReader::parse(c.bytes).size(), c.entries) << c.what;
}

// ---- spot libraries -------------------------------------------------------------------------

struct SpotFolder {
  // The process id keeps test programs running side by side apart, and the counter separates
  // folders within one process, such as folder and source in the same test. This initializer runs
  // before the constructor's body, which needs the finished path.
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("vxm-spot-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
  SpotFolder() { std::filesystem::create_directories(path); }
  // Deletes the folder with everything in it, so an object must not be copied: the copy would hold
  // the same path and delete it too. In the tests the folder is declared before its store and
  // therefore outlives it.
  ~SpotFolder() { std::filesystem::remove_all(path); }
  static int& counter() {
    static int n = 0;
    return n;
  }
  // The stream is a temporary, so it is flushed and closed when the statement ends and the text is
  // on disk before the caller goes on.
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
  }
  void writeBytes(const std::string& name, const Bytes& bytes) const {
    std::ofstream(path / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Counts whatever lies directly in the folder, under any name, so a partly written or temporary
  // file left by an import would raise the number.
  size_t files() const {
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(path); it != std::filesystem::directory_iterator(); ++it) ++n;
    return n;
  }
};

TEST(SpotLibraries, BuiltinsAndTheFolder) {
  const VXMSpotLibrary& css = VXMSpotLibraryStore::cssLibrary();
  ASSERT_EQ(css.colors.size(), 148u);
  EXPECT_EQ(css.colors.front().name, "aliceblue");
  EXPECT_EQ(css.colors.front().hex, "#F0F8FF");
  EXPECT_EQ(css.colors.back().hex, "#9ACD32");
  const VXMSpotLibrary& werner = VXMSpotLibraryStore::wernerLibrary();
  ASSERT_EQ(werner.colors.size(), 110u);
  EXPECT_EQ(werner.colors[0].hex, "#F1E9CE");
  EXPECT_EQ(werner.colors[86].name, "Arterial Blood Red");
  EXPECT_EQ(werner.colors[86].hex, "#711518");
  EXPECT_EQ(werner.colors[109].hex, "#463C32");

  SpotFolder folder;
  // One colour covers three forms of a value: c is null, m is a number and y and k are missing.
  const std::string colour = R"({"name":"Gold","hex":"#FFD700","c":null,"m":10})";
  folder.write("b.JSON", R"({"name":"beta","colors":[)" + colour + "]}");
  folder.write("a1.json", R"({"name":"Alpha","colors":[)" + colour + "]}");
  folder.write("a2.json", R"({"name":"alpha","colors":[)" + colour + "]}");
  folder.write("old.json.bak", R"({"name":"old","colors":[)" + colour + "]}");
  folder.write("empty.json", R"({"name":"empty","colors":[]})");
  folder.write("nohex.json", R"({"name":"nohex","colors":[{"name":"x"}]})");
  folder.write("string.json", R"({"name":"str","colors":[{"name":"x","hex":"#000000","c":"10"}]})");
  VXMSpotLibraryStore store(folder.path);
  const std::vector<VXMSpotLibrary> all = store.libraries();
  // Two built-ins plus b.JSON, a1.json and a2.json. The extension matches in any case, but only at
  // the end of the name, which leaves out old.json.bak. A library with no colours, a colour
  // without hex or a CMYK value given as a string drops its whole file.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].id, "css");
  EXPECT_EQ(all[1].id, "werner");
  EXPECT_EQ(all[4].name, "beta") << "sorted by name, ignoring case";
  EXPECT_EQ(all[2].id.substr(0, 4), "ase:");
  EXPECT_FALSE(all[4].colors[0].c) << "null reads as absent";
  EXPECT_EQ(all[4].colors[0].m, 10);
  // A folder that does not exist is no error: the two built-ins are still listed.
  EXPECT_EQ(VXMSpotLibraryStore(folder.path / "missing").libraries().size(), 2u);
}

TEST(SpotLibraries, ImportWritesOneLibraryAndReloads) {
  SpotFolder folder, source;
  source.writeBytes("Brand Colours.ase",
                    aseTestFile({kAseGroupStart, aseTestColour(u"Ink", "CMYK", {0, 1, 1, 0}),
                                 aseTestColour(u"Sky", "RGB ", {0.2f, 0.4f, 1}), kAseGroupEnd}));
  VXMSpotLibraryStore store(folder.path);
  int changes = 0;
  // Set before the first import so that both are counted. An import that replaces a library
  // already there reports a change as well, hence 2 below.
  store.changed = [&] { ++changes; };
  // The id is "ase:" followed by the file name without its extension. The second import answers
  // the same id and replaces the first instead of adding to it.
  EXPECT_EQ(store.importASE(source.path / "Brand Colours.ase"), "ase:Brand Colours");
  EXPECT_EQ(store.importASE(source.path / "Brand Colours.ase"), "ase:Brand Colours");
  EXPECT_EQ(folder.files(), 1u) << "imported twice: one file";
  ASSERT_EQ(store.imported().size(), 1u);
  EXPECT_EQ(changes, 2);
  const VXMSpotLibrary& lib = store.imported()[0];
  ASSERT_EQ(lib.colors.size(), 2u);
  EXPECT_EQ(lib.colors[0].m, 100);
  EXPECT_FALSE(lib.colors[1].c);
  std::ifstream in(folder.path / "Brand Colours.json");
  // The extra parentheses round the first iterator are needed; without them the line would declare
  // a function.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 0.2, 0.4 and 1 times 255 are 51, 102 and 255, which is 3366FF. The search is for exact text,
  // so it also fixes the key order and the absence of spaces.
  EXPECT_NE(text.find(R"({"name":"Sky","hex":"#3366FF"})"), std::string::npos) << "an RGB colour: name and hex only";
  EXPECT_NE(text.find(R"({"name":"Ink","hex":)"), std::string::npos) << text;
  EXPECT_TRUE(VXMSpotLibraryStore(folder.path).imported().size() == 1u) << "a relaunch still lists it";
}

// A library imported again onto a full disk answers no id and leaves the
// library it had whole, with nothing beside it.
TEST(SpotLibraries, AReimportThatCannotBeWrittenKeepsTheEarlierLibrary) {
  SpotFolder folder, source;
  source.writeBytes("Brand.ase", aseTestFile({aseTestColour(u"Ink", "CMYK", {0, 1, 1, 0})}));
  VXMSpotLibraryStore store(folder.path);
  ASSERT_EQ(store.importASE(source.path / "Brand.ase"), "ase:Brand");
  const auto slurp = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string earlier = slurp(folder.path / "Brand.json");
  // Longer than the limit set below, so that a file overwritten in place and cut at 16 bytes could
  // not equal the earlier text.
  ASSERT_GT(earlier.size(), 16u);
  // Rewritten before the limit is in force, and with another colour, so a library replaced by
  // mistake would show up as Sky.
  source.writeBytes("Brand.ase", aseTestFile({aseTestColour(u"Sky", "RGB ", {0.2f, 0.4f, 1})}));
  {
    test::FileSizeLimit limit(16);
    EXPECT_FALSE(store.importASE(source.path / "Brand.ase"));
  }
  EXPECT_EQ(slurp(folder.path / "Brand.json"), earlier);
  EXPECT_EQ(folder.files(), 1u);
  // The list in memory must agree with the disk: a failed write may not leave the new colours in
  // the store.
  ASSERT_EQ(store.imported().size(), 1u);
  EXPECT_EQ(store.imported()[0].colors[0].name, "Ink");
}

TEST(SpotLibraries, UnreadableInputImportsAndWritesNothing) {
  SpotFolder folder, source;
  // Well formed, yet without a single colour, and that counts as nothing to import.
  source.writeBytes("groups.ase", aseTestFile({kAseGroupStart, kAseGroupEnd}));
  source.write("text.ase", "not a swatch file");
  {
    // Starts as a readable file with one colour and is padded to one byte over the limit, so its
    // size alone is the reason for refusing it.
    Bytes big = aseTestFile({aseTestColour(u"A", "RGB ", {1, 0, 0})});
    big.resize(VXMASEReader::kMaxBytes + 1, 0);
    source.writeBytes("big.ase", big);
  }
  VXMSpotLibraryStore store(folder.path);
  for (const char* name : {"groups.ase", "text.ase", "big.ase", "absent.ase"})
    EXPECT_FALSE(store.importASE(source.path / name)) << name;
  EXPECT_EQ(folder.files(), 0u);
  // A library file that cannot be written answers no id (the folder is a file).
  source.writeBytes("ok.ase", aseTestFile({aseTestColour(u"A", "RGB ", {1, 0, 0})}));
  source.write("blocked", "");
  // ok.ase can be read, so what fails here is the writing: no file can be created under a path
  // that is itself a file.
  VXMSpotLibraryStore blocked(source.path / "blocked");
  EXPECT_FALSE(blocked.importASE(source.path / "ok.ase"));
}

TEST(SpotLibraries, LibraryFileNamesAreSafe) {
  // Slashes and control characters become dashes, dots at the start are dropped and an empty name
  // falls back to Library. In "../../etc/passwd" the first two dots go, while the later pair stays
  // because a dash now stands before it.
  const std::pair<std::string, std::string> cases[] = {
      {"Brand/Colours", "Brand-Colours.json"},
      {"..hidden", "hidden.json"},
      {"a\nb\tc", "a-b-c.json"},
      {"../../etc/passwd", "-..-etc-passwd.json"},
      {"", "Library.json"},
  };
  for (const auto& [name, file] : cases) EXPECT_EQ(VXMSpotLibraryStore::libraryFileName(name), file) << name;
  std::string longName;
  for (int i = 0; i < 150; ++i) longName += "\u00E9";  // 300 bytes
  const std::string cut = VXMSpotLibraryStore::libraryFileName(longName);
  // 300 bytes are cut to 200, which is 100 two-byte characters, and ".json" adds the 5. The limit
  // is in bytes and does not include the extension.
  EXPECT_EQ(cut.size(), 200u + 5);
  EXPECT_EQ(cut.substr(0, 2), "\u00E9") << "whole characters only";
}

}  // namespace
