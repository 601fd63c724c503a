// The bookmark and link tools over the fixture's outline ("Intro",
// "Chapter") and its web link on page 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "services/mcp/tool_fixture.h"

namespace mcp {
namespace {

using nlohmann::json;

// Calls the outline and link tools by name over a freshly opened document, and checks both the
// exact text a client reads and the model behind it. Expected successes go through ok and expected
// refusals through refusal; the outline is then read back with roots and idOf, which parse the
// model's JSON afresh. Known nodes are found by title, so their numbering is not assumed. Steps
// inside a test build on one another: later counts include the nodes and links added before them.
class BookmarkTools : public mcptest::ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    open();
  }
  // Top-level nodes only: a bookmark moved under another one drops out of this array and its
  // count.
  json roots() { return json::parse(server.model()->outlineTreeJSON())["roots"]; }
  // Finds top-level titles only, and the first of two equal ones. A miss gives -1, which would
  // otherwise travel on as a node id, so the add test asserts the id before using it.
  std::int64_t idOf(const std::string& title) {
    for (const json& n : roots())
      if (n["title"] == title) return n["id"];
    return -1;
  }
};

TEST_F(BookmarkTools, SnapshotsAsTheModelGivesThem) {
  // Compared as strings, not parsed values: the reply is the model's JSON byte for byte.
  EXPECT_EQ(ok("bookmarks"), server.model()->outlineTreeJSON());
  EXPECT_EQ(ok("separations"), server.model()->separationPlateListJSON());
  EXPECT_EQ(roots().size(), 2u);
  const json links = json::parse(ok("links", {{"page", 1}}));
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]["uri"], "https://example.com/");
  EXPECT_EQ(refusal("links"), "links requires a 0-based `page`.");
  EXPECT_EQ(refusal("links", {{"page", 3}}), "page 3 is out of range (document has 3 page(s)).");
}

TEST_F(BookmarkTools, AddRenameAndDelete) {
  // A missing title and one made only of whitespace get the same answer.
  for (const json& blank : {json::object(), json{{"title", " \t\n"}}})
    EXPECT_EQ(refusal("bookmark_add", blank), "bookmark_add requires a non-empty `title`.");
  EXPECT_EQ(refusal("bookmark_add", {{"title", 7}}), "`title` must be a string, not 7.");
  // A page that no integer reading reaches is refused, not taken for "no
  // destination".
  EXPECT_EQ(refusal("bookmark_add", {{"title", "x"}, {"page", 1e300}}), "`page` must be an integer, not 1e+300.");
  EXPECT_EQ(refusal("bookmark_add", {{"title", "x"}, {"page", 3}}), "page 3 is out of range (document has 3 page(s)).");
  const std::string refused =
      "bookmark_add was refused (an unknown `parent`/`after` node, or a title the outline will not take). Nothing "
      "was recorded.";
  EXPECT_EQ(refusal("bookmark_add", {{"title", "x"}, {"parent", 999}}), refused);
  // A node id past 32 bits names no node, not the one it would be cut to.
  EXPECT_EQ(refusal("bookmark_add", {{"title", "x"}, {"after", (std::int64_t(1) << 32) + idOf("Intro")}}), refused);
  // None of the refusals above left a node behind.
  EXPECT_EQ(roots().size(), 2u);

  // Blankness is tested without trimming what is stored: the outer spaces survive in the reply, in
  // the outline and in the lookup. Placing it after Intro gives Intro, Part two, Chapter, hence
  // index 1 below.
  const std::string spaced = ok("bookmark_add", {{"title", " Part two "}, {"page", 2}, {"after", idOf("Intro")}});
  const std::int64_t id = idOf(" Part two ");
  ASSERT_GE(id, 0);
  EXPECT_EQ(spaced, "Added bookmark #" + std::to_string(id) + " \" Part two \" → page 2 — one labelled step. Call "
                    "save to persist it.");
  EXPECT_EQ(roots()[1]["title"], " Part two ");
  const std::string group = ok("bookmark_add", {{"title", "Group"}});
  EXPECT_EQ(group, "Added bookmark #" + std::to_string(idOf("Group")) +
                       " \"Group\" (a grouping bookmark, no destination) — one labelled step. Call save to persist it.");

  EXPECT_EQ(refusal("bookmark_rename", {{"title", "y"}}), "bookmark_rename requires the `node` id (see bookmarks).");
  EXPECT_EQ(refusal("bookmark_rename", {{"node", id}, {"title", "  "}}), "bookmark_rename requires a non-empty `title`.");
  // An id written as a decimal string is read as the integer.
  EXPECT_EQ(ok("bookmark_rename", {{"node", std::to_string(id)}, {"title", "Part 2"}}),
            "Renamed bookmark #" + std::to_string(id) + " to \"Part 2\" — one labelled step.");
  // The title is already "Part 2", so a repeat is refused rather than recorded as a step that does
  // nothing.
  EXPECT_EQ(refusal("bookmark_rename", {{"node", id}, {"title", "Part 2"}}),
            "bookmark_rename was refused (unknown node, an empty title, or a title that changes nothing).");

  for (const json& bad : {json::object(), json{{"nodes", json::array()}}})
    EXPECT_EQ(refusal("bookmark_delete", bad),
              "bookmark_delete requires `nodes`: a non-empty array of node ids (see bookmarks). A node goes WITH its "
              "branch.");
  EXPECT_EQ(refusal("bookmark_delete", {{"nodes", 3}}), "`nodes` must be an array of integers, not 3.");
  // The index in the message counts from 0. One bad element refuses the whole list, so the valid
  // Intro before it stays.
  EXPECT_EQ(refusal("bookmark_delete", {{"nodes", {idOf("Intro"), "seven"}}}),
            "`nodes[1]` must be an integer, not \"seven\".");
  const std::string unknown = "bookmark_delete was refused (an unknown node). Nothing was recorded.";
  EXPECT_EQ(refusal("bookmark_delete", {{"nodes", {999}}}), unknown);
  // Cut to 32 bits this would be Intro's own id and would delete it; the count of 4 below (two
  // original, two added) shows that it did not.
  EXPECT_EQ(refusal("bookmark_delete", {{"nodes", {(std::int64_t(1) << 32) + idOf("Intro")}}}), unknown);
  EXPECT_EQ(roots().size(), 4u);
  EXPECT_EQ(ok("bookmark_delete", {{"nodes", {idOf("Intro"), std::to_string(idOf("Group"))}}}),
            "Deleted 2 bookmark(s) with their branches — one labelled step.");
  EXPECT_EQ(roots().size(), 2u);
  // A single undo brings both branches back, so one call is one step however many nodes it names.
  ok("undo");
  EXPECT_EQ(roots().size(), 4u);
}

