// The user pattern store over an in-memory defaults store: loading, the
// unreadable value kept aside, removal and the thumbnail text and picture.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "palettes/patterns/user_pattern_store.h"
#include "platform/qt/user_defaults.h"

namespace {

// A complete stored record with its ten keys. The numbers are written as 0.0 and 8.0 on purpose: a
// JSON integer would dump as "0", and the comparison of the saved text further down would fail.
nlohmann::json user_store_record(const std::string& id) {
  return {{"id", id}, {"name", "N " + id}, {"markup", "<rect width=\"4\" height=\"4\" fill=\"#ff0000\"/>"},
          {"defs", ""}, {"x", 0.0}, {"y", 0.0}, {"w", 8.0}, {"h", 8.0},
          {"children", {{"rect", "x", "0", "y", "0", "width", "4", "height", "4", "fill", "#000000"}}},
          {"imageHref", ""}};
}

}  // namespace

// Decoding is all or nothing. One bad record among two gives an empty list, not a list of one,
// while an unknown key does no harm.
TEST(UserPatternStore, LoadsOnlyWhatDecodesWhole) {
  struct Case {
    const char* name;
    std::string stored;  // "" for no value
    size_t count;
  };
  nlohmann::json lacking = nlohmann::json::array({user_store_record("a"), user_store_record("b")});
  // The other record stays complete, so a count of 0 shows that it is given up together with the
  // faulty one.
  lacking[1].erase("imageHref");
  nlohmann::json wrongType = nlohmann::json::array({user_store_record("a")});
  // Text is not converted to a number, even when it would read as one.
  wrongType[0]["w"] = "8";
  nlohmann::json extra = nlohmann::json::array({user_store_record("a"), user_store_record("b")});
  extra[0]["colour"] = "red";
  const std::vector<Case> cases = {
      {"no value", "", 0},
      {"two records", nlohmann::json::array({user_store_record("a"), user_store_record("b")}).dump(), 2},
      {"one record lacks a key", lacking.dump(), 0},
      {"a number as text", wrongType.dump(), 0},
      {"not an array", user_store_record("a").dump(), 0},
      {"not JSON", "{oops", 0},
      {"an extra key", extra.dump(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::UserDefaults defaults("");
    // The "no value" case leaves the key unset, which differs from storing an empty text; value_or
    // below maps the unset key back to "".
    if (!c.stored.empty()) defaults.set_data(VXMUserPatternStore::kKey, c.stored);
    VXMUserPatternStore store(defaults);
    EXPECT_EQ(store.patterns().size(), c.count);
    EXPECT_EQ(defaults.data(VXMUserPatternStore::kKey).value_or(""), c.stored) << "loading writes nothing";
  }
}

TEST(UserPatternStore, RemoveDropsEveryMatchAndRewritesTheTenKeys) {
  platform::UserDefaults defaults("");
  // The two matches stand on either side of the record that stays, so removing just the first or
  // just neighbouring ones would show.
  nlohmann::json stored = nlohmann::json::array({user_store_record("a"), user_store_record("b"), user_store_record("a")});
  stored[1]["colour"] = "red";
  defaults.set_data(VXMUserPatternStore::kKey, stored.dump());
  VXMUserPatternStore store(defaults);
  int changes = 0;
  store.addListener([&] { ++changes; });
  store.remove("a");
  ASSERT_EQ(store.patterns().size(), 1u);
  EXPECT_EQ(store.patterns()[0].id, "b");
  // One call gives one notification, although two records went.
  EXPECT_EQ(changes, 1);
  const nlohmann::json written = nlohmann::json::parse(defaults.data(VXMUserPatternStore::kKey).value());
  ASSERT_EQ(written.size(), 1u);
  // Saving builds the record anew from the decoded fields, so a key the store does not know is
  // lost on the first save.
  EXPECT_EQ(written[0].size(), 10u) << "the extra key is dropped";
  // JSON equality compares numbers by value and would take 0 for 0.0. The text comparison after it
  // is the stricter one and also fixes the form without spaces.
  EXPECT_EQ(written[0], user_store_record("b"));
  EXPECT_EQ(defaults.data(VXMUserPatternStore::kKey).value(), nlohmann::json::array({user_store_record("b")}).dump())
      << "compact form";

  // An id not in the list still rewrites the (unchanged) list.
  defaults.set_data(VXMUserPatternStore::kKey, "[]");
  // The stored value was replaced without the store's knowledge. Saving writes the list held in
  // memory and does not read the key again, so the one remaining record comes back.
  store.remove("zzz");
  EXPECT_EQ(nlohmann::json::parse(defaults.data(VXMUserPatternStore::kKey).value()).size(), 1u);
  // The value decoded when the store was made, so there was nothing to keep aside.
  EXPECT_FALSE(defaults.contains(VXMUserPatternStore::kUnreadableKey));
}

// The copy has to be made before the new list goes over the old value, otherwise the data that
// could not be read would be lost for good.
TEST(UserPatternStore, AnUnreadableValueIsKeptAsideBeforeTheNextSave) {
  platform::UserDefaults defaults("");
  // Valid JSON, but the id is a number and the other keys are missing, so it fails in decoding and
  // not in parsing.
  defaults.set_data(VXMUserPatternStore::kKey, "[{\"id\":1}]");
  VXMUserPatternStore store(defaults);
  EXPECT_TRUE(store.patterns().empty());
  EXPECT_FALSE(defaults.contains(VXMUserPatternStore::kUnreadableKey)) << "nothing moves until a save";
  // Removing an unknown id still saves, which is what sets off the copying.
  store.remove("x");
  EXPECT_EQ(defaults.data(VXMUserPatternStore::kUnreadableKey).value_or(""), "[{\"id\":1}]");
  EXPECT_EQ(defaults.data(VXMUserPatternStore::kKey).value_or(""), "[]");
  // Kept once: a later save leaves the copy alone.
  defaults.set_data(VXMUserPatternStore::kUnreadableKey, "copied");
  // The marker text stored just before would be replaced if this save made the copy again.
  store.save();
  EXPECT_EQ(defaults.data(VXMUserPatternStore::kUnreadableKey).value_or(""), "copied");
}

// The two answers are independent. In these rows applying needs a width above 0 and either
// children or an image; the thumbnail needs markup. So the image-only row can be applied without a
// picture, and the row with markup alone has a picture but can't be applied.
TEST(UserPatternStore, ApplicabilityAndThumbnails) {
  struct Case {
    const char* name;
    VXMUserPattern p;
    bool applicable;
    bool thumbnail;
  };
  const std::string red = "<rect width=\"4\" height=\"4\" fill=\"#ff0000\"/>";
  // Each row has its own id because thumbnails are cached by id; a shared one would hand a later
  // row the picture of an earlier row.
  const std::vector<Case> cases = {
      {"markup and children", {"a", "", red, "", 0, 0, 8, 8, {{"rect"}}, ""}, true, true},
      {"w 0", {"b", "", red, "", 0, 0, 0, 8, {{"rect"}}, ""}, false, false},
      {"image only, no markup", {"c", "", "", "", 0, 0, 8, 8, {}, "data:image/png;base64,AA=="}, true, false},
      {"neither children nor image", {"d", "", red, "", 0, 0, 8, 8, {}, ""}, false, true},
      {"tiny width", {"e", "", "", "", 0, 0, 0.004, 5, {{"rect"}}, ""}, true, false},
  };
  platform::UserDefaults defaults("");
  VXMUserPatternStore store(defaults);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.p.isApplicable(), c.applicable);
    EXPECT_EQ(store.thumbnail(c.p) != nullptr, c.thumbnail);
  }
  // A tile of 10 by 5 in a 64 by 64 picture. "meet" scales it by 6.4 to 64 by 32 and centres it,
  // so the tile keeps its proportions. Coordinates keep at least one decimal, hence "10.0".
  VXMUserPattern p{"a", "", red, "<linearGradient id=\"g\"/>", 0, 0, 10, 5, {}, ""};
  EXPECT_EQ(VXMUserPatternStore::thumbnailSVG(p),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "viewBox=\"0.0 0.0 10.0 5.0\" width=\"64\" height=\"64\" preserveAspectRatio=\"xMidYMid meet\">"
            "<defs><linearGradient id=\"g\"/></defs>" + red + "</svg>");
  p.x = 0.5;
  EXPECT_NE(VXMUserPatternStore::thumbnailSVG(p).find("viewBox=\"0.5 0.0 10.0 5.0\""), std::string::npos);

  // A 64 × 64 PNG, cached by id alone.
  const VXMUserPatternStore::Png first = store.thumbnail(cases[0].p);
  ASSERT_TRUE(first);
  // A PNG starts with an 8-byte signature, then 4 bytes of length and 4 of chunk type, so the
  // width is at byte 16 and the height at byte 20. The reads below go up to byte 23.
  ASSERT_GT(first->size(), 24u);
  // PNG stores these numbers with the highest byte first: 0, 0, 0, 64 reads as 64.
  const auto be32 = [&](size_t at) {
    return (int((*first)[at]) << 24) | (int((*first)[at + 1]) << 16) | (int((*first)[at + 2]) << 8) | int((*first)[at + 3]);
  };
  EXPECT_EQ(be32(16), 64);
  EXPECT_EQ(be32(20), 64);
  VXMUserPattern changed = cases[0].p;
  changed.markup = "<circle r=\"2\"/>";
  // Same id with other markup gives the very same picture, so a change of markup alone does not
  // redraw it.
  EXPECT_EQ(store.thumbnail(changed), first);
}
