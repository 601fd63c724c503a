// The bookmark and link tools: separation plates, the outline and its edits,
// the links of a page and new links.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "models/pdf/pdf_model.h"
#include "services/mcp/args.h"
#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;

namespace bookmark_tools {

// Marks a coordinate or zoom the call did not give. 0 could be a real position, and doubleArg
// returns only finite values, so NaN cannot be mistaken for one from the client.
constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

// Only ASCII white space counts as blank. Bytes of a multi-byte UTF-8 character count as text, so
// a title made of a no-break space is accepted.
bool hasText(const std::string& s) {
  for (unsigned char c : s)
    if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) return true;
  return false;
}

// The title as received when something is left after trimming white space
// and line breaks; `refusal` otherwise.
std::string titleArg(const json& args, const char* refusal) {
  std::optional<std::string> title = stringArg(args, "title");
  if (!title || !hasText(*title)) throw ToolError(refusal);
  return std::move(*title);
}

// The title and the page are checked here, while whether `parent` and `after` name existing nodes
// is left to the model, which answers with a negative id when it refuses.
std::string bookmarkAdd(const json& args, VXMPdfModel& m) {
  const std::string title = titleArg(args, "bookmark_add requires a non-empty `title`.");
  // An absent or negative page means a bookmark without a destination, so the range check applies
  // only from 0 up.
  const std::int64_t page = intArg(args, "page").value_or(-1);
  if (page >= 0) requirePage(page, m.pageCount());
  const std::int64_t parent = intArg(args, "parent").value_or(-1), after = intArg(args, "after").value_or(-1);
  const double x = doubleArg(args, "x").value_or(kUnset), y = doubleArg(args, "y").value_or(kUnset),
               zoom = doubleArg(args, "zoom").value_or(kUnset);
  // An id beyond 32 bits must not reach the model: 4294967297 cut to 32 bits would be 1 and name
  // another node. It takes the same refusal as an unknown node. The -1 for an absent id passes
  // this test and goes to the model as it is.
  const std::int64_t node =
      isOutlineNodeId(parent) && isOutlineNodeId(after) ? m.bookmarkAddWithTitle(title, parent, after, page, x, y, zoom) : -1;
  if (node < 0)
    throw ToolError("bookmark_add was refused (an unknown `parent`/`after` node, or a title the outline will not "
                    "take). Nothing was recorded.");
  const std::string destination =
      page >= 0 ? "→ page " + std::to_string(page) : std::string("(a grouping bookmark, no destination)");
  return "Added bookmark #" + std::to_string(node) + " \"" + title + "\" " + destination +
         " — one labelled step. Call save to persist it.";
}

std::string bookmarkRename(const json& args, VXMPdfModel& m) {
  const auto node = intArg(args, "node");
  if (!node) throw ToolError("bookmark_rename requires the `node` id (see bookmarks).");
  const std::string title = titleArg(args, "bookmark_rename requires a non-empty `title`.");
  // The id test comes first and short-circuits, so the model is not called for an id that cannot
  // name a node.
  if (!isOutlineNodeId(*node) || !m.bookmarkRenameNode(*node, title))
    throw ToolError("bookmark_rename was refused (unknown node, an empty title, or a title that changes nothing).");
  return "Renamed bookmark #" + std::to_string(*node) + " to \"" + title + "\" — one labelled step.";
}

// The whole list goes to the model in one call after every item has been read, so an unusable id
// refuses the request before any bookmark is deleted.
std::string bookmarkDelete(const json& args, VXMPdfModel& m) {
  const auto it = args.find("nodes");
  if (it == args.end() || !it->is_array() || it->empty())
    throw ToolError("bookmark_delete requires `nodes`: a non-empty array of node ids (see bookmarks). A node goes "
                    "WITH its branch.");
  std::vector<std::int64_t> nodes;
  bool known = true;
  for (const json& item : *it) {
    // Wrapping the item in a one-key object lets intArg apply its usual rules, so 7 and "7" both
    // name node 7.
    const auto id = intArg(json{{"id", item}}, "id");
    if (!id) throw ToolError("`nodes` must contain integer node ids.");
    // The loop goes on after an id that is too large, so a later item that is not an integer still
    // gets its own message.
    known = known && isOutlineNodeId(*id);
    nodes.push_back(*id);
  }
  if (!known || !m.bookmarkDeleteNodes(nodes))
    throw ToolError("bookmark_delete was refused (an unknown node). Nothing was recorded.");
  // This counts the ids in the request, repeats included, and not the descendants that go with
  // them.
  return "Deleted " + std::to_string(nodes.size()) + " bookmark(s) with their branches — one labelled step.";
}

