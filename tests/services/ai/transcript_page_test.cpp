// The transcript page's text: escaping, the Markdown subset and the page frame.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <random>
#include <string>
#include <vector>

#include "services/ai/transcript_page.h"

namespace {

using Role = VXMAIConsoleLine::Role;

// Checks the functions that turn console text into HTML, from the inside out. Fixed examples cover
// the blocks and the inline marks, then random texts compare the inline scans with a chain of
// regular expressions, and very long texts try inputs that are hard for a matcher. The last test
// puts lines of the four roles into a whole page. The functions are called directly, with no model
// or view behind them.
TEST(TranscriptPage, BlocksAndInlineMarkdown) {
  struct Case {
    std::string text, html;
  };
  // Some cases pin down what is left alone: the stars in 2*3*4 touch digits and four hashes are no
  // heading. A fence that is not closed runs to the end of the text, so a lone one at the end
  // gives an empty code block. Addresses are matched in text already escaped, which is why & reads
  // &amp; in the href.
  const std::vector<Case> cases = {
      {"a < b & c", "<div>a &lt; b &amp; c</div>"},
      {"say \"hi\" 'there'", "<div>say &quot;hi&quot; 'there'</div>"},
      {"**bold** and *it* and 2*3*4", "<div><b>bold</b> and <i>it</i> and 2*3*4</div>"},
      {"- one\n- two\nafter", "<ul><li>one</li><li>two</li></ul><div>after</div>"},
      {"\u2022 dot\n* star", "<ul><li>dot</li><li>star</li></ul>"},
      {"    indented", "<div>    indented</div>"},
      {"   ", "<div class=\"gap\"></div>"},
      {"#### four", "<div>#### four</div>"},
      {"# one\n## two\n### three", "<h2>one</h2><h3>two</h3><h4>three</h4>"},
      {"```js\nif (a < b) {\n  **x**", "<pre><code>if (a &lt; b) {\n  **x**</code></pre>"},
      {"- item\n```\ncode\n```", "<ul><li>item</li></ul><pre><code>code</code></pre>"},
      {"end\n```", "<div>end</div><pre><code></code></pre>"},
      {"`a **b**`", "<div><code>a <b>b</b></code></div>"},
      {"see [docs](https://x.org/a?b=1&c=2) now",
       "<div>see <a href=\"https://x.org/a?b=1&amp;c=2\">docs</a> now</div>"},
      {"[https://x.org](https://x.org)", "<div><a href=\"https://x.org\">https://x.org</a></div>"},
      {"Go to http://example.com/page.", "<div>Go to <a href=\"http://example.com/page\">http://example.com/page</a>.</div>"},
      {"ftp://no.link and javascript:alert(1)", "<div>ftp://no.link and javascript:alert(1)</div>"},
      {"<script>alert(1)</script>", "<div>&lt;script&gt;alert(1)&lt;/script&gt;</div>"},
      {"", "<div class=\"gap\"></div>"},
  };
  for (const Case& c : cases) EXPECT_EQ(markdownBlocksToHTML(c.text), c.html) << c.text;
}

// The inline passes as a chain of pattern replacements wrote them: what the
// scans must answer for every text.
std::string transcript_page_by_patterns(const std::string& escaped) {
  // Makes \w and \s follow Unicode, so accented letters and wide or no-break spaces count as they
  // must in the scans.
  const auto options = QRegularExpression::UseUnicodePropertiesOption;
  static const QRegularExpression code("`([^`]+)`", options);
  static const QRegularExpression bold("\\*\\*([^*]+)\\*\\*", options);
  // The star may not touch a word character or another star on its outer side, which keeps 2*3*4
  // as it is.
  static const QRegularExpression italic("(?<![\\w*])\\*([^*\\n]+)\\*(?![\\w*])", options);
  static const QRegularExpression link("\\[([^\\]]+)\\]\\((https?://[^)\\s]+)\\)", options);
  static const QRegularExpression bare("(?<![\"=>])(https?://[^\\s<]+[^\\s<.,;:!?)])", options);
  QString text = QString::fromStdString(escaped);
  // The order matters: bold takes the double stars before italic looks at single ones, and bare
  // addresses come last so that they can see the tags made for links.
  text.replace(code, "<code>\\1</code>");
  text.replace(bold, "<b>\\1</b>");
  text.replace(italic, "<i>\\1</i>");
  text.replace(link, "<a href=\"\\2\">\\1</a>");
  text.replace(bare, "<a href=\"\\1\">\\1</a>");
  return text.toStdString();
}

TEST(TranscriptPage, TheInlineScansAnswerAsThePatternsDid) {
  // Texts made of the characters the passes look at, and pieces of links.
  const std::vector<std::string> pieces = {
      "`", "*", "**", "[", "]", "(", ")", "]("," ", "\n", "\t", "a", "_", "1", ".", ",", "!", "?", ":", ";",
      "\"", "=", ">", "<", "http://", "https://", "http", "x.y", "/", "\u00e9", "\u0301", "\U0001D400",
      "\u00a0", "\u2028", "\u0085", "\u180e", "\u3000", "\U0001F600", "\xff"};
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(172);
  for (int round = 0; round < 40000; ++round) {
    std::string text;
    // From 0 to 13 pieces, the empty text included; short texts of awkward pieces bring the marks
    // close enough to interact.
    const int length = int(random() % 14);
    for (int k = 0; k < length; ++k) text += pieces[random() % pieces.size()];
    ASSERT_EQ(inlineMarkdownToHTML(text), transcript_page_by_patterns(text)) << text;
  }
}

TEST(TranscriptPage, AMegabyteOfOneCharacterIsReadInOnePass) {
  // Each would make a backtracking matcher try every start against every end.
  for (const std::string& unit : {std::string("`"), std::string("*"), std::string("["), std::string("http://"),
                                  std::string("[a](http://"), std::string("*a"), std::string("**a")}) {
    std::string text;
    while (text.size() < (1u << 20)) text += unit;
    const std::string html = inlineMarkdownToHTML(text);
    // Tags can just add to these texts, so a shorter result would mean that input was lost.
    EXPECT_GE(html.size(), text.size()) << unit;
  }
  const std::string dots(1 << 20, '.');
  // The trailing dots are dropped from the address one by one down to the b, a long way back for a
  // matcher. With "a" alone, one character is left where two are needed, so no link is made.
  EXPECT_EQ(inlineMarkdownToHTML("http://ab" + dots), "<a href=\"http://ab\">http://ab</a>" + dots);
  EXPECT_EQ(inlineMarkdownToHTML("http://a" + dots), "http://a" + dots) << "the address ends on its first character";
}

TEST(TranscriptPage, ThePageFrameAndTheRoles) {
  const std::string empty = transcriptPageHTML({});
  // A find at position 0 alone: the page must start with this text, not just contain it.
  EXPECT_EQ(empty.rfind("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>html,body{", 0), 0u);
  const std::string tail =
      "\n<div id=\"vxm_end\"></div>\n<script>window.scrollTo(0,document.body.scrollHeight);</script>\n</body></html>";
  EXPECT_EQ(empty.substr(empty.size() - tail.size()), tail);
  // With no lines, the end mark follows the body tag directly.
  EXPECT_NE(empty.find("</style></head><body>\n<div id=\"vxm_end\">"), std::string::npos);

  // The user's line gets a > and an error a cross, both written as entities outside the inner div;
  // the other two roles have no mark.
  const std::string page = transcriptPageHTML({{"1", Role::user, "hello"},
                                               {"2", Role::assistant, "fine"},
                                               {"3", Role::error, "bad"},
                                               {"4", Role::info, "note"}});
  EXPECT_NE(page.find("<body><div class=\"line user\">&gt; <div>hello</div></div>"
                      "<div class=\"line assistant\"><div>fine</div></div>"
                      "<div class=\"line error\">&#10007; <div>bad</div></div>"
                      "<div class=\"line info\"><div>note</div></div>\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find(".line.error{color:#c62828;}"), std::string::npos);
}

}  // namespace
