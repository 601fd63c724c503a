// The web editor's message vocabulary: strict keyed decoding and encoding,
// the lenient context-menu state and menu titles.
#include "app/window/message_models.h"

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "engines/panel/paint_box.h"
#include "platform/tolvendi/error.h"

using nlohmann::json;

namespace {

// Feeds literal JSON to the web editor's message types and compares what comes back. There are two
// ways in: fromJSON and fromJSONString throw on a missing or mistyped key, while
// VXMMenuModel::fromDictionary gives an empty optional for an unusable menu list and plain
// defaults for bad scalars. The ways out are toJSON, toJSONString and description, and the round
// trips send their result through a decoder again. The tests share no state.
TEST(PaintBox, OnlyFillDecodesAndEncodesWithoutTheOtherKeys) {
  const VXMPaintBoxModel box =
      VXMPaintBoxModel::fromJSONString(R"({"fill":{"type":"solid","paint":{"alpha":50,"solidColor":"#ff0000"}}})");
  ASSERT_TRUE(box.fill);
  EXPECT_FALSE(box.stroke);
  EXPECT_FALSE(box.canvas);
  EXPECT_EQ(box.fill->paint->alpha, 50);
  const json back = json::parse(box.toJSONString());
  EXPECT_TRUE(back.contains("fill"));
  EXPECT_FALSE(back.contains("stroke"));
  EXPECT_FALSE(back.contains("canvas"));
  EXPECT_EQ(VXMPaintBoxModel::fromJSONString(box.toJSONString()), box);
}

TEST(PaintBox, FillWithoutTypeFailsAndBadBytesAreMissingData) {
  EXPECT_ANY_THROW(VXMPaintBoxModel::fromJSONString(R"({"fill":{"paint":{}}})"));
  // 0xFF can't occur in UTF-8. Such bytes are reported with one particular error type, while the
  // missing key above may throw anything.
  EXPECT_THROW(VXMPaintBoxModel::fromJSONString("\xff\xfe"), tolvendi::TLGenericError);
}

// Each message breaks one thing and is otherwise complete, so a throw can be put down to that one
// thing.
TEST(MessageModels, StrictDecodeRejectsMissingAndMistypedKeys) {
  struct Case {
    const char* what;
    // Parsing happens inside the lambda too, so a malformed literal would also throw. New cases
    // need well-formed JSON to test the decoder.
    std::function<void()> decode;
  };
  const Case cases[] = {
      {"assign without newColor", [] { SVGSinglePaintBoxAssignModel::fromJSON(json::parse(R"({"type":"fill"})")); }},
      {"assign with a number", [] { SVGSinglePaintBoxAssignModel::fromJSON(json::parse(R"({"type":1,"newColor":"#0"})")); }},
      {"undo as text", [] { VXMUndoRedoModel::fromJSON(json::parse(R"({"undo":"1","redo":0})")); }},
      {"undo with a fraction", [] { VXMUndoRedoModel::fromJSON(json::parse(R"({"undo":1.5,"redo":0})")); }},
      {"menu without rulers", [] { VXMMenuModel::fromJSON(json::parse(R"({"menu_items":[],"menu_items_dict":{},"wireframe":0})")); }},
      {"menu item without id", [] {
         // The strict decoder checks inside the list as well: text and disabled are present, and
         // the absent id alone fails the whole menu.
         VXMMenuModel::fromJSON(json::parse(R"({"menu_items":[{"text":"a","disabled":0}],"menu_items_dict":{},"wireframe":0,"rulers":1})"));
       }},
      {"pick alpha as text", [] { VXMColorPickModel::fromJSON(json::parse(R"({"alpha":"50"})")); }},
      {"container paint not an object", [] { VXMColorPickContainerModel::fromJSON(json::parse(R"({"paint":3})")); }},
      {"not an object", [] { VXMUndoRedoModel::fromJSON(json::parse("[1,2]")); }},
  };
  for (const Case& c : cases) EXPECT_ANY_THROW(c.decode()) << c.what;
  // 0xC3 opens a two-byte UTF-8 character and the text ends before its second byte.
  EXPECT_THROW(VXMMenuModel::fromJSONString("\xc3"), tolvendi::TLGenericError);
}

TEST(MessageModels, RoundTripsKeepEveryValueAndLeaveOutEmptyOptionals) {
  const SVGSinglePaintBoxAssignModel assign{"stroke", "#00ff00"};
  EXPECT_EQ(SVGSinglePaintBoxAssignModel::fromJSON(assign.toJSON()), assign);
  const VXMUndoRedoModel counts{3, 7};
  // description() is parsed as JSON here, so its text has to stay machine-readable.
  EXPECT_EQ(VXMUndoRedoModel::fromJSON(json::parse(counts.description())), counts);

  VXMColorPickContainerModel message = VXMColorPickContainerModel::fromJSON(json::parse(R"({"paint":{"type":"solid"}})"));
  ASSERT_TRUE(message.paint);
  EXPECT_FALSE(message.paint->alpha) << "a decoded pick without alpha has none, not 100";
  EXPECT_FALSE(message.newColor);
  // Decoding must not fill in the alpha of 100 that a fresh model has, or this message would come
  // back with a key it never held.
  EXPECT_EQ(message.toJSON(), json::parse(R"({"paint":{"type":"solid"}})"));
  EXPECT_EQ(VXMColorPickModel().alpha, 100);
  EXPECT_EQ(VXMColorPickModel().toJSON(), json::parse(R"({"alpha":100})"));

  VXMMenuModel menu = *VXMMenuModel::fromDictionary(json::parse(R"({"menu":[{"text":"Cut","id":"cut","disabled":1}],"rulers":1})"));
  // The input listed its items under "menu", but description() writes the strict form with
  // menu_items and menu_items_dict, which the strict decoder can read.
  const VXMMenuModel back = VXMMenuModel::fromJSONString(menu.description());
  ASSERT_EQ(back.menu_items.size(), 1u);
  EXPECT_EQ(*back.menu_items[0], *menu.menu_items[0]);
  EXPECT_EQ(*back.menu_items_dict.at("cut"), *menu.menu_items[0]);
  EXPECT_EQ(back.rulers, 1);
}

TEST(MessageModels, DescriptionIsNotConvertibleForTextThatIsNotUtf8) {
  // The inner parentheses are needed: the preprocessor would take the comma between the braces as
  // a separator of macro arguments.
  EXPECT_EQ((SVGSinglePaintBoxAssignModel{"\xff", "#000"}.description()), "not convertible");
  EXPECT_NE((SVGSinglePaintBoxAssignModel{"fill", "#000"}.description().find("\n")), std::string::npos)
      << "pretty-printed";
}

TEST(ContextMenu, StateFromTheWebEditor) {
  // Two items with one id: both listed, the second in the dictionary.
  auto menu = VXMMenuModel::fromDictionary(json::parse(
      R"({"menu":[{"text":"Copy","id":"x"},{"text":"Paste","id":"x","disabled":1}],"wireframe":2})"));
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->menu_items.size(), 2u);
  EXPECT_EQ(menu->menu_items[0]->text, "Copy");
  EXPECT_EQ(menu->menu_items_dict.size(), 1u);
  EXPECT_EQ(menu->menu_items_dict.at("x")->text, "Paste");
  EXPECT_EQ(menu->wireframe, 2);
  // fromDictionary has to set rulers to 0 itself when the key is absent, because a fresh model
  // starts at 1.
  EXPECT_EQ(menu->rulers, 0) << "a message without rulers";
  EXPECT_EQ(VXMMenuModel().rulers, 1) << "a model made without a message";

  // Lenient items: wrong kinds give the empty text and 0.
  auto lenient = VXMMenuModel::fromDictionary(json::parse(R"({"menu":[{"text":5,"id":null,"disabled":"1"}],"rulers":"1"})"));
  ASSERT_TRUE(lenient);
  // All three fields have the wrong kind, and the item still equals a default one. The text "1" is
  // not converted to a number, for disabled or for rulers.
  EXPECT_EQ(*lenient->menu_items[0], VXMSingleMenuModel{});
  EXPECT_EQ(lenient->rulers, 0);
  EXPECT_EQ(VXMMenuModel::fromDictionary(json::parse(R"({"menu":[]})"))->menu_items.size(), 0u);

  // Leniency ends at the list: a missing menu, one that is not an array, or a single element that
  // is not an object rejects the whole message. An empty array, as above, is a valid menu.
  for (const char* bad : {R"({})", R"({"wireframe":1})", R"({"menu":{}})", R"({"menu":[{"id":"a"},3]})",
                          R"({"menu":"x"})", R"([])"})
    EXPECT_FALSE(VXMMenuModel::fromDictionary(json::parse(bad))) << bad;
}

TEST(ContextMenu, TitleCutsTheShortcutWithoutTrimming) {
  const std::pair<const char*, const char*> cases[] = {
      {"Copy \u2318C", "Copy "},
      {"\u2318A", ""},
      {"Delete \u232B", "Delete "},
      {"Zoom +", "Zoom "},
      {"Undo Ctrl+Z", "Undo "},  // "+" goes first, then "Ctrl"
      {"Group Ctrl G", "Group "},
      {"Plain", "Plain"},
      {"A \u2318B + C", "A "},
  };
  for (const auto& [text, title] : cases) EXPECT_EQ((VXMSingleMenuModel{text, "id", 0}.title()), title) << text;
}

}  // namespace