// The model's JSON text is the reply itself, passed on unchanged.
std::string links(const json& args, VXMPdfModel& m) {
  return m.linksJSONForPageIndex(requiredPageArg(args, m, "links requires a 0-based `page`."));
}

// Every argument is checked before the single model call at the end, so a call refused on the way
// leaves the document as it was.
std::string addLink(const json& args, VXMPdfModel& m) {
  const auto page = intArg(args, "page");
  if (!page) throw ToolError("add_link requires a 0-based `page`.");
  const std::int64_t pages = m.pageCount();
  requirePage(*page, pages);
  const auto x = doubleArg(args, "x"), y = doubleArg(args, "y"), width = doubleArg(args, "width"),
             height = doubleArg(args, "height");
  // The size must be above zero, but `x` and `y` may be negative. Number texts are accepted, as
  // doubleArg reads them.
  if (!x || !y || !width || !height || !(*width > 0) || !(*height > 0))
    throw ToolError("add_link requires the page-local `x`, `y`, `width`, `height` of its rectangle, in points "
                    "(top-left origin, y down).");
  const std::string action = asciiLowered(stringArg(args, "action").value_or("web"));
  // Blue is used when the colour is missing and also when it is malformed, so a bad colour does
  // not refuse the link.
  const Color color = colorArg(args, "color", {0, 0, 1});
  const bool visible = boolArg(args, "visibleBorder").value_or(false);
  // These keys are common to all links, and the branches below add those their action needs. The
  // three colour values become a JSON array, because a braced list is read as an object only when
  // its items are pairs that start with a text.
  json spec{{"border", visible ? "visible" : "invisible"},
            {"highlight", "invert"},
            {"width", "thin"},
            {"style", "solid"},
            {"action", action},
            {"color", {color.r, color.g, color.b}}};
  if (action == "web") {
    const auto uri = stringArg(args, "uri");
    if (!uri || uri->empty()) throw ToolError("add_link with `action`:\"web\" requires a `uri`.");
    spec["uri"] = *uri;
  } else if (action == "goto") {
    const auto target = intArg(args, "targetPage");
    if (!target) throw ToolError("add_link with `action`:\"goto\" requires `targetPage` (1-based).");
    // `targetPage` counts from 1 while `page` counts from 0: in a document of 5 pages the target
    // may be 1 to 5 and the page 0 to 4. The target is stored as given, without a shift.
    if (*target < 1 || *target > pages)
      throw ToolError("`targetPage` " + std::to_string(*target) + " is out of range (1…" + std::to_string(pages) +
                      ").");
    spec["page1"] = *target;
    spec["magnification"] = stringArg(args, "magnification").value_or("fitWidth");
  } else if (action != "none") {
    throw ToolError("`action` is \"web\" (a URI), \"goto\" (another page of this document) or \"none\".");
  }
  const std::int64_t link = m.addLinkAtPageIndex(*page, {*x, *y, *width, *height}, &spec);
  // Link numbers start at 1, so 0 and negative answers both mean that the model refused.
  if (link < 1)
    throw ToolError("add_link was refused (a degenerate rectangle, an action this build does not author, or a "
                    "session-added page). Nothing was recorded.");
  return "Added link #" + std::to_string(link) + " on page " + std::to_string(*page) +
         " — one labelled step. Call save to persist it.";
}

}  // namespace bookmark_tools

// An empty optional means that the name belongs to no tool here, which differs from a tool that
// answers with an empty text. The model is asked for only inside a matching branch, so an unknown
// name falls through without needing one. Refusals leave as a ToolError and not through the return
// value.
std::optional<std::string> handleBookmarkAndLinkTools(const std::string& name, const json& args,
                                                      VXMMCPServer& server) {
  using namespace bookmark_tools;
  if (name == "separations") return server.requireModel().separationPlateListJSON();
  if (name == "bookmarks") return server.requireModel().outlineTreeJSON();
  if (name == "bookmark_add") return bookmarkAdd(args, server.requireModel());
  if (name == "bookmark_rename") return bookmarkRename(args, server.requireModel());
  if (name == "bookmark_delete") return bookmarkDelete(args, server.requireModel());
  if (name == "links") return links(args, server.requireModel());
  if (name == "add_link") return addLink(args, server.requireModel());
  return std::nullopt;
}

}  // namespace mcp
