// The transcript page's text: escaping, the Markdown subset and the page frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/ai/transcript_page.h"

namespace {

using Role = VXMAIConsoleLine::Role;

TEST(TranscriptPage, BlocksAndInlineMarkdown) {
  struct Case {
    std::string text, html;
  };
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

TEST(TranscriptPage, ThePageFrameAndTheRoles) {
  const std::string empty = transcriptPageHTML({});
  EXPECT_EQ(empty.rfind("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>html,body{", 0), 0u);
  const std::string tail =
      "\n<div id=\"vxm_end\"></div>\n<script>window.scrollTo(0,document.body.scrollHeight);</script>\n</body></html>";
  EXPECT_EQ(empty.substr(empty.size() - tail.size()), tail);
  EXPECT_NE(empty.find("</style></head><body>\n<div id=\"vxm_end\">"), std::string::npos);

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
