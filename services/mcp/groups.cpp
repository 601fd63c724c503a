// The router's groups in their order, each with the tool names it serves in
// this build (tools/list offers only those).
#include "services/mcp/server.h"

namespace mcp {

void addBuiltToolGroups(VXMMCPServer& server) {
  server.addToolGroup(handleDocumentTools, {"open_pdf", "page_text", "save", "page_add", "page_delete",
                                            "page_duplicate", "page_move", "page_rotate", "extract_pages"});
  server.addToolGroup(handleTextAndFormTools, {"find_text"});
  server.addToolGroup(handleSecurityTools, {"undo", "redo"});
}

}  // namespace mcp
