// The stored JSON forms of the value types the engines, the controller and
// the palettes exchange: round trips, defaults, all-or-nothing decoding,
// key order and the derived answers (allIds, hasScatterOptions,
// engineDictionary, the lenient hatch reader).
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "engines/values/asset_defs.h"
#include "engines/values/gradient_payload.h"
#include "engines/values/layer_rows.h"
#include "engines/values/layout_snapshot.h"

using nlohmann::json;

namespace {

// A snapshot of one master and one spread of two pages; the second page has
// neither masterId nor thumbnailRevision.
json snapshotJSON() {
  // Parses afresh on every call and returns by value, so a test may spoil its copy without
  // touching another's. The "undeclared" key belongs to no field; it is there to show that
  // decoding passes over unknown keys. The master has no basedOn, which gives a third empty
  // optional to check.
  return json::parse(R"({
    "masters": [{"id": "m1", "name": "Body", "prefix": "A", "pageCount": 2}],
    "spreads": [{"id": "s1", "pages": [
      {"id": "p1", "index": 0, "name": "1", "widthPt": 612, "heightPt": 792, "masterId": "m1",
       "masterPrefix": "A", "side": "left", "margins": {"top": 36, "bottom": 36, "inside": 40, "outside": 30},
       "columns": 2, "gutterPt": 12.5, "thumbnailRevision": 7},
      {"id": "p2", "index": 1, "name": "2", "widthPt": 612, "heightPt": 792,
       "masterPrefix": "", "side": "right", "margins": {"top": 0, "bottom": 0, "inside": 0, "outside": 0},
       "columns": 1, "gutterPt": 0}]}],
    "currentPageIndex": 1,
    "editingMasterId": "m1",
    "facingPages": true,
    "undeclared": "ignored"
  })");
}

}  // namespace

// Decodes the sample, looks at chosen fields, encodes it and decodes the result again. The later
// blocks change one thing at a time and compare with the first decode, so they rely on it being
// right.
TEST(LayoutSnapshot, DecodesEncodesAndComparesFieldByField) {
  const std::optional<VXMLayoutSnapshot> s = VXMLayoutSnapshot::fromJSON(snapshotJSON());
  ASSERT_TRUE(s);
  // Stops the test here if the count is off, because the lines below index into the list.
  ASSERT_EQ(s->spreads.size(), 1u);
  const VXMLayoutPage& p2 = s->spreads[0].pages[1];
  EXPECT_FALSE(p2.masterId);
  EXPECT_FALSE(p2.thumbnailRevision);
  EXPECT_EQ(p2.side, VXMLayoutPageSide::right);
  EXPECT_EQ(s->spreads[0].pages[0].margins.inside, 40);
  EXPECT_EQ(s->masters[0].basedOn, std::nullopt);

  // Encoding leaves the empty optionals out and reads back equal.
  const json written = json::parse(s->toJSONText());
  const json& page2 = written["spreads"][0]["pages"][1];
  EXPECT_FALSE(page2.contains("masterId"));
  EXPECT_FALSE(page2.contains("thumbnailRevision"));
  EXPECT_FALSE(written["masters"][0].contains("basedOn"));
  EXPECT_FALSE(written.contains("undeclared"));
  // Both sides are optionals. A failed decode would be empty and so differ from s, which is known
  // to hold a value.
  EXPECT_EQ(VXMLayoutSnapshot::fromJSON(written), s);
  // Fields are written in declaration order.
  std::vector<std::string> keys;
  // ordered_json keeps the order in which keys were inserted. The plain json type sorts its keys,
  // so parsing the text into it, as above, could not show the written order.
  const nlohmann::ordered_json top = s->toJSON();
  for (auto it = top.begin(); it != top.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"masters", "spreads", "currentPageIndex", "editingMasterId", "facingPages"}));

  // Key order in the text does not matter; one thumbnail revision does.
  json reordered = json::object();
  for (const char* k : {"facingPages", "editingMasterId", "currentPageIndex", "spreads", "masters"})
    reordered[k] = snapshotJSON()[k];
  EXPECT_EQ(VXMLayoutSnapshot::fromJSON(reordered), s);
  json other = snapshotJSON();
  // The sample has 7 here, so this one number, two levels down in a page, must be enough to make
  // the snapshots unequal.
  other["spreads"][0]["pages"][0]["thumbnailRevision"] = 8;
  EXPECT_NE(VXMLayoutSnapshot::fromJSON(other), s);

  // An absent editingMasterId differs from an empty one.
  json absent = snapshotJSON(), empty = snapshotJSON();
  // Erasing the key gives an optional without a value; the next line gives one that holds an empty
  // string. std::optional compares these as unequal, and the decoder must not fold one into the
  // other.
  absent.erase("editingMasterId");
  empty["editingMasterId"] = "";
  EXPECT_NE(VXMLayoutSnapshot::fromJSON(absent), VXMLayoutSnapshot::fromJSON(empty));
  EXPECT_EQ(VXMLayoutSnapshot::fromJSON(absent)->editingMasterId, std::nullopt);
}

