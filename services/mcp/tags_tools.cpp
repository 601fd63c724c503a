// The language and tags tools, an extension group mirroring palette actions:
// the Tags palette's structure tree, language, title switch and alternative
// text, the Annotations palette's note edit, the Document Info palette's
// inks and the Bookmarks palette's drag.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "models/pdf/pdf_model.h"
#include "services/mcp/args.h"
#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;

namespace tags_tools {

void throwTagsRefusal(VXMPdfModel& m, bool accepted) {
  if (accepted) return;
  std::string reason = m.lastStructTreeError().value_or("the document refused it");
  // The model words its reason as a sentence for the palette; its full stop
  // would double the one that follows.
  if (reason.ends_with('.')) reason.pop_back();
  throw ToolError("The Tags change was refused: " + reason + ". The document is unchanged.");
}

void pruneTagNode(json& element, std::int64_t depth, std::int64_t limit) {
  const auto kids = element.find("kids");
  if (kids == element.end() || !kids->is_array() || kids->empty()) return;
  for (const json& kid : *kids)
    if (!kid.is_object()) return;
  if (depth < limit) {
    for (json& kid : *kids) pruneTagNode(kid, depth + 1, limit);
    return;
  }
  const std::size_t hidden = kids->size();
  element.erase(kids);
  element["hiddenKids"] = hidden;
}

std::string tagsTree(const json& args, VXMPdfModel& m) {
  return cutTagsTree(m.structTreeJSON(), intArg(args, "max_depth").value_or(6));
}

// The length of the Unicode space separator or tab that starts `s`, 0 for
// anything else.
std::size_t spaceAt(std::string_view s) {
  static constexpr std::string_view kSpaces[] = {
      "\t",           " ",            "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
      "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
      "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (std::string_view space : kSpaces)
    if (s.starts_with(space)) return space.size();
  return 0;
}

std::string trimmedSpaces(std::string_view s) {
  while (const std::size_t n = spaceAt(s)) s.remove_prefix(n);
  for (bool cut = true; cut;) {
    cut = false;
    for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back)
      if (spaceAt(s.substr(s.size() - back)) == back) {
        s.remove_suffix(back);
        cut = true;
        break;
      }
  }
  return std::string(s);
}

std::string setDocumentLanguage(const json& args, VXMPdfModel& m) {
  const auto lang = stringArg(args, "lang");
  if (!lang) throw ToolError("set_document_language requires `lang` (\"\" removes it).");
  const std::string tag = trimmedSpaces(*lang);
  throwTagsRefusal(m, m.setDocumentLanguage(tag));
  if (tag.empty()) return "Removed the document language (/Lang) — one labelled step.";
  return "Document language set to \"" + tag + "\" (/Lang) — one labelled step.";
}

std::string setDisplayDocTitle(const json& args, VXMPdfModel& m) {
  const auto on = boolArg(args, "on");
  if (!on) throw ToolError("set_display_doc_title requires `on` (true/false).");
  throwTagsRefusal(m, m.setDisplayDocTitle(*on));
  return *on ? "Viewers now show the document TITLE (/DisplayDocTitle true) — one labelled step."
             : "Viewers now show the FILE NAME (/DisplayDocTitle false) — one labelled step.";
}

std::string setAltText(const json& args, VXMPdfModel& m) {
  const auto object = stringArg(args, "object");
  const auto text = stringArg(args, "text");
  if (!object || object->empty() || !text)
    throw ToolError("set_alt_text requires `object` (an element id from tags_tree) and `text` (\"\" removes it).");
  throwTagsRefusal(m, m.setAltText(*text, *object));
  if (text->empty()) return "Removed the alternative text of element " + *object + " — one labelled step.";
  return "Alternative text of element " + *object + " set to \"" + *text + "\" — one labelled step.";
}

// One outcome for the call: the colour, which only a note made this
// session takes, is tried first, and a body edit refused after it takes the
// colour back; so the note changes wholly as asked or not at all.
std::string editNote(const json& args, VXMPdfModel& m) {
  const auto page = intArg(args, "page"), annotation = intArg(args, "annotation");
  if (!page || !annotation)
    throw ToolError("edit_note requires `page` and the note's `annotation` number (see list_notes).");
  requirePage(*page, m.pageCount());
  const std::optional<std::string> text = stringArg(args, "text");
  const std::optional<Color> color = optionalColorArgument(args, "color");
  if (!text && !color) throw ToolError("edit_note needs `text` and/or `color`.");
  const std::string which = "note #" + std::to_string(*annotation) + " on page " + std::to_string(*page);
  if (color && !m.setNoteColorForPageIndex(*page, *annotation, color->r, color->g, color->b))
    throw ToolError("The note colour was refused (only a note created this session can be recoloured, and " + which +
                    " is not one)" + (text ? "; so the body was not edited either" : "") +
                    ". The document is unchanged.");
  if (text && !m.setNoteContentsForPageIndex(*page, *annotation, *text, boolArg(args, "open").value_or(false))) {
    if (color) m.undo();
    throw ToolError("The note body edit was refused (no " + which + ")" +
                    (color ? "; the colour was taken back" : "") + ". The document is unchanged.");
  }
  std::vector<std::string> changes;
  if (text) changes.push_back("body");
  if (color) changes.push_back("colour");
  std::string joined;
  for (const std::string& c : changes) joined += (joined.empty() ? "" : " and ") + c;
  return "Edited note #" + std::to_string(*annotation) + " on page " + std::to_string(*page) + ": " + joined + " — " +
         std::to_string(changes.size()) + " labelled step(s).";
}

std::string bookmarkMove(const json& args, VXMPdfModel& m) {
  const auto node = intArg(args, "node");
  if (!node) throw ToolError("bookmark_move requires `node` (see bookmarks).");
  const std::int64_t parent = intArg(args, "parent").value_or(-1), after = intArg(args, "after").value_or(-1);
  if (!isOutlineNodeId(*node) || !isOutlineNodeId(parent) || !isOutlineNodeId(after) || !m.bookmarkMoveNode(*node, parent, after))
    throw ToolError("bookmark_move was refused (unknown node, a move into its own branch, or a move that changes "
                    "nothing).");
  const std::string destination = parent >= 0 ? "#" + std::to_string(parent) : std::string("the top level");
  const std::string position = after >= 0 ? "after #" + std::to_string(after) : std::string("first");
  return "Moved bookmark #" + std::to_string(*node) + " under " + destination + ", " + position +
         " — one labelled step.";
}

}  // namespace tags_tools

