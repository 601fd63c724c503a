// The settings' tests meet the real MCP server behind the pane, as the
// application installs it at start-up.
#include <gtest/gtest.h>

#include "app/startup/mcp_server_entries.h"

namespace {

struct MCPServerEntriesEnvironment : ::testing::Environment {
  void SetUp() override { vxmInstallMCPServerEntries(); }
};

::testing::Environment* const mcpServerEntries = ::testing::AddGlobalTestEnvironment(new MCPServerEntriesEnvironment);

}  // namespace
