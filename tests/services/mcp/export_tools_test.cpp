// The export and history tools: Word export (waited for while the main
// queue runs), a recompressed copy, one page as PNG, undo and redo. Exports
// change neither the document nor its history.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "services/mcp/tool_fixture.h"

namespace mcp {
namespace {

using nlohmann::json;

// Opens the fixture document before each test, so a test that edits or swaps the file writer
// cannot affect the next one.
class ExportTools : public mcptest::ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    open();
  }
  std::string out(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(ExportTools, WordExportOfAPageRange) {
  const std::string range = "export_docx takes a 1-based `from` (1…3) and a `count` (0 = to the last page).";
  // The start page is wrong here too, but the missing path is reported, so the path is checked
  // first.
  EXPECT_EQ(refusal("export_docx", {{"from", 0}}), "export_docx requires an output `path` (.docx).");
  // One value below the first page, one past the last of three, and a negative count. All three
  // get the same message, which names the valid range.
  for (const json& bad : {json{{"from", 0}}, json{{"from", 4}}, json{{"count", -1}}}) {
    json args = bad;
    args["path"] = out("a.docx");
    EXPECT_EQ(refusal("export_docx", args), range) << bad;
  }
  // With no count the export runs to the last page, so starting at page 3 of 3 gives one page.
  const std::string reply = ok("export_docx", {{"path", out("a.docx")}, {"from", 3}, {"detectHeadings", false}});
  const std::string bytes = pdftest::read_file(out("a.docx"));
  // A .docx file is a ZIP package, and those begin with "PK".
  EXPECT_EQ(bytes.compare(0, 2, "PK"), 0);
  EXPECT_EQ(reply, "Exported 1 page(s) → " + out("a.docx") + " (1 paragraph(s), 3 word(s), " +
                       std::to_string(bytes.size()) +
                       " bytes). The document itself is untouched — exporting is not modifying.")
      << reply;
  EXPECT_FALSE(server.model()->isDirty());
  // The missing folder is not created. The reason in the middle comes from the system, so only the
  // two ends of the message are compared.
  const std::string refused = refusal("export_docx", {{"path", out("missing/folder/a.docx")}});
  EXPECT_TRUE(refused.starts_with("Export Word was refused: ")) << refused;
  EXPECT_TRUE(refused.ends_with(
      ". In a sandboxed build only /tmp and /private/tmp are writable headless. Nothing was written."))
      << refused;
}

TEST_F(ExportTools, RecompressedCopyAndItsSize) {
  EXPECT_EQ(refusal("export_optimized"), "export_optimized requires an output `path` (.pdf).");
  EXPECT_EQ(refusal("export_optimized", {{"path", out("o.pdf")}, {"preset", "max"}}),
            "`preset` is \"reduce\" (lossless structure + image downsample/JPEG re-encode) or \"lossless\" "
            "(structure only — no decoded byte changes).");
  // The preset is checked before anything is written.
  EXPECT_FALSE(std::filesystem::exists(out("o.pdf")));
  // The preset is accepted in upper case and reported in lower case. A negative dpi does not make
  // the call fail.
  for (const char* preset : {"LOSSLESS", "reduce"}) {
    const std::string reply = ok("export_optimized", {{"path", out("o.pdf")}, {"preset", preset}, {"dpi", -5}});
    const std::string bytes = pdftest::read_file(out("o.pdf"));
    EXPECT_EQ(pdftest::qpdf_check(bytes), 0);
    // The reply gives the size of the change without a sign and lets the word carry the direction:
    // from 1000 bytes to 900 is "10.0% smaller", to 1100 is "10.0% larger".
    const double change = std::fabs((1.0 - double(bytes.size()) / double(original.size())) * 100.0);
    char tail[160];
    std::snprintf(tail, sizeof tail, " The opened file is %zu bytes — %.1f%% %s.", original.size(), change,
                  bytes.size() <= original.size() ? "smaller" : "larger");
    std::string lower = preset;
    for (char& c : lower) c = char(std::tolower(c));
    EXPECT_TRUE(reply.starts_with("Exported a recompressed copy → " + out("o.pdf") + " (" +
                                  std::to_string(bytes.size()) + " bytes, preset \"" + lower + "\")." + tail))
        << reply;
  }
  EXPECT_FALSE(server.model()->isDirty());
  EXPECT_EQ(refusal("undo"), "Nothing to undo.");
  // Makes each later write through the server fail. It stays in place until the test ends, so it
  // has to come after the exports that must succeed.
  server.setFileWriter([](const std::filesystem::path&, std::string_view) {
    return std::make_error_code(std::errc::read_only_file_system);
  });
  EXPECT_EQ(refusal("export_optimized", {{"path", out("o.pdf")}}),
            "Could not write " + out("o.pdf") + ": " + std::make_error_code(std::errc::read_only_file_system).message() +
                ". In a sandboxed build only /tmp and /private/tmp are writable headless.");
}

TEST_F(ExportTools, RenderPageAtAResolution) {
  EXPECT_EQ(refusal("render_page", {{"path", out("p.png")}}), "render_page requires a 0-based `page`.");
  // Pages are 0-based here, so 3 is the first index past the end of a three-page document.
  EXPECT_EQ(refusal("render_page", {{"page", 3}, {"path", out("p.png")}}),
            "page 3 is out of range (document has 3 page(s)).");
  EXPECT_EQ(refusal("render_page", {{"page", 0}}), "render_page requires an output `path` (.png).");
  // These values are not caught as bad arguments, as export_image does with its range; the render
  // itself fails, and all three share its message.
  for (double dpi : {0.0, -72.0, 5000.0})
    EXPECT_EQ(refusal("render_page", {{"page", 0}, {"path", out("p.png")}, {"dpi", dpi}}),
              "The page did not render (degenerate/oversized page, or an encode failure).");
  // A number given as a string is accepted.
  const std::string reply = ok("render_page", {{"page", 1}, {"path", out("p.png")}, {"dpi", "150.7"}});
  const std::string png = pdftest::read_file(out("p.png"));
  // The header fields read below end at byte 23, so a shorter file has to stop the test here.
  ASSERT_GT(png.size(), 24u);
  // Reads a big-endian 32-bit number, the byte order PNG uses. In a PNG the width is at byte 16
  // and the height at byte 20, after the signature and the first chunk's length and name. Each
  // byte goes through uint8_t first, because a signed char above 0x7F would otherwise spread its
  // sign over the higher bits.
  const auto be32 = [&](size_t at) {
    return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
           (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
  };
  // The fraction of the dpi counts in the render even though the reply says 150: 612 * 150.7 / 72
  // is about 1281, while 150 would give 1275, outside the tolerance of 1.
  EXPECT_NEAR(be32(16), 612 * 150.7 / 72, 1);
  EXPECT_EQ(reply, "Rendered page 1 at 150 dpi → " + out("p.png") + " (" + std::to_string(be32(16)) + "×" +
                       std::to_string(be32(20)) + " px, " + std::to_string(png.size()) + " bytes).");
}

TEST_F(ExportTools, UndoAndRedoNameTheirStep) {
  EXPECT_EQ(refusal("undo"), "Nothing to undo.");
  EXPECT_EQ(refusal("redo"), "Nothing to redo.");
  ok("add_note", {{"page", 0}, {"text", "n"}});
  const std::string label = server.model()->undoLabel();
  // With an empty label the two comparisons below could pass without naming any step.
  ASSERT_FALSE(label.empty());
  EXPECT_EQ(ok("undo"), "Undid \"" + label + "\".");
  EXPECT_EQ(ok("redo"), "Redid \"" + label + "\".");
}

}  // namespace
}  // namespace mcp
