// The MCP server of services/mcp/ behind the shell's and the settings' MCP
// entries (app/shell/standins.h): the application's version, the tool list's
// page-comparison rule (the Debug switch, read once), the digital IDs, the
// allowed folders of the settings and the account's facts, set on the
// server's first use. Called once at start-up, before the launch mode runs.
#pragma once

void vxmInstallMCPServerEntries();
