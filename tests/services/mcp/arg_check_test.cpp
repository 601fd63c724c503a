// Arguments outside their tool's schema: refused by name on every tool,
// before the tool runs, and nothing changed; the loose forms the readers
// take (integer texts, Boolean words, the other spellings of a kind) still
// pass.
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

TEST(ArgCheck, TypesAsTheReadersTakeThem) {
  const json integer = {{"type", "integer"}}, number = {{"type", "number"}}, boolean = {{"type", "boolean"}},
             string = {{"type", "string"}};
  const std::tuple<json, json, std::string> cases[] = {
      {integer, 3, ""},
      {integer, "-7", ""},
      {integer, 3.9, ""},  // cut toward zero, as the readers do
      {integer, true, ""},
      {integer, 1e300, "`a` must be an integer, not 1e+300."},
      {integer, 9223372036854775808.0, "`a` must be an integer, not 9.223372036854776e+18."},
      {integer, json(18446744073709551615ull), "`a` must be an integer, not 18446744073709551615."},
      {integer, "3.0", "`a` must be an integer, not \"3.0\"."},
      {integer, " 3", "`a` must be an integer, not \" 3\"."},
      {integer, nullptr, "`a` must be an integer, not null."},
      {integer, json::array({1}), "`a` must be an integer, not [1]."},
      {number, "2.5e1", ""},
      {number, false, ""},
      {number, "2 px", "`a` must be a number, not \"2 px\"."},
      {number, json::object(), "`a` must be a number, not {}."},
      {boolean, "no", ""},
      {boolean, 0, ""},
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
  EXPECT_TRUE(server.model->atOriginalState());
  EXPECT_FALSE(server.model->isDirty());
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
  EXPECT_TRUE(server.model->atOriginalState());
}

}  // namespace
}  // namespace mcp
