// The swatch library and tombs stored on the root element: reading as far as
// damaged text goes, writing the palette's entries back unchanged, undo, and
// the ids the system makes.
#include <gtest/gtest.h>

#include <set>

#include "scene/paint/swatch_library.h"
#include "scene/structure/structure_test_util.h"

using namespace svgscene;

namespace {

// Declares no se: prefix and holds no store, so the first write has to add both.
constexpr const char* kEmpty = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect id='r'/></svg>";

// The value goes in unescaped between single quotes, so it must hold no single quote, ampersand or
// less-than sign.
std::string with_store(const std::string& attr, const std::string& value) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\" " + attr + "='" +
         value + "'/>";
}

}  // namespace

TEST(SwatchLibrary, SetAndGetAsOneUndoStep) {
  stest::Doc d(kEmpty);
  // A missing attribute reads as an empty array, so the getters give JSON text even before the
  // first set.
  EXPECT_EQ(swatch_get_library(d.scene), "[]");
  EXPECT_EQ(swatch_get_tombs(d.scene), "[]");
  const std::string json = R"([{"id":"a","name":"Red","hex":"#FF0000"}])";
  const std::string after = stest::expect_step(d.scene, "Set Swatches", [&] {
    EXPECT_TRUE(swatch_set_library(d.scene, json, true));
  });
  // The 41 bytes of JSON are stored as 56 characters of base64, and the same step declares
  // xmlns:se on the root.
  EXPECT_EQ(after,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\" "
            "se:swatches=\"W3siaWQiOiJhIiwibmFtZSI6IlJlZCIsImhleCI6IiNGRjAwMDAifV0=\"><rect id='r'/></svg>");
  EXPECT_EQ(swatch_get_library(d.scene), json);
  // The same text again changes nothing.
  stest::expect_no_step(d.scene, [&] { EXPECT_FALSE(swatch_set_library(d.scene, json, true)); });

  stest::expect_step(d.scene, "Set Swatch Tombs", [&] { EXPECT_TRUE(swatch_set_tombs(d.scene, R"(["#ff0000"])")); });
  EXPECT_EQ(swatch_get_tombs(d.scene), R"(["#ff0000"])");
}

TEST(SwatchLibrary, UntrackedSetLeavesNoStep) {
  stest::Doc d(kEmpty);
  const size_t steps = d.scene.history().size();
  // The setter does not check the text. The getter hands it back as it is, and only the reader
  // that looks for entries comes up empty.
  EXPECT_TRUE(swatch_set_library(d.scene, "not json", false));
  EXPECT_EQ(d.scene.history().size(), steps);
  EXPECT_EQ(swatch_get_library(d.scene), "not json");
  EXPECT_TRUE(read_swatch_library(d.scene).empty());
}

TEST(SwatchLibrary, NoRootElement) {
  // A document with only a comment has no root element to hold the attributes, so reads fall back
  // to empty and sets return false.
  stest::Doc d("<!-- nothing -->");
  EXPECT_EQ(swatch_get_library(d.scene), "[]");
  stest::expect_no_step(d.scene, [&] {
    EXPECT_FALSE(swatch_set_library(d.scene, "[]", true));
    EXPECT_FALSE(swatch_set_tombs(d.scene, "[]"));
  });
  EXPECT_TRUE(read_swatch_library(d.scene).empty());
  EXPECT_TRUE(read_swatch_tombs(d.scene).empty());
}

TEST(SwatchLibrary, StoredFormsReadAlike) {
  const std::string json = R"([{"id":"a","name":"Red","hex":"#FF0000"}])";
  // Plain JSON, base64, base64 with line breaks and no padding, and base64 with stray characters
  // and too much padding. The decoder skips what is not in its alphabet, so all four give the same
  // JSON.
  const char* forms[] = {
      "[{\"id\":\"a\",\"name\":\"Red\",\"hex\":\"#FF0000\"}]",
      "W3siaWQiOiJhIiwibmFtZSI6IlJlZCIsImhleCI6IiNGRjAwMDAifV0=",
      "W3siaWQiOiJhIiwibmFt\nZSI6IlJlZCIsImhleCI6IiN\r\nGRjAwMDAifV0",
      "W3siaWQiOiJhIiwibmFt ZSI6IlJlZCIsI!mhleCI6IiN*GRjAwMDAifV0===",
  };
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    std::string value = form;
    // Single quotes delimit the attribute; the plain form holds none.
    stest::Doc d(with_store("se:swatches", value));
    EXPECT_EQ(read_root_store(d.scene, "swatches"), json);
    const std::vector<SwatchEntry> lib = read_swatch_library(d.scene);
    ASSERT_EQ(lib.size(), 1u);
    EXPECT_EQ(lib[0].id, "a");
    EXPECT_EQ(lib[0].name, "Red");
    EXPECT_EQ(lib[0].hex, "#FF0000");
  }
}

TEST(SwatchLibrary, EntriesAsTheScanFindsThem) {
  stest::Doc d(kEmpty);
  const std::string palette =
      R"([{"id":"a","hex":"#00FF00","gradient":{"stops":[]}} , 5, {"id":"b","name":"x"},)"
      R"({"meta":{"id":"x"},"name":"id","note":"say \"hi\"\t","id" : "z"},)"
      R"({"name":"q\"uote\ttab \u00e9 \ud83d\ude00 \ud800","id":7,"hex":"#abc"}])";
  ASSERT_TRUE(swatch_set_library(d.scene, palette, true));
  const std::vector<SwatchEntry> lib = read_swatch_library(d.scene);
  ASSERT_EQ(lib.size(), 4u);
  EXPECT_EQ(lib[0].id, "a");
  EXPECT_TRUE(lib[0].gradient);
  EXPECT_EQ(lib[0].hex, "#00FF00");
  EXPECT_EQ(lib[0].name, "");
  EXPECT_EQ(lib[1].id, "b");
  EXPECT_FALSE(lib[1].gradient);
  EXPECT_EQ(lib[1].hex, "");
  // Only the entry's own members count: the id inside meta is passed over, and the text "id" after
  // name is a value, not a key.
  EXPECT_EQ(lib[2].id, "z");
  EXPECT_EQ(lib[2].name, "id");
  // A number is not a string, so id 7 reads as empty, but the entry itself is kept.
  EXPECT_EQ(lib[3].id, "");
  EXPECT_EQ(lib[3].name, "q\"uote\ttab \xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD");
  // Written back: the raw object texts, the number between them dropped.
  std::vector<SwatchEntry> with_new = lib;
  // The new entry has no raw text, so it is built from its fields, and the quote in its id has to
  // be escaped.
  with_new.push_back({"n\"1", "#FF0000", "#FF0000", false, {}});
  Transaction tx = d.scene.begin("store");
  tx.set_attr(d.scene.svg_root()->nid, "se:swatches", write_swatch_library(with_new));
  d.scene.commit(tx);
  EXPECT_EQ(swatch_get_library(d.scene),
            R"([{"id":"a","hex":"#00FF00","gradient":{"stops":[]}},{"id":"b","name":"x"},)"
            R"({"meta":{"id":"x"},"name":"id","note":"say \"hi\"\t","id" : "z"},)"
            R"({"name":"q\"uote\ttab \u00e9 \ud83d\ude00 \ud800","id":7,"hex":"#abc"},)"
            R"({"id":"n\"1","name":"#FF0000","hex":"#FF0000"}])");
}

