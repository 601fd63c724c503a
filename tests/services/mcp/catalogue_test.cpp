#include "services/mcp/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include <fstream>
#include <sstream>

#include "services/mcp/server.h"

namespace mcp {
namespace {

using nlohmann::json;

json golden() {
  std::ifstream in(VXM_FIXTURES_DIR "/mcp/tool_catalogue.json", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return json::parse(s.str());
}

const json& entry(const std::string& name) {
  for (const auto& e : allToolEntries())
    if (e["name"] == name) return e;
  static const json none;
  ADD_FAILURE() << "no entry " << name;
  return none;
}

// The catalogue as the descriptions fix it, entry for entry and in order.
TEST(McpCatalogue, MatchesTheGolden) {
  const json want = golden();
  ASSERT_EQ(allToolEntries().size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(allToolEntries()[i], want[i]) << want[i]["name"];
  EXPECT_EQ(coreToolEntries().size(), 34u);
  EXPECT_EQ(documentToolEntries().size(), 20u);
  EXPECT_EQ(&allToolEntries(), &allToolEntries());  // built once
}

TEST(McpCatalogue, SchemaDetailsThatClientsSee) {
  const auto schema = [](const char* name) { return entry(name)["inputSchema"]; };
  for (const char* none : {"doc_info", "list_annotations", "list_fonts", "form_fields", "undo", "redo"}) {
    EXPECT_EQ(schema(none), json::parse(R"({"type":"object","properties":{}})")) << none;
  }
  for (const char* optionalOnly : {"save", "page_add", "remove_watermarks", "mark_redaction", "separations"})
    EXPECT_FALSE(schema(optionalOnly).contains("required")) << optionalOnly;
  for (const char* emptyRequired : {"apply_bates", "apply_header_footer", "apply_redactions", "remove_redaction_marks",
                                    "ocr_pages"})
    EXPECT_EQ(schema(emptyRequired)["required"], json::array()) << emptyRequired;
  EXPECT_EQ(schema("add_text")["required"], json::parse(R"(["page","x","y","text"])"));
  EXPECT_EQ(schema("annotate_words")["properties"]["kind"]["enum"],
            json::parse(R"(["highlight","underline","strikeout","circle","box"])"));
  EXPECT_EQ(schema("draw_shape")["properties"]["x1"], json::parse(R"({"type":"number"})"));
  EXPECT_EQ(schema("draw_ink")["properties"]["points"]["items"],
            json::parse(R"({"type":"array","items":{"type":"number"},"minItems":2})"));
  EXPECT_EQ(schema("page_delete")["properties"]["pages"]["items"], json::parse(R"({"type":"integer"})"));
  // Every array says what its items are (strict validators refuse one that
  // does not), and a union of types is spelt anyOf.
  const std::function<void(const json&, const std::string&)> arraysHaveItems = [&](const json& s,
                                                                                  const std::string& where) {
    if (!s.is_object()) return;
    if (s.value("type", json()) == "array") {
      EXPECT_TRUE(s.contains("items")) << where;
    }
    EXPECT_FALSE(s.contains("type") && s["type"].is_array()) << where;
    for (const auto& [key, value] : s.items())
      if (value.is_object()) arraysHaveItems(value, where + "/" + key);
      else if (value.is_array())
        for (const json& branch : value) arraysHaveItems(branch, where + "/" + key);
  };
  for (const json& e : allToolEntries()) arraysHaveItems(e["inputSchema"], e["name"].get<std::string>());
  EXPECT_EQ(schema("bookmark_delete")["properties"]["nodes"]["items"], json::parse(R"({"type":"integer"})"));
  EXPECT_EQ(schema("set_display_doc_title")["properties"]["on"]["type"], "boolean");
  // Non-ASCII characters and quotation marks go out as written.
  EXPECT_NE(entry("doc_info")["description"].get<std::string>().find("notes …)"), std::string::npos);
  EXPECT_NE(entry("set_document_language")["description"].get<std::string>().find("Tags palette ▸ Language"),
            std::string::npos);
  EXPECT_NE(entry("apply_bates")["description"].get<std::string>().find("so \"odd pages only\" numbers"),
            std::string::npos);
}

TEST(McpCatalogue, ComparePageOnlyWhileTheSettingIsOn) {
  const json on = toolCatalogue(true), off = toolCatalogue(false);
  EXPECT_EQ(on, allToolEntries());
  EXPECT_EQ(off.size(), on.size() - 1);
  EXPECT_EQ(on[31]["name"], "compare_page");
  EXPECT_EQ(off[30]["name"], "render_page");
  EXPECT_EQ(off[31]["name"], "undo");
  for (const auto& e : off) EXPECT_NE(e["name"], "compare_page");
}

// tools/list offers the entries some built group claims, in catalogue order.
TEST(McpCatalogue, ToolsListOffersBuiltTools) {
  VXMMCPServer server;
  EXPECT_EQ(server.listedTools(), json::array());
  server.addToolGroup([](const std::string&, const json&, VXMMCPServer&) { return std::optional<std::string>(); },
                      {"redo", "open_pdf", "compare_page"});
  const json listed = server.listedTools();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], entry("open_pdf"));
  EXPECT_EQ(listed[1], entry("redo"));
}

// What this build offers: every name a built group serves, in catalogue
// order (a name a group claims but the catalogue lacks would be missing).
TEST(McpCatalogue, BuiltGroupsOfferTheirTools) {
  VXMMCPServer server;
  addBuiltToolGroups(server);
  std::vector<std::string> names;
  for (const json& e : server.listedTools()) names.push_back(e["name"]);
  // Every catalogue entry but the comparison (off by default).
  std::vector<std::string> offered;
  for (const json& e : allToolEntries())
    if (e["name"] != "compare_page") offered.push_back(e["name"]);
  EXPECT_EQ(offered.size(), 72u);
  EXPECT_EQ(names, offered);
  for (const std::string& name : offered) EXPECT_TRUE(server.claims(name)) << name;
  // Served, and listed only while the comparison setting is on.
  EXPECT_TRUE(server.claims("compare_page"));
}

}  // namespace
}  // namespace mcp
