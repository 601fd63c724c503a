// The symbols palette's operations: the list and the instance markup read
// from a drawing's text (tables of the scanner's cases), the library ids, and
// each operation on a real drawing: one labelled step, the sync step, the
// store's reload only when the set of symbols changed, and undo to the bytes.
#include <gtest/gtest.h>

#include <cmath>

#include "engines/native/command_fakes.h"
#include "engines/values/asset_defs.h"

using namespace enginetest;

namespace {


constexpr const char* kSymbols =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"612\" "
    "height=\"792\"><defs><linearGradient id=\"g\"/></defs>"
    "<defs><symbol id=\"s1\" viewBox=\"0, 0 40,20\"><title>Star</title><rect width=\"40\" height=\"20\"/></symbol>"
    "<symbol viewBox=\"0 0 5 5\"><rect/></symbol>"
    "<symbol id=\"s2\"><circle r=\"3\"/></symbol>"
    "<symbol id=\"flat\" viewBox=\"0 0 40 0\"/><symbol id=\"three\" viewBox=\"0 0 40\"/>"
    "<symbol id=\"inf\" viewBox=\"0 0 1e999 20\"/><symbol id=\"a&amp;b&quot;\" viewBox=\"0 0 10 10\"/></defs>"
    "<g><title>L</title><use href=\"#s1\" xlink:href=\"#s2\"/><use xlink:href=\"#s2\"/><use href=\"s1\"/>"
    "<use href=\"#s1\"/><rect id=\"r\" x=\"1\" y=\"1\" width=\"5\" height=\"5\"/></g></svg>";

}  // namespace

TEST(SymbolsFamily, TheListReadsSymbolsUsesAndDefinitionsFromTheText) {
  const std::vector<VXMSymbolDef> list = VXMSkiaEngine::symbolList(kSymbols);
  std::vector<std::string> ids;
  for (const VXMSymbolDef& d : list) ids.push_back(d.id);
  // The symbol without an id is left out.
  EXPECT_EQ(ids, (std::vector<std::string>{"s1", "s2", "flat", "three", "inf", "a&b\""}));
  EXPECT_EQ(list[0].name, "Star");
  EXPECT_EQ(list[1].name, "s2") << "no title: listed under its id";
  // An href wins over xlink:href; a reference without "#" counts for nothing.
  EXPECT_EQ(list[0].uses, 2);
  EXPECT_EQ(list[1].uses, 1);
  EXPECT_EQ(list[2].uses, 0);
  // Every defs block of the document, each rewrapped, then the content without its title.
  const std::string defs =
      "<defs><linearGradient id=\"g\"/></defs>" +
      std::string(kSymbols).substr(std::string(kSymbols).find("<defs><symbol"),
                                   std::string(kSymbols).find("</defs><g>") + 7 - std::string(kSymbols).find("<defs><symbol"));
  EXPECT_EQ(list[0].previewSvg,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "viewBox=\"0, 0 40,20\">" + defs + "<rect width=\"40\" height=\"20\"/></svg>");
  EXPECT_NE(list[1].previewSvg.find("viewBox=\"0 0 100 100\""), std::string::npos);
  EXPECT_TRUE(VXMSkiaEngine::symbolList("").empty());
}

TEST(SymbolsFamily, AnInstanceIsSizedByTheViewBoxAndCentredOnThePage) {
  struct Case {
    const char* id;
    std::string x, y, w, h;
  } cases[] = {
      {"s1", "286", "386", "40", "20"},      // commas and spaces mixed
      {"s2", "256", "346", "100", "100"},    // no viewBox
      {"flat", "256", "346", "100", "100"},  // a height of 0
      {"three", "256", "346", "100", "100"}, // three numbers
      {"inf", "256", "346", "100", "100"},   // an infinite piece is no number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::optional<std::string> use = VXMSkiaEngine::symbolUseSVG(kSymbols, c.id, 612, 792);
    ASSERT_TRUE(use);
    EXPECT_EQ(*use, "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><use "
                    "id=\"vxm_place_use\" xlink:href=\"#" + std::string(c.id) + "\" href=\"#" + c.id + "\" x=\"" +
                        c.x + "\" y=\"" + c.y + "\" width=\"" + c.w + "\" height=\"" + c.h + "\"/></svg>");
  }
  const std::optional<std::string> escaped = VXMSkiaEngine::symbolUseSVG(kSymbols, "a&b\"", 612, 792);
  ASSERT_TRUE(escaped);
  EXPECT_NE(escaped->find("xlink:href=\"#a&amp;b&quot;\" href=\"#a&amp;b&quot;\""), std::string::npos) << *escaped;
  EXPECT_FALSE(VXMSkiaEngine::symbolUseSVG(kSymbols, "nope", 612, 792));
}

TEST(SymbolsFamily, LibraryIds) {
  EXPECT_EQ(VXMSkiaEngine::librarySymbolId("star five"), "vxm_lib_sym_star_five");
  EXPECT_EQ(VXMSkiaEngine::librarySymbolId("\xC3\xA9\xE6\x98\x9F"), "vxm_lib_sym___");  // é and a CJK letter
  EXPECT_EQ(VXMSkiaEngine::librarySymbolId(""), "vxm_lib_sym_glyph");
  EXPECT_EQ(VXMSkiaEngine::librarySymbolId("a-b_C9"), "vxm_lib_sym_a-b_C9");
}

