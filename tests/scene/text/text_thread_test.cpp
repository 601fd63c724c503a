// Threaded area text (create, release, remove and link, with their refusals,
// and the capability bits) and text wrap around other objects.
#include <gtest/gtest.h>

#include "../geometry/undo_step.h"
#include "scene/text/area_layout.h"
#include "scene/text/text_editor.h"
#include "scene/text/text_thread.h"
#include "scene/text/text_wrap.h"

using namespace svgscene;

namespace {

// Stands in for a real font measure: 10 per character, whatever the font. It steps by UTF-8
// character, so a multi-byte letter counts once.
double text_thread_ten_per_char(const std::string& s, const AreaFont&) {
  double n = 0;
  for (size_t i = 0; i < s.size(); i += utf8_step(s, i)) ++n;
  return 10 * n;
}

// An area text without laid-out lines. At 10 a character the width of 25 holds one two-letter
// word, and the height of 40 holds two lines of 19.2, so each box takes two words. The extra
// attributes are appended as they are and must begin with a space.
std::string box(const std::string& id, const std::string& text, const std::string& extra = "") {
  return "<text id=\"" + id + "\" data-vxm-area=\"25,40\" data-vxm-text=\"" + text + "\"" + extra + "/>";
}

std::string doc_of(const std::string& body) { return R"(<svg xmlns="http://www.w3.org/2000/svg">)" + body + "</svg>"; }

}  // namespace

TEST(TextThread, CreateCarriesTheOverflow) {
  SceneDoc doc(doc_of(box("a", "aa bb cc") + box("b", "dd") + box("c", "")));
  const std::string before = doc.text();
  EXPECT_EQ(thread_caps(doc.scene, {doc.nid("a"), doc.nid("b")}), 0x1u);
  // A thread needs at least two boxes, so a single one has no capability.
  EXPECT_EQ(thread_caps(doc.scene, {doc.nid("a")}), 0u);
  {
    TextEditor ed(&doc.scene, doc.nid("b"));
    ed.setAreaMeasure(text_thread_ten_per_char);
    EXPECT_FALSE(ed.createThread({doc.nid("a"), doc.nid("b")}));  // the editor's box must come first
    EXPECT_FALSE(ed.hasPending());
  }
  {
    TextEditor ed(&doc.scene, doc.nid("a"));
    EXPECT_FALSE(ed.createThread({doc.nid("a"), doc.nid("b")}));  // no measure
    ed.setAreaMeasure(text_thread_ten_per_char);
    ASSERT_TRUE(ed.createThread({doc.nid("a"), doc.nid("b"), doc.nid("c")}));
  }
  // The first box stores the whole story: the texts joined by a newline, with nothing added for
  // the empty third box.
  EXPECT_EQ(doc.attr("a", "data-vxm-text"), "aa bb cc\ndd");
  EXPECT_EQ(doc.attr("a", "data-vxm-thread-next"), "b");
  // A later box stores the story from its own first character to the end. The four words fill a
  // and b, which leaves c an empty rest.
  EXPECT_EQ(doc.attr("b", "data-vxm-text"), "cc\ndd");
  EXPECT_EQ(doc.attr("c", "data-vxm-text"), "");
  // The drawn lines leave out the space they break at, so "aa" and "bb" read as one string.
  EXPECT_EQ(svgscene::text_content_of(doc.el("a")), "aabb");
  EXPECT_EQ(svgscene::text_content_of(doc.el("b")), "ccdd");
  // Inside a thread the create bit is off and two other bits are on.
  EXPECT_EQ(thread_caps(doc.scene, {doc.nid("b")}), 0x10100u);
  EXPECT_EQ(thread_head_of(doc.scene, doc.nid("c")), doc.nid("a"));
  expect_one_undo_step(doc, before, "Create Threaded Text");
}

// Laying a thread out keeps the ids of the boxes' lines: line j of a box
// takes the id line j had, and a line added to lines with ids gets a fresh one.
TEST(TextThread, LayoutKeepsTheIdsOfLines) {
  // The y is the same for every line; the test looks only at ids and text, and the layout places
  // the lines anew.
  auto line = [](const char* id, const char* text) {
    return std::string(R"(<tspan x="0" y="12.8" xml:space="preserve" id=")") + id + "\">" + text + "</tspan>";
  };
  SceneDoc doc(doc_of("<text id=\"a\" data-vxm-area=\"25,40\" data-vxm-text=\"aa bb cc\">" + line("la1", "aa") +
                      line("la2", "bb") + "</text><text id=\"b\" data-vxm-area=\"25,40\" data-vxm-text=\"dd\">" +
                      line("lb1", "dd") + "</text>"));
  const std::string before = doc.text();
  {
    TextEditor ed(&doc.scene, doc.nid("a"));
    ed.setAreaMeasure(text_thread_ten_per_char);
    ASSERT_TRUE(ed.createThread({doc.nid("a"), doc.nid("b")}));
  }
  auto ids = [&](const char* box) {
    std::vector<std::string> out;
    for (const Node& c : doc.el(box).children)
      if (c.is_element()) out.push_back(c.attr("id"));
    return out;
  };
  EXPECT_EQ(svgscene::text_content_of(doc.el("b")), "ccdd");
  EXPECT_EQ(ids("a"), (std::vector<std::string>{"la1", "la2"})) << doc.text();
  const std::vector<std::string> b = ids("b");
  ASSERT_EQ(b.size(), 2u) << doc.text();
  // Ids go by position, not by text: lb1 was on "dd", which is now the second line, and passes to
  // "cc", which came over from the first box.
  EXPECT_EQ(b[0], "lb1");
  EXPECT_FALSE(b[1].empty());
  EXPECT_EQ(count_of(doc.text(), "id=\"" + b[1] + "\""), 1u) << doc.text();
  expect_one_undo_step(doc, before, "Create Threaded Text");
}

TEST(TextThread, ReleaseRemoveAndLink) {
  // A link may be written with or without a leading #, and d points to an id that does not exist.
  // Each box of the thread already stores its rest of the story.
  SceneDoc doc(doc_of(box("a", "aa bb cc dd ee ff", " data-vxm-thread-next=\"b\"") +
                      box("b", "cc dd ee ff", " data-vxm-thread-next=\"#c\"") + box("c", "ee ff") +
                      box("x", "X") + box("d", "q", " data-vxm-thread-next=\"gone\"")));
  {
    TextEditor ed(&doc.scene, doc.nid("b"));
    ed.setAreaMeasure(text_thread_ten_per_char);
    ASSERT_TRUE(ed.releaseThread());
  }
  // Taking the middle box out joins its neighbours: a links straight to c, and c takes over the
  // words b held.
  EXPECT_EQ(doc.attr("a", "data-vxm-thread-next"), "c");
  EXPECT_EQ(doc.attr("b", "data-vxm-text"), "");
  EXPECT_FALSE(doc.has("b", "data-vxm-thread-next"));
  EXPECT_EQ(doc.attr("c", "data-vxm-text"), "cc dd ee ff");
  EXPECT_EQ(doc.scene.undo_label(), "Release Threaded Text");
  // Puts the thread a, b, c back for the linking checks below.
  doc.scene.undo();

  {
    // A dangling link is released without touching any text.
    TextEditor ed(&doc.scene, doc.nid("d"));
    ed.setAreaMeasure(text_thread_ten_per_char);
    ASSERT_TRUE(ed.releaseThread());
  }
  EXPECT_FALSE(doc.has("d", "data-vxm-thread-next"));
  EXPECT_EQ(doc.attr("d", "data-vxm-text"), "q");

  {
    TextEditor ed(&doc.scene, doc.nid("c"));
    ed.setAreaMeasure(text_thread_ten_per_char);
    // linkThreadTo writes into the caller's transaction, and the two refusals leave it usable for
    // the link that follows.
    Transaction tx = doc.scene.begin("Link Threaded Text");
    EXPECT_FALSE(ed.linkThreadTo(doc.nid("a"), tx));  // the tail to its own head: a cycle
    EXPECT_FALSE(ed.linkThreadTo(doc.nid("b"), tx));  // b leads back to c
    ASSERT_TRUE(ed.linkThreadTo(doc.nid("x"), tx));
    doc.scene.commit(tx);
  }
  // The joined story is stored at the head, though the editor was opened on the tail.
  EXPECT_EQ(doc.attr("a", "data-vxm-text"), "aa bb cc dd ee ff\nX");
  EXPECT_EQ(doc.attr("c", "data-vxm-thread-next"), "x");

  {
    TextEditor ed(&doc.scene, doc.nid("b"));
    ed.setAreaMeasure(text_thread_ten_per_char);
    // Opened on a middle box, this still unlinks the whole thread, the boxes before it included.
    ASSERT_TRUE(ed.removeThreading());
  }
  for (const char* id : {"a", "b", "c", "x"}) EXPECT_FALSE(doc.has(id, "data-vxm-thread-next")) << id;
  // The story is split by character position, so the space after "bb" stays in the first box.
  EXPECT_EQ(doc.attr("a", "data-vxm-text"), "aa bb ");
  EXPECT_EQ(doc.attr("x", "data-vxm-text"), "X");  // the last box keeps the rest
  EXPECT_EQ(doc.scene.undo_label(), "Remove Threading");
  EXPECT_TRUE(can_take_text_wrap(doc.scene, doc.nid("a")));
}

// The editor finds frames through an index of ids; ids changed under it are
// followed, not the frames it found before.
TEST(TextThread, TypingFollowsFramesRenamedMeanwhile) {
  SceneDoc doc(doc_of(box("a", "aa bb cc", " data-vxm-thread-next=\"b\"") + box("b", "") + box("x", "X")));
  TextEditor ed(&doc.scene, doc.nid("a"));
  ed.setAreaMeasure(text_thread_ten_per_char);
  // The end of the story lies in frame b, so the typing lands there although the editor was opened
  // on a.
  ed.setCaret(ed.charCount());
  ed.insertText(" dd");
  ed.flushPending();
  EXPECT_EQ(text_content_of(doc.el("b")), "ccdd");
  Transaction tx = doc.scene.begin("Rename");
  // The old holder gives up the id before x takes it, so b is not held twice.
  tx.set_attr(doc.nid("b"), "id", std::string("old"));
  tx.set_attr(doc.nid("x"), "id", std::string("b"));
  doc.scene.commit(tx);
  ed.insertText(" ee");
  ed.flushPending();
  EXPECT_EQ(text_content_of(doc.el("b")), "ccdd");  // the element now named b
  // The frame has room for two lines: "ee" is stored in its rest of the story but not drawn.
  EXPECT_EQ(doc.attr("b", "data-vxm-text"), "cc dd ee");
  EXPECT_EQ(text_content_of(doc.el("old")), "ccdd");  // out of the thread: as it was
  EXPECT_EQ(doc.attr("old", "data-vxm-text"), "cc dd");
}

TEST(TextWrap, LinesFlowAroundAndFollowANudge) {
  SceneDoc doc(doc_of(R"(<text id="t" data-vxm-area="100,200" data-vxm-text="aa bb cc dd ee ff"/>)"
                      R"(<g id="g"><rect id="r" x="40" y="-5" width="100" height="20"/></g><text id="p">x</text>)"));
  {
    TextEditor ed(&doc.scene, doc.nid("t"));
    ed.setAreaMeasure(text_thread_ten_per_char);
    // Neither the text itself nor another text counts as an object to wrap around.
    EXPECT_FALSE(ed.makeTextWrap({doc.nid("t"), doc.nid("p")}));  // nothing to wrap around
    ASSERT_TRUE(ed.makeTextWrap({doc.nid("g"), doc.nid("t")}));  // a group contributes its shapes
  }
  EXPECT_EQ(doc.attr("t", "data-vxm-wrap-targets"), "g");
  EXPECT_EQ(doc.attr("g", "data-vxm-wrap-text"), "t");
  EXPECT_EQ(doc.scene.undo_label(), "Make Text Wrap");
  std::vector<AreaExclusion> ex = wrap_exclusions(doc.scene, doc.nid("t"));
  ASSERT_EQ(ex.size(), 1u);
  // The object's box grows by 6 on each side: x 40 becomes 34, and the height of 20 becomes 32,
  // from -11 to 21.
  EXPECT_DOUBLE_EQ(ex[0].x, 34);
  EXPECT_DOUBLE_EQ(ex[0].h, 32);
  auto lines = [&] {
    std::vector<std::string> out;
    for (const Node& c : doc.el("t").children) out.push_back(text_content_of(c));
    return out;
  };
  // Lines are 19.2 high, so the first two meet the exclusion, which ends at 21, and have 34 to the
  // left of it: one word each. The third has the full 100, where "cc dd ee" takes 80 and a further
  // word would need 110.
  EXPECT_EQ(lines(), (std::vector<std::string>{"aa", "bb", "cc dd ee", "ff"}));
  EXPECT_EQ(wrap_text_for_selection(doc.scene, {doc.nid("g")}), doc.nid("t"));
  {
    TextEditor ed(&doc.scene, doc.nid("t"));
    ed.setAreaMeasure(text_thread_ten_per_char);
    EXPECT_FALSE(ed.makeTextWrap({doc.nid("g")}));  // the same wrap again
  }

  // The hook is installed without naming a scene; from here on a commit lays wrapped text out
  // again.
  install_area_wrap_reflow(text_thread_ten_per_char);
  const std::string wrapped = doc.text();
  Transaction tx = doc.scene.begin("Nudge");
  // The rectangle inside the group moves, not the group named as target, and lands below the
  // frame's height of 200.
  tx.set_attr(doc.nid("r"), "y", std::string("500"));
  doc.scene.commit(tx);
  // An empty measure takes the hook out again, so it does not reach other tests and the undo below
  // has to restore the lines by itself.
  install_area_wrap_reflow({});
  EXPECT_EQ(lines(), (std::vector<std::string>{"aa bb cc", "dd ee ff"}));
  // The new layout joined the step that moved the object, so one undo takes back both.
  EXPECT_EQ(doc.scene.undo_label(), "Nudge");
  doc.scene.undo();
  EXPECT_EQ(doc.text(), wrapped);

  {
    TextEditor ed(&doc.scene, doc.nid("t"));
    ed.setAreaMeasure(text_thread_ten_per_char);
    // With an empty list every target is released.
    ASSERT_TRUE(ed.releaseTextWrap({}));
  }
  EXPECT_FALSE(doc.has("t", "data-vxm-wrap-targets"));
  EXPECT_FALSE(doc.has("g", "data-vxm-wrap-text"));
  // The undo put the rectangle back over the frame, so the full-width lines come from the release
  // and not from its position.
  EXPECT_EQ(lines(), (std::vector<std::string>{"aa bb cc", "dd ee ff"}));
}
