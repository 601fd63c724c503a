// Arguments outside their tool's schema: refused by name on every tool,
// before the tool runs, and nothing changed. Integers are whole numbers (an
// integer text passes), Booleans are JSON Booleans, and a number the tool
// writes into the document lies in the range a PDF holds for it; the other
// spellings of a kind still pass.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "services/mcp/args.h"
#include "services/mcp/tool_fixture.h"

namespace mcp {
namespace {

using nlohmann::json;

// The problem text for one value against one schema, "" when admitted.
std::string problemOf(const json& schema, const json& value) {
  try {
    checkArguments(json{{"type", "object"}, {"properties", {{"a", schema}}}}, json{{"a", value}});
  } catch (const ToolError& e) {
    return e.message();
  }
  return "";
}

TEST(ArgCheck, TypesAreTakenStrictly) {
  const json integer = {{"type", "integer"}}, number = {{"type", "number"}}, boolean = {{"type", "boolean"}},
             string = {{"type", "string"}};
  const std::tuple<json, json, std::string> cases[] = {
      {integer, 3, ""},
      {integer, "-7", ""},
      {integer, 3.0, ""},
      {integer, 3.9, "`a` must be an integer, not 3.9."},  // never cut to 3
      {integer, 1.5, "`a` must be an integer, not 1.5."},
      {integer, true, "`a` must be an integer, not true."},
      {integer, 1e300, "`a` must be an integer, not 1e+300."},
      {integer, 9223372036854775808.0, "`a` must be an integer, not 9.223372036854776e+18."},
      {integer, json(18446744073709551615ull), "`a` must be an integer, not 18446744073709551615."},
      {integer, "3.0", "`a` must be an integer, not \"3.0\"."},
      {integer, " 3", "`a` must be an integer, not \" 3\"."},
      {integer, nullptr, "`a` must be an integer, not null."},
      {integer, json::array({1}), "`a` must be an integer, not [1]."},
      {number, "2.5e1", ""},
      {number, false, "`a` must be a number, not false."},
      {number, "2 px", "`a` must be a number, not \"2 px\"."},
      {number, json::object(), "`a` must be a number, not {}."},
      {boolean, true, ""},
      {boolean, "no", "`a` must be a Boolean, not \"no\"."},
      {boolean, "maybe", "`a` must be a Boolean, not \"maybe\"."},
      {boolean, 0, "`a` must be a Boolean, not 0."},
      {boolean, nullptr, "`a` must be a Boolean, not null."},
      {string, "", ""},
      {string, 12345, "`a` must be a string, not 12345."},
  };
  for (const auto& [schema, value, want] : cases) EXPECT_EQ(problemOf(schema, value), want) << schema << " " << value;
}

TEST(ArgCheck, EnumsItemsMembersAndUnions) {
  const json kind = {{"type", "string"}, {"enum", {"highlight", "strikeout", "box"}}};
  EXPECT_EQ(problemOf(kind, "HighLight"), "");
  EXPECT_EQ(problemOf(kind, "strikethrough"), "");  // the tools' other spelling
  EXPECT_EQ(problemOf(kind, "square"), "");
  EXPECT_EQ(problemOf(kind, "squiggly"), "`a` must be one of highlight, strikeout, box, not \"squiggly\".");
  const json color = {{"type", "array"}, {"items", {{"type", "number"}}}, {"minItems", 3}};
  EXPECT_EQ(problemOf(color, {1, "0", 0.5}), "");
  EXPECT_EQ(problemOf(color, {1, 0}), "`a` must hold at least 3 item(s), not 2.");
  EXPECT_EQ(problemOf(color, {1, 0, "red"}), "`a[2]` must be a number, not \"red\".");
  EXPECT_EQ(problemOf(color, "red"), "`a` must be an array of numbers, not \"red\".");
  const json nested = {{"type", "object"}, {"properties", {{"dpi", {{"type", "number"}}}}}};
  EXPECT_EQ(problemOf(nested, {{"dpi", "high"}, {"other", "left alone"}}), "`a.dpi` must be a number, not \"high\".");
  const json rect = {{"anyOf", {{{"type", "object"}}, {{"type", "array"}, {"items", {{"type", "number"}}}}}}};
  EXPECT_EQ(problemOf(rect, {1, 2, 3, 4}), "");
  EXPECT_EQ(problemOf(rect, {{"x", 1}}), "");
  EXPECT_EQ(problemOf(rect, 5), "`a` must be an object or an array of numbers, not 5.");
  // A value far too long to repeat is cut short in the refusal.
  EXPECT_EQ(problemOf({{"type", "string"}}, std::string(200, 'x')).size(), 0u);
  EXPECT_LT(problemOf({{"type", "integer"}}, std::string(200, 'x')).size(), 90u);
}

// The numbers each tool writes into the file, past the range a PDF holds:
// refused with the range, the value's name and the value.
TEST(ArgCheck, NumbersAPdfCannotHoldAreRefused) {
  const auto check = [](const char* tool, const json& args) -> std::string {
    try {
      checkArguments(*toolInputSchema(tool), args, tool);
    } catch (const ToolError& e) {
      return e.message();
    }
    return "";
  };
  const std::tuple<const char*, json, std::string> cases[] = {
      {"add_text", {{"size", 1e300}}, "`size` must lie between -14400 and 14400 points, not 1e+300."},
      {"add_text", {{"x", -1e300}}, "`x` must lie between -32767 and 32767 page-local points, not -1e+300."},
      {"add_text", {{"x", -32767}, {"y", 32767}, {"size", 14400}}, ""},
      {"place_image", {{"width", 1e300}}, "`width` must lie between -14400 and 14400 points, not 1e+300."},
      {"place_image", {{"height", "2e5"}}, "`height` must lie between -14400 and 14400 points, not \"2e5\"."},
      {"page_add", {{"width", 1e300}},
       "`width` must lie between -14400 and 14400 points, and be 0 or below (the neighbouring page's size) or at least "
       "3 (the smallest page side a PDF allows), not 1e+300."},
      {"page_add", {{"height", 1}}, "`height` must lie between -14400 and 14400 points, and be 0 or below (the "
                                    "neighbouring page's size) or at least 3 (the smallest page side a PDF allows), not 1."},
      {"page_add", {{"width", 0}, {"height", 3}}, ""},
      {"draw_ink", {{"points", {{1, 2}, {3, 4e9}}}}, "`points[1][1]` must lie between -32767 and 32767 page-local points, not 4000000000.0."},
      {"draw_shape", {{"x1", 40000}}, "`x1` must lie between -32767 and 32767 page-local points, not 40000."},
      {"signature_appearance", {{"rect", {{"x", 0}, {"y", 0}, {"width", 1e20}, {"height", 10}}}},
       "`rect.width` must lie between -14400 and 14400 points, not 1e+20."},
      {"signature_appearance", {{"rect", {0, 0, 1e20, 10}}}, "`rect[2]` must lie between -32767 and 32767 page-local points, not 1e+20."},
      {"bookmark_add", {{"zoom", 1e9}}, "`zoom` must lie at most 64 (1.0 = 100 %), not 1000000000.0."},
      {"bookmark_add", {{"zoom", 0}}, ""},
      {"apply_watermark", {{"rotation", 1e12}}, "`rotation` must lie between -360 and 360 degrees, not 1000000000000.0."},
      {"apply_bates", {{"marginH", -1e9}}, "`marginH` must lie between -14400 and 14400 points, not -1000000000.0."},
      {"restyle_markup", {{"dash", {3, -1}}}, "`dash[1]` must lie between 0 and 14400 points, not -1."},
      {"export_pdf", {{"options", {{"imageDPI", 1e300}}}}, "`options.imageDPI` must lie at most 100000 dots per inch, not 1e+300."},
      {"page_crop", {{"top", 1e300}}, "`top` must lie between -14400 and 14400 points, not 1e+300."},
  };
  for (const auto& [tool, args, want] : cases) EXPECT_EQ(check(tool, args), want) << tool << " " << args;
}

class EveryTool : public mcptest::ToolFixture {};

// For every catalogued tool and every argument it declares, a value of the
// wrong type is refused with isError true and the argument's name, and the
// document is left exactly as it was.
TEST_F(EveryTool, RefusesEachArgumentOfTheWrongTypeByName) {
  open();
  int checked = 0;
  for (const json& entry : server.listedTools()) {
    const std::string name = entry["name"];
    for (const auto& [key, schema] : entry["inputSchema"]["properties"].items()) {
      // An object for every scalar or array, a number where an object fits.
      const bool takesObject = schema.value("type", "") == "object" ||
                               (schema.contains("anyOf") && schema["anyOf"][0].value("type", "") == "object");
      const json wrong = takesObject ? json(5) : json{{"wrong", true}};
      const mcptest::ToolReply r = call(name, {{key, wrong}});
      EXPECT_TRUE(r.isError) << name << "." << key << ": " << r.text;
      EXPECT_TRUE(r.text.starts_with("`" + key + "` must be ")) << name << "." << key << ": " << r.text;
      ++checked;
    }
  }
  EXPECT_GT(checked, 200);
  EXPECT_TRUE(server.model()->atOriginalState());
  EXPECT_FALSE(server.model()->isDirty());
}

// The examples of scope widened by a bad number: each is refused, none acts
// on every page.
TEST_F(EveryTool, AHugePageIsRefusedNotTakenForEveryPage) {
  open();
  for (const char* tool : {"find_text", "annotate_words", "mark_redaction"})
    EXPECT_EQ(refusal(tool, {{"query", "hello"}, {"text", "hello"}, {"page", 1e300}}),
              "`page` must be an integer, not 1e+300.")
        << tool;
  EXPECT_EQ(refusal("apply_redactions", {{"page", "all"}}), "`page` must be an integer, not \"all\".");
  EXPECT_TRUE(server.model()->atOriginalState());
}

}  // namespace
}  // namespace mcp
