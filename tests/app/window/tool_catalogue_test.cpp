// The tool catalogue: the names of all 47 tools, in catalogue order.
#include "app/window/tool_catalogue.h"

#include <gtest/gtest.h>

#include <unordered_map>
#include <unordered_set>

namespace {

// Compares the tool catalogue with a hand-written table that gives each tool's ordinal, raw
// identifier, display name, asset image and symbol. One test walks the table and checks the
// lookups in both directions. The others cover identifiers that must not match, a value past the
// last tool, and tools that share a name. A change to the catalogue's order or to any of its texts
// needs the same change in the table.
struct ToolCatalogueRow {
  int ordinal;
  vxm_tool tool;
  const char* raw;
  const char* display;
  const char* asset;
  const char* symbol;
};

// Shortens the rows below and is undefined right after them, so that the short name does not reach
// the rest of the file.
#define T(c) vxm_tool::c
// The asset image is "ai_tool_" plus the enumerator's name without "tool_", but the raw identifier
// follows no such rule: tool_rotate is "xrotate", tool_link is "pdflink" and tool_selection is
// "select". Raw identifiers must therefore be copied, not derived. Display names and symbols may
// repeat, as "pencil.tip" does for the path, anchor and pen tools.
const ToolCatalogueRow kToolCatalogueRows[] = {
    {0, T(tool_fhpath), "fhpath", "Free Hand", "ai_tool_fhpath", "pencil.and.scribble"},
    {1, T(tool_spray), "spray", "Spray", "ai_tool_spray", "paintbrush"},
    {2, T(tool_eraser), "eraser", "Eraser", "ai_tool_eraser", "eraser"},
    {3, T(tool_line), "line", "Line", "ai_tool_line", "line.diagonal"},
    {4, T(tool_rect), "rect", "Rect", "ai_tool_rect", "rectangle"},
    {5, T(tool_rect_frame), "rectframe", "Rectangle Frame", "ai_tool_rect_frame", "rectangle"},
    {6, T(tool_ellipse), "ellipse", "Ellipse", "ai_tool_ellipse", "circle"},
    {7, T(tool_rounded_rect), "roundedrect", "Rounded Rect", "ai_tool_rounded_rect", "app"},
    {8, T(tool_polygon), "polygon", "Polygon", "ai_tool_polygon", "pentagon"},
    {9, T(tool_star), "star", "Star", "ai_tool_star", "star"},
    {10, T(tool_path), "path", "Path", "ai_tool_path", "pencil.tip"},
    {11, T(tool_add_anchor), "addanchor", "Add Anchor", "ai_tool_add_anchor", "pencil.tip"},
    {12, T(tool_del_anchor), "delanchor", "Delete Anchor", "ai_tool_del_anchor", "pencil.tip"},
    {13, T(tool_convert_anchor), "convertanchor", "Convert Anchor", "ai_tool_convert_anchor", "arrow.triangle.swap"},
    {14, T(tool_text), "text", "Text", "ai_tool_text", "text.cursor"},
    {15, T(tool_text_path), "textpath", "Type on Path", "ai_tool_text_path", "text.cursor"},
    {16, T(tool_text_paragraph), "textparagraph", "Area Type", "ai_tool_text_paragraph", "text.justify.left"},
    {17, T(tool_text_paragraph_skia), "textparagraphskia", "Paragraph Box", "ai_tool_text_paragraph_skia",
     "text.justify"},
    {18, T(tool_text_pencil), "textpencil", "Text Pencil", "ai_tool_text_pencil", "signature"},
    {19, T(tool_zoom), "zoom", "Zoom", "ai_tool_zoom", "magnifyingglass"},
    {20, T(tool_eyedropper), "eyedropper", "Eyedropper", "ai_tool_eyedropper", "eyedropper"},
    {21, T(tool_scissor), "scissor", "Scissors", "ai_tool_scissor", "scissors"},
    {22, T(tool_measure), "measure", "Measure", "ai_tool_measure", "ruler"},
    {23, T(tool_gradient), "gradienttool", "Gradient", "ai_tool_gradient", "square.righthalf.filled"},
    {24, T(tool_selection), "select", "Selection", "ai_tool_selection", "cursorarrow"},
    {25, T(tool_direct_select), "directselect", "Direct Selection", "ai_tool_direct_select",
     "cursorarrow.and.square.on.square.dashed"},
    {26, T(tool_rotate), "xrotate", "Rotate", "ai_tool_rotate", "arrow.triangle.2.circlepath"},
    {27, T(tool_scale), "xscale", "Scale", "ai_tool_scale", "arrow.up.left.and.arrow.down.right"},
    {28, T(tool_reflect), "xreflect", "Reflect", "ai_tool_reflect", "arrow.left.and.right"},
    {29, T(tool_shear), "xshear", "Shear", "ai_tool_shear", "rhombus"},
    {30, T(tool_hand), "xhand", "Hand", "ai_tool_hand", "hand.raised"},
    {31, T(tool_pdf_pencil), "pdfpencil", "Pencil", "ai_tool_pdf_pencil", "pencil.and.outline"},
    {32, T(tool_pdf_square), "pdfsquare", "Square", "ai_tool_pdf_square", "square"},
    {33, T(tool_pdf_circle), "pdfcircle", "Circle", "ai_tool_pdf_circle", "circle"},
    {34, T(tool_pdf_line), "pdfline", "Line", "ai_tool_pdf_line", "line.diagonal"},
    {35, T(tool_link), "pdflink", "Link", "ai_tool_link", "link"},
    {36, T(tool_note), "pdfnote", "Note", "ai_tool_note", "note.text"},
    {37, T(tool_pdf_textbox), "pdftextbox", "Text Box", "ai_tool_pdf_textbox", "character.textbox"},
    {38, T(tool_pdf_highlight), "pdfhighlight", "Highlight Text", "ai_tool_pdf_highlight", "highlighter"},
    {39, T(tool_pdf_strikeout), "pdfstrikeout", "Strike Out Text", "ai_tool_pdf_strikeout", "strikethrough"},
    {40, T(tool_pdf_underline), "pdfunderline", "Underline Text", "ai_tool_pdf_underline", "underline"},
    {41, T(tool_pdf_eraser), "pdferaser", "Eraser", "ai_tool_pdf_eraser", "eraser"},
    {42, T(tool_pdf_pen), "pdfpen", "Pen", "ai_tool_pdf_pen", "pencil.tip"},
    {43, T(tool_pdf_object), "pdfobject", "Object", "ai_tool_pdf_object", "cursorarrow.and.square.on.square.dashed"},
    {44, T(tool_pdf_annot_select), "pdfannotselect", "Annotation Select", "ai_tool_pdf_annot_select",
     "cursorarrow.rays"},
    {45, T(tool_pdf_fill_select), "pdffillselect", "Field Select", "ai_tool_pdf_fill_select", "cursorarrow.click"},
    {46, T(tool_pdf_read_select), "pdfreadselect", "Reading Select", "ai_tool_pdf_read_select", "cursorarrow"},
};
#undef T

TEST(ToolCatalogue, EveryToolInOrderWithItsNames) {
  // Both size checks are ASSERTs because the loop indexes the catalogue by ordinal. If the sizes
  // differed, the test would stop here and not read past the end.
  ASSERT_EQ(std::size(kToolCatalogueRows), size_t(kVXMToolCount));
  ASSERT_EQ(vxm_tool_all_cases().size(), std::size(kToolCatalogueRows));
  for (const ToolCatalogueRow& r : kToolCatalogueRows) {
    // Adds the raw identifier to any failure in this pass, since the checks below do not name the
    // row themselves.
    SCOPED_TRACE(r.raw);
    // This line goes from position to tool and the next from tool to position. Together they pin
    // the order, so a tool moved in only one of the two lookups is caught.
    EXPECT_EQ(vxm_tool_all_cases()[size_t(r.ordinal)], r.tool);
    EXPECT_EQ(vxm_tool_ordinal(r.tool), r.ordinal);
    EXPECT_EQ(vxm_tool_raw_value(r.tool), r.raw);
    // The inverse of the line above: each raw identifier must lead back to its own tool, which
    // also means no two tools can share one.
    EXPECT_EQ(vxm_tool_from_raw(r.raw), r.tool);
    EXPECT_EQ(vxm_tool_display_name(r.tool), r.display);
    EXPECT_EQ(vxm_tool_asset_image(r.tool), r.asset);
    EXPECT_EQ(vxm_tool_symbol(r.tool), r.symbol);
    EXPECT_EQ(vxm_tool_symbol_for_raw(r.raw), r.symbol);
  }
}

TEST(ToolCatalogue, OnlyExactRawIdentifiersNameATool) {
  // Near misses of "select" by case or by a space, then an empty string, a display name, an asset
  // image and a symbol. The lookup neither trims nor folds case, and the other kinds of name do
  // not count as identifiers.
  for (const char* bad : {"Select", "select ", " select", "", "Free Hand", "ai_tool_fhpath", "cursorarrow"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(vxm_tool_from_raw(bad), std::nullopt);
    // An unknown identifier gives an empty symbol, while the tool lookup gives no value.
    EXPECT_EQ(vxm_tool_symbol_for_raw(bad), "");
  }
  // The longest raw identifier in the table, "textparagraphskia", must come back whole: 4 + 9 + 4
  // = 17 characters.
  EXPECT_EQ(vxm_tool_raw_value(vxm_tool::tool_text_paragraph_skia).size(), 17u);
  // A byte outside the catalogue has no names.
  const auto stray = static_cast<vxm_tool>(kVXMToolCount);
  EXPECT_EQ(vxm_tool_display_name(stray), "");
  EXPECT_EQ(vxm_tool_asset_image(stray), "");
  EXPECT_EQ(vxm_tool_symbol(stray), "");
}

TEST(ToolCatalogue, SharedNamesNeverMergeTools) {
  // Tools that share a display name or a symbol stay distinct keys.
  std::unordered_set<vxm_tool> tools(vxm_tool_all_cases().begin(), vxm_tool_all_cases().end());
  // A set drops equal keys, so a full count shows that all the tools differ.
  EXPECT_EQ(tools.size(), size_t(kVXMToolCount));
  EXPECT_EQ(vxm_tool_display_name(vxm_tool::tool_line), vxm_tool_display_name(vxm_tool::tool_pdf_line));
  // These two tools share the display name "Line" and the symbol "line.diagonal", so a hash built
  // from either text would make them collide.
  EXPECT_NE(std::hash<vxm_tool>{}(vxm_tool::tool_line), std::hash<vxm_tool>{}(vxm_tool::tool_pdf_line));

  // Exactly the two display names the catalogue repeats, and every asset
  // image is the tool's own.
  std::unordered_map<std::string_view, int> displays, assets;
  for (vxm_tool t : vxm_tool_all_cases()) {
    ++displays[vxm_tool_display_name(t)];
    ++assets[vxm_tool_asset_image(t)];
  }
  // The condition covers both names before the choice is made: "Line" and "Eraser" must occur
  // twice, every other name once.
  for (const auto& [name, n] : displays) EXPECT_EQ(n, name == "Line" || name == "Eraser" ? 2 : 1) << name;
  // As many different images as tools means that no image is used twice.
  EXPECT_EQ(assets.size(), size_t(kVXMToolCount));
}

}  // namespace
