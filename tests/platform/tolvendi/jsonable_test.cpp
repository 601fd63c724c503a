/*
 * Checks how TLJsonable values become JSON text, dictionaries and files, and how TLJsonableUtility
 * and TLClonableUtility bring them back. The Shape type supplies to_json and from_json and can be
 * switched to forms that fail at a chosen stage. Missing paths and non-object dictionaries raise
 * tjsonable_error, while errors of the JSON library and the file system pass through with their
 * own types. Failed writes must leave the folder or the old file unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

#include "platform/platform_test_util.h"
#include "platform/tolvendi/jsonable.h"

namespace tolvendi {
namespace {

using nlohmann::ordered_json;

// A value whose JSON shape is chosen by the test: an object, an array or a
// single value, and whose encoding can be made to fail.
struct Shape : TLJsonable<Shape> {
  // Selects the branch of to_json. Decoding gives object back, so only that kind can compare equal
  // after a round trip.
  enum Kind { object, array, single, unencodable } kind = object;
  std::string name = "a/b";
  double size = 2.5;
  bool operator==(const Shape&) const = default;
};

// ordered_json keeps the order of insertion, and the exact strings expected below depend on name,
// size, kind.
void to_json(ordered_json& j, const Shape& s) {
  switch (s.kind) {
    case Shape::object:
      j = ordered_json{{"name", s.name}, {"size", s.size}, {"kind", "object"}};
      break;
    case Shape::array:
      j = ordered_json::array({s.name, s.size});
      break;
    case Shape::single:
      j = s.size;
      break;
    case Shape::unencodable:
      // These bytes are not UTF-8. Building the value works; the type_error comes later, when the
      // library turns it into text.
      j = ordered_json{{"name", std::string("\xff\xfe")}};
      break;
  }
}

// at() throws when j is not an object or lacks the key, and get throws on a wrong type, which
// gives the tests their decoding errors. The "kind" text is ignored.
void from_json(const ordered_json& j, Shape& s) {
  s.name = j.at("name").get<std::string>();
  s.size = j.at("size").get<double>();
  s.kind = Shape::object;
}

Shape shaped(Shape::Kind k) {
  Shape s;
  s.kind = k;
  return s;
}

// Answers false both when nothing is thrown and when the case differs. Exceptions of other types
// leave the function and fail the test.
bool throws_case(const std::function<void()>& f, tjsonable_error::Case c) {
  try {
    f();
  } catch (const tjsonable_error& e) {
    return e.value() == c;
  }
  return false;
}

TEST(Jsonable, EncodingsKeepTheTypesKeyOrderAndEscapeSlashes) {
  const Shape s;
  EXPECT_EQ(s.to_json_data(), R"({"name":"a\/b","size":2.5,"kind":"object"})");
  EXPECT_EQ(s.to_json(), s.to_json_data());
  EXPECT_EQ(s.to_json_pretty(), "{\n  \"name\": \"a\\/b\",\n  \"size\": 2.5,\n  \"kind\": \"object\"\n}");
  EXPECT_EQ(s.description(), s.to_json());
  const TLJsonDictionary d = s.to_json_dict();
  EXPECT_EQ(d.at("name"), "a/b");
  EXPECT_EQ(d.at("size"), 2.5);
}

TEST(Jsonable, ErrorCasesCompareAndHash) {
  const tjsonable_error a(tjsonable_error::url_missing), b(tjsonable_error::json_serialize);
  EXPECT_EQ(a, tjsonable_error(tjsonable_error::url_missing));
  EXPECT_FALSE(a == b);
  // The repeated a must be dropped, which needs the hash and the equality to agree.
  EXPECT_EQ(std::unordered_set<tjsonable_error>({a, b, a}).size(), 2u);
}

TEST(Jsonable, DictionaryOfANonObjectFailsWithJsonSerialize) {
  for (Shape::Kind k : {Shape::array, Shape::single}) {
    SCOPED_TRACE(k);
    // The array ["a/b", 2.5] and the bare 2.5 are valid JSON, but neither has keys to make a
    // dictionary from.
    EXPECT_TRUE(throws_case([&] { shaped(k).to_json_dict(); }, tjsonable_error::json_serialize));
  }
}

TEST(Jsonable, MissingUrlFailsBeforeEncodingAndTouchesNothing) {
  test::TempFolder tmp;
  const Shape bad = shaped(Shape::unencodable);
  // The value cannot be encoded either, so getting url_missing shows that the path is checked
  // first.
  EXPECT_TRUE(throws_case([&] { bad.to_json_url(std::nullopt); }, tjsonable_error::url_missing));
  EXPECT_TRUE(throws_case([&] { bad.to_json_url_pretty(std::nullopt); }, tjsonable_error::url_missing));
  EXPECT_THROW(bad.to_json_url(tmp.path() / "x.json"), nlohmann::json::type_error) << "encoding errors pass on";
  // Unlike the writing calls, description() does not throw here but answers an empty text.
  EXPECT_EQ(bad.description(), "");
  Shape nan;
  nan.size = std::nan("");
  // The JSON library itself would write NaN as null, so without a check of its own the write would
  // succeed and lose the number.
  EXPECT_THROW(nan.to_json_url(tmp.path() / "nan.json"), TLGenericError) << "JSON cannot hold NaN";
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(Jsonable, FileRoundTripAndReadErrors) {
  test::TempFolder tmp;
  const auto file = tmp.path() / "shape.json";
  Shape s;
  s.name = "caf\u00e9";
  s.to_json_url(file);
  EXPECT_EQ(TLJsonableUtility::from_json_url<Shape>(file), s);
  s.size = 7;
  s.to_json_url_pretty(file);
  EXPECT_EQ(TLJsonableUtility::from_json_url<Shape>(file), s);

  EXPECT_TRUE(throws_case([&] { TLJsonableUtility::from_json_url<Shape>(std::nullopt); }, tjsonable_error::url_missing));
  // A path to no file counts as a missing url; a folder, tested last, is a file system error.
  EXPECT_TRUE(throws_case([&] { TLJsonableUtility::from_json_url<Shape>(tmp.path() / "none.json"); },
                          tjsonable_error::url_missing));
  test::spit(tmp.path() / "bad.json", "{\"name\": ");
  EXPECT_THROW(TLJsonableUtility::from_json_url<Shape>(tmp.path() / "bad.json"), nlohmann::json::parse_error);
  test::spit(tmp.path() / "wrong.json", "{\"name\": 3, \"size\": 1}");
  EXPECT_THROW(TLJsonableUtility::from_json_url<Shape>(tmp.path() / "wrong.json"), nlohmann::json::type_error);
  EXPECT_THROW(TLJsonableUtility::from_json_url<Shape>(tmp.path()), std::filesystem::filesystem_error);
}

TEST(Jsonable, InterruptedWriteKeepsTheOldFile) {
  test::TempFolder tmp;
  const auto file = tmp.path() / "shape.json";
  const Shape small;
  small.to_json_url(file);
  const std::string before = test::slurp(file);
  Shape big;
  // 8192 bytes of name alone exceed the 4096 allowed below, so neither the compact nor the pretty
  // form fits.
  big.name.assign(8192, 'x');
  {
    test::FileSizeLimit limit(4096);
    EXPECT_THROW(big.to_json_url(file), std::filesystem::filesystem_error);
    EXPECT_THROW(big.to_json_url_pretty(file), std::filesystem::filesystem_error);
  }
  // The old bytes must be whole, so a writer that truncated the target before writing would fail
  // here.
  EXPECT_EQ(test::slurp(file), before);
  EXPECT_EQ(TLJsonableUtility::from_json_url<Shape>(file), small);
}

TEST(Jsonable, CloneIsADeepCopyOrNone) {
  Shape s;
  s.name = "original";
  const std::optional<Shape> c = TLClonableUtility::clone(s);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, s);
  // This one fails while encoding. The array on the next line encodes, then fails in from_json,
  // where at("name") needs an object.
  EXPECT_EQ(TLClonableUtility::clone(shaped(Shape::unencodable)), std::nullopt);
  EXPECT_EQ(TLClonableUtility::clone(shaped(Shape::array)), std::nullopt) << "decoding fails";
}

}  // namespace
}  // namespace tolvendi
