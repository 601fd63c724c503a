// The engine's small shared pieces: the tool catalogue, the markup scanner,
// the pasteboard's read order, the text-editing state and the reporters.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "engines/core/pasteboard.h"
#include "engines/core/reporting.h"
#include "engines/core/text_edit_state.h"
#include "engines/core/tool.h"
#include "engines/core/xml_scan.h"

// Checks the exact results of the engine's shared helpers, mostly with literal inputs and the edge
// cases where a lookup or scan must refuse, stop or leave text alone. The catalogue, scanner and
// script value tests are plain calls in and values out. The pasteboard and text-editing tests work
// on an object of their own, while the reporter tests go through a sender and a debug log shared
// by the process. Those last ones therefore compare against a count taken beforehand or look at
// the newest line, and the sender has to be taken out again before its test ends.
TEST(ToolCatalogue, RawIdentifiersMapBackToTheirTools) {
  std::set<std::string_view> seen;
  for (vxm_tool t : vxm_tool_all_cases()) {
    const std::string_view raw = vxm_tool_raw_value(t);
    // The second member is false when the text was already in the set, so two tools with the same
    // identifier fail here, before the lookup back could pick the wrong one.
    EXPECT_TRUE(seen.insert(raw).second) << raw;
    EXPECT_EQ(vxm_tool_from_raw(raw), t) << raw;
  }
  // Adding or removing a tool changes this count; the ordinal 46 checked below fits 47 tools
  // numbered from 0.
  EXPECT_EQ(seen.size(), 47u);
  EXPECT_EQ(vxm_tool_raw_value(vxm_tool::tool_text_paragraph_skia), "textparagraphskia");
  EXPECT_EQ(vxm_tool_raw_value(vxm_tool::tool_selection), "select");
  EXPECT_EQ(vxm_tool_raw_value(vxm_tool::tool_gradient), "gradienttool");
  EXPECT_EQ(vxm_tool_raw_value(vxm_tool::tool_note), "pdfnote");
  EXPECT_EQ(vxm_tool_ordinal(vxm_tool::tool_pdf_object), 43);
  EXPECT_EQ(vxm_tool_ordinal(vxm_tool::tool_pdf_read_select), 46);
  // The lookup is exact: other case, a trailing space, the empty text and a mere beginning of an
  // identifier find no tool.
  for (const char* bad : {"Select", "select ", "", "pdf"}) EXPECT_EQ(vxm_tool_from_raw(bad), std::nullopt) << bad;
}

TEST(MarkupScanner, EntitiesAndAttributes) {
  // Decoding is a single pass. In the last piece the first "&amp;" becomes "&" and the result is
  // not read again, so "&amp;amp;lt;" ends as "&amp;lt;" and not as "<".
  EXPECT_EQ(VXMXMLScan::decodeEntities("a &lt;b&gt; &quot;c&quot; &apos;d&apos; &amp;amp;lt;"), "a <b> \"c\" 'd' &amp;lt;");
  // Character references as the writer puts line breaks and tabs into attribute values.
  EXPECT_EQ(VXMXMLScan::decodeEntities("a&#xA;b&#9;c&#38;amp; &#x1F600;"), "a\nb\tc&amp; \xF0\x9F\x98\x80");
  // References that cannot be decoded stay as written instead of being dropped: no semicolon, a
  // surrogate, zero, a value past U+10FFFF, no digits, an unknown name, a lone ampersand.
  for (const char* kept : {"&#38 no end", "&#xD800;", "&#0;", "&#x110000;", "&#;", "&#x;", "&nbsp;", "&"})
    EXPECT_EQ(VXMXMLScan::decodeEntities(kept), kept) << kept;
  // The later of two equal names wins, so a is "2". Either quote may enclose a value and the other
  // may stand inside it. An unquoted value and a name without a value give no entry, and a value
  // whose quote never closes runs to the end of the text.
  const auto attrs = VXMXMLScan::attributes(R"( a="1" b = 'x"y' c=bare d="e&amp;f" a="2" lonely e="unterminated)");
  EXPECT_EQ(attrs, (std::map<std::string, std::string>{{"a", "2"}, {"b", "x\"y"}, {"d", "e&f"}, {"e", "unterminated"}}));
}

TEST(MarkupScanner, TagsAndBlocks) {
  const std::string text =
      R"(<svg><image href="a.png"/><image xlink:href='b.png?x=1&amp;y=2'></image><imagex href="no"/>)"
      R"(<use href="#s"/><useful/><symbol id="outer"><symbol id="inner"/><path/></symbol>)"
      R"(<symbol id="n1"><symbol id="n2"><g/></symbol>tail</symbol></svg>)";
  // Both the self-closing and the paired form count, and the name must match whole, so imagex is
  // passed over.
  const auto images = VXMXMLScan::tags("image", text);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].at("href"), "a.png");
  EXPECT_EQ(images[1].at("xlink:href"), "b.png?x=1&y=2");
  EXPECT_EQ(VXMXMLScan::tags("use", text).size(), 1u) << "\"useful\" is not a use element";

  // Nesting is not tracked. The block n1 ends at the closing tag that belongs to n2, which leaves
  // "tail" outside, and n2 gets no entry of its own because the scan goes on after that tag.
  const auto symbols = VXMXMLScan::blocks("symbol", text);
  ASSERT_EQ(symbols.size(), 2u);
  EXPECT_EQ(symbols[0].attrs.at("id"), "outer");
  EXPECT_EQ(symbols[0].inner, R"(<symbol id="inner"/><path/>)") << "the self-closing inner symbol is part of inner";
  EXPECT_EQ(symbols[1].attrs.at("id"), "n1");
  EXPECT_EQ(symbols[1].inner, R"(<symbol id="n2"><g/>)") << "ends at the first closing tag of the same name";
  // The self-closing image counts as a block; the second has no closing tag and gives none.
  EXPECT_EQ(VXMXMLScan::blocks("image", "<image a='1'/><image b='2'>x").size(), 1u)
      << "an element without its closing tag ends the scan";
  EXPECT_TRUE(VXMXMLScan::tags("image", "<image a='1'").empty()) << "an unterminated tag ends the scan";
}

