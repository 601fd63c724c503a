// The drawing's page size from its root element's own attributes, and the
// number rule of those attributes.
#include <gtest/gtest.h>

#include "engines/drawing_test_util.h"

using namespace enginetest;

// Loads small SVG texts into drawings and compares the page size the engine reports, then tries
// the number reader for those attributes on single texts. A size comes from the first usable
// source: width and height together, then the last two numbers of the viewBox, then 612 by 792.
// The number reader answers an empty optional for a text it does not read, which keeps
// "unreadable" apart from a real number.
TEST(PageSize, FromTheRootElementsAttributes) {
  // Puts the root's start tag more than 3000 characters into the text, so a search limited to the
  // beginning of the file would miss it.
  const std::string longComment = "<!--" + std::string(3000, '-') + " -->";
  struct Row {
    const char* name;
    std::string svg;
    double width, height;
  };
  // Width and height count only as a pair: width 0 with height 600 and viewBox "0 0 30 20" gives
  // 30 by 20, not 30 by 600. In "0 0 x 300 200" the unreadable piece is dropped and four numbers
  // remain, while "0 0 300" has too few and gives 612 by 792.
  const std::vector<Row> rows = {
      {"width and height", R"(<svg xmlns="http://www.w3.org/2000/svg" width="800" height="600"/>)", 800, 600},
      {"in px", R"(<svg xmlns="http://www.w3.org/2000/svg" width="800px" height=" 600px	"/>)", 800, 600},
      {"exponent", R"(<svg xmlns="http://www.w3.org/2000/svg" width="8e2" height="+6E2"/>)", 800, 600},
      {"millimetres: the viewBox decides",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="210mm" height="297mm" viewBox="0 0 595 842"/>)", 595, 842},
      {"percentages without a viewBox", R"(<svg xmlns="http://www.w3.org/2000/svg" width="100%" height="100%"/>)",
       612, 792},
      {"width 0: the viewBox decides",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="600" viewBox="0 0 30 20"/>)", 30, 20},
      {"negative height", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="-6"/>)", 612, 792},
      {"not finite", R"(<svg xmlns="http://www.w3.org/2000/svg" width="inf" height="nan" viewBox="0 0 7 9"/>)", 7, 9},
      {"viewBox with commas", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0,0,300,200"/>)", 300, 200},
      {"viewBox with runs of spaces", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0  0   300    200"/>)",
       300, 200},
      {"viewBox over lines", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0\n\t300\r\n200\"/>", 300, 200},
      {"viewBox of three numbers", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 300"/>)", 612, 792},
      {"viewBox with a zero size", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 300 0"/>)", 612, 792},
      {"viewBox with a piece that does not read",
       R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 x 300 200"/>)", 300, 200},
      {"nothing stated", R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="5" height="5"/></svg>)", 612, 792},
      // The root's own attributes, not the first text match.
      {"stroke-width before width",
       R"(<svg xmlns="http://www.w3.org/2000/svg" stroke-width="2" width="800" height="600"/>)", 800, 600},
      {"a child's size does not count",
       R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 300 200"><rect width="50" height="40"/></svg>)", 300,
       200},
      {"a child's viewBox does not count",
       R"(<svg xmlns="http://www.w3.org/2000/svg"><svg viewBox="0 0 5 5"/></svg>)", 612, 792},
      {"prefixed names do not count",
       R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:x="urn:x" x:width="80" x:height="60" viewBox="0 0 1 2"/>)", 1,
       2},
      {"root behind a long comment",
       "<?xml version=\"1.0\"?>" + longComment + R"(<svg xmlns="http://www.w3.org/2000/svg" width="640" height="480"/>)",
       640, 480},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Drawing drawing(row.svg);
    // An engine without a drawing also reports 612 by 792, so the rows that expect the default
    // would prove nothing if the text had failed to load.
    ASSERT_TRUE(drawing.model.hasMaster());
    EXPECT_EQ(drawing.engine->documentPageSize(), (VXMSkiaEngine::PageSize{row.width, row.height}));
  }
}

TEST(PageSize, WithoutADrawingAndNeverRebuilding) {
  VXMSkiaEngine engine;
  // Offers a 5 by 5 document that could be rebuilt. Asking for the size must neither use it nor
  // load it into the model.
  engine.lastKnownDocumentSVG = [] {
    return std::optional<std::string>(R"(<svg xmlns="http://www.w3.org/2000/svg" width="5" height="5"/>)");
  };
  EXPECT_EQ(engine.documentPageSize(), (VXMSkiaEngine::PageSize{612, 792}));
  EXPECT_FALSE(engine.skia_model()->hasMaster());
}

TEST(PageSize, NumberRule) {
  struct Row {
    const char* text;
    std::optional<double> value;
  };
  // The space around the text goes before "px" is taken out: "1px2" becomes 12, but "12 px" is
  // left with a space inside and does not read. 1e400 is beyond the range of a double.
  for (const Row& row : std::vector<Row>{{"12", 12.0},
                                         {" 12.5\t", 12.5},
                                         {"12px", 12.0},
                                         {"1px2", 12.0},
                                         {"-3", -3.0},
                                         {".5", 0.5},
                                         {"12 px", std::nullopt},
                                         {"12pt", std::nullopt},
                                         {"", std::nullopt},
                                         {"px", std::nullopt},
                                         {"1e400", std::nullopt},
                                         {"0x10", std::nullopt},
                                         {"++1", std::nullopt}}) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(VXMSkiaEngine::pageSizeNumber(row.text), row.value);
  }
}