TEST_F(BookmarkTools, AddLinkChecksItsRectangleAndAction) {
  const json rect{{"page", 0}, {"x", 72}, {"y", 90}, {"width", 100}, {"height", 20}};
  // Works on a copy of rect and overwrites the keys given, so each case states only what differs
  // from a valid rectangle.
  auto with = [&](json extra) {
    json args = rect;
    args.update(extra);
    return args;
  };
  EXPECT_EQ(refusal("add_link", {{"x", 1}}), "add_link requires a 0-based `page`.");
  EXPECT_EQ(refusal("add_link", with({{"page", 5}})), "page 5 is out of range (document has 3 page(s)).");
  EXPECT_EQ(refusal("add_link", with({{"height", 0}, {"uri", "https://a.example/"}})),
            "add_link requires the page-local `x`, `y`, `width`, `height` of its rectangle, in points (top-left "
            "origin, y down).");
  // No action is given here, yet the reply speaks of "web": that is the default.
  EXPECT_EQ(refusal("add_link", with({{"uri", ""}})), "add_link with `action`:\"web\" requires a `uri`.");
  EXPECT_EQ(refusal("add_link", with({{"action", "goto"}})),
            "add_link with `action`:\"goto\" requires `targetPage` (1-based).");
  // targetPage counts from 1 while page counts from 0, so 0 is below the range here.
  EXPECT_EQ(refusal("add_link", with({{"action", "goto"}, {"targetPage", 0}})),
            "`targetPage` 0 is out of range (1…3).");
  EXPECT_EQ(refusal("add_link", with({{"action", "mail"}})),
            "`action` is \"web\" (a URI), \"goto\" (another page of this document) or \"none\".");

  const std::string web = ok("add_link", with({{"uri", "https://b.example/"}, {"visibleBorder", true}}));
  EXPECT_TRUE(web.starts_with("Added link #")) << web;
  EXPECT_TRUE(web.ends_with(" on page 0 — one labelled step. Call save to persist it.")) << web;
  // The action is matched without regard to case.
  const std::string go = ok("add_link", with({{"action", "GOTO"}, {"targetPage", 1}, {"y", 300}}));
  const json links = json::parse(server.model()->linksJSONForPageIndex(0));
  // Must stop the test on failure: indexing a const JSON array past its end is undefined.
  ASSERT_EQ(links.size(), 2u) << links;
  EXPECT_EQ(links[0]["uri"], "https://b.example/");
  EXPECT_EQ(links[1]["page1"], 1);
  EXPECT_EQ(links[1]["magnification"], "fitWidth");
  // The y comes back measured from the top, as it was given; the tolerance allows for coordinate
  // rounding.
  EXPECT_NEAR(links[1]["rect"]["y"].get<double>(), 300, 0.01);
  ok("add_link", with({{"action", "none"}, {"y", 500}}));

  const auto saved = saveAndReopen();
  ASSERT_TRUE(saved);
  // Web, goto and none: a link without an action is written to the file too.
  EXPECT_EQ(json::parse(saved->linksJSONForPageIndex(0)).size(), 3u);
}

TEST_F(BookmarkTools, MoveABookmarkWithItsBranch) {
  // Taken once, up front: after the second move Chapter is no longer at the top level and idOf
  // would return -1.
  const std::int64_t chapter = idOf("Chapter"), intro = idOf("Intro");
  EXPECT_EQ(refusal("bookmark_move"), "bookmark_move requires `node` (see bookmarks).");
  // Without a parent the target is the top level, and without a sibling to follow the node goes
  // first.
  EXPECT_EQ(ok("bookmark_move", {{"node", chapter}}),
            "Moved bookmark #" + std::to_string(chapter) + " under the top level, first — one labelled step.");
  EXPECT_EQ(roots()[0]["title"], "Chapter");
  EXPECT_EQ(ok("bookmark_move", {{"node", chapter}, {"parent", intro}}),
            "Moved bookmark #" + std::to_string(chapter) + " under #" + std::to_string(intro) +
                ", first — one labelled step.");
  const std::string refused =
      "bookmark_move was refused (unknown node, a move into its own branch, or a move that changes nothing).";
  // Chapter is now a child of Intro, so this move would close a loop.
  EXPECT_EQ(refusal("bookmark_move", {{"node", intro}, {"parent", chapter}}), refused);
  // Cut to 32 bits this would be a valid move of Chapter back to the top level; the single root
  // below shows that it stayed put.
  EXPECT_EQ(refusal("bookmark_move", {{"node", (std::int64_t(1) << 32) + chapter}}), refused);
  EXPECT_EQ(roots().size(), 1u);
}

}  // namespace
}  // namespace mcp