TEST(MarkupScanner, TitlesAndRemoval) {
  EXPECT_EQ(VXMXMLScan::titleText("<svg><title id='t'>  Tom &amp; Jerry \n</title></svg>"), "Tom & Jerry");
  // A title of nothing but blanks is answered as no title, not as an empty string.
  EXPECT_EQ(VXMXMLScan::titleText("<title>   </title>"), std::nullopt);
  EXPECT_EQ(VXMXMLScan::titleText("<title>open"), std::nullopt);
  EXPECT_EQ(VXMXMLScan::titleText("<TITLE>x</TITLE>"), std::nullopt) << "searches are case-sensitive";
  // One call takes out the first element of that name and leaves the second title standing.
  EXPECT_EQ(VXMXMLScan::removingElement("title", "<s><title>T</title><g/><title>U</title></s>"),
            "<s><g/><title>U</title></s>");
  EXPECT_EQ(VXMXMLScan::removingElement("title", "<s><title/><g/></s>"), "<s><g/></s>");
  EXPECT_EQ(VXMXMLScan::removingElement("desc", "<s><g/></s>"), "<s><g/></s>");
  EXPECT_EQ(VXMXMLScan::removingElement("title", "<s><title>T</s>"), "<s><title>T</s>") << "no end: unchanged";
}