// Covers faults at every level of the tree: top-level keys, a master, a page and a page's margins.
// The untouched sample decodes in the test above, so a refusal here comes from the single edit
// made by the case.
TEST(LayoutSnapshot, OneBadValueAnywhereFailsTheWholeSnapshot) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; each gets the
    // document to spoil by reference.
    void (*spoil)(json&);
  } cases[] = {
      {"side with a capital", [](json& j) { j["spreads"][0]["pages"][1]["side"] = "Right"; }},
      {"empty side", [](json& j) { j["spreads"][0]["pages"][0]["side"] = ""; }},
      {"missing margin", [](json& j) { j["spreads"][0]["pages"][0]["margins"].erase("outside"); }},
      {"index as text", [](json& j) { j["spreads"][0]["pages"][0]["index"] = "0"; }},
      {"fractional index", [](json& j) { j["spreads"][0]["pages"][0]["index"] = 0.5; }},
      {"missing masterPrefix", [](json& j) { j["spreads"][0]["pages"][1].erase("masterPrefix"); }},
      {"master without name", [](json& j) { j["masters"][0].erase("name"); }},
      {"basedOn a number", [](json& j) { j["masters"][0]["basedOn"] = 3; }},
      {"facingPages missing", [](json& j) { j.erase("facingPages"); }},
      {"spreads not a list", [](json& j) { j["spreads"] = json::object(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes a new copy for each case, so that the edits do not pile up.
    json j = snapshotJSON();
    c.spoil(j);
    EXPECT_FALSE(VXMLayoutSnapshot::fromJSON(j));
  }
  // Malformed or empty text must come back as an empty optional and not as an exception from the
  // JSON parser.
  EXPECT_FALSE(VXMLayoutSnapshot::fromJSONText("{not json"));
  EXPECT_FALSE(VXMLayoutSnapshot::fromJSONText(""));
  // A null optional is empty, a whole number written with a point is an Int.
  json j = snapshotJSON();
  j["editingMasterId"] = nullptr;
  // The JSON library holds 1.0 as a floating-point value, yet it is accepted for an integer field
  // because it has no fraction. The index 0.5 among the cases above is refused.
  j["currentPageIndex"] = 1.0;
  ASSERT_TRUE(VXMLayoutSnapshot::fromJSON(j));
  EXPECT_EQ(VXMLayoutSnapshot::fromJSON(j)->editingMasterId, std::nullopt);
}

// Snapshot text decodes exactly as its JSON tree does, whichever reader takes
// it: the plain written form, unusual but valid forms, and spoiled ones.
TEST(LayoutSnapshot, TextDecodesAsItsTree) {
  json plain = snapshotJSON();
  // What remains holds only declared keys, as in the text toJSONText writes. A text with the extra
  // key is a case of its own further down.
  plain.erase("undeclared");
  json big = plain;
  json& pages = big["spreads"][0]["pages"];
  // Adds 298 pages to the two already there, for the 300 counted at the end of the test.
  for (int i = 2; i < 300; ++i) {
    // Copies one of the first two pages in turn, so pages with and without masterId alternate. It
    // has to be a copy: push_back may move the array's storage, which would leave a reference to
    // an element dangling.
    json p = pages[i % 2];
    // Puts a two-byte letter and a quote mark into the id. dump writes the quote as \", so the
    // text reader has to undo an escape and not just copy the bytes between the quotes.
    p["id"] = "p\u00e9\"" + std::to_string(i);
    p["index"] = i;
    // Gives widths with several decimals, such as 612.252 for i = 2, so the number parsing of both
    // routes must agree to the last bit.
    p["widthPt"] = 612.25 + i * 1e-3;
    p["heightPt"] = -1.5e3;
    p["margins"]["inside"] = i;
    // Mixes null optionals with present and missing ones: page 3 gets a null revision, page 5 a
    // null masterId and page 15 both.
    if (i % 3 == 0) p["thumbnailRevision"] = nullptr;
    if (i % 5 == 0) p["masterId"] = nullptr;
    pages.push_back(p);
  }
  // Carries the values the sample lacks: a basedOn, an empty name and a page count of zero.
  big["masters"].push_back({{"id", "m2"}, {"name", ""}, {"prefix", "B"}, {"pageCount", 0}, {"basedOn", "m1"}});
  // Comes after the loop for a reason: growing the spreads list may move its elements, and the
  // pages reference points into the first of them.
  big["spreads"].push_back({{"id", "s2"}, {"pages", json::array()}});

  // Edits a copy of the plain snapshot and returns its text. An object tree cannot hold a repeated
  // key, so the cases with repeated keys splice strings instead: substr(1) drops the opening brace
  // to let another start be put in front, and cutting the last character lets a further key be
  // added at the end.
  auto edited = [&](void (*edit)(json&)) {
    json j = plain;
    edit(j);
    return j.dump();
  };
  // Only texts are listed, with no expected answer beside them. The unsigned case is 2^63, one
  // more than the largest signed 64-bit integer, so it tests what happens to a number that does
  // not fit. The cut-short and doubled texts are not valid JSON at all.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"plain", plain.dump()},
      {"plain, spaced", plain.dump(2)},
      {"written back", VXMLayoutSnapshot::fromJSON(plain)->toJSONText()},
      {"many pages", big.dump()},
      {"undeclared key", snapshotJSON().dump()},
      {"undeclared key in a page", edited([](json& j) { j["spreads"][0]["pages"][0]["extra"] = {1, {{"a", 2}}}; })},
      {"no lists", edited([](json& j) { j["masters"] = json::array(), j["spreads"] = json::array(); })},
      {"null optional", edited([](json& j) { j["editingMasterId"] = nullptr; })},
      {"whole float as Int", edited([](json& j) { j["spreads"][0]["pages"][0]["columns"] = 3.0; })},
      {"unsigned Int", edited([](json& j) { j["currentPageIndex"] = uint64_t(1) << 63; })},
      {"Int as Double", edited([](json& j) { j["spreads"][0]["pages"][0]["gutterPt"] = 4; })},
      {"null required", edited([](json& j) { j["masters"][0]["name"] = nullptr; })},
      {"null margins", edited([](json& j) { j["spreads"][0]["pages"][0]["margins"] = nullptr; })},
      {"margins a list", edited([](json& j) { j["spreads"][0]["pages"][0]["margins"] = {1, 2, 3, 4}; })},
      {"page a number", edited([](json& j) { j["spreads"][0]["pages"][1] = 2; })},
      {"missing margin", edited([](json& j) { j["spreads"][0]["pages"][0]["margins"].erase("top"); })},
      {"missing page key", edited([](json& j) { j["spreads"][0]["pages"][1].erase("side"); })},
      {"missing spread id", edited([](json& j) { j["spreads"][0].erase("id"); })},
      {"bad side", edited([](json& j) { j["spreads"][0]["pages"][1]["side"] = "Right"; })},
      {"fractional Int", edited([](json& j) { j["masters"][0]["pageCount"] = 2.5; })},
      {"boolean as text", edited([](json& j) { j["facingPages"] = "true"; })},
      {"masters an object", edited([](json& j) { j["masters"] = json::object(); })},
      {"top level list", "[" + plain.dump() + "]"},
      {"repeated key, last good", R"({"currentPageIndex": "x", )" + plain.dump().substr(1)},
      {"repeated list, the last holds",
       R"({"spreads": [{"id": "s0", "pages": []}], "masters": [{"id": "m0", "name": "", "prefix": "", "pageCount": 0}], )" +
           plain.dump().substr(1)},
      {"repeated key, last bad", plain.dump().substr(0, plain.dump().size() - 1) + R"(, "facingPages": 0})"},
      {"two objects", plain.dump() + plain.dump()},
      {"trailing text", plain.dump() + " x"},
      {"cut short", plain.dump().substr(0, 200)},
      {"empty", ""},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    // The arguments ask for no callback and no exceptions: bad text then yields a discarded value,
    // which the next statement turns into an empty optional. For a repeated key the tree keeps the
    // last value, so the text reader has to do the same.
    const json tree = json::parse(text, nullptr, false);
    const std::optional<VXMLayoutSnapshot> expected =
        tree.is_discarded() ? std::nullopt : VXMLayoutSnapshot::fromJSON(tree);
    // Requires agreement only. If both readers refused a good text this would still pass, which is
    // why the last lines of the test pin one accepted and one refused text.
    EXPECT_EQ(VXMLayoutSnapshot::fromJSONText(text), expected);
  }
  // The cases above include both answers.
  EXPECT_TRUE(VXMLayoutSnapshot::fromJSONText(big.dump()));
  EXPECT_EQ(VXMLayoutSnapshot::fromJSONText(big.dump())->spreads[0].pages.size(), 300u);
  EXPECT_FALSE(VXMLayoutSnapshot::fromJSONText(edited([](json& j) { j["facingPages"] = "true"; })));
}

// The order is the layer's own id, its pair_id if it has one, then each child with its whole
// subtree: G, P, A, A1, B. A1 comes before B because A's subtree is finished first. The lone layer
// has no pair_id and adds nothing for it.
TEST(LayerRows, AllIdsAreDepthFirstWithThePairAfterTheOwnId) {
  VXMLayerObject lone{.id = "L"};
  EXPECT_EQ(lone.allIds(), std::vector<std::string>{"L"});

  VXMLayerObject a1{.id = "A1"};
  VXMLayerObject a{.id = "A", .children = {a1}};
  VXMLayerObject b{.id = "B"};
  VXMLayerObject group{.id = "G", .isGroup = true, .children = {a, b}, .pair_id = "P"};
  EXPECT_EQ(group.allIds(), (std::vector<std::string>{"G", "P", "A", "A1", "B"}));

  // A flag deep in the tree makes two layers unequal.
  VXMLayer one{.name = "Layer 1", .color = {}, .objects = {group}, .thumb = {}};
  // The copy must reach down through the nested children. Were they shared, the flag set below
  // would show in both layers and they would still compare equal.
  VXMLayer two = one;
  // Walks from G to A to A1, the deepest object of the tree.
  two.objects[0].children[0].children[0].parent_locked = true;
  EXPECT_NE(one, two);
}

namespace {

json brushRequired() {
  // Holds the eleven keys a brush cannot do without; the test below removes them one at a time.
  // Keys with a default, such as count or rot_style, are absent.
  return json::parse(R"({"id": "b1", "name": "Ink", "markup": "<path d='M0 0L10 0'/>", "x": 0, "y": -1,
                         "w": 10, "h": 2, "spacing": 4, "scale": 1.5, "follow": true, "preset": false})");
}

}  // namespace

