// Style sheets brought in from outside the drawing (xml-stylesheet
// instructions and @import), read from the drawing's folder as when the
// window opens a file, and the ones that must be skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "scene/core/local_href.h"
#include "scene/core/prepare.h"
#include "scene/render_corpus/corpus_render.h"

namespace outside_sheets {

const std::string kDrawings = std::string(VXM_FIXTURES_DIR) + "/scene/sheets/drawings";
constexpr uint32_t kGreen = 0xFF008000u;

// Every fixture ends green on both halves: those that bring a sheet in turn
// red to green, those whose sheet is skipped keep their own green.
TEST(OutsideSheets, DrawingsReadTheirSheetsOrSkipThem) {
  const char* const names[] = {
      // read: the instruction's sheet, an import, an import's own import
      // and media list, a nested sheet importing from above its folder
      // (still inside the drawing's), an inline rule after the outside one
      // at equal specificity, an import loop whose sheets still apply
      "pi.svg", "import.svg", "import-chain.svg", "import-nested.svg", "pi-then-style.svg",
      "import-then-rule.svg", "loop.svg",
      // skipped: alternate, another type, print media, a missing file, a
      // climb out of the folder, URL schemes, an import after a rule or in
      // a block or for print, an instruction after the root element
      "alternate.svg", "other-type.svg", "other-media.svg", "missing.svg", "climb.svg", "scheme.svg",
      "import-late.svg", "import-in-media.svg", "import-print.svg", "pi-after-root.svg"};
  for (const char* name : names) {
    corpus::Rendered r = corpus::render_svg_file(kDrawings + "/" + name, 100, 100);
    ASSERT_TRUE(r.surface) << name;
    EXPECT_EQ(r.surface->getPixel(25, 50), kGreen) << name << " left";
    EXPECT_EQ(r.surface->getPixel(75, 50), kGreen) << name << " right";
  }
}

// Text with no file of its own (pasted, the clipboard) reads no sheet: the
// instruction's red rect stays red.
TEST(OutsideSheets, TextWithoutAFolderReadsNone) {
  std::string text;
  ASSERT_TRUE(corpus::read_file(kDrawings + "/pi.svg", text));
  corpus::Rendered r = corpus::render_svg_text(text, 100, 100);
  ASSERT_TRUE(r.surface);
  EXPECT_EQ(r.surface->getPixel(25, 50), 0xFFFF0000u);
}

// A sheet larger than the bound is not read; the same rule in a sheet at
// the bound is.
TEST(OutsideSheets, SheetsAboveTheSizeBoundAreSkipped) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/vxm-sheets-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const std::string rule = "#rect1 { fill: green; }\n";
  auto sheet = [&](const char* name, size_t size) {
    std::ofstream(dir / name, std::ios::binary) << rule << "/*" << std::string(size - rule.size() - 4, ' ') << "*/";
    ASSERT_EQ(fs::file_size(dir / name), size);
  };
  sheet("at.css", svgscene::kMaxSheetBytes);
  sheet("above.css", svgscene::kMaxSheetBytes + 1);
  auto draw = [&](const char* href) {
    const std::string svg = std::string("<?xml-stylesheet href=\"") + href +
                            "\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                            "<rect id=\"rect1\" width=\"10\" height=\"10\" fill=\"red\"/></svg>";
    corpus::Rendered r = corpus::render_svg_text(svg, 10, 10, dir.string());
    return r.surface ? r.surface->getPixel(5, 5) : 0u;
  };
  EXPECT_EQ(draw("at.css"), kGreen);
  EXPECT_EQ(draw("above.css"), 0xFFFF0000u);
  fs::remove_all(dir);
}

// Which hrefs name a file inside the folder.
TEST(OutsideSheets, OnlyFilesInsideTheFolderAreNamed) {
  const std::string d = kDrawings;
  struct Case {
    std::string href;
    bool inside;
  };
  const Case cases[] = {
      {"green.css", true},
      {"./nested/../green.css", true},
      {"gr%65en.css?v=2#x", true},
      {"file://" + d + "/green.css", true},
      {"file://localhost" + d + "/nested/up.css", true},
      {"../outside.css", false},
      {"nested/../../outside.css", false},
      {"file://" + d + "/../outside.css", false},
      {d + "/green.css", false},  // an absolute path is no relative href
      {"http://example.invalid/green.css", false},
      {"data:text/css,a", false},
      {"", false},
      {".", false},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> path = svgscene::path_inside_folder(c.href, d);
    EXPECT_EQ(path.has_value(), c.inside) << c.href;
    if (path && c.href.find("green") != std::string::npos) {
      EXPECT_EQ(*path, (std::filesystem::weakly_canonical(d) / "green.css").string()) << c.href;
    }
  }
  EXPECT_FALSE(svgscene::path_inside_folder("green.css", "")) << "no folder, no file";
}

}  // namespace outside_sheets
