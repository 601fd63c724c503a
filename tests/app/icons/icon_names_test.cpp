// Every picture name the code asks for is drawn: the names come from the
// lookup's calls in the sources of app/, palettes/ and pdfui/ (string
// literals inside each call's parentheses) and from the tables that hand
// names to it (tool catalogue, toolbox glyphs, menu symbols, action band,
// settings sidebar). The drawings follow the folder's rules.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPalette>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/icons/icon_lookup.h"
#include "app/menus/menu_symbols.h"
#include "app/settings/settings_window.h"
#include "app/toolbox/tool_slots.h"
#include "app/window/action_bar_state.h"
#include "app/window/pdf_tools_bar_model.h"
#include "app/window/tool_catalogue.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

namespace fs = std::filesystem;

// name -> where it was asked for ("app/window/action_bar.cpp", "tool catalogue").
using IconNamesAsked = std::map<std::string, std::string>;

// The string literals inside a call's balanced parentheses, from `open` (the
// index just after its "(").
std::vector<std::string> iconNamesLiteralsOfCall(const std::string& text, size_t open) {
  std::vector<std::string> out;
  int depth = 1;
  for (size_t i = open; i < text.size() && depth > 0; ++i) {
    const char c = text[i];
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == '\'') {  // a character literal: '"' is no string
      i = text.find('\'', i + 2);
      if (i == std::string::npos) break;
      continue;
    }
    if (c != '"') continue;
    std::string literal;
    for (++i; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] == '\\' && i + 1 < text.size()) ++i;
      literal += text[i];
    }
    out.push_back(literal);
  }
  return out;
}

// Every call of the lookup with literal names in the sources under `folders`.
IconNamesAsked iconNamesFromSources(const std::vector<std::string>& folders, int* calls) {
  IconNamesAsked out;
  const std::regex call(R"(\b(?:vxm::)?icons::(?:icon|known|isTemplate|image|paint|source)\s*\()");
  for (const std::string& folder : folders) {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(fs::path(VXM_SOURCE_DIR) / folder)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(e.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string s = text.str();
      for (auto it = std::sregex_iterator(s.begin(), s.end(), call); it != std::sregex_iterator(); ++it) {
        ++*calls;
        const size_t open = size_t(it->position() + it->length());
        for (const std::string& name : iconNamesLiteralsOfCall(s, open))
          out.emplace(name, fs::relative(e.path(), VXM_SOURCE_DIR).string());
      }
    }
  }
  return out;
}

// The names the tables hand to the lookup.
IconNamesAsked iconNamesFromTables() {
  IconNamesAsked out;
  auto add = [&](std::string_view name, const char* where) {
    if (!name.empty()) out.emplace(std::string(name), where);
  };
  for (vxm_tool tool : vxm_tool_all_cases()) {
    add(vxm::toolbox::toolGlyphName(tool), "toolbox cell");
    add(vxm_tool_symbol(tool), "tool catalogue symbol");  // the PDF tools row by raw identifier
  }
  add(vxm_tool_asset_image(vxm_tool::tool_eyedropper), "eyedropper slot");
  for (const VXMSymbolTables* tables : {&VXMMenuSymbolTables::edit(), &VXMMenuSymbolTables::window(),
                                        &VXMMenuSymbolTables::object(), &VXMMenuSymbolTables::view()}) {
    for (const auto& [key, symbol] : tables->byAction) add(symbol, "menu symbols (action)");
    for (const auto& [key, symbol] : tables->byTitle) add(symbol, "menu symbols (title)");
    for (const auto& [key, symbol] : tables->prefixes) add(symbol, "menu symbols (prefix)");
  }
  for (const VXMFileSymbolRule& rule : VXMMenuSymbolTables::fileRules()) add(rule.symbol, "File menu rules");
  for (VXMActionBarTab tab : kVXMActionBarTabs) {
    add(vxmActionBarTabSymbol(tab), "action band tab");
    for (const VXMActionBarItem& item : vxmItemsForTab(tab)) {
      add(item.symbol, "PDF tools row");
      add(vxm_tool_symbol_for_raw(item.tool), "PDF tools row (tool)");
    }
  }
  for (VXMSettingsSection section : kVXMSettingsSections) add(vxmSettingsSectionSymbol(section), "settings sidebar");
  return out;
}

