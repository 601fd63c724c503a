// The extension tools' dispatch, the router's last link: the export tools,
// then the signing group, the markup edit group, the language and tags group
// and the account tool; the first group that answers decides, and an error
// stops the chain.
#include <optional>
#include <string>

#include "services/mcp/server.h"

namespace mcp {

std::optional<std::string> handleExtensionTool(const std::string& name, const nlohmann::json& args,
                                               VXMMCPServer& server) {
  if (auto reply = handleExportTools(name, args, server)) return reply;
  if (auto reply = handleSigningTool(name, args, server)) return reply;
  if (auto reply = handleMarkupTools(name, args, server)) return reply;
  if (auto reply = handleTagsAndNoteTools(name, args, server)) return reply;
  return handleAccountTool(name, args, server);
}

}  // namespace mcp