TEST(BrushDef, RequiredKeysAloneTakeTheDefaults) {
  const std::optional<VXMBrushDef> b = VXMBrushDef::fromJSON(brushRequired());
  ASSERT_TRUE(b);
  // Begins with the defaults and sets only what the sample has differently. x, follow and preset
  // are not assigned, so the comparison also pins their defaults to 0, true and false.
  VXMBrushDef expected;
  expected.id = "b1";
  expected.name = "Ink";
  expected.markup = "<path d='M0 0L10 0'/>";
  expected.y = -1;
  expected.w = 10;
  expected.h = 2;
  expected.spacing = 4;
  expected.scale = 1.5;
  EXPECT_EQ(*b, expected);
  EXPECT_FALSE(b->hasScatterOptions());

  // Each required key is required; a mistyped defaulted key fails; null takes the default.
  for (const char* key : {"id", "name", "markup", "x", "y", "w", "h", "spacing", "scale", "follow", "preset"}) {
    SCOPED_TRACE(key);
    json j = brushRequired();
    j.erase(key);
    EXPECT_FALSE(VXMBrushDef::fromJSON(j));
  }
  json mistyped = brushRequired();
  // A wrong type under a key that has a default is an error. The default stands in for a missing
  // or null value, not for a bad one.
  mistyped["count"] = "12";
  EXPECT_FALSE(VXMBrushDef::fromJSON(mistyped));
  json nulled = brushRequired();
  nulled["rot_style"] = nullptr;
  ASSERT_TRUE(VXMBrushDef::fromJSON(nulled));
  EXPECT_EQ(VXMBrushDef::fromJSON(nulled)->rot_style, "off");
}

