// Copy, cut and paste of drawing elements on the in-memory pasteboard, and
// the log line of a paste that inserted nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "engines/clipboard_cases.h"

using namespace enginetest;

TEST(Clipboard, CopyCutAndPasteBetweenDrawings) { run_clipboard_cases(std::make_shared<VXMMemoryPasteboard>()); }

TEST(Clipboard, NothingHappensWithoutAPasteboardOrWithACentreThatIsNotFinite) {
  Drawing d(engine_fixture("drawing.svg"));
  writeSVGToPasteboard(*d.board, R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="5" height="5"/></svg>)",
                       std::nullopt);
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->pasteSVG(VXMPoint{NAN, 4}, done); }));
  d.engine->pasteboard = nullptr;
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->pasteSVG(VXMPoint{4, 4}, done); }));
  d.select({"r1"});
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->copySelection(done); }));
  EXPECT_EQ(d.saved(), d.original);
  EXPECT_EQ(d.controller->sync_steps(), 0);
}

// The line names the text's length in characters and shows its first 80
// characters on one line: never cut inside a character, control characters
// and backslashes escaped, bytes that start no character shown as \xHH.
TEST(Clipboard, PasteLogLineKeepsToOneLineAndWholeCharacters) {
  struct Row {
    const char* name;
    std::string text;
    std::string line;
  };
  const std::string eighty(80, 'a');
  const std::vector<Row> rows = {
      {"short", "<svg/>", "gpuPaste: clipboard SVG inserted no nodes (len=6, head=<svg/>)"},
      {"longer than 80", eighty + "bcd", "gpuPaste: clipboard SVG inserted no nodes (len=83, head=" + eighty + ")"},
      {"characters, not bytes", std::string(79, 'a') + "\xC3\xA9\xC3\xA9",
       "gpuPaste: clipboard SVG inserted no nodes (len=81, head=" + std::string(79, 'a') + "\xC3\xA9)"},
      {"a four-byte character at the end", std::string(79, 'a') + "\xF0\x9F\x98\x80z",
       "gpuPaste: clipboard SVG inserted no nodes (len=81, head=" + std::string(79, 'a') + "\xF0\x9F\x98\x80)"},
      {"line breaks cannot forge lines", "<svg>\nWARN dead-path: x\r\t</svg>",
       "gpuPaste: clipboard SVG inserted no nodes (len=31, head=<svg>\\nWARN dead-path: x\\r\\t</svg>)"},
      {"other control characters and backslashes", std::string("a\x1b[2Jb\x7f\\n\xC2\x85"),
       "gpuPaste: clipboard SVG inserted no nodes (len=10, head=a\\u{1B}[2Jb\\u{7F}\\\\n\\u{85})"},
      {"bytes that start no character", "a\xFF\xC3(b\xE2\x82",
       "gpuPaste: clipboard SVG inserted no nodes (len=6, head=a\\xFF\\xC3(b\\xE2\\x82)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(VXMSkiaEngine::pasteInsertedNothingLine(row.text), row.line);
  }
}
