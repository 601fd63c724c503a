// The MCP tool catalogue that tools/list offers: entries of "name",
// "description" and "inputSchema", joined from three builders. Each is built
// once, on first use (safe from any thread), and never changes.
#pragma once

#include <nlohmann/json.hpp>

namespace mcp {

const nlohmann::json& coreToolEntries();
const nlohmann::json& documentToolEntries();
const nlohmann::json& extraToolEntries();
// The three joined, in that order.
const nlohmann::json& allToolEntries();

// allToolEntries, without "compare_page" unless the page-comparison setting
// ("vxm_render_compare_tools", read once by the caller) is on. An entry
// whose "name" is not a string stays.
nlohmann::json toolCatalogue(bool renderCompareToolsEnabled);

}  // namespace mcp
