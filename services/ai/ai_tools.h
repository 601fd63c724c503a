// The agent's tool table: 26 editor tools, each with its summary for the
// model, the JSON Schema of its input, the script body the editor engine
// runs (a shared prologue, then the tool's statements) and whether the
// application carries it out itself; and the table in the three tool-list
// forms of the provider requests. Plain C++.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/ai/ai_types.h"

// The table, in the order it is offered to every provider; built once.
const std::vector<VXMAITool>& vxmAIToolTable();
// The tool of that name (exact match), or null.
const VXMAITool* vxmAITool(std::string_view name);

nlohmann::json aiToolsForAnthropic();
nlohmann::json aiToolsForOpenAI();
nlohmann::json aiToolsForGemini();
nlohmann::json geminiFunctionDeclaration(const VXMAITool& tool);
// The Gemini form of a schema: only type (upper case), description, enum,
// required, items and properties, converted recursively.
nlohmann::json geminiSchema(const nlohmann::json& schema);

nlohmann::json aiToolObjectSchema(const std::vector<std::pair<std::string, nlohmann::json>>& properties,
                                  const std::vector<std::string>& required);
nlohmann::json aiToolProperty(const std::string& description, const std::string& type);
nlohmann::json aiToolEnumProperty(const std::vector<std::string>& values, const std::string& description);
nlohmann::json aiToolArrayProperty(const nlohmann::json& items, const std::string& description);