TEST(Pasteboard, WritesThreeTypesAndReadsInOrder) {
  VXMMemoryPasteboard board;
  // Without a separate plain text the SVG itself goes under the plain type as well; the second
  // write below passes one, and reading the SVG back still works.
  writeSVGToPasteboard(board, "<svg id='a'/>", std::nullopt);
  EXPECT_EQ(board.types(), (std::vector<std::string>{"com.vexmira.svg-elements", "public.svg-image",
                                                     std::string(kVXMPlainStringPasteboardType)}));
  EXPECT_EQ(board.stringForType(kVXMPlainStringPasteboardType), "<svg id='a'/>");
  writeSVGToPasteboard(board, "<svg id='b'/>", "page text");
  EXPECT_EQ(board.stringForType(kVXMPlainStringPasteboardType), "page text");
  EXPECT_EQ(pasteboardSVGText(board), "<svg id='b'/>");

  struct Row {
    std::vector<std::pair<std::string, std::string>> entries;
    std::optional<std::string> expected;
  };
  const std::string E(kVXMElementsPasteboardType), I(kVXMSVGImagePasteboardType), P(kVXMPlainStringPasteboardType);
  // The elements type is taken as it is when it is not empty, even without "<svg" in it. The image
  // and plain types must contain "<svg", or the reader moves on to the next type and at last to
  // nothing.
  const std::vector<Row> rows = {
      {{{E, "elements"}, {I, "<svg image"}}, "elements"},
      {{{E, ""}, {I, "<svg image"}}, "<svg image"},
      {{{E, ""}, {I, "no svg"}, {P, "<svg plain"}}, "<svg plain"},
      {{{P, "<svg pasted from an editor/>"}}, "<svg pasted from an editor/>"},
      {{{P, "just words"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Row& row : rows) {
    // Writing replaces what the row before left, so types a row does not name are absent.
    board.clearAndWrite(row.entries);
    EXPECT_EQ(pasteboardSVGText(board), row.expected);
  }
}

TEST(TextEditState, ResetAnnouncesEachChangeBeforeStoringIt) {
  VXMTextEditState state;
  state.set_is_text_editing(true);
  state.set_paint_family("text");
  state.set_text_length(12);
  std::vector<VXMTextEditState::Property> announced;
  std::vector<int64_t> lengthsSeen;
  // Subscribed after the setters above, so their changes are not in the count. Reading the length
  // inside the callback shows whether the old or the new value is stored at that moment.
  const int token = state.subscribe([&](VXMTextEditState::Property p) {
    announced.push_back(p);
    if (p == VXMTextEditState::Property::text_length) lengthsSeen.push_back(state.text_length());
  });
  const int64_t tick = state.text_sel_tick();
  state.reset();
  state.reset();
  EXPECT_EQ(state.text_sel_tick(), tick + 2);
  // Two resets give 14 announcements, 7 for each: the second announces its properties although
  // their values are already reset.
  EXPECT_EQ(announced.size(), 14u);
  EXPECT_EQ(lengthsSeen, (std::vector<int64_t>{12, 0})) << "each change is announced before it is stored";
  // The editing flag and the paint family outlive a reset, while the text length goes back to 0.
  EXPECT_TRUE(state.is_text_editing());
  EXPECT_EQ(state.paint_family(), "text");
  EXPECT_EQ(state.text_length(), 0);
  state.unsubscribe(token);
  state.set_text_length(3);
  EXPECT_EQ(announced.size(), 14u);
}

TEST(TextEditState, ScriptValueTexts) {
  using nlohmann::json;
  EXPECT_EQ(scriptValueText(json(3)), "3");
  EXPECT_EQ(scriptValueText(json(2.5)), "2.5");
  EXPECT_EQ(scriptValueText(json(true)), "true");
  EXPECT_EQ(scriptValueText(json{{"a", 1}}), R"({"a":1})");
  EXPECT_EQ(scriptValueText(json::array({1, "x"})), R"([1,"x"])");
  // An empty string is a value with an empty text, unlike null and a missing value, which give
  // none.
  EXPECT_EQ(scriptValueText(json("")), "");
  EXPECT_EQ(scriptValueText(json()), std::nullopt);
  EXPECT_EQ(scriptValueText(std::nullopt), std::nullopt);
  // The JSON library's dump throws on invalid UTF-8 by default, so the description has to be made
  // in a way that tolerates such bytes.
  EXPECT_TRUE(scriptValueText(json{{"bad", std::string("\xFF")}})) << "text that is not UTF-8 still gives a description";
}

TEST(Reporters, DeadPathsOncePerKeyAndErrorsOncePerMinute) {
  std::vector<VXMErrorReport> sent;
  vxm_set_error_report_sender([&](const VXMErrorReport& r) { sent.push_back(r); });
  // The key is trimmed before it is remembered: the padded and the bare form count as one, and a
  // key of blanks alone reports nothing.
  reportDeadPath("  reporters:test-key  ", std::nullopt, std::string("rect"));
  reportDeadPath("reporters:test-key");
  reportDeadPath("   ");
  EXPECT_TRUE(vxm_dead_path_reported("reporters:test-key"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message, "dead-path: reporters:test-key [tool:rect] (gputest)");
  EXPECT_EQ(sent[0].source, "dead-path");

  reportErrorRemotely("disk full", std::nullopt, std::string("Saver.save"), 12, "io");
  reportErrorRemotely("disk full", std::nullopt, std::string("Saver.save"), 12, "io");
  reportErrorRemotely("disk full", std::nullopt, std::string("Saver.save"), 13, "io");
  EXPECT_EQ(sent.size(), 3u) << "the same report goes once within a minute";
  // The sender refers to the local vector, so it must be removed before this test returns.
  vxm_set_error_report_sender(nullptr);
  reportErrorRemotely("not sent", std::nullopt, std::nullopt, std::nullopt, "io");  // no sender: only the debug line
  const auto lines = vxm_debug_log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().tag, "ERROR");
  EXPECT_EQ(lines.back().message, "[io] not sent");
}

TEST(Reporters, DebugLogDropsARepeatedLineAndIsThreadSafe) {
  vxmDebugLog("reporters", "a line before");
  // Taken after a line of this test's own, so the indexes below start right behind it.
  const size_t before = vxm_debug_log_lines().size();
  vxmDebugLog("reporters", "same line");
  vxmDebugLog("reporters", "same line");
  vxmDebugLog("other tag", "same line");
  const auto lines = vxm_debug_log_lines();
  // A repeat needs the same tag and the same text; the third call differs in its tag and is kept.
  ASSERT_EQ(lines.size(), before + 2) << "the repeat within a second is dropped";
  EXPECT_EQ(lines[before].message, "same line");
  EXPECT_EQ(lines[before + 1].tag, "other tag");

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // The thread number and counter make all 2000 texts different, so none is dropped as a
      // repeat.
      for (int i = 0; i < 500; ++i) vxmDebugLog("thread", std::to_string(t) + ":" + std::to_string(i));
    });
  // The threads are joined before the log is read; the log is bounded, so only its upper limit is
  // checked.
  for (std::thread& t : threads) t.join();
  EXPECT_LE(vxm_debug_log_lines().size(), kVXMDebugLogCapacity);
}