TEST(BrushDef, EncodesAllKeysWithTheSeedBeforeTheVelocitiesAndRoundTrips) {
  VXMBrushDef b = *VXMBrushDef::fromJSON(brushRequired());
  // These three are moved off their defaults, since a key lost in writing or reading would
  // otherwise be filled in with the same value and go unnoticed.
  b.markups = {"<a/>", "<b/>"};
  b.seed = 9;
  b.size_velocity = 0.25;
  const nlohmann::ordered_json j = b.toJSON();
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // Has to stop the test on a wrong count, because the lines below step back four from the end and
  // read index 26.
  ASSERT_EQ(keys.size(), 31u);
  const std::vector<std::string> tail(keys.end() - 4, keys.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"seed", "size_velocity", "opacity_velocity", "spacing_velocity"}));
  // The four keys of the tail take the places 27 to 30, so this is the key directly in front of
  // the seed.
  EXPECT_EQ(keys[26], "opacity_jitter");
  EXPECT_EQ(VXMBrushDef::fromJSONText(j.dump()), b);
}

// Changes a default brush in one respect per case. Rotation jitter, rotation step, count, fit and
// seed do not make it a scatter brush by themselves, while a changed mode, fade end, offset
// jitter, velocity or rotation centre does. The velocity of -1 shows that a negative value counts
// too.
TEST(BrushDef, ScatterOptionsLookOnlyAtTheirOwnFields) {
  struct Case {
    const char* what;
    void (*change)(VXMBrushDef&);
    bool scatter;
  } cases[] = {
      {"rotation style", [](VXMBrushDef& b) { b.rot_style = "rotate"; }, true},
      {"rotation jitter", [](VXMBrushDef& b) { b.rot_jitter = 15; }, false},
      {"rotation step", [](VXMBrushDef& b) { b.rot_step = 3; }, false},
      {"count and fit",
       [](VXMBrushDef& b) {
         b.count = 3;
         b.adjust_fit = 2;
       },
       false},
      {"seed", [](VXMBrushDef& b) { b.seed = 42; }, false},
      {"spacing mode", [](VXMBrushDef& b) { b.space_type = "fit"; }, true},
      {"cycle", [](VXMBrushDef& b) { b.cycle = "random"; }, true},
      {"fade end", [](VXMBrushDef& b) { b.fade_end = 0.5; }, true},
      {"offset jitter", [](VXMBrushDef& b) { b.offset_jitter = 1; }, true},
      {"spacing velocity", [](VXMBrushDef& b) { b.spacing_velocity = -1; }, true},
      {"rotation centre y", [](VXMBrushDef& b) { b.rot_center_y = 49; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VXMBrushDef b;
    c.change(b);
    EXPECT_EQ(b.hasScatterOptions(), c.scatter);
  }
}

// The engine's form is the stored form without the eight keys listed below: 31 keys less 8 leaves
// the 23 that are counted.
TEST(BrushDef, EngineDictionaryLeavesOutWhatTheEngineDoesNotTake) {
  VXMBrushDef b = *VXMBrushDef::fromJSON(brushRequired());
  nlohmann::ordered_json d = b.engineDictionary();
  for (const char* key : {"name", "x", "y", "w", "h", "preset", "defs", "markups"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(d.contains(key));
  }
  EXPECT_EQ(d.begin().key(), "id");
  // Counted before d["seed"] is read, because operator[] on a json that is not const inserts a
  // missing key and would change the size.
  EXPECT_EQ(d.size(), 23u);
  EXPECT_EQ(d["seed"], 1);
  // The markups key depends on the content: it is left out while the list is empty, as checked
  // above, and written once there is an entry.
  b.markups = {"<a/>"};
  EXPECT_EQ(b.engineDictionary()["markups"], nlohmann::ordered_json::array({"<a/>"}));
}

// Contrasts two readers of one type. fromJSON refuses a hatch that lacks its angle; fromDictionary
// asks only for a non-empty markup and replaces what it cannot use with a default.
TEST(HatchDef, StrictJSONRoundTripsAndTheDictionaryReaderIsLenient) {
  // Designated initialisers must follow the order in which the members are declared, so moving a
  // member in the struct means moving it here as well.
  VXMHatchDef h{.id = "h1", .markup = "<line/>", .markups = {"<a/>"}, .x = 1, .y = 2, .w = 3, .h = 4, .count = 2,
                .preset = "lines", .spacing = 5, .scale = 2, .angle = 45};
  EXPECT_EQ(VXMHatchDef::fromJSONText(h.toJSON().dump()), h);
  json missing = json::parse(h.toJSON().dump());
  missing.erase("angle");
  EXPECT_FALSE(VXMHatchDef::fromJSON(missing));

  struct Case {
    const char* what;
    const char* dictionary;
    // Empty where the reader must refuse the dictionary. The row with the empty markup has good
    // values under all its other keys, so the markup alone is the cause. Elsewhere, a count given
    // as "7" is not read as digits and falls back to 1, -2.9 is cut towards zero to -2, and true
    // and false serve as 1 and 0.
    std::optional<VXMHatchDef> expected;
  } cases[] = {
      {"markup only", R"({"markup": "<m/>"})", VXMHatchDef{.id = {}, .markup = "<m/>", .markups = {}, .preset = {}}},
      {"empty strings dropped from markups", R"({"markup": "<m/>", "markups": ["<a/>", "", "<b/>"]})",
       VXMHatchDef{.id = {}, .markup = "<m/>", .markups = {"<a/>", "<b/>"}, .preset = {}}},
      {"count as digits", R"({"markup": "<m/>", "count": "7"})", VXMHatchDef{.id = {}, .markup = "<m/>", .markups = {}, .count = 1, .preset = {}}},
      {"fractional count truncated", R"({"markup": "<m/>", "count": -2.9})", VXMHatchDef{.id = {}, .markup = "<m/>", .markups = {}, .count = -2, .preset = {}}},
      {"Booleans as numbers", R"({"markup": "<m/>", "x": true, "scale": false})",
       VXMHatchDef{.id = {}, .markup = "<m/>", .markups = {}, .x = 1, .preset = {}, .scale = 0}},
      {"mistyped id and preset", R"({"markup": "<m/>", "id": 4, "preset": [1]})", VXMHatchDef{.id = {}, .markup = "<m/>", .markups = {}, .preset = {}}},
      {"empty markup", R"({"id": "h", "markup": "", "markups": [], "x": 0, "y": 0, "w": 1, "h": 1, "count": 1,
          "preset": "", "spacing": 1, "scale": 1, "angle": 0})",
       std::nullopt},
      {"markup not text", R"({"markup": 5})", std::nullopt},
      {"not an object", R"(["<m/>"])", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(VXMHatchDef::fromDictionary(json::parse(c.dictionary)), c.expected);
  }
  // Numbers that are not finite (a dictionary built in code; JSON text cannot
  // carry them) take their defaults.
  const std::optional<VXMHatchDef> unreadable =
      VXMHatchDef::fromDictionary(json{{"markup", "<m/>"}, {"x", -INFINITY}, {"scale", NAN}, {"angle", 3}});
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(unreadable->x, 0);
  EXPECT_EQ(unreadable->scale, 1);
  EXPECT_EQ(unreadable->angle, 3);
}

// Optional fields may be missing, but a field that is present with the wrong type fails the
// payload, even an optional one such as an angle given as text.
TEST(GradientPayload, OptionalFieldsComeAndGoAndCoordsCompareAsSets) {
  const std::optional<VXMGradientPayload> bare =
      VXMGradientPayload::fromJSONText(R"({"type": "linear", "stops": [{"offset": 0, "color": "red"}], "id": "g1"})");
  ASSERT_TRUE(bare);
  // Joined by "or", so a single optional that was filled without being in the text fails the
  // check.
  EXPECT_FALSE(bare->units || bare->coords || bare->angle || bare->stops[0].opacity);
  // Compares the exact text: absent optionals and the unknown id are not written, the keys keep
  // their order, and the offset 0 comes back as 0.0 because it is held as a floating-point number.
  EXPECT_EQ(bare->toJSON().dump(), R"({"type":"linear","stops":[{"offset":0.0,"color":"red"}]})");

  const auto a = VXMGradientPayload::fromJSONText(R"({"type": "radial", "stops": [], "coords": {"cx": 1, "cy": 2, "r": 3}})");
  const auto b = VXMGradientPayload::fromJSONText(R"({"type": "radial", "stops": [], "coords": {"r": 3, "cy": 2, "cx": 1}})");
  const auto emptyCoords = VXMGradientPayload::fromJSONText(R"({"type": "radial", "stops": [], "coords": {}})");
  const auto noCoords = VXMGradientPayload::fromJSONText(R"({"type": "radial", "stops": []})");
  ASSERT_TRUE(a && b && emptyCoords && noCoords);
  EXPECT_EQ(*a, *b);
  // Coordinates that are present but empty stay distinct from coordinates that are absent.
  EXPECT_NE(*emptyCoords, *noCoords);
  EXPECT_TRUE(noCoords->stops.empty());

  // Filled by position: type, stops, units, coords, angle. The second stop has no opacity, so the
  // round trip covers both kinds of stop.
  const VXMGradientPayload full{"conical",
                                {{0, "#fff", 0.5}, {1, "#000", std::nullopt}},
                                "userSpaceOnUse",
                                std::map<std::string, double>{{"cx", 0.5}, {"fx", 0.25}},
                                30};
  EXPECT_EQ(VXMGradientPayload::fromJSONText(full.toJSON().dump()), full);

  // A missing opacity is not taken to mean 1, so writing a default into it would change the result
  // of a comparison.
  const VXMSwatchGradientStop withoutOpacity{0.5, "#fff", std::nullopt}, opaque{0.5, "#fff", 1};
  EXPECT_NE(withoutOpacity, opaque);

  for (const char* bad : {R"({"stops": []})", R"({"type": "linear"})",
                          R"({"type": "linear", "stops": [], "coords": {"x1": "0"}})",
                          R"({"type": "linear", "stops": [{"offset": 0}]})",
                          R"({"type": "linear", "stops": [], "angle": "30"})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(VXMGradientPayload::fromJSONText(bad));
  }
}