TEST(SymbolsFamily, OperationsOnADrawing) {
  RealDrawing d(kSymbols);
  const std::string start = d.saved();
  int reloads = 0;
  d.engine->reloadSymbolsStore = [&] { ++reloads; };
  std::vector<VXMStrings> selected;
  d.engine->onApplySelectionNids = [&](const VXMStrings& nids) { selected.push_back(nids); };

  // Placing a document symbol: one "Place Symbol" step, no reload.
  EXPECT_TRUE(completed([&](VXMDone f) { d.engine->js_place_symbol_a("s1", f); }));
  EXPECT_EQ(d.model.undoCursor(), 1);
  EXPECT_EQ(d.model.undoLabel(), "Place Symbol");
  EXPECT_EQ(reloads, 0);
  EXPECT_EQ(d.controller->sync_steps(), 1);
  EXPECT_TRUE(completed([&](VXMDone f) { d.engine->js_place_symbol_a("nope", f); }));
  EXPECT_EQ(d.model.undoCursor(), 1);

  // A library shape: defined once, placed twice.
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(completed([&](VXMDone f) { d.engine->js_place_library_symbol_a("M0 0 L10 0 L5 8 Z", "Tri", "tri 1",
                                                                               150, f); }));
  EXPECT_EQ(d.model.undoCursor(), 3);
  EXPECT_EQ(d.model.undoLabel(), "Place Symbol");
  EXPECT_EQ(reloads, 1) << "only the definition changes the set of symbols";
  const std::vector<VXMSymbolDef> list =
      answer_of<std::vector<VXMSymbolDef>>([&](auto f) { d.engine->js_list_symbols_a(f); });
  int tri = 0;
  for (const VXMSymbolDef& s : list)
    if (s.id == "vxm_lib_sym_tri_1") {
      ++tri;
      EXPECT_EQ(s.uses, 2);
    }
  EXPECT_EQ(tri, 1);
  // Read from the model's tree: what a scan of the drawing's text lists.
  const std::vector<VXMSymbolDef> scanned = VXMSkiaEngine::symbolList(*d.model.serializeMaster());
  ASSERT_EQ(list.size(), scanned.size());
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].id, scanned[i].id);
    EXPECT_EQ(list[i].name, scanned[i].name);
    EXPECT_EQ(list[i].previewSvg, scanned[i].previewSvg);
    EXPECT_EQ(list[i].uses, scanned[i].uses);
  }
  EXPECT_TRUE(completed([&](VXMDone f) { d.engine->js_place_library_symbol_a("M0 0", "x", "y", NAN, f); }));
  EXPECT_EQ(d.model.undoCursor(), 3);

  // Rename, duplicate, delete: each one step with a reload.
  EXPECT_TRUE(answer_of<bool>([&](auto f) { d.engine->js_symbol_rename_a("s2", "Dot", f); }));
  EXPECT_FALSE(answer_of<bool>([&](auto f) { d.engine->js_symbol_rename_a("nope", "Dot", f); }));
  const std::string copy = answer_of<std::string>([&](auto f) { d.engine->js_symbol_duplicate_a("s2", "Dot 2", f); });
  EXPECT_FALSE(copy.empty());
  EXPECT_EQ(answer_of<std::string>([&](auto f) { d.engine->js_symbol_duplicate_a("nope", "x", f); }), "");
  EXPECT_TRUE(completed([&](VXMDone f) { d.engine->js_delete_symbol_a(copy, f); }));
  EXPECT_EQ(d.model.undoCursor(), 6);
  EXPECT_EQ(reloads, 4);

  // Make a symbol of the selection, then break its link: the freed elements are selected.
  EXPECT_EQ(answer_of<int64_t>([&](auto f) { d.engine->js_break_link_to_symbol_a(f); }), 0);
  d.select({"r"});
  EXPECT_TRUE(completed([&](VXMDone f) { d.engine->js_create_symbol_from_selection_a(f); }));
  EXPECT_EQ(d.model.undoCursor(), 7);
  EXPECT_EQ(reloads, 5);
  const int64_t freed = answer_of<int64_t>([&](auto f) { d.engine->js_break_link_to_symbol_a(f); });
  EXPECT_GE(freed, 1);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(int64_t(selected[0].size()), freed);
  EXPECT_EQ(d.model.undoCursor(), 8);
  EXPECT_EQ(reloads, 5) << "breaking a link does not reload the store";

  while (d.model.canUndo()) d.engine->js_menu_undo_now();
  drain_main_queue();
  EXPECT_EQ(d.saved(), start);
}

TEST(SymbolsFamily, WithoutADrawingTheListIsEmptyAndNothingIsRebuiltForIt) {
  RealDrawing d(kSymbols);
  d.engine->lastKnownDocumentSVG = [] { return std::optional<std::string>(kSymbols); };
  d.model.discardMaster();
  EXPECT_TRUE(answer_of<std::vector<VXMSymbolDef>>([&](auto f) { d.engine->js_list_symbols_a(f); }).empty());
  EXPECT_FALSE(d.model.hasMaster());
  // Every other operation rebuilds the drawing first.
  EXPECT_TRUE(completed([&](VXMDone f) { d.engine->js_place_symbol_a("s1", f); }));
  EXPECT_TRUE(d.model.hasMaster());
  EXPECT_EQ(d.model.undoLabel(), "Place Symbol");
}
