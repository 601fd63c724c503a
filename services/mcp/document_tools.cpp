// The document tools: open the server's one PDF, read page text, save,
// change pages and extract pages. Tools whose model operations this build
// lacks (properties, notes, watermarks) are not claimed, so tools/list does
// not offer them and a call gets "Unknown tool".
#include <cstdint>
#include <string>
#include <vector>

#include "models/pdf/pdf_model.h"
#include "platform/core/files.h"
#include "services/mcp/args.h"
#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;

namespace {

constexpr const char* kReachable = "In a sandboxed build only paths under /tmp and /private/tmp are reachable headless.";
constexpr const char* kWritable = "In a sandboxed build only paths under /tmp and /private/tmp are writable headless.";
constexpr const char* kWritableShort = "In a sandboxed build only /tmp and /private/tmp are writable headless.";
// The largest file open_pdf reads.
constexpr std::uint64_t kMaxOpenBytes = std::uint64_t(2) << 30;

std::optional<std::string> stringArg(const json& arguments, const char* key) {
  const auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string nonEmptyString(const json& arguments, const char* key, const char* refusal) {
  auto s = stringArg(arguments, key);
  if (!s || s->empty()) throw ToolError(refusal);
  return *s;
}

std::int64_t pageCountOf(VXMPdfModel& m) { return m.pageCount(); }

std::vector<std::int32_t> narrowed(const std::vector<std::int64_t>& pages) {
  // Every entry passed requirePage, so it fits the model's page numbers.
  return std::vector<std::int32_t>(pages.begin(), pages.end());
}

std::string openPdf(const json& args, VXMMCPServer& server) {
  const std::string path = expandTilde(nonEmptyString(args, "path", "open_pdf requires a `path`."));
  std::error_code ec;
  auto bytes = platform::read_regular_file(path, kMaxOpenBytes, ec);
  if (!bytes) throw ToolError("Cannot read file at " + path + ". " + kReachable);
  VXMPdfModelError error;
  auto model = VXMPdfModel::initWithData(*bytes, &error);
  if (!model) {
    if (error.domain == "VXMPdfModelErrorDomain" && error.code == kVXMPdfErrorNeedsPassword)
      throw ToolError("This PDF is encrypted and needs a password.");
    throw ToolError("Could not open the PDF: " + error.description);
  }
  server.model = std::move(model);
  server.currentPath = path;
  server.currentData = std::move(*bytes);
  return "Opened " + path + " — " + std::to_string(server.model->pageCount()) + " page(s).";
}

std::string pageText(const json& args, VXMPdfModel& m) {
  const auto page = intArg(args, "page");
  if (!page) throw ToolError("page_text requires a 0-based `page` index.");
  requirePage(*page, pageCountOf(m));
  const auto text = m.textForPageIndex(*page, nullptr);
  if (!text) return "(page " + std::to_string(*page) + " has no decodable text)";
  return *text;
}

std::string save(const json& args, VXMMCPServer& server, VXMPdfModel& m) {
  std::string path;
  if (auto p = stringArg(args, "path"); p && !p->empty()) path = expandTilde(*p);
  else if (server.currentPath) path = *server.currentPath;
  else throw ToolError("save needs a `path` (no document path is known).");
  std::string error;
  const std::string bytes = m.assembleDataWithError(&error);
  if (!error.empty()) throw ToolError("Save was refused by the validator: " + error);
  if (const std::error_code ec = server.writeFile(path, bytes))
    throw ToolError("Could not write " + path + ": " + ec.message() + ". " + kWritable);
  return "Saved " + std::to_string(bytes.size()) + " byte(s) to " + path + ".";
}

std::string pageAdd(const json& args, VXMPdfModel& m) {
  const std::int64_t after = intArg(args, "after").value_or(pageCountOf(m) - 1);
  const double width = doubleArg(args, "width").value_or(0), height = doubleArg(args, "height").value_or(0);
  if (!m.pageAddAfterIndex(after, width, height)) throw ToolError("page_add was refused (bad index).");
  return "Added a page after index " + std::to_string(after) + ". Document now has " +
         std::to_string(pageCountOf(m)) + " page(s).";
}

std::string pageDelete(const json& args, VXMPdfModel& m) {
  const auto pages = pageIndexesArg(args, "pages", pageCountOf(m));
  if (!m.pageDeleteAtIndexes(narrowed(pages)))
    throw ToolError("page_delete was refused (empty set, or it would delete every page).");
  return "Deleted " + std::to_string(pages.size()) + " page(s). Document now has " + std::to_string(pageCountOf(m)) +
         " page(s).";
}

std::string pageDuplicate(const json& args, VXMPdfModel& m) {
  const auto page = intArg(args, "page");
  if (!page) throw ToolError("page_duplicate requires a 0-based `page`.");
  requirePage(*page, pageCountOf(m));
  if (!m.pageDuplicateAtIndex(*page)) throw ToolError("page_duplicate was refused.");
  return "Duplicated page " + std::to_string(*page) + ". Document now has " + std::to_string(pageCountOf(m)) +
         " page(s).";
}

std::string pageMove(const json& args, VXMPdfModel& m) {
  const auto from = intArg(args, "from"), to = intArg(args, "to");
  if (!from || !to) throw ToolError("page_move requires 0-based `from` and `to`.");
  const std::int64_t count = pageCountOf(m);
  requirePage(*from, count);
  if (*to < 0 || *to >= count)
    throw ToolError("`to` " + std::to_string(*to) + " is out of range (document has " + std::to_string(count) +
                    " page(s)).");
  if (!m.pageMoveFromIndex(*from, *to)) throw ToolError("page_move was refused (source == destination?).");
  return "Moved page " + std::to_string(*from) + " to " + std::to_string(*to) + ".";
}

std::string pageRotate(const json& args, VXMPdfModel& m) {
  const auto pages = pageIndexesArg(args, "pages", pageCountOf(m));
  const auto degrees = intArg(args, "degrees");
  if (!degrees)
    throw ToolError("page_rotate requires `degrees`: a delta in multiples of 90 (+90 = a quarter turn clockwise, "
                    "-90 the other way, 180 either).");
  if (!m.pageRotateAtIndexes(narrowed(pages), *degrees))
    throw ToolError("page_rotate was refused (the delta must be a non-zero multiple of 90 that actually changes "
                    "something). Nothing was recorded.");
  std::string list;
  for (std::int64_t p : pages) {
    if (!list.empty()) list += ", ";
    list += std::to_string(p) + ": " + std::to_string(m.pageRotationForPageIndex(p)) + "°";
  }
  return "Rotated " + std::to_string(pages.size()) + " page(s) by " + std::to_string(*degrees) +
         "° — one labelled step. Current rotation — " + list + ".";
}

std::string extractPages(const json& args, VXMMCPServer& server, VXMPdfModel& m) {
  const auto pages = pageIndexesArg(args, "pages", pageCountOf(m));
  const std::string path =
      expandTilde(nonEmptyString(args, "path", "extract_pages requires an output `path` (.pdf)."));
  VXMPdfModelError error;
  const auto bytes = m.extractPagesAtIndexes(narrowed(pages), &error);
  if (!bytes) throw ToolError("extract_pages was refused: " + error.description + ". The document is unchanged.");
  if (const std::error_code ec = server.writeFile(path, *bytes))
    throw ToolError("Could not write " + path + ": " + ec.message() + ". " + kWritableShort);
  return "Extracted " + std::to_string(pages.size()) + " page(s) → " + path + " (" + std::to_string(bytes->size()) +
         " bytes). The open document is untouched.";
}

}  // namespace

std::optional<std::string> handleDocumentTools(const std::string& name, const json& args, VXMMCPServer& server) {
  if (name == "open_pdf") return openPdf(args, server);
  if (name == "page_text") return pageText(args, server.requireModel());
  if (name == "save") return save(args, server, server.requireModel());
  if (name == "page_add") return pageAdd(args, server.requireModel());
  if (name == "page_delete") return pageDelete(args, server.requireModel());
  if (name == "page_duplicate") return pageDuplicate(args, server.requireModel());
  if (name == "page_move") return pageMove(args, server.requireModel());
  if (name == "page_rotate") return pageRotate(args, server.requireModel());
  if (name == "extract_pages") return extractPages(args, server, server.requireModel());
  return std::nullopt;
}

std::optional<std::string> handleSecurityTools(const std::string& name, const json&, VXMMCPServer& server) {
  if (name == "undo" || name == "redo") {
    VXMPdfModel& m = server.requireModel();
    const bool undo = name == "undo";
    const auto history = m.historyReadSnapshot();
    const std::string label = undo ? history.undoLabel : history.redoLabel;
    if (!(undo ? m.undo() : m.redo())) throw ToolError(undo ? "Nothing to undo." : "Nothing to redo.");
    return std::string(undo ? "Undid " : "Redid ") + (label.empty() ? "the last step" : "\"" + label + "\"") + ".";
  }
  return std::nullopt;
}

}  // namespace mcp