TEST(SwatchLibrary, DamagedTextReadsAsFarAsItGoes) {
  // An object counts from its opening brace, even if the text ends before the closing one, so a
  // cut-off library still gives its last entry. In "[}{]" the stray closing brace is skipped and
  // the opening one counts.
  const std::pair<const char*, size_t> rows[] = {
      {"[", 0},
      {"no array here", 0},
      {"[{\"id\":\"a\"", 1},
      {"[{\"id\":\"a\\\"}]", 1},
      {"[{\"id\":\"a\"}, {\"id\":", 2},
      {"[}{]", 1},
      {"[\"]\", {\"id\":\"a\"}]", 0},
      {"\x01\x02\xFF", 0},
  };
  for (const auto& [text, entries] : rows) {
    SCOPED_TRACE(text);
    stest::Doc d(kEmpty);
    ASSERT_TRUE(swatch_set_library(d.scene, text, true));
    EXPECT_EQ(read_swatch_library(d.scene).size(), entries);
  }
  EXPECT_EQ(json_string_member(R"({"id":"a\u00)", "id"), "au00");
  EXPECT_EQ(json_string_member(R"({"id": 12})", "id"), "");
  EXPECT_EQ(json_string_member(R"({"id")", "id"), "");
  // Two characters carry 12 bits, enough for one byte; a single one carries 6, enough for none.
  EXPECT_EQ(base64_decode_lenient("QQ"), "A");
  EXPECT_EQ(base64_decode_lenient("Q"), "");
}

TEST(SwatchLibrary, Tombs) {
  stest::Doc d(kEmpty);
  ASSERT_TRUE(swatch_set_tombs(d.scene, R"(["#ff0000", "n:c|b|x", 7, "", "\u00e9"])"));
  EXPECT_EQ(read_swatch_tombs(d.scene), (std::set<std::string>{"#FF0000", "N:C|B|X", "\xC3\xA9"}));
}

TEST(SwatchLibrary, NewIds) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string id = new_swatch_id();
    ASSERT_EQ(id.size(), 36u);
    for (size_t k = 0; k < id.size(); ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23) EXPECT_EQ(id[k], '-');
      else EXPECT_TRUE((id[k] >= '0' && id[k] <= '9') || (id[k] >= 'A' && id[k] <= 'F')) << id;
    }
    // The ids have the layout of a random UUID: position 14 holds the version, 4, and position 19
    // the variant, whose top bits 10 leave only 8, 9, A and B.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 64u);
}