std::string cutTagsTree(const std::string& snapshot, std::int64_t maxDepth) {
  if (maxDepth < 1) return snapshot;
  json tree = json::parse(snapshot, nullptr, /*allow_exceptions=*/false);
  if (!tree.is_object()) return snapshot;
  const auto roots = tree.find("roots");
  if (roots == tree.end() || !roots->is_array()) return snapshot;
  for (const json& root : *roots)
    if (!root.is_object()) return snapshot;
  for (json& root : *roots) tags_tools::pruneTagNode(root, 1, maxDepth);
  tree["maxDepth"] = maxDepth;
  return compactJson(tree).value_or("{}");
}

std::optional<std::string> handleTagsAndNoteTools(const std::string& name, const json& args, VXMMCPServer& server) {
  using namespace tags_tools;
  if (name == "tags_tree") return tagsTree(args, server.requireModel());
  if (name == "set_document_language") return setDocumentLanguage(args, server.requireModel());
  if (name == "set_display_doc_title") return setDisplayDocTitle(args, server.requireModel());
  if (name == "set_alt_text") return setAltText(args, server.requireModel());
  if (name == "edit_note") return editNote(args, server.requireModel());
  if (name == "document_inks") return server.requireModel().documentInksJSON();
  if (name == "bookmark_move") return bookmarkMove(args, server.requireModel());
  return std::nullopt;
}

// The extension groups in their order; of them this build has the language
// and tags group (export, signing, note and markup edits and the account
// tool join with their model operations).
}  // namespace mcp