// Whether the image holds a covered pixel.
bool iconNamesDrawsSomething(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 128) return true;
  return false;
}

}  // namespace

TEST(IconNames, EveryNameTheCodeAsksForIsDrawn) {
  ctltest::app();
  int calls = 0;
  IconNamesAsked asked = iconNamesFromSources({"app", "palettes", "pdfui", "services/ai"}, &calls);
  // The scan sees the calls it must: the band's header and the palette chrome ask by literal names.
  EXPECT_GT(calls, 20);
  EXPECT_EQ(asked.count("sidebar.right"), 1u);
  EXPECT_EQ(asked.count("line.3.horizontal"), 1u);
  const IconNamesAsked tables = iconNamesFromTables();
  EXPECT_GT(tables.size(), 150u);
  asked.insert(tables.begin(), tables.end());
  for (const auto& [name, where] : asked) {
    SCOPED_TRACE(name + " (" + where + ")");
    ASSERT_TRUE(vxm::icons::known(name)) << "no drawing resources/icons/" << name << ".svg";
    EXPECT_FALSE(vxm::icons::icon(name).isNull());
    EXPECT_TRUE(iconNamesDrawsSomething(vxm::icons::image(name, {16, 16}, 1, Qt::black, false)));
  }
}

TEST(IconNames, AnUnknownNameHasNoPicture) {
  ctltest::app();
  for (const char* name : {"no.such.picture", "", "ai_tool_", "../launcher/vxm", "README"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(vxm::icons::known(name));
    EXPECT_TRUE(vxm::icons::icon(name).isNull());
    EXPECT_TRUE(vxm::icons::image(name, {16, 16}, 1, Qt::black, false).isNull());
    QImage canvas(16, 16, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    EXPECT_FALSE(vxm::icons::paint(p, QRectF(0, 0, 16, 16), name, QPalette()));
  }
  // The literal scanner takes every name of a call, a conditional's too, and no character literal.
  const std::string text = R"(icons::icon(ok ? "a.b" : "c", QChar('"')); x("d"))";
  EXPECT_EQ(iconNamesLiteralsOfCall(text, text.find('(') + 1), (std::vector<std::string>{"a.b", "c"}));
}

TEST(IconNames, EveryDrawingFollowsTheFoldersRules) {
  ctltest::app();
  const std::vector<std::string> names = vxm::icons::names();
  EXPECT_GT(names.size(), 200u);
  const std::regex colour(R"re((fill|stroke|stop-color)="([^"]*)")re");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string& text = vxm::icons::source(name);
    const bool tool = name.rfind("ai_tool_", 0) == 0;
    EXPECT_EQ(vxm::icons::isTemplate(name), !tool) << "tool pictures are coloured, every other picture a template";
    const std::string grid = tool ? "16" : "24";
    EXPECT_NE(text.find("viewBox=\"0 0 " + grid + " " + grid + "\""), std::string::npos) << "the " << grid << " grid";
    EXPECT_NE(text.find("width=\"" + grid + "\" height=\"" + grid + "\""), std::string::npos);
    for (const char* unsupported : {"<text", "<filter", "<image", "<style", "style=", "href=\"http"})
      EXPECT_EQ(text.find(unsupported), std::string::npos) << unsupported;
    if (tool) continue;
    // A template names no colour of its own outside its masks.
    std::string outside = text;
    for (size_t at; (at = outside.find("<mask")) != std::string::npos;)
      outside.erase(at, outside.find("</mask>", at) + 7 - at);
    for (auto it = std::sregex_iterator(outside.begin(), outside.end(), colour); it != std::sregex_iterator(); ++it)
      EXPECT_TRUE((*it)[2] == "none" || (*it)[2] == "currentColor") << it->str();
  }
}
