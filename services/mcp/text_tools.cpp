// The text and form tools. Of this group only the text search is served
// yet; the form, markup and in-place text tools join with their model
// operations.
#include "models/pdf/pdf_find.h"
#include "models/pdf/pdf_model.h"
#include "services/mcp/args.h"
#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;

std::vector<VXMPdfFindHit> findHits(VXMPdfModel& model, const std::string& query, std::optional<std::int64_t> page) {
  return pdfFindHits(query, page.value_or(0), !page.has_value(), model);
}

namespace {

std::string findText(const json& args, VXMPdfModel& m) {
  const auto q = args.find("query");
  if (q == args.end() || !q->is_string() || q->get_ref<const std::string&>().empty())
    throw ToolError("find_text requires a non-empty `query`.");
  const auto page = intArg(args, "page");
  if (page) requirePage(*page, m.pageCount());
  json matches = json::array();
  for (const auto& hit : findHits(m, q->get<std::string>(), page))
    matches.push_back({{"page", hit.page}, {"location", hit.location}, {"length", hit.length}, {"text", hit.text}});
  const json reply{{"count", matches.size()}, {"matches", std::move(matches)}};
  return compactJson(reply).value_or("{}");
}

}  // namespace

std::optional<std::string> handleTextAndFormTools(const std::string& name, const json& args, VXMMCPServer& server) {
  if (name == "find_text") return findText(args, server.requireModel());
  return std::nullopt;
}

}  // namespace mcp
